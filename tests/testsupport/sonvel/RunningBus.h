// The audio mixing bus with its output marked running, as a driver's thread would mark it, so
// that tests and benchmarks can make voices and mix on their own thread. Frees the shared mixing
// buffers when it goes.
#pragma once

#include "driver/DriverCallbackInterface.h"

namespace testsupport {

class RunningBus : public sonvel::DriverCallbackInterface {
public:
    RunningBus() { SetOutputRunning(true); }
    ~RunningBus() override { ReleaseSharedBuffers(); }
    void Init(void*) override {}
    void Shutdown() override {}
    void Suspend() override {}
    void Resume() override {}

    void SetRunning(bool running) { SetOutputRunning(running); }
};

}  // namespace testsupport
