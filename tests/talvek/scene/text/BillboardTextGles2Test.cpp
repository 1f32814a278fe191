// The billboarded text node on Mesa's OpenGL ES 2.0 driver: each material of the built-in type
// holds its sprite-bank texture (ImageMagick PNGs) in the texture parameter its shader samples,
// and each buffer has the streams that shader reads, texture coordinates among them.
#include <gtest/gtest.h>

#include <string>

#include "talvek/scene/CBillboardTextSceneNode.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/video/BuiltInMaterialTestSupport.h"
#include "talvek/video/CTextureManager.h"
#include "talvek/video/CVertexStreams.h"
#include "talvek/video/EDriverType.h"
#include "talvek/video/EVertexAttribute.h"
#include "talvek/video/IShader.h"
#include "testsupport/GlesContext.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/scene/TextDoubles.h"

namespace {

using namespace talvek;
using boost::intrusive_ptr;

// Runs the node on a real ES 2.0 context, because the null driver has no shaders that sample a
// texture. For each sprite-bank texture it follows material, renderer parameter and technique,
// then compares the shader's inputs with the buffer's streams.
TEST(BillboardTextOnGles2, MaterialsHoldTheSpriteBankTexturesTheirShadersSample)
{
    testsupport::GlesContextOptions options;
    options.version = testsupport::GlesVersion::ES2;
    options.width = 32;
    options.height = 32;
    REQUIRE_GLES_CONTEXT(context, options);
    // Declared before the device, so the folder with the images is destroyed after the device that
    // loads from it.
    builtintest::SDefaultEffectsRoot root;
    // Three different colours give three distinct images, the middle one with alpha 0x80, or 128
    // of 255.
    const char* const colours[] = {"#ff0000", "#00ff0080", "#0000ff"};
    for (int i = 0; i < 3; ++i) {
        const std::string png = root.folder.file("glyphs" + std::to_string(i) + ".png");
        // The PNG32 prefix makes ImageMagick write an alpha channel even for the two opaque
        // colours.
        const std::string command = std::string("convert -size 8x4 xc:'") + colours[i] +
                                    "' PNG32:" + testsupport::shellQuote(png);
        ASSERT_EQ(testsupport::runCommand(command), 0) << command;
    }
    testsupport::LogCapture log;
    const auto device = testsupport::adopt(createDevice(
        video::E_DRIVER_TYPE(1), core::dimension2d<int>(32, 32), 16, false, false, false, nullptr));
    ASSERT_TRUE(device);
    video::IVideoDriver* driver = device->getVideoDriver();
    // The driver type was passed as a bare number, so this confirms that the ES 2.0 driver was
    // really created.
    ASSERT_EQ(driver->getDriverType(), video::EDT_OGLES2);
    auto font = testsupport::adopt(new testsupport::scene::CRecordingFont());
    for (int i = 0; i < 3; ++i) {
        // The bare file name is enough here, although the images were written under the root
        // folder.
        font->textures.push_back(driver->getTextureManager()->getTexture(
            ("glyphs" + std::to_string(i) + ".png").c_str()));
        ASSERT_TRUE(font->textures.back());
    }
    auto node = testsupport::adopt(new scene::CBillboardTextSceneNode(
        *driver->getMaterialRendererManager(), -1, font.get(), u"", core::vector3d<float>(0, 0, 0),
        core::dimension2d<float>(1, 1), video::SColor(255, 255, 255, 255),
        video::SColor(255, 255, 255, 255)));
    // One material per sprite-bank texture; a fatal check, as the loop below indexes all three.
    ASSERT_EQ(node->getMaterialCount(), 3u);
    for (unsigned i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const intrusive_ptr<video::CMaterial> material = node->getMaterial(i);
        ASSERT_TRUE(material);
        EXPECT_STREQ(material->getMaterialRenderer()->getName(),
                     "Unlit Textured Blend Texture Alpha No Culling");
        // The parameter is looked up by its meaning, texture 0, so the test doesn't depend on its
        // position in the renderer.
        const std::uint16_t parameter =
            material->getMaterialRenderer()->getParameterID(video::ESPT_TEXTURE, 0);
        ASSERT_NE(parameter, video::CMaterialRenderer::NO_PARAMETER);
        intrusive_ptr<video::ITexture> held;
        ASSERT_TRUE(material->getParameter(parameter, 0, held));
        // Compares the texture object itself, so materials holding each other's textures would
        // fail.
        EXPECT_EQ(held, font->textures[i]);

        const video::STechnique& technique =
            material->getMaterialRenderer()->getTechnique(material->getTechnique());
        // Must hold before Passes[0] is read on the next line.
        ASSERT_GT(technique.PassCount, 0);
        const unsigned read = technique.Passes[0].Shader->getVertexAttributeMask();
        const unsigned mask =
            node->getMesh()->getMeshBuffer(i)->getVertexStreams()->getAttributeMask();
        // The streams may hold more than the shader reads but not less: a read mask of 101 and a
        // stream mask of 111 give 101, which passes, while a stream mask of 011 gives 001 and
        // fails.
        EXPECT_EQ(mask & read, read);
        // The shift binds tighter than the &, so this tests the one texture coordinate bit. The
        // check above alone would also pass if the shader didn't read that attribute.
        EXPECT_NE(mask & 1u << video::EVA_TEXCOORD0, 0u);
    }
}

}  // namespace
