// A real device of driver type 0 (null driver, scene manager, file system of the engine factory)
// whose start-up lines stay out of the log (and of a capture) while an engine logger is installed,
// for tests and tools that need a device but assert their own log lines. Destroyed as any device:
// its services go, the engine's exit step matching its init runs.
#pragma once

#include "talvek/device/CAndroidDevice.h"
#include "talvek/os/Printer.h"
#include "testsupport/LogCapture.h"

namespace testsupport {

namespace detail {
// Silences the installed logger until restore(); a base so that it acts before the device's
// construction.
class SQuietLogScope {
protected:
    SQuietLogScope() : m_previous(talvek::os::Printer::getLogLevel())
    {
        talvek::os::Printer::setLogLevel(talvek::ELL_NONE);
    }
    void restore() const { talvek::os::Printer::setLogLevel(m_previous); }

private:
    talvek::ELOG_LEVEL m_previous;
};
}  // namespace detail

class CQuietNullDevice : private detail::SQuietLogScope, public talvek::CAndroidDevice {
public:
    CQuietNullDevice() : CAndroidDevice(parameters()) { restore(); }
    // The printed start-up line bypasses every level: the capture forgets it.
    explicit CQuietNullDevice(LogCapture& log) : CQuietNullDevice() { log.clear(); }

    static talvek::SCreationParameters parameters()
    {
        talvek::SCreationParameters p;
        p.driverType = talvek::video::EDT_NULL;
        return p;
    }
};

}  // namespace testsupport
