// The flicker proxy on Mesa's GL ES 2.0 driver: a four-quadrant picture made by ImageMagick shown
// for its frames over the 512 pixel square (scaled on viewports 960 pixels wide or wider) in place
// of the scene, then popped in the update after the last frame with its texture gone; resources
// without a name or a texture count their frames and draw nothing.
#include "Video/FlickerImageEffectProxy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "EffectProxyTestSupport.h"
#include "talvek/video/CTextureManager.h"
#include "testsupport/Tools.h"

namespace proxytest {
namespace {

constexpr const char* kImage = "data/flicker.png";
// The quadrants of the picture, upper left, upper right, lower left, lower right.
constexpr std::uint32_t kQuadrants[4] = {0x0000FFFF, 0xFFFF00FF, 0xFF00FFFF, 0x00FFFFFF};

std::string picture(const testsupport::TempDir& folder)
{
    const std::string path = folder.path() + "/picture.png";
    const std::string command =
        "convert \\( -size 32x32 xc:'#0000FF' xc:'#FFFF00' +append \\) \\( -size 32x32 "
        "xc:'#FF00FF' xc:'#00FFFF' +append \\) -append " +
        testsupport::shellQuote("PNG24:" + path);
    EXPECT_EQ(testsupport::runCommand(command), 0) << command;
    return testsupport::readFile(path);
}

// The data root's index lists the picture and a text that is no image. The engine's file
// system is asked for a texture by its short name, below the data root: the picture lies there
// under that name as well.
std::vector<databuild::RootFile> rootFiles(const std::string& image)
{
    databuild::RootFile png;
    png.entry.dvdName = kImage;
    png.content = image;
    databuild::RootFile text;
    text.entry.dvdName = "data/notes.txt";
    text.content = "no picture";
    return {png, text};
}

void placeUnderShortName(const game2dtest::Screen& screen, const std::string& image)
{
    screen.folder().write(databuild::shortNameOf(kImage), image);
    screen.folder().write(databuild::shortNameOf("data/notes.txt"), "no picture");
}

TEST(FlickerImageEffectProxy, ShowsThePictureForItsFramesThenAsksToBePopped)
{
    const testsupport::TempDir work;
    const std::string image = picture(work);
    ASSERT_FALSE(image.empty());
    const struct {
        int Width, Height;
        int ImageWidth, ImageHeight;  // the picture's size on the screen
    } screens[] = {
        {800, 480, 512, 512},
        {854, 480, 512, 512},
        {960, 640, 1024, 1024},
        {1280, 720, 1365, 1152},
    };
    for (const auto& s : screens) {
        SCOPED_TRACE(std::to_string(s.Width) + " x " + std::to_string(s.Height));
        REQUIRE_GAME_2D(screen, s.Width, s.Height, game2dtest::Driver::Gles2, rootFiles(image));
        placeUnderShortName(screen, image);
        CProxyScene scene(screen);
        ASSERT_TRUE(scene.ready());
        video::CTextureManager& textures = *screen.driver().getTextureManager();
        const std::size_t texturesBefore = textures.getTextures().size();
        FlickerImageEffectProxy proxy(&screen.device());
        EXPECT_EQ(proxy.getType(), EFFECTSTATE_FLICKER_IMAGE);
        proxy.CreateFlickerEffect(screen.resources().ids[0], 3);
        ASSERT_NE(proxy.GetTexture(), nullptr) << testing::PrintToString(screen.log.texts());
        EXPECT_EQ(textures.getTextures().size(), texturesBefore + 1);

        // Probes 20 pixels from the picture's centre into each quadrant, and just beside it.
        const int cx = s.ImageWidth / 2, cy = s.ImageHeight / 2;
        const int probes[4][2] = {
            {cx - 20, cy - 20}, {cx + 20, cy - 20}, {cx - 20, cy + 20}, {cx + 20, cy + 20}};
        for (int frame = 1; frame <= 3; ++frame) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            scene.Renders.clear();
            scene.frame([&] {
                proxy.update(16);
                EXPECT_FALSE(proxy.canAutoPop());
                proxy.render();
            });
            EXPECT_EQ(proxy.GetFramesShown(), frame);
            EXPECT_TRUE(scene.Renders.empty());
            for (int q = 0; q < 4; ++q)
                EXPECT_EQ(rgb(screen.pixel(probes[q][0], probes[q][1])), rgb(kQuadrants[q]))
                    << "quadrant " << q;
            if (s.ImageWidth + 20 < s.Width) {
                EXPECT_EQ(rgb(screen.pixel(s.ImageWidth + 20, 20)), rgb(kClearPixel));
            }
            if (s.ImageHeight + 20 < s.Height) {
                EXPECT_EQ(rgb(screen.pixel(20, s.ImageHeight + 20)), rgb(kClearPixel));
            }
        }
        proxy.update(16);
        EXPECT_TRUE(proxy.canAutoPop());
        EXPECT_EQ(proxy.GetFramesShown(), 0);
        EXPECT_EQ(proxy.GetFramesToShow(), 0);
        EXPECT_EQ(proxy.GetTexture(), nullptr);
        EXPECT_EQ(textures.getTextures().size(), texturesBefore);
    }
}

TEST(FlickerImageEffectProxy, AResourceWithoutPictureDrawsNothingForItsFrames)
{
    const testsupport::TempDir work;
    const std::string image = picture(work);
    REQUIRE_GAME_2D(screen, 800, 480, game2dtest::Driver::Gles2, rootFiles(image));
    placeUnderShortName(screen, image);
    CProxyScene scene(screen);
    ASSERT_TRUE(scene.ready());
    const struct {
        const char* Name;
        int Id;
        const char* Line;
    } cases[] = {
        {"no name", 999, "FlickerImageEffectProxy::CreateFlickerEffect: resource 999 has no name"},
        {"negative id", -4,
         "FlickerImageEffectProxy::CreateFlickerEffect: resource -4 has no name"},
        {"no picture", screen.resources().ids[1],
         "FlickerImageEffectProxy::CreateFlickerEffect: texture notes_txt does not load"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        FlickerImageEffectProxy proxy(&screen.device());
        screen.log.clear();
        proxy.CreateFlickerEffect(c.Id, 2);
        const std::vector<std::string> lines = screen.log.texts();
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.Line), lines.end())
            << testing::PrintToString(lines);
        EXPECT_EQ(proxy.GetTexture(), nullptr);
        for (int frame = 1; frame <= 2; ++frame) {
            scene.frame([&] {
                proxy.update(16);
                EXPECT_FALSE(proxy.canAutoPop());
                proxy.render();
            });
            EXPECT_EQ(rgb(screen.pixel(100, 100)), rgb(kClearPixel));
        }
        proxy.update(16);
        EXPECT_TRUE(proxy.canAutoPop());
    }
}

TEST(FlickerImageEffectProxy, WithNothingToShowItAsksToBePopped)
{
    FlickerImageEffectProxy proxy(nullptr);
    EXPECT_TRUE(proxy.canAutoPop());
    proxy.update(16);
    EXPECT_TRUE(proxy.canAutoPop());
    proxy.render();
    EXPECT_EQ(proxy.GetFramesShown(), 1);
}

}  // namespace
}  // namespace proxytest
