// Run-time batching on the OpenGL ES 1.1 driver: fifty small meshes over lit, colour-material
// and unlit materials give the same image with batching on as off (edge pixels aside, where the
// world transform applied on the CPU may round a coverage decision the other way), from a few
// glDrawElements instead of one per mesh; so do meshes too large to batch between them, batches
// that fill their buffer, and batches after a lost context.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "BatchingScene.h"
#include "Gles1TestSupport.h"
#include "testsupport/talvek/FramePixels.h"

namespace gles1test {
namespace {

using gles1batching::CMeshScene;
using gles1batching::EMaterialKind;

constexpr int kWidth = 800;
constexpr int kHeight = 480;

// Ten meshes a row: two lit materials of equal colours (ambient apart from diffuse), a lit one
// whose ambient equals its diffuse (its batch takes colour material), colour-material meshes,
// then a row of unlit ones over five diffuse colours and one of textured ones whose texture
// matrices scale their coordinates by 1 and 2; float positions with and without vertex colours
// and quantised ones take turns, and a lit and an unlit mesh of 25 vertices, too many to batch,
// split their rows. Expected draws: the first row in two batches around its grid; the second
// and third rows (the colour-material batch takes both); the unlit row in two around its grid;
// the textured row.
void buildFiftyMeshes(CMeshScene& scene)
{
    const SColor warm(200, 180, 160, 255), shade(40, 40, 60, 255), green(150, 200, 120, 255);
    const int lit[2] = {scene.addMaterial(EMaterialKind::Lit, warm, shade),
                        scene.addMaterial(EMaterialKind::Lit, warm, shade)};
    const int litEqual = scene.addMaterial(EMaterialKind::Lit, green, green);
    const int tracking = scene.addMaterial(EMaterialKind::ColourMaterial, warm);
    int unlit[5];
    for (int i = 0; i < 5; ++i)
        unlit[i] = scene.addMaterial(EMaterialKind::Unlit, SColor(50 * i, 255 - 40 * i, 90, 255));
    const int textured[2] = {
        scene.addMaterial(EMaterialKind::Textured, SColor(255, 255, 255, 255), shade, 1.0f),
        scene.addMaterial(EMaterialKind::Textured, SColor(200, 255, 160, 255), shade, 2.0f)};
    for (int i = 0; i < 50; ++i) {
        const int row = i / 10, column = i % 10;
        int material = unlit[i % 5];
        if (row == 0)
            material = lit[i % 2];
        else if (row == 1)
            material = litEqual;
        else if (row == 2)
            material = tracking;
        else if (row == 4)
            material = textured[i % 2];
        ASSERT_GE(material, 0) << "mesh " << i;
        const auto streams = i == 5 || i == 35 ? gles1batching::EMeshStreams::Grid
                                               : gles1batching::EMeshStreams(i % 3);
        scene.addMesh(material, -0.9f + 0.2f * column, -0.8f + 0.4f * row,
                      0.06f + 0.002f * float(i % 7), 0.3f * float(i % 5 - 2), streams);
    }
}
constexpr std::uint64_t kDrawsBatched = 8;

using testsupport::drawFrame;
using testsupport::litPixels;
using SFrame = testsupport::SDrawnFrame;

// Pixels of `actual` that differ from `expected` by more than one step in a channel, not
// counting edge pixels: those whose 3 x 3 neighbourhood in `expected` is not one colour.
int differingInnerPixels(const std::vector<std::uint8_t>& expected,
                         const std::vector<std::uint8_t>& actual)
{
    if (expected.size() != actual.size() || expected.size() != std::size_t(kWidth * kHeight * 4))
        return -1;
    const auto at = [](const std::vector<std::uint8_t>& p, int x, int y, int c) {
        return int(p[(std::size_t(y) * kWidth + std::size_t(x)) * 4 + std::size_t(c)]);
    };
    int differing = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            bool differs = false;
            for (int c = 0; c < 4; ++c)
                differs = differs || std::abs(at(expected, x, y, c) - at(actual, x, y, c)) > 1;
            if (!differs)
                continue;
            bool edge = false;
            for (int dy = -1; dy <= 1 && !edge; ++dy)
                for (int dx = -1; dx <= 1 && !edge; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= kWidth || ny >= kHeight)
                        continue;
                    for (int c = 0; c < 4; ++c)
                        edge = edge || at(expected, nx, ny, c) != at(expected, x, y, c);
                }
            differing += edge ? 0 : 1;
        }
    return differing;
}

TEST(Gles1Batching, FiftyMeshesGiveTheSameImageFromFewDraws)
{
    REQUIRE_GLES1_DRIVER(context, driver);
    CMeshScene scene(*driver);
    ASSERT_TRUE(scene.ready());
    ASSERT_NO_FATAL_FAILURE(buildFiftyMeshes(scene));
    ASSERT_EQ(scene.meshCount(), 50u);

    const SFrame direct = drawFrame(scene, context, false);
    EXPECT_EQ(direct.DrawElements, 50u);
    // Each quad covers about 25 x 30 pixels.
    EXPECT_GT(litPixels(direct.Pixels), 50u * 500);

    // Twice: the second frame fills the other batch buffer.
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        const SFrame batched = drawFrame(scene, context, true);
        EXPECT_EQ(batched.DrawElements, kDrawsBatched);
        EXPECT_EQ(differingInnerPixels(direct.Pixels, batched.Pixels), 0);
    }

    // After a lost context the batches still draw what the meshes draw one by one (the
    // checker, made from memory, has no file to come back from: both draw without it).
    ASSERT_TRUE(context.loseContext());
    ASSERT_TRUE(driver->reinitDriver());
    const SFrame directAgain = drawFrame(scene, context, false);
    const SFrame batchedAgain = drawFrame(scene, context, true);
    EXPECT_EQ(batchedAgain.DrawElements, kDrawsBatched);
    EXPECT_EQ(differingInnerPixels(directAgain.Pixels, batchedAgain.Pixels), 0);
}

// More quads than one batch buffer holds: a lit batch runs out of vertex bytes (28 a vertex,
// 292 quads), an unlit one out of index bytes (341 quads); the batch is drawn and the rest goes
// on in the other buffer.
TEST(Gles1Batching, ABatchThatFillsItsBufferGoesOnInTheOther)
{
    const struct {
        const char* what;
        EMaterialKind kind;
    } cases[] = {{"lit", EMaterialKind::Lit}, {"unlit", EMaterialKind::Unlit}};
    REQUIRE_GLES1_DRIVER(context, driver);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CMeshScene scene(*driver);
        ASSERT_TRUE(scene.ready());
        const int material =
            scene.addMaterial(c.kind, SColor(200, 180, 160, 255), SColor(40, 40, 60, 255));
        ASSERT_GE(material, 0);
        for (int i = 0; i < 360; ++i)
            scene.addMesh(material, -0.95f + 0.1f * float(i % 20), -0.95f + 0.105f * float(i / 20),
                          0.03f, 0.3f * float(i % 5 - 2), gles1batching::EMeshStreams(i % 3));
        const SFrame direct = drawFrame(scene, context, false);
        const SFrame batched = drawFrame(scene, context, true);
        EXPECT_EQ(direct.DrawElements, 360u);
        EXPECT_EQ(batched.DrawElements, 2u);
        EXPECT_GT(litPixels(direct.Pixels), 360u * 60);
        EXPECT_EQ(differingInnerPixels(direct.Pixels, batched.Pixels), 0);
    }
}

// The counts without pixels, for the trace of the calls that reached GL.
TEST(Gles1Batching, DrawCallsOfOneFrameOffThenOn)
{
    REQUIRE_GLES1_DRIVER(context, driver);
    CMeshScene scene(*driver);
    ASSERT_TRUE(scene.ready());
    ASSERT_NO_FATAL_FAILURE(buildFiftyMeshes(scene));
    testsupport::GLCallCounter counter;
    scene.draw(false);
    EXPECT_EQ(counter.count("glDrawElements"), 50u);
    counter.reset();
    scene.draw(true);
    EXPECT_EQ(counter.count("glDrawElements"), kDrawsBatched);
}

}  // namespace
}  // namespace gles1test
