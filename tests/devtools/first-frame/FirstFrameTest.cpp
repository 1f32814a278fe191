// The first-frame program draws the same two scenes every run (Mesa's rasterisers are
// deterministic): each PNG matches a table of known pixels on each mesh, lit and in shadow, and on
// the clear colour (and for the kit's scene on its blended pane and 2D overlay), so a light that
// moves or a mesh that goes missing fails it; the lit scene compiled into one batch scene node
// matches the same table and its line counts fewer draws. The cube's shadow volume darkens the
// ground pixels behind it and the cube's side turned from the light. The kit's scene at its three
// device times holds the skinned arm's hand and the morph where the scene's model
// (kit_scene_model.py, numpy over the records) puts them, and after 1.5 s its particles over the
// deflector floor, none below.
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

// The PNG's pixels against the table, each channel within 2.
void expectPixels(const std::string& png, const std::vector<SPixel>& golden)
{
    int width = 0, height = 0;
    const std::vector<std::uint8_t> rgb = testsupport::readPngRgb(png, width, height);
    ASSERT_FALSE(rgb.empty()) << png;
    ASSERT_EQ(width, 800);
    ASSERT_EQ(height, 480);
    for (const SPixel& p : golden) {
        const std::uint8_t* got = &rgb[(std::size_t(p.Y) * width + p.X) * 3];
        EXPECT_NEAR(got[0], p.R, 2) << p.X << "," << p.Y;
        EXPECT_NEAR(got[1], p.G, 2) << p.X << "," << p.Y;
        EXPECT_NEAR(got[2], p.B, 2) << p.X << "," << p.Y;
    }
}

}  // namespace

TEST(FirstFrame, DrawsTheLitSceneAndTheKitsSceneAsPngs)
{
    // Only to learn whether this machine has a headless display at all.
    REQUIRE_GLES_CONTEXT(context);
    testsupport::TempDir folder;
    const std::string png = folder.file("frame.png");
    const std::string batchedPng = folder.file("frame-batched.png");
    const std::string kitPng = folder.file("kit-scene.png");
    const std::string kitPngHalf = folder.file("kit-scene-500ms.png");
    const std::string kitPngEnd = folder.file("kit-scene-1000ms.png");
    const std::string kitPngParticles = folder.file("kit-scene-1500ms.png");
    const std::string kitPngStill = folder.file("kit-scene-1500ms-still.png");
    // It succeeds (also at exit, where the sanitizers report) and prints the PNGs' paths and the
    // lit scene's draws: one a mesh node, then the one batch all three share.
    const std::string printed = folder.file("printed.txt");
    EXPECT_EQ(testsupport::runCommand(std::string(FIRST_FRAME_PROGRAM) + " " +
                                      testsupport::shellQuote(png) + " " +
                                      testsupport::shellQuote(kitPng) + " >" +
                                      testsupport::shellQuote(printed) + " 2>/dev/null"),
              0);
    EXPECT_EQ(testsupport::readFile(printed),
              png + "\n" + batchedPng + "\nfirst-frame: 6 draws unbatched, 4 batched\n" + kitPng +
                  "\n" + kitPngHalf + "\n" + kitPngEnd + "\n" + kitPngParticles + "\n" +
                  kitPngStill + "\n");
    // Cell centres of the checker texture, away from edges: the blue (40, 90, 200) and yellow
    // (240, 200, 60) cells, lit by the point light or only by the ambient terms (0.2 on red and
    // green, 0.25 on blue).
    const std::vector<SPixel> litScene = {
        {5, 5, 20, 20, 30},        // clear colour, top left
        {790, 60, 20, 20, 30},     // clear colour, top right
        {488, 236, 27, 58, 130},   // cube, front face towards the light, blue
        {476, 204, 166, 133, 40},  // cube, front face, yellow
        {490, 177, 192, 154, 45},  // cube, top face, yellow
        // The cube's side turned from the light lies in its own shadow volume: the zone (black
        // at 150 of 255) darkens it to 105/255 of its ambient look (48, 40, 15) and (8, 18, 50).
        {429, 204, 20, 16, 6},     // cube, side turned from the light, yellow
        {429, 224, 3, 7, 21},      // cube, side turned from the light, blue
        {349, 221, 47, 101, 216},  // sphere, towards the light, blue
        {263, 247, 48, 40, 15},    // sphere, turned from the light, yellow
        {114, 388, 24, 51, 117},   // hill plane, front left, blue
        {28, 424, 155, 125, 38},   // hill plane, front left, yellow
        {726, 352, 255, 228, 66},  // hill plane, slope facing the light, yellow
        {764, 300, 46, 100, 214},  // hill plane, slope facing the light, blue
        // The cube's shadow on the ground between it and the sphere, and beside it in front:
        // lit cells at 105/255.
        {414, 262, 99, 79, 23},   // hill plane in the cube's shadow, yellow
        {418, 276, 16, 36, 77},   // hill plane in the cube's shadow, blue
        {400, 306, 38, 83, 179},  // hill plane beside the shadow, lit, blue
    };
    for (const std::string& frame : {png, batchedPng}) {
        SCOPED_TRACE("the lit scene in " + frame);
        expectPixels(frame, litScene);
    }
    SCOPED_TRACE("the kit's scene");
    // The picture's yellow (240, 200, 60) and blue (40, 90, 200) quarters on the cube: on the
    // face towards the light (a little over full light), on the faces turned from it (0.2);
    // the red pane blended over the cube and over the clear colour; the overlay's bar (black at
    // 160 of 255) over the clear colour and the picture drawn in it unchanged.
    expectPixels(kitPng, {
                             {5, 5, 20, 20, 30},        // clear colour, top left
                             {790, 60, 20, 20, 30},     // clear colour, top right
                             {480, 220, 46, 104, 232},  // +x, blue, lit
                             {545, 170, 255, 228, 68},  // +x, yellow, lit
                             {250, 180, 48, 40, 12},    // +z, yellow, turned away
                             {360, 230, 8, 18, 40},     // +z, blue, turned away
                             {400, 100, 8, 18, 40},     // top, blue, turned away
                             {350, 360, 152, 52, 38},   // the pane over the cube
                             {300, 330, 132, 41, 52},   // the pane over the clear colour
                             {700, 450, 7, 7, 11},      // the bar over the clear colour
                             {20, 420, 240, 200, 60},   // the picture's first quarter
                             {60, 420, 40, 90, 200},    // the picture's second quarter
                         });
    SCOPED_TRACE("the deforming meshes");
    ASSERT_EQ(testsupport::runCommand(std::string(DATABUILD_TOOL) + " scene " +
                                      testsupport::shellQuote(folder.path()) + " >/dev/null"),
              0);
    const std::string model =
        testsupport::testSourceDir() + "/talvek/collada/gl/kit_scene_model.py";
    EXPECT_EQ(testsupport::runCommand(std::string(testsupport::kPython) + " " +
                                      testsupport::shellQuote(model) + " check " +
                                      testsupport::shellQuote(DATABUILD_READER) + " " +
                                      testsupport::shellQuote(folder.file("scene.bdae")) + " " +
                                      testsupport::shellQuote("0=" + kitPng) + " " +
                                      testsupport::shellQuote("500=" + kitPngHalf) + " " +
                                      testsupport::shellQuote("1000=" + kitPngEnd)),
              0)
        << "the hand or the morph is not where the scene's model puts them";
    SCOPED_TRACE("the particles");
    EXPECT_EQ(testsupport::runCommand(std::string(testsupport::kPython) + " " +
                                      testsupport::shellQuote(model) + " particles " +
                                      testsupport::shellQuote(DATABUILD_READER) + " " +
                                      testsupport::shellQuote(folder.file("scene.bdae")) + " " +
                                      testsupport::shellQuote(kitPngParticles) + " " +
                                      testsupport::shellQuote(kitPngStill)),
              0)
        << "the particles are not over the floor";
}

TEST(FirstFrame, WithoutAnOutputPathPrintsItsUsage)
{
    EXPECT_EQ(testsupport::runCommand(std::string(FIRST_FRAME_PROGRAM) + " >/dev/null 2>&1"), 2);
}
