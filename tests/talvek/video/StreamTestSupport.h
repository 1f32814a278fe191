// What the vertex-data tests share: the engine running (process buffers, shared strings) with its
// logger installed, the log captured and a check that what the engine allocated is freed; a
// null driver counting the buffers it makes; and buffers over given bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "talvek/InitSteps.h"
#include "talvek/TalvekAlloc.h"
#include "talvek/video/CNullDriver.h"
#include "testsupport/LogCapture.h"
#include "testsupport/talvek/QuietNullDevice.h"
#include "testsupport/talvek/ScopedEngineLogger.h"
#include "testsupport/talvek/TestTalvekAlloc.h"

namespace streamtest {

using BufferPtr = boost::intrusive_ptr<talvek::video::IBuffer>;

// A client-memory buffer as the null driver makes them, but from the test's heap, so that the
// engine allocations a test counts are only those of the code under test.
inline BufferPtr clientBuffer(talvek::video::E_BUFFER_TYPE type,
                              talvek::video::E_BUFFER_USAGE usage, unsigned size, void* data,
                              bool takeOwnership)
{
    return BufferPtr(
        new talvek::video::CNullDriver::CBuffer(type, usage, size, data, takeOwnership), false);
}

namespace detail {
// The device, made before the driver that uses it.
struct SDeviceFirst {
    testsupport::CQuietNullDevice device;
};
}  // namespace detail

// The null driver of a null device, counting the buffers it makes.
class CBufferDriver : private detail::SDeviceFirst, public talvek::video::CNullDriver {
public:
    CBufferDriver() : CNullDriver(static_cast<talvek::IDevice*>(&device)) {}

    BufferPtr createBuffer(talvek::video::E_BUFFER_TYPE type, talvek::video::E_BUFFER_USAGE usage,
                           unsigned size, void* data, bool takeOwnership) override
    {
        ++created;
        return clientBuffer(type, usage, size, data, takeOwnership);
    }

    int created = 0;
};

// A client-memory vertex buffer owning a copy of the bytes (engine-allocated, as owned data is).
inline BufferPtr bufferOf(const void* bytes, unsigned size,
                          talvek::video::E_BUFFER_TYPE type = talvek::video::EBT_VERTEX)
{
    void* data = size ? TalvekAlloc(size, talvek::memory::EMH_DEFAULT) : nullptr;
    if (size)
        std::memcpy(data, bytes, size);
    return clientBuffer(type, talvek::video::EBU_CLIENT, size, data, true);
}

template <class T>
BufferPtr bufferOf(const std::vector<T>& values,
                   talvek::video::E_BUFFER_TYPE type = talvek::video::EBT_VERTEX)
{
    return bufferOf(values.data(), static_cast<unsigned>(values.size() * sizeof(T)), type);
}

// A client buffer of that many zero bytes.
inline BufferPtr zeroBuffer(unsigned size)
{
    return bufferOf(std::vector<unsigned char>(size, 0));
}

template <class T> std::vector<T> contentsOf(const talvek::video::IBuffer& buffer)
{
    std::vector<T> values(buffer.getSize() / sizeof(T));
    // An empty buffer may have no data at all.
    if (!values.empty())
        std::memcpy(values.data(), buffer.getData(), values.size() * sizeof(T));
    return values;
}

// The engine, up from construction to destruction, and down before the check that it freed all
// it allocated.
struct SRunningEngine {
    SRunningEngine() : running(talvek::init()) {}
    ~SRunningEngine()
    {
        if (running)
            talvek::exit();
        EXPECT_EQ(allocations.leakedBlocks(), 0);
    }

    testsupport::TalvekAllocScope allocations;
    testsupport::ScopedEngineLogger logger;
    testsupport::LogCapture log;
    bool running;
};

class EngineTest : public ::testing::Test, protected SRunningEngine {};

}  // namespace streamtest
