// Run-time batching through the generic baker on the OpenGL ES 2.0 driver: fifty small meshes of
// one GLSL effect give the same image with batching on as off, from one glDrawElements a batch
// instead of one a mesh; a batch ends where a material of another colour or texture comes, and
// a mesh too large to batch is drawn on its own between two batches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GLES2DriverTestSupport.h"
#include "RuntimeBatchingScene.h"
#include "testsupport/talvek/FramePixels.h"

namespace gles2test {
namespace {

using gles2batching::CMeshScene;

using testsupport::differingPixels;
using testsupport::drawFrame;
using testsupport::litPixels;
using SFrame = testsupport::SDrawnFrame;

// Ten meshes a row in five rows: a row of two materials of equal colour and texture taking
// turns, a row where they take turns with a material of another colour, a row of one textured
// material, a row where it takes turns with a material of another texture, and a row of one
// more colour with the grid at its middle. Each mesh's key is what makes its batch: a new batch
// starts where the key changes, and the grid is drawn alone, ending the batch before it.
struct SFiftyMeshes {
    explicit SFiftyMeshes(CMeshScene& scene)
    {
        const auto stone = scene.addChecker(SColor(255, 230, 200, 255), SColor(40, 60, 140, 255));
        const auto moss = scene.addChecker(SColor(120, 200, 90, 255), SColor(250, 250, 250, 255));
        const SColor warm(230, 200, 170, 255), cold(120, 160, 250, 255), pale(250, 250, 200, 200);
        const int warmA = scene.addMaterial(warm, stone), warmB = scene.addMaterial(warm, stone);
        const int coldStone = scene.addMaterial(cold, stone);
        const int whiteMoss = scene.addMaterial(SColor(255, 255, 255, 255), moss);
        const int whiteStone = scene.addMaterial(SColor(255, 255, 255, 255), stone);
        const int paleStone = scene.addMaterial(pale, stone);
        for (int m : {warmA, warmB, coldStone, whiteMoss, whiteStone, paleStone})
            EXPECT_GE(m, 0);
        // Keys: 0 warm stone, 1 cold stone, 2 white moss, 3 white stone, 4 pale stone.
        for (int i = 0; i < 50; ++i) {
            const int row = i / 10, column = i % 10;
            const bool odd = i % 2 == 1;
            int material = odd ? warmB : warmA, key = 0;
            if (row == 1 && odd) {
                material = coldStone;
                key = 1;
            } else if (row == 2 || (row == 3 && !odd)) {
                material = whiteMoss;
                key = 2;
            } else if (row == 3) {
                material = whiteStone;
                key = 3;
            } else if (row == 4) {
                material = paleStone;
                key = 4;
            }
            const bool grid = i == 45;
            scene.addMesh(material, column, row, 10, 5, 16 + 4 * (i % 3), 20 + 4 * (i % 2), grid);
            if (!grid && (Keys.empty() || key != Keys.back() || Grids.back()))
                ++Batches;
            Keys.push_back(key);
            Grids.push_back(grid);
        }
    }

    std::vector<int> Keys;
    std::vector<bool> Grids;
    std::uint64_t Batches = 0;
};

TEST(Gles2RuntimeBatching, FiftyMeshesGiveTheSameImageFromOneDrawABatch)
{
    REQUIRE_GLES2_DRIVER(context, driver);
    CMeshScene scene(*driver, context.options().width, context.options().height);
    ASSERT_TRUE(scene.ready());
    const SFiftyMeshes meshes(scene);
    ASSERT_EQ(scene.meshCount(), 50u);
    // Rows 0 and 1 until the first cold mesh, then one batch a mesh of row 1; row 2 and row 3
    // until its first white stone; one a mesh of row 3; row 4 before and after the grid.
    ASSERT_EQ(meshes.Batches, 1u + 9u + 1u + 9u + 2u);

    const SFrame direct = drawFrame(scene, context, false);
    EXPECT_EQ(direct.DrawElements, 50u);
    // Each quad covers at least 32 x 40 pixels.
    EXPECT_GT(litPixels(direct.Pixels), 50u * 32 * 40);

    // Twice: the second frame starts in the other batch buffer.
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        const SFrame batched = drawFrame(scene, context, true);
        EXPECT_EQ(batched.DrawElements, meshes.Batches + 1);
        EXPECT_EQ(differingPixels(direct.Pixels, batched.Pixels), 0u);
    }
    // And batching off again draws every mesh itself.
    const SFrame again = drawFrame(scene, context, false);
    EXPECT_EQ(again.DrawElements, 50u);
    EXPECT_EQ(differingPixels(direct.Pixels, again.Pixels), 0u);
}

// One material for everything: however many meshes, one batch a buffer's worth.
TEST(Gles2RuntimeBatching, MeshesOfOneMaterialShareOneBatch)
{
    REQUIRE_GLES2_DRIVER(context, driver);
    CMeshScene scene(*driver, context.options().width, context.options().height);
    ASSERT_TRUE(scene.ready());
    const int material =
        scene.addMaterial(SColor(200, 220, 255, 255),
                          scene.addChecker(SColor(255, 255, 255, 255), SColor(90, 90, 90, 255)));
    ASSERT_GE(material, 0);
    for (int i = 0; i < 200; ++i)
        scene.addMesh(material, i % 20, i / 20, 20, 10, 8 + 4 * (i % 2), 8 + 4 * (i % 3));
    const SFrame direct = drawFrame(scene, context, false);
    const SFrame batched = drawFrame(scene, context, true);
    EXPECT_EQ(direct.DrawElements, 200u);
    EXPECT_EQ(batched.DrawElements, 1u);
    EXPECT_GT(litPixels(direct.Pixels), 200u * 16 * 16);
    EXPECT_EQ(differingPixels(direct.Pixels, batched.Pixels), 0u);
}

}  // namespace
}  // namespace gles2test
