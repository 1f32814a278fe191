// Static batching on Mesa's OpenGL ES 2.0 (GLSL materials, the generic baker) and 1.1
// (fixed-function materials, the fixed bakers): thirty mesh nodes in three materials, two of them
// compatible, compiled into one batch scene node that replaces them, give back the frame they
// drew (each channel within 1) from one glDrawElements a batch instead of one a node; cut into
// cells of any size they give the frame they give whole; and a frame drawn with run-time
// batching on issues the batch node's GL calls unchanged, since the node switches it off while it
// draws.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CompileGlesScene.h"
#include "talvek/scene/CBatchMesh.h"

namespace compilegles {
namespace {

using testsupport::GlesVersion;

const char* versionName(const ::testing::TestParamInfo<GlesVersion>& info)
{
    return info.param == GlesVersion::ES2 ? "ES2" : "ES1";
}

testsupport::GlesContextOptions contextOptions(GlesVersion version)
{
    testsupport::GlesContextOptions options;
    options.version = version;
    return options;
}

// Each face in the colour scaled by how much its normal points along x (0.3), y (0.6) and z (0.9),
// so that a normal baked wrongly shows.
constexpr const char* SHADED_VERTEX = "attribute vec4 position;\n"
                                      "attribute vec3 normal;\n"
                                      "uniform mat4 WorldViewProjection;\n"
                                      "varying float shade;\n"
                                      "void main() {\n"
                                      "    gl_Position = WorldViewProjection * position;\n"
                                      "    vec3 n = abs(normalize(normal));\n"
                                      "    shade = 0.1 + 0.3 * n.x + 0.6 * n.y + 0.9 * n.z;\n"
                                      "}\n";
constexpr const char* SHADED_FRAGMENT = "precision mediump float;\n"
                                        "uniform vec4 diffuseColor;\n"
                                        "varying float shade;\n"
                                        "void main() {\n"
                                        "    gl_FragColor = vec4(diffuseColor.rgb * shade, 1.0);\n"
                                        "}\n";

const video::SColor kRed(220, 40, 30, 255);
const video::SColor kGreen(40, 200, 60, 255);
const video::SColor kBlue(30, 60, 230, 255);

intrusive_ptr<video::CMaterial> instance(const intrusive_ptr<video::CMaterial>& of,
                                         const char* name, video::SColor diffuse)
{
    if (!of)
        return nullptr;
    const intrusive_ptr<video::CMaterialRenderer>& renderer = of->getMaterialRenderer();
    intrusive_ptr<video::CMaterial> material = video::CMaterial::allocate(renderer, name);
    const std::uint16_t id = renderer->getParameterID(video::ESPT_DIFFUSE_COLOR, 0);
    if (!material || id == video::CMaterialRenderer::NO_PARAMETER ||
        !material->setParameterCvt(id, 0, diffuse))
        return nullptr;
    return material;
}

// GLSL: two equal instances of one renderer (the generic baker compares their colours) and one
// of another colour. Fixed function: two unlit instances of other colours, which the bakers fold
// into the vertices, and one of a renderer whose depth function differs.
Materials makeMaterials(video::IVideoDriver& driver, GlesVersion version)
{
    if (version == GlesVersion::ES2) {
        auto& es2 = static_cast<video::COpenGLES2Driver&>(driver);
        const intrusive_ptr<video::CMaterial> shaded =
            scenegltest::glslMaterial(es2, "shaded", SHADED_VERTEX, SHADED_FRAGMENT);
        return {instance(shaded, "A", kRed), instance(shaded, "B", kRed),
                instance(shaded, "C", kBlue)};
    }
    auto& es1 = static_cast<video::COpenGLESDriver&>(driver);
    const intrusive_ptr<video::IShader> shader(
        const_cast<video::CFixedGLShader*>(gles1test::makeShader(
            es1, video::SFixedGLShaderVertexState(), gles1test::unitsFragment(0))));
    video::detail::renderpass::SRenderState less;
    less.setDepthFunc(video::ECFN_LESS);
    const intrusive_ptr<video::CMaterial> unlit =
        scenegltest::builtMaterial(driver, "unlit", shader);
    const intrusive_ptr<video::CMaterial> unlitLess =
        scenegltest::builtMaterial(driver, "unlitLess", shader, less);
    return {instance(unlit, "A", kRed), instance(unlit, "B", kGreen),
            instance(unlitLess, "C", kBlue)};
}

intrusive_ptr<video::IVideoDriver> makeDriver(const testsupport::GlesContext& context)
{
    if (context.options().version == GlesVersion::ES2)
        return gles2test::makeDriver(context);
    return gles1test::makeDriver();
}

// The node's batches and their segments, batch by batch.
void expectBatches(const scene::CBatchSceneNode& node, const std::vector<unsigned>& segments)
{
    const scene::CBatchMesh& mesh = *node.getBatchMesh();
    std::vector<unsigned> found;
    for (unsigned b = 0; b < mesh.getBatchCount(); ++b)
        found.push_back(mesh.getBatch(b)->getSegmentCount());
    EXPECT_EQ(found, segments);
    EXPECT_EQ(node.getMaterialCount(), segments.size());
}

class CompileGles : public ::testing::TestWithParam<GlesVersion> {};

// A context and driver of the test's version and the three materials.
#define REQUIRE_COMPILE_DRIVER(context, driver, materials)                                         \
    gldrivertest::SEngineScope engineScope;                                                        \
    REQUIRE_GLES_CONTEXT(context, contextOptions(GetParam()));                                     \
    ASSERT_TRUE(talvek::video::detail::loadGLEntryPoints());                                       \
    const intrusive_ptr<video::IVideoDriver> driver = makeDriver(context);                         \
    ASSERT_TRUE(driver);                                                                           \
    const Materials materials = makeMaterials(*driver, GetParam());                                \
    for (const auto& material : materials)                                                         \
    ASSERT_TRUE(material)

// Without vertex colours the cubes show their materials' colours (GLSL: shaded by the face).
unsigned meshMask(GlesVersion version)
{
    return version == GlesVersion::ES2 ? scenegltest::kCubeMask
                                       : scenegltest::kCubeMask & ~(1u << video::EVA_COLOR0);
}

TEST_P(CompileGles, ThirtyMeshNodesDrawTheSamePixelsFromOneDrawABatch)
{
    REQUIRE_COMPILE_DRIVER(context, driver, materials);
    SGrid grid;
    grid.Mask = meshMask(GetParam());
    CCompileScene scene(*driver, materials, grid);
    ASSERT_TRUE(scene.ready());
    const SFrame unbatched = scene.draw(context);
    EXPECT_EQ(unbatched.DrawElements, 30u);
    EXPECT_GT(litPixels(unbatched.Pixels), 20000u);

    scene::CBatchSceneNode* node = scene.compile();
    ASSERT_TRUE(node);
    expectBatches(*node, scene.expectedBatchSegments());
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame == 0 ? "first batched frame" : "second batched frame");
        const SFrame batched = scene.draw(context);
        EXPECT_EQ(batched.DrawElements, scene.expectedBatchSegments().size());
        EXPECT_EQ(differingPixels(unbatched.Pixels, batched.Pixels), 0u);
    }
}

// Cells are found from a draw's own vertices: a cube's, 0.75 about its centre, and each face's
// two triangles have the face's centre as the centre of their box. Cells of 0.5 give each face
// a cell of its own; cells of 1 hold the whole cube (quotients go towards 0); a size of 0 makes
// the quotients of that axis infinite (saturated) at the faces across it and not a number (0)
// elsewhere, which gives five cells: the two faces across each axis divided by 0 and the rest
// together; cells of 1000 hold everything. The pieces draw what the whole draws drew.
TEST_P(CompileGles, DrawsCutIntoCellsDrawTheFrameOfTheWholeDraws)
{
    REQUIRE_COMPILE_DRIVER(context, driver, materials);
    SGrid grid;
    grid.Mask = meshMask(GetParam());
    SFrame whole;
    {
        CCompileScene scene(*driver, materials, grid);
        ASSERT_TRUE(scene.ready());
        ASSERT_TRUE(scene.compile());
        whole = scene.draw(context);
    }
    ASSERT_GT(litPixels(whole.Pixels), 20000u);
    const struct {
        V3 Cell;
        unsigned PiecesACube;
    } cases[] = {{{0.5f, 0.5f, 0.5f}, 6},
                 {{1, 1, 1}, 1},
                 {{3, 0, 0}, 5},
                 {{0, 0, 2}, 5},
                 {{1000, 1000, 1000}, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE("cells of " + std::to_string(c.Cell.X) + " " + std::to_string(c.Cell.Y) + " " +
                     std::to_string(c.Cell.Z));
        CCompileScene scene(*driver, materials, grid);
        ASSERT_TRUE(scene.ready());
        scene::CBatchSceneNode* node = scene.compile(c.Cell);
        ASSERT_TRUE(node);
        std::vector<unsigned> segments = scene.expectedBatchSegments();
        for (unsigned& n : segments)
            n *= c.PiecesACube;
        expectBatches(*node, segments);
        const SFrame cut = scene.draw(context);
        EXPECT_EQ(cut.DrawElements, scene.expectedBatchSegments().size());
        EXPECT_EQ(differingPixels(whole.Pixels, cut.Pixels, 0), 0u);
    }
}

// What each glDrawElements of a frame drew: its index count and where its indices came from.
using DrawnIndices = std::vector<std::pair<GLsizei, const void*>>;
DrawnIndices& drawnIndices()
{
    static DrawnIndices drawn;
    return drawn;
}
using DrawElements = decltype(gl().glDrawElements);
void GL_APIENTRY recordDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
{
    drawnIndices().emplace_back(count, indices);
    testsupport::GLEntryOverride<DrawElements>::original()(mode, count, type, indices);
}

// Batches small enough for run-time batching to take them (squares of four vertices): with it on
// the node's frame makes the GL calls it makes with it off, from the indices it keeps itself (a
// run-time batch would draw them again from its own buffer), and the option is still on after.
TEST_P(CompileGles, RunTimeBatchingLeavesTheBatchNodesDrawsAlone)
{
    REQUIRE_COMPILE_DRIVER(context, driver, materials);
    SGrid grid;
    grid.Columns = 3;
    grid.Rows = 1;
    grid.Spacing = 3;
    grid.Size = 2;
    grid.Planes = true;
    grid.Mask = meshMask(GetParam());
    CCompileScene scene(*driver, materials, grid);
    ASSERT_TRUE(scene.ready());
    scene::CBatchSceneNode* node = scene.compile();
    ASSERT_TRUE(node);
    expectBatches(*node, scene.expectedBatchSegments());
    // The first frame uploads the batches' buffers.
    scene.draw(context);
    SFrame frames[2];
    DrawnIndices drawn[2];
    for (int batching = 0; batching < 2; ++batching) {
        driver->setOption(video::EDO_BATCHING, batching == 1);
        drawnIndices().clear();
        const testsupport::GLEntryOverride<DrawElements> record(gl().glDrawElements,
                                                                &recordDrawElements);
        frames[batching] = scene.draw(context);
        drawn[batching] = drawnIndices();
        EXPECT_EQ(frames[batching].DrawElements, scene.expectedBatchSegments().size());
        EXPECT_EQ(driver->getOption(video::EDO_BATCHING), batching == 1);
    }
    driver->setOption(video::EDO_BATCHING, false);
    EXPECT_GT(litPixels(frames[0].Pixels), 1000u);
    EXPECT_EQ(differingPixels(frames[0].Pixels, frames[1].Pixels, 0), 0u);
    EXPECT_EQ(frames[1].Calls, frames[0].Calls);
    EXPECT_EQ(drawn[1], drawn[0]);
}

INSTANTIATE_TEST_SUITE_P(Versions, CompileGles,
                         ::testing::Values(GlesVersion::ES2, GlesVersion::ES1), versionName);

}  // namespace
}  // namespace compilegles
