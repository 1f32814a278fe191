// The device's null driver naming itself and taking compile data: printVersion's line (at the
// information level only), the nameless child driver, and beginCompile/endCompile leaving the
// driver and the data as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "talvek/InitSteps.h"
#include "talvek/TalvekAlloc.h"
#include "talvek/os/Printer.h"
#include "talvek/video/CNullDriver.h"
#include "testsupport/LogCapture.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/QuietNullDevice.h"
#include "testsupport/talvek/ScopedEngineLogger.h"
#include "testsupport/talvek/TestTalvekAlloc.h"

namespace {

using namespace talvek;
using Lines = std::vector<std::string>;

class CCompileData : public video::IVideoDriver::ICompileData {};

class DriverVersion : public ::testing::Test {
protected:
    video::CNullDriver& driver() const
    {
        // The device of driver type 0 makes a null driver.
        return *static_cast<video::CNullDriver*>(device.getVideoDriver());
    }

    testsupport::TalvekAllocScope allocations;
    testsupport::ScopedEngineLogger logger;
    testsupport::LogCapture log;
    testsupport::CQuietNullDevice device{log};
};

TEST_F(DriverVersion, TheNullDriverNamesItselfAtTheInformationLevel)
{
    ASSERT_EQ(device.getVideoDriver()->getDriverType(), video::EDT_NULL);
    driver().printVersion();
    EXPECT_EQ(log.texts(), Lines{"Using renderer: NullDriver"});
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].priority, 4);
    EXPECT_EQ(log.records()[0].tag, "Torvanel");

    log.clear();
    os::Printer::setLogLevel(ELL_WARNING);
    driver().printVersion();
    os::Printer::setLogLevel(ELL_INFORMATION);
    EXPECT_TRUE(log.texts().empty());

    // A driver on another driver has no name of its own.
    const auto child = testsupport::adopt(new (memory::EMH_DEFAULT) video::CNullDriver(&driver()));
    child->printVersion();
    EXPECT_EQ(log.texts(), Lines{"Using renderer: "});
}

TEST_F(DriverVersion, CompilingChangesNothing)
{
    const auto data = testsupport::adopt(new CCompileData);
    const unsigned drawCalls = driver().getDrawCallCount();
    driver().beginCompile(data.get());
    driver().beginCompile(nullptr);
    driver().endCompile();
    driver().endCompile();
    EXPECT_EQ(data->getReferenceCount(), 1);
    EXPECT_EQ(driver().getDrawCallCount(), drawCalls);
    EXPECT_TRUE(log.texts().empty());
    EXPECT_TRUE(driver().beginScene());
    EXPECT_TRUE(driver().endScene());
}

}  // namespace
