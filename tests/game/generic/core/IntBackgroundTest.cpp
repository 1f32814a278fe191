/*
 * Draws the background through a GLES context and compares the pixels read back with the texels
 * that the picture files were made of. The fixture writes two generated files into a temporary
 * data root, and a test passes a Frame of counters and flags to DrawIntBackground. The files are
 * read by the draw and not when the object is made, so a test may replace or remove them until its
 * first draw. What a draw builds stays in the object for the next one, until
 * DeinitDrawIntBackground deletes it or ForgetContext drops it.
 */
#include "generic/core/IntBackground.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "talvek/AppPath.h"
#include "testsupport/GlesContext.h"
#include "testsupport/LogCapture.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

namespace {

// A picture file: the header, then rows of blue-green-red pixels from the callback.
template <class Pixel> std::string picture(int width, int height, Pixel pixel)
{
    // The 18 header bytes stay zero; the tests still expect the picture on screen, so its size
    // does not come from them.
    std::string bytes(18, '\0');
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const uint32_t rgb = pixel(column, row);
            // Lowest byte first gives the file's blue, green, red order: 0x1E140A is written as 0A
            // 14 1E.
            bytes += static_cast<char>(rgb & 0xFF);
            bytes += static_cast<char>((rgb >> 8) & 0xFF);
            bytes += static_cast<char>(rgb >> 16);
        }
    }
    return bytes;
}

// The background's texels name their place: red 200, green the row, blue the column (both
// modulo 256); the bar is one colour.
uint32_t backgroundTexel(int column, int row)
{
    // Column 400 of row 272 gives 0xC81090: 200 is 0xC8, 272 % 256 is 0x10 and 400 % 256 is 0x90.
    return 200u << 16 | static_cast<uint32_t>(row % 256) << 8 | static_cast<uint32_t>(column % 256);
}
constexpr uint32_t kBarColour = 0x1E140A;  // RGB 30, 20, 10

class IntBackgroundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The trailing slash matters, because the file names are appended directly to this path.
        std::snprintf(m_gAppPath, sizeof m_gAppPath, "%s/", dir.path().c_str());
        dir.write("data/BackgroundInt.vht", picture(1024, 512, backgroundTexel));
        dir.write("data/IntProgress.vht", picture(512, 32, [](int, int) { return kBarColour; }));
    }
    // The path is a global that outlives the test, while the directory goes with the fixture.
    void TearDown() override { m_gAppPath[0] = '\0'; }

    static IntBackground::Frame frame(int unloaded, int reloaded, int orientation = 0)
    {
        // The values are positional, so a change in the order of Frame's members has to be
        // repeated here.
        return {0, 0, 800, 480, orientation, false, unloaded, reloaded, false};
    }
    // RGB of a pixel, (0, 0) the bottom-left corner.
    static uint32_t rgb(const testsupport::GlesContext& gl, int x, int y)
    {
        // The context gives red in the top byte and alpha in the lowest, so the shift drops alpha:
        // 0xC81090FF becomes 0xC81090.
        return gl.pixel(x, y) >> 8;
    }
    // What the screen shows of the picture at a pixel (1:1, rows from 32 up).
    static uint32_t pictureAt(int x, int y) { return backgroundTexel(x, 32 + y); }

    testsupport::TempDir dir;
    testsupport::LogCapture log;
    IntBackground background;
};

TEST_F(IntBackgroundTest, PictureIsSwappedToRgbAndFillsTheScreen)
{
    REQUIRE_GLES_CONTEXT(gl);
    background.DrawIntBackground(frame(120, 0));
    EXPECT_TRUE(background.IsReady());
    // All four points lie above the bar. The corner (799, 479) shows column 799 of row 511, which
    // is red 200, green 255, blue 31; without the swap, red and blue would change places.
    for (const auto& [x, y] : {std::pair<int, int>{0, 100}, {799, 479}, {400, 240}, {123, 300}})
        EXPECT_EQ(rgb(gl, x, y), pictureAt(x, y)) << x << "," << y;
    EXPECT_EQ(gl.pixel(400, 240) & 0xFF, 0xFFu) << "the picture is opaque";
}

TEST_F(IntBackgroundTest, BarFollowsTheReload)
{
    REQUIRE_GLES_CONTEXT(gl);
    // The bar spans pixels 170 to 630 when full, rows 35 to 44 from the bottom.
    struct Case {
        int reloaded;
        int inside;   // a pixel the bar covers (-1: none)
        int outside;  // a pixel just past its end
    };
    // The full bar is 460 pixels long. With 60 of 120 reloaded it is 230 long and ends at 400, so
    // 395 is covered and 405 is not; at 0 it ends where it starts, at 170.
    for (const Case& c : {Case{0, -1, 175}, Case{60, 395, 405}, Case{120, 625, 635}}) {
        SCOPED_TRACE(c.reloaded);
        background.DrawIntBackground(frame(120, c.reloaded));
        if (c.inside >= 0) {
            EXPECT_EQ(rgb(gl, c.inside, 40), kBarColour);
        }
        EXPECT_EQ(rgb(gl, c.outside, 40), pictureAt(c.outside, 40));
    }
    // Once the reload is complete the bar keeps its last length.
    IntBackground::Frame done = frame(120, 0);
    // The count is back at 0 here, so a bar worked out afresh would be empty. Pixel 625 keeps its
    // colour only because the length of the previous draw, 120 of 120, is kept.
    done.complete = true;
    background.DrawIntBackground(done);
    EXPECT_EQ(rgb(gl, 625, 40), kBarColour);
}

TEST_F(IntBackgroundTest, TurnedScreenMirrorsBothQuads)
{
    REQUIRE_GLES_CONTEXT(gl);
    // Orientation 1 turns the screen by half a turn: what stood at (x, y) appears at (799 - x, 479
    // - y). The picture's point (123, 300) moves to (676, 179) and the bar's (395, 40) to (404,
    // 439).
    background.DrawIntBackground(frame(120, 60, 1));
    EXPECT_EQ(rgb(gl, 799 - 123, 479 - 300), pictureAt(123, 300));
    EXPECT_EQ(rgb(gl, 799 - 395, 479 - 40), kBarColour);
}

TEST_F(IntBackgroundTest, APictureMadeByTheToolShowsItsTopRowsUpright)
{
    REQUIRE_GLES_CONTEXT(gl);
    // ImageMagick's PNG: red, its top half blue, its top-left corner green.
    const std::string png = dir.file("background.png");
    ASSERT_EQ(testsupport::runCommand(
                  "convert -size 1024x512 xc:'rgb(200,0,0)' -fill 'rgb(0,0,250)' -draw "
                  "'rectangle 0,0 1023,255' -fill 'rgb(0,150,0)' -draw 'rectangle 0,0 99,99' " +
                  testsupport::shellQuote(png)),
              0);
    const std::string tool = testsupport::testSourceDir() + "/../devtools/vht/vht.py";
    // This overwrites the generated picture from SetUp and must come before the draw that loads
    // it.
    ASSERT_EQ(testsupport::runCommand(std::string(testsupport::kPython) + " " +
                                      testsupport::shellQuote(tool) + " picture " +
                                      testsupport::shellQuote(png) + " " +
                                      testsupport::shellQuote(dir.file("data/BackgroundInt.vht"))),
              0);
    background.DrawIntBackground(frame(120, 0));
    // The screen's rows 479 down to 0 are the picture's rows 0 to 479.
    EXPECT_EQ(rgb(gl, 50, 479 - 50), 0x009600u);
    // Row 50 is in the blue upper half and, at column 400, right of the green corner; row 300 is
    // below the half that ends at row 255. The screen's top shows the file's last row, so the tool
    // has to store the rows bottom first.
    EXPECT_EQ(rgb(gl, 400, 479 - 50), 0x0000FAu);
    EXPECT_EQ(rgb(gl, 400, 479 - 300), 0xC80000u);
}

TEST_F(IntBackgroundTest, FewUnloadedTexturesOnlyClear)
{
    REQUIRE_GLES_CONTEXT(gl);
    // Both counts are too low for the picture to appear, whereas the 120 of the other tests is
    // enough.
    for (int unloaded : {49, 0}) {
        background.DrawIntBackground(frame(unloaded, 0));
        EXPECT_EQ(gl.pixel(400, 240), 0u) << unloaded << ": transparent black";
        EXPECT_EQ(gl.pixel(400, 40), 0u) << unloaded;
    }
}

TEST_F(IntBackgroundTest, SplashLogoClearsToBlackOnly)
{
    REQUIRE_GLES_CONTEXT(gl);
    // These counts would normally draw picture and bar, so the black screen comes from the flag
    // alone.
    IntBackground::Frame splash = frame(120, 60);
    splash.splashShowing = true;
    background.DrawIntBackground(splash);
    EXPECT_EQ(gl.pixel(400, 240), 0x000000FFu);
    // The draw leaves before it builds anything, so the object is still not ready.
    EXPECT_FALSE(background.IsReady());
}

TEST_F(IntBackgroundTest, MissingOrShortPicturesDrawNothing)
{
    REQUIRE_GLES_CONTEXT(gl);
    // One byte less than the header and pixels need: 1572881 instead of 1572882.
    dir.write("data/BackgroundInt.vht", std::string(18 + 1024 * 512 * 3 - 1, '\x7F'));
    std::remove((dir.path() + "/data/IntProgress.vht").c_str());
    background.DrawIntBackground(frame(120, 60));
    EXPECT_EQ(gl.pixel(400, 240), 0u);
    EXPECT_TRUE(
        log.contains("IntBackground: " + dir.path() + "/data/BackgroundInt.vht is too short"));
    // Both messages are expected, so a failure of the first picture must not keep the second from
    // being tried.
    EXPECT_TRUE(log.contains("IntBackground: " + dir.path() + "/data/IntProgress.vht is missing"));
}

TEST_F(IntBackgroundTest, DeinitDeletesTheProgramAndTextures)
{
    REQUIRE_GLES_CONTEXT(gl);
    background.DrawIntBackground(frame(120, 60));
    // The test learns the object names from what the draw leaves bound, so a draw that unbinds
    // them would fail the assertions below.
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    ASSERT_TRUE(glIsProgram(program));
    GLint texture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    ASSERT_TRUE(glIsTexture(texture));
    // GL only marks a program for deletion while it is current, and glIsProgram would go on
    // answering true.
    glUseProgram(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    background.DeinitDrawIntBackground(false);
    EXPECT_FALSE(background.IsReady());
    EXPECT_FALSE(glIsProgram(program));
    EXPECT_FALSE(glIsTexture(texture));
}

TEST_F(IntBackgroundTest, NamesOfALostContextAreForgottenNotDeleted)
{
    REQUIRE_GLES_CONTEXT(gl);
    background.DrawIntBackground(frame(120, 60));
    // Forgetting comes before the loss and makes no deletions; afterwards the object holds no
    // names that the new context could give to something else.
    background.ForgetContext();
    ASSERT_TRUE(gl.loseContext());
    // The new context hands out the old names again, to objects of its own.
    GLuint texture = 0;
    glGenTextures(1, &texture);
    // A generated name counts as a texture only once it has been bound, which the glIsTexture
    // check below relies on.
    glBindTexture(GL_TEXTURE_2D, texture);
    // Had the old names been kept, this call would delete the texture made just above.
    background.DeinitDrawIntBackground(false);
    EXPECT_TRUE(glIsTexture(texture));
    background.DrawIntBackground(frame(120, 60));
    EXPECT_EQ(rgb(gl, 123, 300), pictureAt(123, 300)) << "the next draw builds everything anew";
}

}  // namespace
