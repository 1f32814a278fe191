// The first-frame program draws the same scene every run (Mesa's rasterisers are deterministic):
// its PNG matches a table of known pixels on each mesh, lit and in shadow, and on the clear
// colour, so a light that moves or a mesh that goes missing fails it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "testsupport/GlesContext.h"
#include "testsupport/PngPixels.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

namespace {

struct SPixel {
    int X, Y;  // (0, 0) the top-left corner
    int R, G, B;
};

}  // namespace

TEST(FirstFrame, DrawsTheLitSceneAsAPng)
{
    // Only to learn whether this machine has a headless display at all.
    REQUIRE_GLES_CONTEXT(context);
    testsupport::TempDir folder;
    const std::string png = folder.file("frame.png");
    // It succeeds (also at exit, where the sanitizers report) and prints the PNG's path.
    const std::string printed = folder.file("printed.txt");
    EXPECT_EQ(testsupport::runCommand(std::string(FIRST_FRAME_PROGRAM) + " " +
                                      testsupport::shellQuote(png) + " >" +
                                      testsupport::shellQuote(printed) + " 2>/dev/null"),
              0);
    EXPECT_EQ(testsupport::readFile(printed), png + "\n");
    int width = 0, height = 0;
    const std::vector<std::uint8_t> rgb = testsupport::readPngRgb(png, width, height);
    ASSERT_FALSE(rgb.empty());
    ASSERT_EQ(width, 800);
    ASSERT_EQ(height, 480);
    // Cell centres of the checker texture, away from edges: the blue (40, 90, 200) and yellow
    // (240, 200, 60) cells, lit by the point light or only by the ambient terms (0.2 on red and
    // green, 0.25 on blue).
    const SPixel golden[] = {
        {5, 5, 20, 20, 30},        // clear colour, top left
        {790, 60, 20, 20, 30},     // clear colour, top right
        {488, 236, 27, 58, 130},   // cube, front face towards the light, blue
        {476, 204, 166, 133, 40},  // cube, front face, yellow
        {490, 177, 192, 154, 45},  // cube, top face, yellow
        {429, 204, 48, 40, 15},    // cube, side turned from the light, yellow
        {429, 224, 8, 18, 50},     // cube, side turned from the light, blue
        {349, 221, 47, 101, 216},  // sphere, towards the light, blue
        {263, 247, 48, 40, 15},    // sphere, turned from the light, yellow
        {114, 388, 24, 51, 117},   // hill plane, front left, blue
        {28, 424, 155, 125, 38},   // hill plane, front left, yellow
        {726, 352, 255, 228, 66},  // hill plane, slope facing the light, yellow
        {764, 300, 46, 100, 214},  // hill plane, slope facing the light, blue
    };
    for (const SPixel& p : golden) {
        const std::uint8_t* got = &rgb[(std::size_t(p.Y) * width + p.X) * 3];
        EXPECT_NEAR(got[0], p.R, 2) << p.X << "," << p.Y;
        EXPECT_NEAR(got[1], p.G, 2) << p.X << "," << p.Y;
        EXPECT_NEAR(got[2], p.B, 2) << p.X << "," << p.Y;
    }
}

TEST(FirstFrame, WithoutAnOutputPathPrintsItsUsage)
{
    EXPECT_EQ(testsupport::runCommand(std::string(FIRST_FRAME_PROGRAM) + " >/dev/null 2>&1"), 2);
}
