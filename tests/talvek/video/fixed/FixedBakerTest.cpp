// The batch bakers of fixed-function shaders on the recording driver: what may share a batch,
// what the baked vertices carry (world transform, texture matrices, diffuse colour), the batch
// material's technique and parameters, and which baker a shader gets.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../StreamTestSupport.h"
#include "FixedShaderTestSupport.h"
#include "talvek/scene/CAppendMeshBuffer.h"
#include "talvek/video/BakerMap.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/gl/CFixedGLLightBaker.h"
#include "testsupport/talvek/CRecordingDriver.h"

namespace {

using namespace fixedtest;
using talvek::core::CMatrix4;
using talvek::video::detail::renderpass::SRenderState;
using testsupport::CRecordingDriver;

// A quad of float positions (x = vertex number), texture coordinates (u = x, v = y) and, when
// asked, vertex colours; two indexed triangles.
struct SQuad {
    // Quantised quads store 16-bit positions that need the scale and offset of transform 0 to
    // become real coordinates; the others store them as floats directly. Texture coordinates are
    // floats in both cases.
    explicit SQuad(bool withColors, bool quantised = false)
    {
        const unsigned mask = withColors ? (1u << EVA_COLOR0) : 0u;
        streams = CVertexStreams::allocate(1, mask);
        std::vector<float> uv;
        // Gives (0,0), (1,1), (2,0), (3,1), so each vertex can be told from its neighbours after
        // baking.
        for (unsigned v = 0; v < 4; ++v)
            uv.insert(uv.end(), {float(v), float(v % 2)});
        if (quantised) {
            std::vector<std::int16_t> positions;
            for (unsigned v = 0; v < 4; ++v)
                positions.insert(positions.end(), {std::int16_t(v), std::int16_t(v % 2), 0});
            // The stride of 6 bytes is three shorts without padding; the float branch below uses
            // 12 for three floats.
            streams->getStream(EVA_POSITION)
                ->set(streamtest::bufferOf(positions), 0, EVAVT_SHORT, 3, 6);
            // A stored value p decodes to p * 0.5 + offset. Vertex 3 is stored as (3, 1, 0) and
            // stands for (2.5, 2.5, 3).
            streams->getTransform(0).Scale = talvek::core::vector3d<float>(0.5f, 0.5f, 0.5f);
            streams->getTransform(0).Offset = talvek::core::vector3d<float>(1, 2, 3);
            streams->setFlag(CVertexStreams::EVSF_QUANTIZED_POSITION, true);
        } else {
            std::vector<float> positions;
            for (unsigned v = 0; v < 4; ++v)
                positions.insert(positions.end(), {float(v), float(v % 2), 0.0f});
            streams->getStream(EVA_POSITION)
                ->set(streamtest::bufferOf(positions), 0, EVAVT_FLOAT, 3, 12);
        }
        streams->getStream(EVA_TEXCOORD0)->set(streamtest::bufferOf(uv), 0, EVAVT_FLOAT, 2, 8);
        if (withColors) {
            // Four different values, so a colour that lands on the wrong vertex fails the
            // comparison.
            const std::vector<std::uint32_t> colors = {0x11223344u, 0x55667788u, 0x99AABBCCu,
                                                       0xDDEEFF00u};
            streams->getStream(EVA_COLOR0)->set(streamtest::bufferOf(colors), 0, EVAVT_UBYTE, 4, 4);
        }
        streams->setVertexCount(4);
        const std::vector<std::uint16_t> indices = {0, 1, 2, 2, 1, 3};
        // Six indices over the vertex range 0 to 4. The end of the range is exclusive, and bakers
        // count vertices by it, not by the indices.
        primitives = CPrimitiveStream(streamtest::bufferOf(indices, EBT_INDEX), 0, 6, 0, 4,
                                      EIT_16BIT, EPT_TRIANGLES);
    }
    boost::intrusive_ptr<CVertexStreams> streams;
    CPrimitiveStream primitives;
};

// One baked vertex read back from the batch buffer's interleaved layout.
struct SBakedVertex {
    // Twelve bytes of position, eight of texture coordinates and four of colour, the sizes
    // bakedVertices copies.
    float position[3];
    float uv[2];
    // Kept as the raw 32 bits, so it compares directly with SColor::color and with the words SQuad
    // stores.
    std::uint32_t color;
};

// Sets up a recording driver with a fixed-function shader manager on it. A test makes shaders with
// the manager, wraps them in materials with material(), then either draws through the driver and
// inspects driver.draws or asks a shader's baker directly.
class FixedBakerTest : public shadertest::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        manager->init(&driver, false);
    }
    void TearDown() override
    {
        // The materials, which lead to renderers and shaders, go first, then the bakers, then the
        // manager. BakerMap lives outside the fixture, so without the clear its bakers would carry
        // over into the next test.
        materials.clear();
        talvek::BakerMap.clear();
        manager.reset();
        EngineTest::TearDown();
    }

    // A renderer of one technique over the shader (automatic binding) and a material of it.
    boost::intrusive_ptr<CMaterial> material(const boost::intrusive_ptr<IShader>& shader,
                                             const SRenderState& block = SRenderState())
    {
        CMaterialRendererManager& renderers = *driver.getMaterialRendererManager();
        // The number of materials made so far keeps the names apart: effect0, effect1 and so on.
        // Two materials of one shader therefore have different renderers, and batching them is a
        // real test of compatibility.
        const std::string name = "effect" + std::to_string(materials.size());
        EXPECT_TRUE(renderers.beginMaterialRenderer(name.c_str(), true));
        EXPECT_TRUE(renderers.beginTechnique("main", true));
        // The block becomes the render state of the pass; tests pass a changed one to get a
        // material that differs in nothing else.
        EXPECT_TRUE(renderers.addRenderPass(shader, block));
        renderers.endTechnique(true, 0);
        const std::uint16_t id = renderers.endMaterialRenderer();
        boost::intrusive_ptr<CMaterial> m = CMaterial::allocate(renderers.getRenderer(id));
        // The fixture holds a reference until TearDown, so a material stays alive even when a test
        // keeps just the raw pointer.
        materials.push_back(m);
        return m;
    }

    // Gives 0xFFFF for a name the renderer does not have, which setColor checks before writing.
    static std::uint16_t parameter(const CMaterial& m, const char* name)
    {
        return m.getMaterialRenderer()->getParameterID(name);
    }
    static void setColor(CMaterial& m, const char* name, SColor c)
    {
        // A failed ASSERT leaves this helper but not the calling test, which goes on with the
        // colour unset.
        ASSERT_NE(parameter(m, name), 0xFFFF) << name;
        m.setParameterCvt(parameter(m, name), 0, c);
    }
    static SColor getColor(const CMaterial& m, const char* name)
    {
        // Starts from zero in all four channels, so a read that writes nothing does not leave a
        // random colour.
        SColor c(0, 0, 0, 0);
        m.getParameterCvt(parameter(m, name), 0, c);
        return c;
    }
    // Elements 0 and 5 are the diagonal entries for u and v, and the rest stay as the constructor
    // made them. scaleUV(2) takes (3, 1) to (6, 2).
    static CMatrix4<float> scaleUV(float s)
    {
        CMatrix4<float> m;
        m[0] = s;
        m[5] = s;
        return m;
    }

    // The unlit textured shader of most cases, with tweaks.
    boost::intrusive_ptr<IShader> unlitShader(
        std::function<void(SFixedGLShaderVertexState&, SFixedGLShaderFragmentState&)> tweak = {})
    {
        SFixedGLShaderVertexState v;
        SFixedGLShaderFragmentState f = activeUnits(1);
        // The alpha reference and alpha function cases of CompatibilityOfUnlitMaterials thus run
        // with alpha testing on.
        f.setAlphaTestEnable(true);
        // Runs after the defaults so that it can override them. The check is needed because
        // calling an empty std::function throws.
        if (tweak)
            tweak(v, f);
        return manager->createShader("", v, f);
    }

    // Copies the vertices out of the batch buffer, starting at vertex 0. The position, texture
    // coordinate and colour streams must share one buffer: just the buffer of the positions is
    // mapped, and the byte offsets of the other two are applied to the same pointer.
    std::vector<SBakedVertex> bakedVertices(const CRecordingDriver::SDraw& draw)
    {
        std::vector<SBakedVertex> out;
        const SVertexStream* p = draw.Streams->getStream(EVA_POSITION);
        const SVertexStream* t = draw.Streams->getStream(EVA_TEXCOORD0);
        const SVertexStream* c = draw.Streams->getStream(EVA_COLOR0);
        const auto* bytes = static_cast<const unsigned char*>(
            static_cast<const IBuffer&>(*p->Buffer).map(EBRMA_CLIENT));
        for (unsigned v = 0; v < draw.Primitives.VertexEnd; ++v) {
            SBakedVertex b{};
            // memcpy reads the floats from raw bytes without relying on their alignment or
            // breaking aliasing rules.
            std::memcpy(b.position, bytes + p->getBytePosition(v), 12);
            std::memcpy(b.uv, bytes + t->getBytePosition(v), 8);
            std::memcpy(&b.color, bytes + c->getBytePosition(v), 4);
            out.push_back(b);
        }
        // The result holds copies, so it stays valid after the buffer is unmapped.
        p->Buffer->unmap();
        return out;
    }

    // The order of these members matters: the driver takes the address of the device, and
    // destruction runs in reverse, so the driver goes before the device it points to.
    shadertest::CTestDevice device{log};
    testsupport::CRecordingDriver driver{&device};
    std::unique_ptr<CFixedGLShaderManager> manager{new CFixedGLShaderManager};
    std::vector<boost::intrusive_ptr<CMaterial>> materials;
};

TEST_F(FixedBakerTest, UnlitDrawsFoldWorldTextureMatrixAndDiffuseIntoTheVertices)
{
    const boost::intrusive_ptr<IShader> shader = unlitShader();
    ASSERT_NE(shader, nullptr);
    const boost::intrusive_ptr<CMaterial> red = material(shader);
    const boost::intrusive_ptr<CMaterial> green = material(shader);
    setColor(*red, "Diffuse Color", SColor(255, 0, 0, 255));
    setColor(*green, "Diffuse Color", SColor(0, 255, 0, 255));
    // Different scales for the two materials show whether each draw was baked with its own matrix
    // and not with that of the batch.
    red->setParameter(parameter(*red, "Texture Matrix0"), scaleUV(2.0f));
    green->setParameter(parameter(*green, "Texture Matrix0"), scaleUV(3.0f));

    // With batching on, draws are collected until flush, so driver.draws is read after it.
    driver.setOption(EDO_BATCHING, true);
    CMatrix4<float> world;
    world.setTranslation(talvek::core::vector3d<float>(10, 0, 0));
    driver.setTransform(ETS_WORLD, world);
    // One quad without colours and one with them go into the same batch, which covers both sources
    // of the baked colour.
    const SQuad plain(false), coloured(true);
    driver.setMaterial(red);
    driver.draw(plain.streams, plain.primitives);
    driver.setMaterial(green);
    driver.draw(coloured.streams, coloured.primitives);
    driver.flush();
    ASSERT_EQ(driver.draws.size(), 1u) << "the two materials share one batch";
    const CRecordingDriver::SDraw& draw = driver.draws[0];
    const boost::intrusive_ptr<CMaterial>& batch = driver.getBatchMaterial();
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(draw.Material, batch.get());
    // The diffuse colour is already in the vertices, so the batch material must be white or the
    // colour would count twice.
    EXPECT_EQ(getColor(*batch, "Diffuse Color").color, SColor(255, 255, 255, 255).color);
    CMatrix4<float> batchMatrix;
    batch->getParameter(parameter(*batch, "Texture Matrix0"), batchMatrix);
    // The matrix is baked into the texture coordinates too, so an identity is left on the batch.
    EXPECT_TRUE(batchMatrix.isIdentity());

    const std::vector<SBakedVertex> baked = bakedVertices(draw);
    ASSERT_EQ(baked.size(), 8u);
    const std::uint32_t colours[] = {0x11223344u, 0x55667788u, 0x99AABBCCu, 0xDDEEFF00u};
    for (unsigned v = 0; v < 8; ++v) {
        SCOPED_TRACE(v);
        // Number of the vertex within its own quad; vertices 0 to 3 come from the red draw and 4
        // to 7 from the green one.
        const unsigned q = v % 4;
        // The world translation adds 10 to x. Baked vertex 7 is vertex 3 of the second quad:
        // position (13, 1), texture coordinates (9, 3).
        EXPECT_EQ(baked[v].position[0], 10.0f + q);
        EXPECT_EQ(baked[v].position[1], float(q % 2));
        const float s = v < 4 ? 2.0f : 3.0f;
        EXPECT_EQ(baked[v].uv[0], s * q);
        EXPECT_EQ(baked[v].uv[1], s * (q % 2));
        // Without colours the vertices take the diffuse colour; with them they keep their own.
        EXPECT_EQ(baked[v].color, v < 4 ? SColor(255, 0, 0, 255).color : colours[q]);
    }
    // The indices of the second quad are moved up by the four vertices before it, so its 2, 1, 3
    // becomes 6, 5, 7.
    EXPECT_EQ(draw.Indices, (std::vector<std::uint16_t>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}));
    EXPECT_EQ(log.count(), 0u) << testing::PrintToString(log.texts());
}

// The baker has to decode the stored shorts before it applies the world matrix, since the result
// is read back as plain floats.
TEST_F(FixedBakerTest, QuantisedPositionsLandAsWorldSpaceFloats)
{
    const boost::intrusive_ptr<CMaterial> m = material(unlitShader());
    driver.setOption(EDO_BATCHING, true);
    CMatrix4<float> world;
    world.setTranslation(talvek::core::vector3d<float>(0, 0, 5));
    driver.setTransform(ETS_WORLD, world);
    const SQuad quad(false, true);
    driver.setMaterial(m);
    driver.draw(quad.streams, quad.primitives);
    driver.flush();
    ASSERT_EQ(driver.draws.size(), 1u);
    const std::vector<SBakedVertex> baked = bakedVertices(driver.draws[0]);
    ASSERT_EQ(baked.size(), 4u);
    for (unsigned v = 0; v < 4; ++v) {
        EXPECT_EQ(baked[v].position[0], 0.5f * v + 1.0f);
        EXPECT_EQ(baked[v].position[1], 0.5f * (v % 2) + 2.0f);
        // Stored z is 0, the offset makes it 3 and the world translation 8. These values are exact
        // in binary, so comparing floats for equality works.
        EXPECT_EQ(baked[v].position[2], 3.0f + 5.0f);
    }
}

TEST_F(FixedBakerTest, CompatibilityOfUnlitMaterials)
{
    SRenderState otherBlock;
    // The block differs from the default in its depth function alone, so the pass block case fails
    // for that reason.
    otherBlock.setDepthFunc(ECFN_GREATER);
    // A case can vary the shader states (tweak), the pass (otherBlock) or the parameters of the
    // finished material (change). An empty function leaves that part as it is.
    struct SCase {
        const char* what;
        std::function<void(SFixedGLShaderVertexState&, SFixedGLShaderFragmentState&)> tweak;
        bool otherBlock;
        std::function<void(CMaterial&)> change;
        bool compatible;
    };
    // Differences in the diffuse colour and texture matrix are allowed because they end up in the
    // vertices. The alpha reference, fog, shade model, alpha function, combiner operand and pass
    // block are not baked, so a difference there must split the batch.
    const SCase cases[] = {
        {"the same", {}, false, {}, true},
        {"diffuse colour",
         {},
         false,
         [](CMaterial& m) { setColor(m, "Diffuse Color", SColor(1, 2, 3, 4)); },
         true},
        {"texture matrix",
         {},
         false,
         [](CMaterial& m) { m.setParameter(parameter(m, "Texture Matrix0"), scaleUV(5)); },
         true},
        {"alpha reference",
         {},
         false,
         [](CMaterial& m) { m.setParameterCvt(parameter(m, "Alpha Ref"), 0, 0.5f); },
         false},
        {"normalize", [](auto& v, auto&) { v.setNormalizeEnable(true); }, false, {}, true},
        {"environment mode",
         [](auto&, auto& f) {
             f.TexEnv[0].EnvMode = ETEM_REPLACE;
             f.TexEnv[0].updateTextureFlags();
         },
         false,
         {},
         true},
        {"scales", [](auto&, auto& f) { f.TexEnv[0].RGBScale = 2.0f; }, false, {}, true},
        {"colour generation",
         [](auto& v, auto&) { v.setColorGen(ECG_OBJECT_SPACE_DIRECTIONAL_LIGHT); },
         false,
         {},
         true},
        {"fog", [](auto& v, auto&) { v.setFogMode(EFM_EXP); }, false, {}, false},
        {"shade model", [](auto& v, auto&) { v.setShadeModel(ESM_SMOOTH); }, false, {}, false},
        {"alpha function", [](auto&, auto& f) { f.setAlphaFunc(ECFN_LESS); }, false, {}, false},
        {"combiner",
         [](auto&, auto& f) { f.TexEnv[0].setRGBOperand(1, ETCO_SRC_ALPHA); },
         false,
         {},
         false},
        {"pass block", {}, true, {}, false},
    };
    const boost::intrusive_ptr<IShader> base = unlitShader();
    const boost::intrusive_ptr<CMaterial> first = material(base);
    const boost::intrusive_ptr<IBatchBaker> baker = base->getBatchBaker();
    ASSERT_NE(baker, nullptr);
    // Must come before the checks below: it sets up the batch material from the first material,
    // and isCompatible compares against that.
    ASSERT_NE(baker->getBatchMaterial(first.get(), 0), nullptr);
    EXPECT_FALSE(baker->isCompatible(nullptr, 0));
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A tweaked case gets a shader of its own, yet the baker of the base shader judges it, so
        // compatibility goes by states and not by shader identity.
        const boost::intrusive_ptr<IShader> shader = c.tweak ? unlitShader(c.tweak) : base;
        ASSERT_NE(shader, nullptr);
        const boost::intrusive_ptr<CMaterial> m =
            material(shader, c.otherBlock ? otherBlock : SRenderState());
        if (c.change)
            c.change(*m);
        EXPECT_EQ(baker->isCompatible(m.get(), 0), c.compatible);
    }
}

// Asks the baker directly, without drawing. Whether the batch material uses technique 0 or 1
// depends on the source material: equal ambient and diffuse colours or a colour-material shader
// select 1, differing colours select 0.
TEST_F(FixedBakerTest, LitBatchTechniqueFollowsColourMaterialAndEqualColours)
{
    SFixedGLShaderVertexState v;
    v.setLightCount(1);
    const SFixedGLShaderFragmentState f = activeUnits(1);
    const boost::intrusive_ptr<IShader> lit = manager->createShader("", v, f);
    SFixedGLShaderVertexState cm = v;
    // Same states as the lit shader apart from colour material, which is the pair the two
    // techniques of the batch renderer need.
    cm.setColorMaterialEnable(true);
    const boost::intrusive_ptr<IShader> tracking = manager->createShader("", cm, f);
    const boost::intrusive_ptr<IBatchBaker> baker = lit->getBatchBaker();
    ASSERT_NE(baker, nullptr);

    const boost::intrusive_ptr<CMaterial> equal = material(lit);
    setColor(*equal, "Diffuse Color", SColor(9, 9, 9, 255));
    setColor(*equal, "Ambient Color", SColor(9, 9, 9, 255));
    const boost::intrusive_ptr<CMaterial> different = material(lit);
    setColor(*different, "Diffuse Color", SColor(9, 9, 9, 255));
    setColor(*different, "Ambient Color", SColor(1, 1, 1, 255));
    const boost::intrusive_ptr<CMaterial> colourMaterial = material(tracking);

    // The first call builds the batch material; the later calls in this test return the same
    // object with its technique and colours updated, so the pointer and the renderer reference
    // stay good.
    const boost::intrusive_ptr<CMaterial> batch = baker->getBatchMaterial(equal.get(), 0);
    ASSERT_NE(batch, nullptr);
    const CMaterialRenderer& renderer = *batch->getMaterialRenderer();
    ASSERT_EQ(renderer.getTechniqueCount(), 2);
    EXPECT_STREQ(renderer.getTechnique(0).Name.c_str(), "NoColorMaterial");
    EXPECT_STREQ(renderer.getTechnique(1).Name.c_str(), "ColorMaterial");
    EXPECT_EQ(renderer.getRenderPass(0, 0).Shader, lit.get());
    // The pointer matches because the manager hands out the existing shader when the same states
    // are asked for again.
    EXPECT_EQ(renderer.getRenderPass(1, 0).Shader, tracking.get());
    // With ambient equal to diffuse, one vertex colour can stand for both, so the colour-material
    // technique fits.
    EXPECT_EQ(batch->getTechnique(), 1);
    EXPECT_EQ(getColor(*batch, "Diffuse Color").color, SColor(9, 9, 9, 255).color);

    EXPECT_EQ(baker->getBatchMaterial(different.get(), 0), batch);
    // One vertex colour cannot replace (9, 9, 9) and (1, 1, 1) at once, so both stay material
    // parameters and the batch moves to technique 0.
    EXPECT_EQ(batch->getTechnique(), 0);
    EXPECT_EQ(getColor(*batch, "Ambient Color").color, SColor(1, 1, 1, 255).color);
    EXPECT_EQ(baker->getBatchMaterial(colourMaterial.get(), 0), batch);
    EXPECT_EQ(batch->getTechnique(), 1);

    // A colour-material batch takes a material whose ambient equals its diffuse, not another.
    EXPECT_TRUE(baker->isCompatible(equal.get(), 0));
    // The answer follows the current state of the batch: it was last set up for a colour-material
    // source, so differing colours are refused now although they were accepted as a new start
    // above.
    EXPECT_FALSE(baker->isCompatible(different.get(), 0));
    EXPECT_TRUE(baker->isCompatible(colourMaterial.get(), 0));

    // Another pass block goes into both passes of the same renderer.
    const std::uint16_t renderers = driver.getMaterialRendererManager()->getRendererCount();
    SRenderState block;
    block.setDepthFunc(ECFN_GREATER);
    const boost::intrusive_ptr<CMaterial> otherPass = material(lit, block);
    EXPECT_EQ(baker->getBatchMaterial(otherPass.get(), 0), batch);
    EXPECT_EQ(driver.getMaterialRendererManager()->getRendererCount(), renderers + 1);
    EXPECT_TRUE(renderer.getRenderPass(0, 0).RenderState == block);
    EXPECT_TRUE(renderer.getRenderPass(1, 0).RenderState == block);
}

// Follows the technique choice through the driver: the same batch material serves both draws, and
// the technique it had at the moment of drawing must be the recorded one.
TEST_F(FixedBakerTest, LitBatchesDrawAtTheTechniqueTheirBakerChose)
{
    SFixedGLShaderVertexState v;
    v.setLightCount(1);
    const boost::intrusive_ptr<IShader> lit = manager->createShader("", v, activeUnits(1));
    const boost::intrusive_ptr<CMaterial> equal = material(lit);
    setColor(*equal, "Diffuse Color", SColor(9, 9, 9, 255));
    setColor(*equal, "Ambient Color", SColor(9, 9, 9, 255));
    const boost::intrusive_ptr<CMaterial> different = material(lit);
    setColor(*different, "Diffuse Color", SColor(9, 9, 9, 255));
    setColor(*different, "Ambient Color", SColor(1, 1, 1, 255));

    driver.setOption(EDO_BATCHING, true);
    const SQuad quad(false);
    for (const boost::intrusive_ptr<CMaterial>& source : {equal, different}) {
        driver.setMaterial(source);
        driver.draw(quad.streams, quad.primitives);
        // Flushing inside the loop closes the batch of one material before the next begins, giving
        // one recorded draw per material.
        driver.flush();
    }
    ASSERT_EQ(driver.draws.size(), 2u);
    EXPECT_EQ(driver.draws[0].Material, driver.getBatchMaterial().get());
    // By now the batch material has moved on to technique 0 for the second draw, so this value has
    // to come from the record and not from the material.
    EXPECT_EQ(driver.draws[0].Technique, 1) << "equal ambient and diffuse: colour material";
    EXPECT_EQ(driver.draws[1].Technique, 0);
}

TEST_F(FixedBakerTest, ShadersShareABakerOnlyForTheSameStates)
{
    const SFixedGLShaderVertexState v;
    SFixedGLShaderFragmentState a, b;
    // Two different control words chosen to give the same shader hash, which the assertion below
    // confirms; without that collision the test would prove nothing.
    a.Control = 0x0001;
    b.Control = 0x0D00;
    const boost::intrusive_ptr<IShader> sa = manager->createShader("", v, a);
    const boost::intrusive_ptr<IShader> sb = manager->createShader("", v, b);
    ASSERT_EQ(sa->getHashValue(), sb->getHashValue());
    const boost::intrusive_ptr<IBatchBaker> ba = sa->getBatchBaker();
    const boost::intrusive_ptr<IBatchBaker> bb = sb->getBatchBaker();
    ASSERT_NE(ba, nullptr);
    ASSERT_NE(bb, nullptr);
    // An equal hash is not enough to share a baker, since the states have to match as well.
    EXPECT_NE(ba, bb);
    // The map entry for the shared hash still holds the baker made first; asking for the second
    // one did not replace it.
    EXPECT_EQ(talvek::BakerMap[sa->getHashValue()], ba);
    // The same states under another name share the baker.
    const boost::intrusive_ptr<IShader> again = manager->createShader("named", v, a);
    EXPECT_EQ(again->getBatchBaker(), ba);
    SFixedGLShaderVertexState lit;
    lit.setLightCount(2);
    // A shader with lights has a baker too.
    EXPECT_NE(manager->createShader("", lit, a)->getBatchBaker(), nullptr);
}

}  // namespace

namespace {

// Counterpart of the unlit test for a batch at technique 0, where the colours are material
// parameters and not vertex data, so materials that differ in them cannot share it.
TEST_F(FixedBakerTest, CompatibilityOfLitMaterials)
{
    SFixedGLShaderVertexState v;
    v.setLightCount(1);
    const boost::intrusive_ptr<IShader> lit = manager->createShader("", v, activeUnits(1));
    SRenderState otherBlock;
    // Inverting the default gives a different block whichever way the default is.
    otherBlock.setCullFaceEnable(!otherBlock.getCullFaceEnable());
    // Sets ambient and diffuse to different colours to keep the batch out of the colour-material
    // technique, and applies the change last so that it overrides them.
    const auto litMaterial = [&](const boost::intrusive_ptr<IShader>& shader,
                                 const SRenderState& block,
                                 std::function<void(CMaterial&)> change) {
        const boost::intrusive_ptr<CMaterial> m = material(shader, block);
        setColor(*m, "Diffuse Color", SColor(200, 10, 10, 255));
        setColor(*m, "Ambient Color", SColor(20, 20, 20, 255));
        setColor(*m, "Specular Color", SColor(1, 1, 1, 255));
        if (change)
            change(*m);
        return m;
    };
    const boost::intrusive_ptr<IBatchBaker> baker = lit->getBatchBaker();
    const boost::intrusive_ptr<CMaterial> batch =
        baker->getBatchMaterial(litMaterial(lit, SRenderState(), {}).get(), 0);
    ASSERT_NE(batch, nullptr);
    // The cases below depend on this: under technique 1 the colour rows would be judged by other
    // rules.
    ASSERT_EQ(batch->getTechnique(), 0) << "ambient and diffuse differ";
    // Texture matrix and normalize are the differences a lit batch accepts here. Any colour, the
    // shininess, the lighting setup, texture coordinate generation and the pass block have to
    // agree.
    const struct {
        const char* what;
        std::function<void(CMaterial&)> change;
        bool compatible;
        std::function<void(SFixedGLShaderVertexState&)> tweak;
        bool otherBlock;
    } cases[] = {
        {"the same", {}, true, {}, false},
        {"texture matrix",
         [](CMaterial& m) { m.setParameter(parameter(m, "Texture Matrix0"), scaleUV(4)); },
         true,
         {},
         false},
        {"diffuse colour",
         [](CMaterial& m) { setColor(m, "Diffuse Color", SColor(0, 0, 0, 255)); },
         false,
         {},
         false},
        {"ambient colour",
         [](CMaterial& m) { setColor(m, "Ambient Color", SColor(0, 0, 0, 255)); },
         false,
         {},
         false},
        {"specular colour",
         [](CMaterial& m) { setColor(m, "Specular Color", SColor(0, 0, 0, 255)); },
         false,
         {},
         false},
        {"shininess",
         [](CMaterial& m) { m.setParameterCvt(parameter(m, "Shininess"), 0, 8.0f); },
         false,
         {},
         false},
        {"normalize", {}, true, [](auto& s) { s.setNormalizeEnable(true); }, false},
        {"two-sided lighting",
         {},
         false,
         [](auto& s) { s.setLightModelTwoSideEnable(true); },
         false},
        {"two lights", {}, false, [](auto& s) { s.setLightCount(2); }, false},
        {"texture coordinate generation",
         {},
         false,
         [](auto& s) { s.setTexGen(0, ETGT_SPHERE_MAP); },
         false},
        {"pass block", {}, false, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from a fresh copy for each case, so one tweak does not add to another.
        SFixedGLShaderVertexState tweaked = v;
        if (c.tweak)
            c.tweak(tweaked);
        const boost::intrusive_ptr<IShader> shader =
            c.tweak ? manager->createShader("", tweaked, activeUnits(1)) : lit;
        ASSERT_NE(shader, nullptr);
        const boost::intrusive_ptr<CMaterial> m =
            litMaterial(shader, c.otherBlock ? otherBlock : SRenderState(), c.change);
        EXPECT_EQ(baker->isCompatible(m.get(), 0), c.compatible);
    }
}

// The primitive claims twice the vertices the streams hold: eight positions would take 96 bytes
// where the buffer has 48. The indices still refer to vertices 0 to 3.
TEST_F(FixedBakerTest, AVertexRangePastTheStreamsReadsNothingPastThem)
{
    const boost::intrusive_ptr<CMaterial> m = material(unlitShader());
    driver.setOption(EDO_BATCHING, true);
    driver.setMaterial(m);
    // Not const like the quads elsewhere, because its primitives are replaced below.
    SQuad quad(false);
    // Eight vertices claimed over buffers of four.
    quad.primitives =
        CPrimitiveStream(quad.primitives.IndexBuffer, 0, 6, 0, 8, EIT_16BIT, EPT_TRIANGLES);
    driver.draw(quad.streams, quad.primitives);
    driver.flush();
    ASSERT_EQ(driver.draws.size(), 1u);
    // The draw is not dropped, and the batch counts the claimed range of eight, not the four
    // vertices in the buffers.
    EXPECT_EQ(driver.draws[0].Primitives.VertexEnd, 8u);
}

}  // namespace
