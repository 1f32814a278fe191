// The level-frame program plays the kit's level the same way every run (fixed frame times, Mesa's
// deterministic rasteriser, unlit vertex colours): it succeeds, prints its two PNGs' paths and the
// line on where the hero went, and each PNG matches a table of known pixels in the kit's colours
// (the sky, the ground, the path, the pillar, the hero's box, the block). Between the frames the
// hero's box comes down onto the path below the camera, which follows his walk at a fixed height,
// and the block grows as he nears it; so a hero who falls through the floor, never walks or
// walks through the block, a camera that loses him, or a map or sky that goes missing fails it.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "databuild/GameScenes.h"
#include "testsupport/GlesContext.h"
#include "testsupport/PngPixels.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

namespace {

using Colour = std::array<std::uint8_t, 4>;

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
    const std::string last = folder.file("level-frame-89.png");
    const std::string printed = folder.file("printed.txt");
    // It succeeds (also at exit, where the sanitizers report), prints the PNGs' paths and where
    // the hero went: down from the start point onto the floor and along the path, his front
    // short of the block's face.
    ASSERT_EQ(testsupport::runCommand(std::string(LEVEL_FRAME_PROGRAM) + " " +
                                      testsupport::shellQuote(first) + " " +
                                      testsupport::shellQuote(last) + " >" +
                                      testsupport::shellQuote(printed) + " 2>/dev/null"),
              0);
    EXPECT_EQ(testsupport::readFile(printed),
              first + "\n" + last + "\n" +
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
        {700, 400, kMapGroundColour, "the ground"},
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
        {700, 400, kMapGroundColour, "the ground"},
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

TEST(LevelFrame, WithoutTwoOutputPathsPrintsItsUsage)
{
    EXPECT_EQ(testsupport::runCommand(std::string(LEVEL_FRAME_PROGRAM) + " >/dev/null 2>&1"), 2);
    EXPECT_EQ(testsupport::runCommand(std::string(LEVEL_FRAME_PROGRAM) + " only-one.png" +
                                      " >/dev/null 2>&1"),
              2);
}

}  // namespace
