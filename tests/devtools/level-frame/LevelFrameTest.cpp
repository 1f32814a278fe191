// The level-frame program plays the kit's level the same way every run (fixed frame times, Mesa's
// deterministic rasteriser, unlit vertex colours): it succeeds, prints its two PNGs' paths and the
// line on where the hero went, and each PNG matches a table of known pixels in the kit's colours
// (the sky, the ground, the path, the pillar, the hero's box, the block). Between the frames the
// hero's box comes down onto the path below the camera, which follows his walk at a fixed height,
// and the block grows as he nears it; so a hero who falls through the floor, never walks or
// walks through the block, a camera that loses him, or a map or sky that goes missing fails it.
// Over the world the in-game HUD is drawn at the screen's scale of its 480 x 320 units: the move
// pad and its knob at the pad's place, the knob dragged 40 units right by the finger that goes
// down at frame 30, still there at 45, home again at 89 after the finger left at 60; the pad's
// axes read (0.6, 0) while it is dragged and (0, 0) otherwise.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "databuild/GameScenes.h"
#include "databuild/HudRes.h"
#include "testsupport/GlesContext.h"
#include "testsupport/PngPixels.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

namespace {

using Colour = std::array<std::uint8_t, 4>;

Colour rgb(std::uint32_t value)
{
    return {std::uint8_t(value >> 16), std::uint8_t(value >> 8), std::uint8_t(value), 255};
}

// A HUD point's pixel on the 800 x 480 screen.
int px(float hudX)
{
    return int(hudX * 800 / 480);
}
int py(float hudY)
{
    return int(hudY * 480 / 320);
}

struct SPixel {
    int X, Y;  // (0, 0) the top-left corner
    Colour Expected;
    const char* What;
};

class Frame {
public:
    explicit Frame(const std::string& png) : m_rgb(testsupport::readPngRgb(png, m_width, m_height))
    {
    }
    bool ok() const { return !m_rgb.empty() && m_width == 800 && m_height == 480; }

    // Each channel within 2.
    bool is(int x, int y, const Colour& colour) const
    {
        const std::uint8_t* got = &m_rgb[(std::size_t(y) * m_width + x) * 3];
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(got[c]) - int(colour[c])) > 2)
                return false;
        return true;
    }
    std::string at(int x, int y) const
    {
        const std::uint8_t* got = &m_rgb[(std::size_t(y) * m_width + x) * 3];
        return std::to_string(got[0]) + "," + std::to_string(got[1]) + "," + std::to_string(got[2]);
    }
    void expectPixels(const std::vector<SPixel>& golden) const
    {
        for (const SPixel& p : golden)
            EXPECT_TRUE(is(p.X, p.Y, p.Expected))
                << p.What << " at " << p.X << "," << p.Y << " is " << at(p.X, p.Y);
    }
    // How many pixels show the colour, and the lowest row that does (-1: none).
    int count(const Colour& colour) const
    {
        int n = 0;
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                n += is(x, y, colour);
        return n;
    }
    int lowestRow(const Colour& colour) const
    {
        for (int y = m_height - 1; y >= 0; --y)
            for (int x = 0; x < m_width; ++x)
                if (is(x, y, colour))
                    return y;
        return -1;
    }

private:
    int m_width = 0, m_height = 0;
    std::vector<std::uint8_t> m_rgb;
};

TEST(LevelFrame, PlaysTheKitsLevelAndSavesItsFirstAndLastFrames)
{
    // Only to learn whether this machine has a headless display at all.
    REQUIRE_GLES_CONTEXT(context);
    testsupport::TempDir folder;
    const std::string first = folder.file("level-frame-0.png");
    const std::string held = folder.file("level-frame-29.png");
    const std::string dragged = folder.file("level-frame-45.png");
    const std::string last = folder.file("level-frame-89.png");
    const std::string printed = folder.file("printed.txt");
    // It succeeds (also at exit, where the sanitizers report), prints the PNGs' paths and where
    // the hero went: down from the start point onto the floor and along the path, his front
    // short of the block's face; and at 29, 45, 89 the knob and the pad's axes.
    ASSERT_EQ(testsupport::runCommand(
                  std::string(LEVEL_FRAME_PROGRAM) + " " + testsupport::shellQuote(first) + " " +
                  testsupport::shellQuote(held) + " " + testsupport::shellQuote(dragged) + " " +
                  testsupport::shellQuote(last) + " >" + testsupport::shellQuote(printed) +
                  " 2>/dev/null"),
              0);
    EXPECT_EQ(
        testsupport::readFile(printed),
        first + "\n" + held + "\n" +
            "level-frame: frame 29: the knob at (70.0, 235.0), the pad's axes (0.00, 0.00)\n" +
            dragged + "\n" +
            "level-frame: frame 45: the knob at (110.0, 235.0), the pad's axes (0.60, 0.00)\n" +
            last + "\n" +
            "level-frame: frame 89: the knob at (70.0, 235.0), the pad's axes (0.00, 0.00)\n" +
            "level-frame: the hero went from (0.0, 60.0, 0.0) to (0.0, 0.0, 448.8), his "
            "box's bottom at 0.00; his front at 488.8, the block's face at 500.0\n");

    using namespace databuild;
    const Frame start(first);
    const Frame end(last);
    ASSERT_TRUE(start.ok()) << first;
    ASSERT_TRUE(end.ok()) << last;
    SCOPED_TRACE("frame 0");
    start.expectPixels({
        {400, 50, kSkyColour, "the sky"},
        {20, 60, kSkyColour, "the sky"},
        {100, 300, kMapGroundColour, "the ground"},
        {680, 400, kMapGroundColour, "the ground left of the attack button"},
        {400, 450, kMapPathColour, "the path"},
        {400, 230, kHeroColour, "the hero"},
        {400, 292, kMapPathColour, "the path below the falling hero"},
        {400, 162, kBlockColour, "the block over the hero"},
        {585, 160, kMapPillarColour, "the pillar"},
    });
    SCOPED_TRACE("frame 89");
    end.expectPixels({
        {400, 50, kSkyColour, "the sky"},
        {100, 300, kMapGroundColour, "the ground"},
        {680, 400, kMapGroundColour, "the ground left of the attack button"},
        {400, 450, kMapPathColour, "the path"},
        {400, 260, kHeroColour, "the hero"},
        {400, 305, kHeroColour, "the hero's box on the path"},
        {352, 240, kBlockColour, "the block left of the hero"},
        {448, 240, kBlockColour, "the block right of the hero"},
        {400, 193, kBlockColour, "the block over the hero"},
        {320, 240, kMapGroundColour, "the ground left of the block"},
        {480, 240, kMapGroundColour, "the ground right of the block"},
        {700, 200, kMapPillarColour, "the pillar"},
    });
    SCOPED_TRACE("between the frames");
    // The camera does not follow the fall: the box's bottom edge comes down the screen.
    EXPECT_GT(end.lowestRow(kHeroColour), start.lowestRow(kHeroColour) + 20);
    // The hero stays as far from the camera, the block comes nearer.
    EXPECT_GT(end.count(kBlockColour), 4 * start.count(kBlockColour));
}

// The kit's HUD sprite: the pad a block of 60 HUD units, the knob one of 30 centred on their
// widgets, the attack button one of 20; the camera pad draws nothing.
TEST(LevelFrame, DrawsTheMovePadAndTheKnobTheFingerDrags)
{
    REQUIRE_GLES_CONTEXT(context);
    testsupport::TempDir folder;
    std::vector<std::string> frames;
    std::string command = LEVEL_FRAME_PROGRAM;
    for (const char* name : {"0", "29", "45", "89"}) {
        frames.push_back(folder.file(std::string("frame-") + name + ".png"));
        command += " " + testsupport::shellQuote(frames.back());
    }
    ASSERT_EQ(testsupport::runCommand(command + " >/dev/null 2>&1"), 0);

    using namespace databuild;
    const Colour pad = rgb(kHudPadColour);
    const Colour knob = rgb(kHudKnobColour);
    const float x = kMovePadX;
    const float y = kMovePadY;
    const float padHalf = kHudPadSize / 2.0f;
    const float knobHalf = kHudKnobSize / 2.0f;
    struct Case {
        int frame;
        float knobX;
    } const cases[] = {{0, x}, {1, x}, {2, x + 40}, {3, x}};
    for (const Case& c : cases) {
        SCOPED_TRACE(frames[c.frame]);
        const Frame shot(frames[c.frame]);
        ASSERT_TRUE(shot.ok());
        std::vector<SPixel> golden = {
            {px(c.knobX), py(y), knob, "the knob's centre"},
            {px(c.knobX - knobHalf + 2), py(y - knobHalf + 2), knob, "the knob's upper left"},
            {px(c.knobX + knobHalf - 2), py(y + knobHalf - 2), knob, "the knob's lower right"},
            {px(x - padHalf + 2), py(y - padHalf + 2), pad, "the pad's upper left"},
            {px(x + padHalf - 2), py(y + padHalf - 2), pad, "the pad's lower right"},
            {px(430), py(270), rgb(kHudAttackColour), "the attack button"},
        };
        if (c.knobX != x)
            golden.push_back({px(x), py(y), pad, "the pad's centre, which the knob left"});
        shot.expectPixels(golden);
        EXPECT_FALSE(shot.is(px(x - padHalf - 3), py(y), pad)) << "the pad ends at its size";
        EXPECT_FALSE(shot.is(px(c.knobX + knobHalf + 3), py(y), knob))
            << "the knob ends at its size";
        EXPECT_EQ(shot.count(rgb(kHudPushColour)), 0) << "the push-box button is hidden";
    }
}

TEST(LevelFrame, WithoutFourOutputPathsPrintsItsUsage)
{
    EXPECT_EQ(testsupport::runCommand(std::string(LEVEL_FRAME_PROGRAM) + " >/dev/null 2>&1"), 2);
    EXPECT_EQ(testsupport::runCommand(std::string(LEVEL_FRAME_PROGRAM) + " only-one.png" +
                                      " >/dev/null 2>&1"),
              2);
    EXPECT_EQ(testsupport::runCommand(std::string(LEVEL_FRAME_PROGRAM) + " 0.png 89.png" +
                                      " >/dev/null 2>&1"),
              2)
        << "the two paths of old";
}

}  // namespace
