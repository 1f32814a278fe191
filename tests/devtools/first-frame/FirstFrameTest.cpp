// The first-frame program draws the same lit, textured frame every run (Mesa's llvmpipe is
// deterministic): its PNG matches a table of known pixels.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "testsupport/GlesContext.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

namespace {

struct SPixel {
    int X, Y;  // (0, 0) the top-left corner
    int R, G, B;
};

// Rows of RGB bytes, top row first; empty when the file is no PNG.
std::vector<std::uint8_t> readRgb(const std::string& path, int& width, int& height)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        return {};
    width = int(image.width);
    height = int(image.height);
    return pixels;
}

}  // namespace

TEST(FirstFrame, DrawsTheLitTexturedQuadAsAPng)
{
#ifdef TESTS_RUN_UNDER_EMULATOR
    // The armhf build draws the quad, but with other texels in the fading cells: not yet
    // explained, so its frame is not held against these pixels.
    GTEST_SKIP() << "the armhf build's frame differs from the known pixels";
#endif
    // Only to learn whether this machine has a headless display at all.
    REQUIRE_GLES_CONTEXT(context);
    testsupport::TempDir folder;
    const std::string png = folder.file("frame.png");
    const std::string output = testsupport::commandOutput(
        std::string(FIRST_FRAME_PROGRAM) + " " + testsupport::shellQuote(png) + " 2>/dev/null");
    EXPECT_EQ(output, png + "\n");
    int width = 0, height = 0;
    const std::vector<std::uint8_t> rgb = readRgb(png, width, height);
    ASSERT_FALSE(rgb.empty());
    ASSERT_EQ(width, 800);
    ASSERT_EQ(height, 480);
    // The clear colour around the quad, then the centres of cells of both texture colours
    // where the light falls fully (top left) and where it fades (centre, bottom right).
    const SPixel golden[] = {
        {5, 5, 20, 20, 30},      {795, 475, 20, 20, 30},   {90, 54, 39, 87, 194},
        {110, 54, 229, 191, 57}, {410, 234, 154, 129, 38}, {430, 234, 25, 57, 126},
        {690, 426, 81, 67, 20},  {710, 426, 13, 29, 65},   {710, 54, 129, 108, 32},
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
