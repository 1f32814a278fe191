// Textures on the OpenGL ES 1.1 driver: uploads made at once with one invisible point, wrap 4 as
// mirrored repeat, PVRTC files refused before any GL call.
#include <gtest/gtest.h>

#include <cstring>

#include "Gles1TestSupport.h"
#include "talvek/io/CMemoryReadFile.h"
#include "talvek/video/CImage.h"
#include "testsupport/LogCapture.h"
#include "testsupport/talvek/GLCallCounter.h"
#include "testsupport/talvek/ScopedEngineLogger.h"

namespace gles1test {
namespace {

boost::intrusive_ptr<CImage> redImage()
{
    boost::intrusive_ptr<CImage> image(new (memory::EMH_DEFAULT)
                                           CImage(ECF_R8G8B8A8, core::dimension2d<int>(2, 2)));
    unsigned char* pixels = static_cast<unsigned char*>(image->getData());
    for (int i = 0; i < 4; ++i) {
        pixels[4 * i] = 255;
        pixels[4 * i + 1] = 0;
        pixels[4 * i + 2] = 0;
        pixels[4 * i + 3] = 255;
    }
    return image;
}

TEST(Gles1Textures, AnUploadDrawsOneInvisiblePointAndLeavesTheScreen)
{
    REQUIRE_GLES1_DRIVER(context, driver);
    const auto before = context.readPixels();
    testsupport::GLCallCounter counter;
    const boost::intrusive_ptr<ITexture> texture = driver->createTexture(redImage(), "red", false);
    ASSERT_TRUE(texture);
    EXPECT_EQ(counter.count("glTexImage2D"), 1u);
    EXPECT_EQ(counter.count("glDrawArrays"), 1u);
    EXPECT_EQ(context.readPixels(), before);
    EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
}

TEST(Gles1Textures, WrapFourIsMirroredRepeat)
{
    REQUIRE_GLES1_DRIVER(context, driver);
    const boost::intrusive_ptr<ITexture> texture = driver->createTexture(redImage(), "red", false);
    ASSERT_TRUE(texture);
    texture->setWrapU(4);
    texture->setWrapV(1);
    ASSERT_TRUE(driver->setTexture(0, texture.get()));
    driver->setActiveTexture(0);
    GLint s = 0, t = 0;
    gl().glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &s);
    gl().glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &t);
    EXPECT_EQ(s, 0x8370 /* GL_MIRRORED_REPEAT */);
    EXPECT_EQ(t, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
}

TEST(Gles1Textures, PvrtcFilesAreRefusedBeforeAnyGlCall)
{
    REQUIRE_GLES1_DRIVER(context, driver);
    testsupport::ScopedEngineLogger logger;
    for (std::uint8_t type : {24, 25}) {
        std::uint8_t header[52] = {52};
        header[16] = type;
        auto file =
            testsupport::adopt(new io::CMemoryReadFile(header, sizeof(header), "pvrtc.pvr", false));
        core::dimension2d<int> size(1, 1);
        int internalFormat = 0, format = 0, dataType = 0;
        unsigned mipCount = 0;
        testsupport::LogCapture log;
        testsupport::GLCallCounter counter;
        EXPECT_EQ(
            driver->loadPVRTexture(file.get(), size, internalFormat, format, dataType, mipCount, 8),
            0u);
        EXPECT_EQ(counter.total(), 0u) << int(type);
        EXPECT_EQ(log.texts(),
                  std::vector<std::string>{
                      "COpenGLESDriver::loadPVRTexture: PVRTC textures are not supported: "
                      "pvrtc.pvr"})
            << int(type);
        EXPECT_EQ(file->getPos(), 0);
    }
}

}  // namespace
}  // namespace gles1test
