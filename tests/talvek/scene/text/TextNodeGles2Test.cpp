// The text node on Mesa's OpenGL ES 2.0 driver through a real device: a font that draws its text
// as an ImageMagick-made glyph picture, centred on the rectangle it is given, through the 2D
// driver; the glyph's pixels land on the screen point the numpy model in text_model.py predicts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>

#include "talvek/IDevice.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/scene/CTextSceneNode.h"
#include "talvek/scene/ICameraSceneNode.h"
#include "talvek/video/BuiltInMaterialTestSupport.h"
#include "talvek/video/C2DDriver.h"
#include "talvek/video/CTextureManager.h"
#include "talvek/video/EDriverType.h"
#include "talvek/video/ReferenceModelTest.h"
#include "testsupport/GlesContext.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/scene/TextDoubles.h"

namespace {

using namespace talvek;
using V3 = core::vector3d<float>;

// Takes one case from the numpy model, builds the camera, parent and text node it describes, and
// reads pixels back around the screen point it gives. The node does not paint by itself: drawing
// the scene calls the font, whose callback places a small red picture through the 2D driver. The
// context must exist before the device, and the picture file before the texture is requested by
// name.
class TextOnGles2 : public videotest::ReferenceModelTest<TextOnGles2> {
public:
    static constexpr const char* kScript = "talvek/scene/text/text_model.py";
};

// Side of the square picture in pixels, which must match the 5x5 in the convert command. Integer
// division gives 5 / 2 = 2, so a picture starting at the point minus 2 covers offsets -2 to +2.
constexpr int kGlyph = 5;

TEST_F(TextOnGles2, TheGlyphCoversTheProjectedPoint)
{
    std::istringstream in(TextOnGles2::cases("point").at(2));
    std::string id;
    float width, height, fovy, aspect, zNear, zFar;
    V3 camera, target, parent, position;
    int x, y;
    in >> id >> width >> height >> fovy >> aspect >> zNear >> zFar >> camera.X >> camera.Y >>
        camera.Z >> target.X >> target.Y >> target.Z >> parent.X >> parent.Y >> parent.Z >>
        position.X >> position.Y >> position.Z >> x >> y;
    // A failed extraction makes the later ones fail too, so one check covers the whole line.
    ASSERT_FALSE(in.fail());
    testsupport::GlesContextOptions options;
    options.version = testsupport::GlesVersion::ES2;
    options.width = int(width);
    options.height = int(height);
    REQUIRE_GLES_CONTEXT(context, options);
    builtintest::SDefaultEffectsRoot root;
    const std::string png = root.folder.file("glyph.png");
    const std::string command =
        "convert -size 5x5 xc:'#ff0000' PNG32:" + testsupport::shellQuote(png);
    ASSERT_EQ(testsupport::runCommand(command), 0) << command;
    const auto device = testsupport::adopt(
        createDevice(video::E_DRIVER_TYPE(1), core::dimension2d<int>(int(width), int(height)), 16,
                     false, false, false, nullptr));
    ASSERT_TRUE(device);
    video::IVideoDriver* driver = device->getVideoDriver();
    scene::CSceneManager* manager = device->getSceneManager();
    ASSERT_TRUE(driver && manager);
    const boost::intrusive_ptr<video::ITexture> glyph =
        driver->getTextureManager()->getTexture("glyph.png");
    ASSERT_TRUE(glyph);

    auto font = testsupport::adopt(new testsupport::scene::CRecordingFont());
    // The rectangle's upper left corner is the projected point itself, so half a glyph is taken
    // off to centre the picture. The callback runs inside drawAll, which puts its 2D section
    // between beginScene and endScene.
    font->onDraw = [&](const testsupport::scene::CRecordingFont::SDraw& draw) {
        driver->beginScene2D();
        video::C2DDriver::draw2DImage(
            driver, glyph.get(),
            video::C2DDriver::Position(draw.Position.UpperLeftCorner.X - kGlyph / 2,
                                       draw.Position.UpperLeftCorner.Y - kGlyph / 2));
        driver->endScene2D();
    };
    testsupport::scene::CProjectingCollisionManager collision{int(width), int(height)};
    auto* eye = static_cast<scene::ICameraSceneNode*>(manager->addSceneNode("camera"));
    eye->setPosition(camera);
    eye->setTarget(target);
    eye->setFOV(fovy);
    eye->setAspectRatio(aspect);
    eye->setNearValue(zNear);
    eye->setFarValue(zFar);
    scene::ISceneNode* pivot = manager->addSceneNode("empty");
    pivot->setPosition(parent);
    auto* node = new scene::CTextSceneNode(-1, font.get(), &collision, position, u"glyph",
                                           video::SColor(255, 255, 255, 255));
    pivot->addChild(node);
    node->drop();

    manager->update(0, false);
    driver->setClearColor(video::SColor(0, 0, 0, 255));
    driver->clearBuffers(3);
    driver->beginScene();
    manager->drawAll();
    driver->endScene();
    ASSERT_EQ(font->draws.size(), 1u);
    // Screen rows run down, read-back rows up. The glyph's inside (a pixel in from its edges)
    // is red and the ring two pixels out black, whichever pixel of the model's the point is.
    const auto at = [&](int px, int py) { return context.pixel(px, int(height) - 1 - py); };
    // The model and the engine may differ by a pixel. A glyph shifted by +1 covers -1 to +3, so
    // offsets up to 1 stay red and offset 4 stays black, while 2 and 3 could be either.
    for (int dy = -4; dy <= 4; ++dy) {
        for (int dx = -4; dx <= 4; ++dx) {
            const int ring = std::max(std::abs(dx), std::abs(dy));
            if (ring == 2 || ring == 3)
                continue;
            const std::uint32_t expected = ring <= 1 ? 0xFF0000FFu : 0x000000FFu;
            EXPECT_EQ(at(x + dx, y + dy), expected) << dx << ", " << dy;
        }
    }
    // The manager comes from the device, which is destroyed after the font and the collision
    // manager declared below it. Clearing the scene here lets the nodes go while both still exist.
    manager->clear();
}

}  // namespace
