// Where the quadrant sprite's modules, frames and animation frames land on Mesa's GL ES 2.0, at
// 800, 854 and 960 pixels wide, against the Python model of the placement (sprite_model.py).
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "SpriteTestSupport.h"
#include "game/testsupport/Game2DTestSupport.h"
#include "generic/anim/ASprite.h"
#include "testsupport/Tools.h"

namespace {

using spritetest::kSpriteId;

// One row of the table, used twice: modelCase writes it out for the model, while apply and call
// carry it out on a real sprite. The defaults stand for an untouched sprite, so a row names just
// what it changes.
struct PaintCase {
    std::string name;
    std::string call;  // kind,args... as the model reads it
    float scaleX = 1, scaleY = 1;
    // "0,0.5" keeps the left half and "1,0.5" the right half; "none" leaves the clip unset.
    std::string clip = "none";    // type,fraction
    std::string region = "none";  // l,t,r,b (logical)
    float anchorX = 0, anchorY = 0;
    // When true, the clip region turns together with the picture; when false, the region stays an
    // upright window and the picture turns inside it.
    bool rotateClip = true;
    // May go beyond 255 on purpose: 256 + 64 = 320 has the low byte 64, and the "alpha low byte"
    // case depends on that.
    int alpha = 255;
};

// Reads the comma-separated integers that follow position from. "module,4,100,60,30,0" read from 7
// gives 4, 100, 60, 30, 0. A word that is no number counts as 0, and from must not lie beyond the
// end, or substr throws.
std::vector<int> numbers(const std::string& text, size_t from = 0)
{
    std::vector<int> values;
    std::stringstream words(text.substr(from));
    for (std::string word; std::getline(words, word, ',');)
        values.push_back(std::atoi(word.c_str()));
    return values;
}

std::vector<float> floats(const std::string& text)
{
    std::vector<float> values;
    std::stringstream words(text);
    for (std::string word; std::getline(words, word, ',');)
        values.push_back(std::strtof(word.c_str(), nullptr));
    return values;
}

// Sets up a newly made sprite. A clip or region of "none" is skipped rather than reset, so a
// sprite used for an earlier row would keep that row's values.
void apply(ASprite& sprite, const PaintCase& c)
{
    sprite.SetScale(c.scaleX, c.scaleY);
    if (c.clip != "none") {
        // The text must hold both parts, type and fraction. The type is read as a float with the
        // rest and cut back to an int.
        const std::vector<float> clip = floats(c.clip);
        sprite.SetClip(int(clip[0]), clip[1]);
    }
    if (c.region != "none") {
        const std::vector<int> r = numbers(c.region);
        sprite.SetClipRegion(talvek::core::rect<int>(r[0], r[1], r[2], r[3]));
    }
    sprite.SetRotateAnchor(talvek::core::position2d<float>(c.anchorX, c.anchorY));
    sprite.SetRotateClip(c.rotateClip);
    sprite.SetAlpha(c.alpha);
}

// Carries out the text the model also reads, so the two cannot drift apart. After the kind come
// the indices (one for a module or frame, two for a frame module or animation frame), then x, y,
// angle and flags.
void call(const ASprite& sprite, const std::string& text)
{
    const std::string kind = text.substr(0, text.find(','));
    // Skips the kind and its comma. The text needs that comma: without one, kind is the whole text
    // and the start lies past its end.
    const std::vector<int> a = numbers(text, kind.size() + 1);
    if (kind == "module")
        sprite.PaintModule(a[0], a[1], a[2], a[3], a[4]);
    else if (kind == "fmodule")
        sprite.PaintFModule(a[0], a[1], a[2], a[3], a[4], a[5]);
    else if (kind == "frame")
        sprite.PaintFrame(a[0], a[1], a[2], a[3], a[4]);
    else if (kind == "aframe")
        sprite.PaintAFrame(a[0], a[1], a[2], a[3], a[4], a[5]);
    else
        ADD_FAILURE() << "unknown call " << text;
}

// Writes one case as a single line of key=value words with the sprite's description at the end.
// The words are set apart by spaces, so no value may contain one. The texture size and clear
// colour are fixed here and have to match the kit's picture and the colour the test clears with.
std::string modelCase(const std::string& id, int width, int height, const PaintCase& c,
                      const std::string& sprite)
{
    // snprintf cuts the text at 511 characters without a word. The call comes last, so it would be
    // the first to suffer if the fields grew. The sprite's description can be long and is appended
    // outside the buffer.
    char text[512];
    std::snprintf(text, sizeof text,
                  "id=%s screen=%d,%d texture=64,64 clear=000000 alpha=%d scale=%g,%g clip=%s "
                  "region=%s anchor=%g,%g rotateclip=%d call=%s ",
                  id.c_str(), width, height, c.alpha, double(c.scaleX), double(c.scaleY),
                  c.clip.c_str(), c.region.c_str(), double(c.anchorX), double(c.anchorY),
                  c.rotateClip ? 1 : 0, c.call.c_str());
    return text + sprite;
}

// Compares the screen with the model's answer at every pixel the model is sure of; a message
// naming the first differences, empty when all agree.
std::string compare(const std::vector<std::uint8_t>& rgba, int width, int height,
                    const std::vector<std::string>& answer)
{
    // The second part holds the picture: rows parted by '/', each a list of runs parted by ',',
    // and each run a hexadecimal colour, an 'x' and a count. "ff0000x3,000000x5" is three red
    // pixels and then five black ones.
    if (answer.size() != 2)
        return "no model answer";
    std::stringstream rows(answer[1]);
    std::string message;
    int wrong = 0;
    int y = 0;
    // Counts the pixels the model expects to be coloured. Next to the number of wrong ones it
    // helps tell a picture that is missing from one that is slightly off.
    int sureColoured = 0;
    for (std::string row; std::getline(rows, row, '/'); ++y) {
        std::stringstream runs(row);
        int x = 0;
        for (std::string run; std::getline(runs, run, ',');) {
            const size_t cross = run.rfind('x');
            const int count = std::atoi(run.c_str() + cross + 1);
            // A run starting with '?' marks pixels the model is not sure of. They are not
            // compared, but x still moves on by their count, or the rest of the row would be
            // checked in the wrong place.
            if (run[0] != '?') {
                const unsigned expected =
                    unsigned(std::strtoul(run.substr(0, cross).c_str(), nullptr, 16));
                sureColoured += expected != 0 ? count : 0;
                // The bounds on y and k keep a model answer larger than the screen from reading
                // past the end of rgba.
                for (int k = x; k < x + count && y < height && k < width; ++k) {
                    // Four bytes a pixel, row after row: at width 800 the pixel (10,2) starts at
                    // (2 * 800 + 10) * 4 = 6440.
                    const std::uint8_t* p = &rgba[(std::size_t(y) * width + k) * 4];
                    const unsigned actual = unsigned(p[0]) << 16 | unsigned(p[1]) << 8 | p[2];
                    // Both colours are moved up into the 0xRRGGBBAA form that near takes. Their
                    // alpha is 0 on both sides and so has no say; the 3 is the tolerance for
                    // rounding.
                    if (!game2dtest::near(actual << 8, expected << 8, 3)) {
                        // Every wrong pixel is counted, but just the first five are spelled out,
                        // which keeps the message short when a whole picture is off.
                        if (++wrong <= 5) {
                            char line[96];
                            std::snprintf(line, sizeof line, " (%d,%d) %06x not %06x;", k, y,
                                          actual, expected);
                            message += line;
                        }
                    }
                }
            }
            x += count;
        }
    }
    // Tested before the pixel count, since rows the model left out were never compared and would
    // otherwise pass as equal.
    if (y != height)
        return "the model answered " + std::to_string(y) + " rows";
    if (wrong == 0)
        return {};
    return std::to_string(wrong) + " pixels differ (" + std::to_string(sureColoured) +
           " coloured):" + message;
}

struct Size {
    int width, height;
};

// For each screen size the model answers all the cases in one go; then each case is drawn on a
// fresh sprite and the screen is compared with its answer.
TEST(SpritePaintTest, ModulesFramesAndAnimationFramesLandWhereTheModelPutsThem)
{
    const spritetest::QuadrantSprite quadrants;
    // The indices below are looked up in the kit's sprite and written into the calls, so a
    // quadrant that was not found must stop the test before they are used.
    ASSERT_TRUE(quadrants.found()) << "the kit's quadrant sprite lacks a quadrant module";
    const std::string whole = std::to_string(quadrants.whole);
    const std::string red = std::to_string(quadrants.quadrant[0]);
    const std::string frame = std::to_string(quadrants.composite);
    const std::string walk = std::to_string(quadrants.walk);
    const std::string region = "60,40,180,200";
    // The last number of a call is its flags, in decimal for the model: 16 mirrors x, 32 mirrors y
    // and 64 makes a quarter turn. They add up, so 80 is a quarter turn mirrored in x. The number
    // before it is the angle in degrees. Several rows come in pairs around a limit: a scale of
    // 1.005 is taken as 1 while 0.99 is used as it is, and clip fractions of 0 and 1.5 draw
    // nothing and everything.
    const std::vector<PaintCase> cases = {
        {"plain module", "module," + whole + ",100,60,0,0"},
        {"mirrored x", "module," + whole + ",100,60,0,16"},
        {"mirrored y", "module," + whole + ",100,60,0,32"},
        {"mirrored both", "module," + whole + ",100,60,0,48"},
        {"quarter turn", "module," + whole + ",100,60,0,64"},
        {"quarter turn mirrored", "module," + whole + ",100,60,0,80"},
        {"turned 30", "module," + whole + ",100,60,30,0"},
        {"turned -135 mirrored", "module," + whole + ",100,60,-135,16"},
        {"turned about an anchor", "module," + whole + ",100,60,45,0", 1, 1, "none", "none", 20,
         -10},
        {"scaled", "module," + whole + ",100,60,0,0", 1.5f, 0.75f},
        {"scale near 1 is off", "module," + whole + ",100,60,0,0", 1.005f, 1.0f},
        {"scale 0.99 stays", "module," + whole + ",100,60,0,0", 0.99f, 1.0f},
        {"scaled and turned", "module," + whole + ",100,60,20,0", 2.0f, 1.25f},
        {"left half", "module," + whole + ",100,60,0,0", 1, 1, "0,0.5"},
        {"right half", "module," + whole + ",100,60,0,0", 1, 1, "1,0.5"},
        {"left third mirrored", "module," + whole + ",100,60,0,16", 1, 1, "0,0.33"},
        {"clip of 0 draws nothing", "module," + whole + ",100,60,0,0", 1, 1, "0,0"},
        {"clip above 1 draws all", "module," + whole + ",100,60,0,0", 1, 1, "1,1.5"},
        {"other clip types draw all", "module," + whole + ",100,60,0,0", 1, 1, "2,0.25"},
        {"clip region", "module," + whole + ",50,30,0,0", 1, 1, "none", region},
        {"clip region turned", "module," + whole + ",90,70,30,0", 1, 1, "none", region},
        {"turned inside the window", "module," + whole + ",90,70,30,0", 1, 1, "none", region, 0, 0,
         false},
        {"window with an anchor", "module," + red + ",90,70,-60,64", 1, 1, "none", region, 6, 4,
         false},
        {"window unturned", "module," + whole + ",50,30,0,0", 1, 1, "none", region, 0, 0, false},
        {"half alpha", "module," + whole + ",100,60,0,0", 1, 1, "none", "none", 0, 0, true, 128},
        {"alpha 0 draws nothing", "module," + whole + ",100,60,0,0", 1, 1, "none", "none", 0, 0,
         true, 0},
        {"alpha low byte", "module," + whole + ",100,60,0,0", 1, 1, "none", "none", 0, 0, true,
         256 + 64},
        {"frame", "frame," + frame + ",120,50,0,0"},
        {"frame mirrored x", "frame," + frame + ",120,50,0,16"},
        {"frame mirrored y", "frame," + frame + ",120,50,0,32"},
        {"frame turned", "frame," + frame + ",120,50,0,64"},
        {"frame scaled", "frame," + frame + ",120,50,0,0", 1.5f, 0.5f},
        {"frame module", "fmodule," + frame + ",1,120,50,0,0"},
        {"frame half clip", "frame," + frame + ",120,50,0,0", 1, 1, "1,0.5"},
        {"frame in a clip region", "frame," + frame + ",50,30,0,0", 1, 1, "none", region},
        {"animation frame", "aframe," + walk + ",0,120,50,0,0"},
        {"animation frame flags mirror nothing", "aframe," + walk + ",1,120,50,0,0"},
        {"animation frame moved back", "aframe," + walk + ",2,120,50,0,16"},
        {"animation frame scaled", "aframe," + walk + ",0,120,50,0,0", 1.5f, 2.0f},
        {"animation frame turned", "aframe," + walk + ",2,120,50,30,32"},
    };
    const std::string sprite = spritetest::modelSprite(quadrants.sprite);
    // These widths pick the base, 2x and 3x sprite in turn. The root holds the same data for each,
    // so one description of the sprite serves the model at every size.
    for (const Size size : {Size{800, 480}, Size{854, 480}, Size{960, 640}}) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        std::vector<std::string> lines;
        for (size_t k = 0; k < cases.size(); ++k)
            lines.push_back(
                modelCase("c" + std::to_string(k), size.width, size.height, cases[k], sprite));
        const std::vector<std::vector<std::string>> answers =
            testsupport::modelAnswers("game/generic/anim/sprite_model.py", lines);
        // Answers are matched to cases by position, so a differing count must end the test before
        // answers[k] is read.
        ASSERT_EQ(answers.size(), cases.size());
        REQUIRE_GAME_2D(screen, size.width, size.height, game2dtest::Driver::Gles2,
                        spritetest::spriteRoot(
                            spritetest::sameSprite(databuild::buildSprite(quadrants.sprite))));
        for (size_t k = 0; k < cases.size(); ++k) {
            SCOPED_TRACE(cases[k].name);
            // A new sprite for each case, because apply leaves alone whatever a row does not set.
            ASprite drawn;
            drawn.Load(kSpriteId);
            ASSERT_TRUE(drawn.HasData());
            apply(drawn, cases[k]);
            screen.frame(talvek::video::SColor(0, 0, 0, 255), [&] { call(drawn, cases[k].call); });
            // An empty text means agreement; otherwise the failure prints the first differing
            // pixels. As an EXPECT, it lets the remaining cases run.
            EXPECT_EQ(compare(screen.pixels(), size.width, size.height, answers[k]), "");
        }
    }
}

}  // namespace

namespace {

// Alpha is left out because the frames here are cleared to opaque black, where it is 255.
bool blank(const std::vector<std::uint8_t>& rgba)
{
    for (size_t k = 0; k < rgba.size(); k += 4)
        if (rgba[k] != 0 || rgba[k + 1] != 0 || rgba[k + 2] != 0)
            return false;
    return true;
}

TEST(SpritePaintTest, IndicesOutOfRangeDrawNothing)
{
    // There is no fixture here to do it, and a table read for another test's root could pair the
    // sprite with a texture this root does not have.
    ASprite::ForgetTextureTable();
    REQUIRE_GAME_2D(screen, 800, 480, game2dtest::Driver::Gles2,
                    spritetest::spriteRoot(spritetest::sameSprite(
                        databuild::buildSprite(databuild::quadrantSprite()))));
    ASprite sprite;
    sprite.Load(kSpriteId);
    ASSERT_TRUE(sprite.HasData());
    const talvek::video::SColor clear(0, 0, 0, 255);
    // All the bad calls share one frame that must stay black, so a single stray drawing from any
    // of them is enough to fail.
    screen.frame(clear, [&] {
        // The sprite has modules 0 to 4, so 5 is the first one past the end. 255 and 65535 are
        // what -1 becomes in one and two unsigned bytes.
        for (const int module : {-1, 5, 255, 65535, INT_MIN, INT_MAX}) {
            sprite.PaintModule(module, 10, 10, 0, 0);
            sprite.PaintModule_NoTrans(module, 10, 10, 30, 0x70);
        }
        // 40000 does not fit a signed 16-bit number: cut to that size it would turn into -25536.
        for (const int frame : {-1, 6, 40000}) {
            sprite.PaintFrame(frame, 10, 10, 0, 0);
            sprite.PaintFModule(frame, 0, 10, 10, 0, 0);
        }
        // Frame 0 has a single frame module, so 1 is already out of range there. For frame 5 the
        // added 5 gives 4, 6 and 9, all past its end. The limit is thus the frame's own count.
        for (const int fmodule : {-1, 1, 4}) {
            sprite.PaintFModule(0, fmodule, 10, 10, 0, 0);
            sprite.PaintFModule_NoTrans(5, fmodule + 5, 10, 10, 0, 0);
        }
        for (const int aframe : {-1, 4})
            sprite.PaintAFrame(0, aframe, 10, 10, 0, 0);
        for (const int anim : {-1, 2, INT_MAX})
            sprite.PaintAFrame(anim, 0, 10, 10, 0, 0);
    });
    EXPECT_TRUE(blank(screen.pixels()));
    // Far coordinates saturate instead of overflowing, and land off the screen.
    sprite.SetScale(3, 3);
    // With the scale of 3 set above, coordinates at the limits of int overflow if they are
    // multiplied as ints. INT_MAX - 10 and INT_MIN + 10 fit by themselves; there it is adding a
    // size or an offset that can cross the limit.
    const std::function<void()> far[] = {
        [&] { sprite.PaintModule(4, INT_MAX, INT_MIN, 0, 0); },
        [&] { sprite.PaintFrame(5, INT_MIN, INT_MAX, 0, 0x30); },
        [&] { sprite.PaintFModule_NoTrans(5, 2, INT_MAX, INT_MAX, 45, 0x70); },
        [&] { sprite.PaintFModule_NoTrans(5, 2, INT_MIN, INT_MIN, 0, 0x30); },
        [&] { sprite.PaintAFrame(1, 0, INT_MAX, 0, 0, 0); },
        [&] { sprite.PaintModule_NoTrans(4, INT_MAX - 10, 10, 0, 0); },
        [&] { sprite.PaintFModule_NoTrans(5, 0, 10, INT_MIN + 10, 0, 0x20); },
    };
    for (size_t k = 0; k < std::size(far); ++k) {
        // One frame for each call, unlike the block above, so that a failure names the call that
        // drew.
        screen.frame(clear, far[k]);
        EXPECT_TRUE(blank(screen.pixels())) << "call " << k;
    }
}

TEST(SpritePaintTest, AZeroViewportDrawsNothing)
{
    ASprite::ForgetTextureTable();
    REQUIRE_GAME_2D(screen, 800, 480, game2dtest::Driver::Gles2,
                    spritetest::spriteRoot(spritetest::sameSprite(
                        databuild::buildSprite(databuild::quadrantSprite()))));
    ASprite sprite;
    sprite.Load(kSpriteId);
    ASSERT_TRUE(sprite.HasData());
    talvek::video::IVideoDriver& driver = screen.driver();
    // Kept so that the first pass can use it and the end of the test can put it back.
    const talvek::core::rect<int> full = driver.getViewport();
    const talvek::video::SColor clear(0, 0, 0, 255);
    // The pass with the full viewport comes first and shows that these calls do draw. Without it,
    // a count of 0 in the second pass could simply mean a sprite that never draws.
    for (const bool zero : {false, true}) {
        SCOPED_TRACE(zero);
        driver.setViewport(zero ? talvek::core::rect<int>(0, 0, 0, 0) : full);
        screen.frame(clear, [&] {
            sprite.PaintModule(4, 10, 10, 0, 0);
            sprite.PaintFrame(5, 10, 10, 30, 0);
            sprite.PaintAFrame(1, 0, 10, 10, 0, 0);
        });
        // Counts primitives instead of looking at pixels: an empty viewport shows nothing even if
        // the sprite still sends its quads, and the test asks that none are sent.
        EXPECT_EQ(driver.getPrimitiveCountDrawn(0) == 0, zero);
    }
    driver.setViewport(full);
}

}  // namespace
