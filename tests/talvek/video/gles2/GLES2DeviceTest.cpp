// The device makes the OpenGL ES 2.0 driver for type 1 when an ES 2.0 context is current.
#include <gtest/gtest.h>

#include "talvek/IDevice.h"
#include "talvek/video/IVideoDriver.h"
#include "testsupport/GlesContext.h"
#include "testsupport/LogCapture.h"
#include "testsupport/talvek/Adopt.h"

using namespace talvek;

TEST(GLES2Device, TypeOneMakesTheES2DriverOverTheCurrentContext)
{
    testsupport::GlesContextOptions options;
    options.width = 320;
    options.height = 200;
    REQUIRE_GLES_CONTEXT(context, options);
    testsupport::LogCapture log;
    const auto device =
        testsupport::adopt(createDevice(video::E_DRIVER_TYPE(1), core::dimension2d<int>(320, 200),
                                        16, false, false, false, nullptr));
    ASSERT_TRUE(device);
    video::IVideoDriver* driver = device->getVideoDriver();
    ASSERT_TRUE(driver);
    EXPECT_EQ(driver->getDriverType(), video::E_DRIVER_TYPE(8));
    EXPECT_EQ(driver->getCurrentRenderTargetSizeBase(), core::dimension2d<int>(320, 200));
    EXPECT_TRUE(log.contains("video::createOpenGLES2Driver()"));
    EXPECT_FALSE(log.contains("video::createOpenGLES2Driver() failed!"));
    // The screen was cleared to the driver's clear colour (opaque black).
    EXPECT_EQ(context.pixel(10, 10), 0x000000FFu);
}
