// The material path and run-time batching on the recording driver, with a baker that keeps
// positions only: commits of unchanged materials, small draws baked into the two append buffers
// in turn, the draws that cannot be batched, and the batch drawn in world space.
#include <gtest/gtest.h>

#include <vector>

#include "ShaderTestSupport.h"
#include "StreamTestSupport.h"
#include "talvek/scene/CAppendMeshBuffer.h"
#include "talvek/video/BakerMap.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/CNullShaderManager.h"
#include "talvek/video/CVertexStreams.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/CPositionBaker.h"
#include "testsupport/talvek/CRecordingDriver.h"

namespace {

using namespace talvek;
using namespace talvek::video;
using testsupport::CRecordingDriver;

// Quads of `vertices` positions each (x = quad number), indexed as two triangles or drawn as
// the given primitive.
struct SGeometry {
    // The six indices use only the first four vertices, whatever the count. The primitive's range
    // still spans all of them, and that is what sets the 17-vertex case apart from a plain quad.
    SGeometry(unsigned vertices, E_PRIMITIVE_TYPE type = EPT_TRIANGLES,
              E_INDEX_TYPE indexType = EIT_16BIT)
    {
        std::vector<float> positions;
        for (unsigned v = 0; v < vertices; ++v) {
            positions.push_back(float(v));
            positions.push_back(float(v % 2));
            positions.push_back(0.0f);
        }
        streams = CVertexStreams::allocate(0, 0);
        // Three floats a vertex at offset 0, packed without gaps: 3 * 4 = 12 bytes from one vertex
        // to the next.
        streams->getStream(EVA_POSITION)
            ->set(streamtest::bufferOf(positions), 0, EVAVT_FLOAT, 3, 12);
        streams->setVertexCount(vertices);
        const std::vector<std::uint16_t> indices16 = {0, 1, 2, 2, 1, 3};
        const std::vector<std::uint32_t> indices32 = {0, 1, 2, 2, 1, 3};
        const auto indexBuffer = indexType == EIT_32BIT
                                     ? streamtest::bufferOf(indices32, EBT_INDEX)
                                     : streamtest::bufferOf(indices16, EBT_INDEX);
        primitives = CPrimitiveStream(indexBuffer, 0, 6, 0, vertices, indexType, type);
    }
    boost::intrusive_ptr<CVertexStreams> streams;
    CPrimitiveStream primitives;
};

// Builds one shader, one renderer with a single pass, and two materials from that renderer. With
// batching on, a small draw is baked into the driver's current append buffer and reaches the
// recorded draws only on a flush, on a draw that cannot join the batch, or when batching is
// switched off. Tests therefore compare the recorded draws before and after such an event.
class Batching : public shadertest::EngineTest {
protected:
    Batching()
    {
        shader = testsupport::adopt(new shadertest::CTestShader(0, "batched", &driver, 77));
        // The key must equal the number given to the shader above, as it is how the baker is
        // found. The map outlives a single test, so setting the entry here also undoes a
        // replacement made by an earlier one.
        BakerMap[77] = baker;
        CMaterialRendererManager& manager = *driver.getMaterialRendererManager();
        // Renderer, technique and pass are opened and closed as nested steps, and the id needed to
        // fetch the renderer is known only after the last one.
        EXPECT_TRUE(manager.beginMaterialRenderer("effect", true));
        EXPECT_TRUE(manager.beginTechnique(nullptr));
        EXPECT_TRUE(manager.addRenderPass(shader, detail::renderpass::SRenderState()));
        manager.endTechnique(true, 0);
        const std::uint16_t id = manager.endMaterialRenderer();
        material = CMaterial::allocate(manager.getRenderer(id));
        // A separate object from the same renderer: it counts as a change of material for commits
        // but is compatible for batching.
        other = CMaterial::allocate(manager.getRenderer(id));
    }

    CRecordingDriver::SDraw& onlyDraw()
    {
        EXPECT_EQ(driver.draws.size(), 1u);
        return driver.draws.front();
    }

    shadertest::CTestDevice device{log};
    CRecordingDriver driver{&device};
    const boost::intrusive_ptr<testsupport::CPositionBaker> baker =
        testsupport::adopt(new testsupport::CPositionBaker);
    boost::intrusive_ptr<shadertest::CTestShader> shader;
    boost::intrusive_ptr<CMaterial> material;
    boost::intrusive_ptr<CMaterial> other;
};

TEST_F(Batching, AnUnchangedMaterialIsCommittedOnce)
{
    driver.setMaterial(material);
    driver.setMaterial(material);
    EXPECT_EQ(driver.commits, 1);
    EXPECT_EQ(driver.getCommittedMaterial(), material.get());
    driver.setMaterial(other);
    EXPECT_EQ(driver.commits, 2);
    // Of the two calls that follow, only the first commits, taking the count from 2 to 3; the
    // second finds the material current and unchanged.
    material->setDirty();
    driver.setMaterial(material);
    driver.setMaterial(material);
    EXPECT_EQ(driver.commits, 3);
    // An empty material leaves no technique either, which is reported as 255.
    driver.setMaterial(boost::intrusive_ptr<CMaterial>());
    EXPECT_EQ(driver.getCurrentMaterial(), nullptr);
    EXPECT_EQ(driver.getCurrentTechnique(), 255);
}

TEST_F(Batching, SmallDrawsAreBakedAndDrawnTogetherInWorldSpace)
{
    core::CMatrix4<float> world;
    world.setTranslation(core::vector3d<float>(10, 0, 0));
    driver.setTransform(ETS_WORLD, world);
    driver.setOption(EDO_BATCHING, true);
    driver.setMaterial(material);
    const SGeometry quad(4);
    for (int i = 0; i < 3; ++i)
        driver.draw(quad.streams, quad.primitives);
    // Nothing has been drawn yet, although each of the three draws has already been baked.
    EXPECT_TRUE(driver.draws.empty());
    EXPECT_EQ(baker->bakes, 3);
    scene::CAppendMeshBuffer* first = driver.getCurrentBatchBuffer();
    // The pending batch's range counts vertices, not bytes.
    EXPECT_EQ(first->getPrimitiveStream().VertexEnd, 12u);
    driver.flush();
    const CRecordingDriver::SDraw& draw = onlyDraw();
    EXPECT_EQ(draw.Material, material.get());
    // The vertices already contain the translation, so the batch is drawn with an identity world.
    // Applying the world again would move x from 10 to 20.
    EXPECT_TRUE(draw.World.getIdentityFlag());
    EXPECT_EQ(draw.Primitives.VertexEnd, 12u);
    EXPECT_EQ(draw.Primitives.IndexCount, 18u);
    std::vector<std::uint16_t> indices;
    std::vector<float> positions;
    for (unsigned q = 0; q < 3; ++q) {
        // Each quad's indices are shifted by the four vertices of every quad before it, so the
        // third one becomes 8, 9, 10, 10, 9, 11.
        for (std::uint16_t i : {0, 1, 2, 2, 1, 3})
            indices.push_back(static_cast<std::uint16_t>(i + 4 * q));
        for (unsigned v = 0; v < 4; ++v)
            positions.insert(positions.end(), {10.0f + v, float(v % 2), 0.0f});
    }
    EXPECT_EQ(draw.Indices, indices);
    EXPECT_EQ(draw.Positions, positions);
    ASSERT_EQ(draw.AttributeMap.size(), size_t(EVA_COUNT));
    EXPECT_EQ(draw.AttributeMap[EVA_POSITION], 0);
    // Element 12 is the translation along X. The flush draws with an identity world but must leave
    // the caller's transform as it was.
    EXPECT_EQ(driver.getTransform(ETS_WORLD)[12], 10.0f);
    // The next batch goes into the other buffer.
    EXPECT_NE(driver.getCurrentBatchBuffer(), first);
    // The drawn buffer is emptied, so it can take the next batch but one.
    EXPECT_EQ(first->getUsedVertexBytes(), 0u);
    driver.draw(quad.streams, quad.primitives);
    // Switching batching off flushes the pending quad, which raises the draws from 1 to 2 and
    // makes the first buffer current again.
    driver.setOption(EDO_BATCHING, false);
    EXPECT_EQ(driver.draws.size(), 2u);
    EXPECT_EQ(driver.getCurrentBatchBuffer(), first);
}

TEST_F(Batching, DrawsThatCannotBeBatchedFlushAndGoDirectly)
{
    struct Case {
        const char* what;
        SGeometry geometry;
    };
    // Each case departs from the plain quad in one respect only: primitive type, vertex count or
    // index width.
    const Case cases[] = {{"lines", SGeometry(4, EPT_LINES)},
                          {"17 vertices", SGeometry(17)},
                          {"32-bit indices", SGeometry(4, EPT_TRIANGLES, EIT_32BIT)}};
    const SGeometry quad(4);
    driver.setOption(EDO_BATCHING, true);
    driver.setMaterial(material);
    for (const Case& c : cases) {
        driver.draws.clear();
        // This quad leaves a batch pending, which has to be drawn before the odd draw to keep the
        // order in which the two were submitted.
        driver.draw(quad.streams, quad.primitives);
        driver.draw(c.geometry.streams, c.geometry.primitives);
        ASSERT_EQ(driver.draws.size(), 2u) << c.what;
        // First the pending batch, then the draw itself with the batched copy of the material.
        EXPECT_NE(driver.draws[0].Streams, c.geometry.streams) << c.what;
        EXPECT_EQ(driver.draws[1].Streams, c.geometry.streams) << c.what;
        EXPECT_EQ(driver.draws[1].Material, driver.getBatchedMaterialCopy()) << c.what;
        EXPECT_NE(driver.draws[1].Material, material.get()) << c.what;
    }

    // Keeping the batch draws the odd one out first and the batch later.
    driver.draws.clear();
    driver.setOption(EDO_KEEP_BATCH, true);
    driver.draw(quad.streams, quad.primitives);
    driver.draw(cases[0].geometry.streams, cases[0].geometry.primitives);
    ASSERT_EQ(driver.draws.size(), 1u);
    EXPECT_EQ(driver.draws[0].Streams, cases[0].geometry.streams);
    // The direct draw used a copy of the material, but afterwards the caller's own material is
    // current again and the batch is still waiting for the flush.
    EXPECT_EQ(driver.getCurrentMaterial(), material.get());
    driver.flush();
    EXPECT_EQ(driver.draws.size(), 2u);
}

// A baker that gives no batch material for any material.
class CNoMaterialBaker : public testsupport::CPositionBaker {
public:
    boost::intrusive_ptr<CMaterial> getBatchMaterial(const CMaterial*, unsigned char) const override
    {
        return nullptr;
    }
};

TEST_F(Batching, WithoutABakerEveryDrawGoesDirectly)
{
    // The fixture has already registered a working baker under this key, so the entry is replaced
    // and the shader's own baker cleared before the material is set.
    BakerMap[77] = testsupport::adopt(new CNoMaterialBaker);
    shader->clearBatchBaker();
    driver.setOption(EDO_BATCHING, true);
    driver.setMaterial(material);
    EXPECT_FALSE(driver.getBatchMaterial());
    // With no batch material there is no current one either, and the draw below falls back on the
    // driver's copy of the material that was set.
    EXPECT_EQ(driver.getCurrentMaterial(), nullptr);
    const SGeometry quad(4);
    driver.draw(quad.streams, quad.primitives);
    ASSERT_EQ(driver.draws.size(), 1u);
    EXPECT_EQ(driver.draws[0].Material, driver.getBatchedMaterialCopy());
}

TEST_F(Batching, ADifferentMaterialStartsANewBatchOnlyWhenIncompatible)
{
    driver.setOption(EDO_BATCHING, true);
    driver.setMaterial(material);
    const SGeometry quad(4);
    driver.draw(quad.streams, quad.primitives);
    // Changing to a compatible material does not flush, so both quads end up in one draw of 2 * 6
    // = 12 indices.
    driver.setMaterial(other);
    driver.draw(quad.streams, quad.primitives);
    driver.flush();
    ASSERT_EQ(driver.draws.size(), 1u);
    EXPECT_EQ(driver.draws[0].Primitives.IndexCount, 12u);
}

}  // namespace
