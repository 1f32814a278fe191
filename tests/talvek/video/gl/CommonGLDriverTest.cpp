#include <gtest/gtest.h>

#include "TestGLDriver.h"
#include "testsupport/GlesContext.h"
#include "testsupport/LogCapture.h"
#include "testsupport/talvek/GLCallCounter.h"

using namespace talvek;
using namespace talvek::video;
using gldrivertest::CTestGLDriver;

namespace {

TEST(CommonGLDriver, Compiles)
{
    REQUIRE_GLES_CONTEXT(context);
    ASSERT_TRUE(detail::loadGLEntryPoints());
    boost::intrusive_ptr<CTestGLDriver> driver(new CTestGLDriver, false);
    EXPECT_TRUE(driver->genericDriverInit(core::dimension2d<int>(800, 480), true));
}

}  // namespace
