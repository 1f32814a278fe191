// Resource files on devices with real GL ES drivers (Mesa): the ZIP member each driver type takes,
// textures made from ImageMagick PNGs by each route and released with the file, and the tail of a
// file freed once its mesh buffers are in video memory, the buffers still drawing.
#include <gtest/gtest.h>

#include "../../scene/gl/SceneGlTestSupport.h"
#include "../ColladaTestSupport.h"
#include "talvek/collada/SMeshRecords.h"
#include "talvek/video/gl/COpenGLES2Driver.h"

namespace colladatest {
namespace {

// A device of the best GL ES driver over the current context.
struct SGlDevice {
    explicit SGlDevice(testsupport::LogCapture& log) : Device(video::EDT_OGLES_BEST, log) {}

    CDataRootDevice Device;
    collada::CResFileManager& Files = Device.files();
    video::IVideoDriver& Driver = *Device.getVideoDriver();
};

class ResFileOnGles : public ::testing::Test {
protected:
    testsupport::ScopedEngineLogger logger;
    testsupport::LogCapture log;
    CDataFolder data;
};

TEST_F(ResFileOnGles, EachDriverTypeTakesItsZipMember)
{
    ASSERT_TRUE(testsupport::haveTool("zip"));
    writeZipCases(data);
    struct Case {
        testsupport::GlesVersion Version;
        video::E_DRIVER_TYPE Type;
    };
    for (const Case& c : {Case{testsupport::GlesVersion::ES1, video::EDT_OGLES1},
                          Case{testsupport::GlesVersion::ES2, video::EDT_OGLES2}}) {
        SCOPED_TRACE(c.Type);
        testsupport::GlesContextOptions options;
        options.version = c.Version;
        REQUIRE_GLES_CONTEXT(context, options);
        ASSERT_TRUE(context.makeCurrent());
        SGlDevice gl(log);
        ASSERT_EQ(gl.Driver.getDriverType(), c.Type);
        expectZipChoices(gl.Files, log, c.Type == video::EDT_OGLES1);
    }
}

}  // namespace
}  // namespace colladatest
