// The generic batch baker on the null driver: the append buffer layouts of a table of shader
// attribute lists against the layout model, room at the 16-bit vertex limit, the one batch
// material and the values and render state it takes over, the compatibility table, and the
// bakers a driver takes with it when it goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "MaterialTestSupport.h"
#include "talvek/scene/CAppendMeshBuffer.h"
#include "talvek/video/BakerMap.h"
#include "talvek/video/CGenericBaker.h"
#include "talvek/video/CVertexAttributeMap.h"
#include "testsupport/Tools.h"
#include "testsupport/talvek/CTestTexture.h"
#include "testsupport/talvek/OnePassRenderer.h"

namespace {

using namespace materialtest;
using detail::renderpass::SRenderState;
using scene::CAppendMeshBuffer;
using TexturePtr = boost::intrusive_ptr<ITexture>;

// Holds a shader with four vertex attributes, a renderer using it, and the baker the shader itself
// provides. Tests change the shader or the source material and then look at what the baker made of
// it in an append buffer, a batch material or a compatibility answer.
class GenericBaker : public MaterialEngineTest {
public:
    GenericBaker()
    {
        addPinkShader();
        shader =
            addShader("lit", {parameter("uMVP", ESPT_MODEL_VIEW_PROJECTION_MATRIX, ESPVT_FLOAT4X4)},
                      {parameter("texture0", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1, 0),
                       parameter("DiffuseColor", ESPT_DIFFUSE_COLOR, ESPVT_FLOAT4),
                       parameter("Shininess", ESPT_SHININESS, ESPVT_FLOAT),
                       parameter("uScale", ESPT_CONSTANT, ESPVT_FLOAT)});
        shader->setAttributes({{core::SSharedString("Vertex"), EVA_POSITION, 0},
                               {core::SSharedString("normal"), EVA_NORMAL, 1},
                               {core::SSharedString("texcoord0"), EVA_TEXCOORD0, 2},
                               {core::SSharedString("color"), EVA_COLOR0, 3}});
        source = renderer(build("source", {{shader}}));
        // The shader hands out its baker as a base type. The static cast is right only as long as
        // the shaders made here come with a CGenericBaker.
        baker = boost::static_pointer_cast<CGenericBaker>(shader->getBatchBaker());
    }

    // A renderer of one technique of one pass of `passShader` with that block.
    RendererPtr buildWithBlock(const char* name, const ShaderPtr& passShader,
                               const SRenderState& block)
    {
        const std::uint16_t id =
            testsupport::addOnePassRenderer(driver.renderers(), name, passShader, block);
        // The ASSERT macros of gtest return without a value and so cannot be used in a function
        // that returns one. A failure is noted here and the test runs on.
        EXPECT_NE(id, Manager::INVALID_ID) << name;
        return renderer(id);
    }

    // A material of the renderer with a texture, a diffuse colour and a shininess.
    static MaterialPtr dressed(const RendererPtr& of, const TexturePtr& texture, SColor diffuse,
                               float shininess)
    {
        // The parameters are looked up by type, so the renderer needs a texture, a diffuse colour
        // and a shininess, as the "lit" shader and its twin have. uScale is left unset; a test
        // that needs it sets it afterwards.
        const MaterialPtr material = CMaterial::allocate(of);
        material->setParameter(of->getParameterID(ESPT_TEXTURE), 0, texture);
        // The shader parameter is four floats while the value is an SColor, so it must go through
        // the converting setter.
        material->setParameterCvt(of->getParameterID(ESPT_DIFFUSE_COLOR), 0, diffuse);
        material->setParameter(of->getParameterID(ESPT_SHININESS), 0, shininess);
        return material;
    }

    // The mask with all bits set asks for a stream for each attribute. Stream numbers and
    // attribute numbers then coincide, which the layout test relies on when it compares the two.
    boost::intrusive_ptr<CAppendMeshBuffer> appendBuffer(unsigned vertexBytes = 4096,
                                                         unsigned indexBytes = 600)
    {
        // The false makes the pointer take over the reference the new buffer already has; adding
        // another would keep the buffer alive forever.
        return boost::intrusive_ptr<CAppendMeshBuffer>(
            new CAppendMeshBuffer(vertexBytes, indexBytes, &driver, EBU_CLIENT, 0xFFFFFFFFu),
            false);
    }

    ShaderPtr shader;
    RendererPtr source;
    boost::intrusive_ptr<CGenericBaker> baker;
    // Two separate texture objects, because sharing a batch depends on which texture is set, not
    // on what it contains.
    const TexturePtr stone{new testsupport::CTestTexture("stone")};
    const TexturePtr grass{new testsupport::CTestTexture("grass")};
};

TEST_F(GenericBaker, TheShadersOwnBakerStartsWithoutRendererOrMap)
{
    ASSERT_TRUE(baker);
    EXPECT_EQ(baker->getShader(), shader.get());
    EXPECT_EQ(baker->getBatchRendererId(), CGenericBaker::NO_RENDERER);
    ASSERT_TRUE(baker->getVertexAttributeMap());
    // The map exists from the start but leads nowhere until an append buffer has been configured.
    for (unsigned a = 0; a < EVA_COUNT; ++a)
        EXPECT_EQ((*baker->getVertexAttributeMap())[a], CVertexAttributeMap::NO_STREAM) << a;
    // The material uses the baker's own shader, yet it is refused: before the first batch material
    // there is nothing to compare it with.
    EXPECT_FALSE(
        baker->isCompatible(dressed(source, stone, SColor(255, 255, 255, 255), 1).get(), 0));
}

TEST_F(GenericBaker, LayoutsFollowTheShadersAttributesAsTheModelSays)
{
    // Besides ordinary lists these cover attributes out of order, gaps in the texture coordinates,
    // lists without a position, and no attributes at all. The order within a list matters, since
    // it becomes the order of the shader's attributes.
    const std::vector<std::vector<unsigned>> lists = {
        {EVA_POSITION, EVA_NORMAL, EVA_TEXCOORD0, EVA_COLOR0},
        {EVA_POSITION},
        {EVA_COLOR0, EVA_POSITION, EVA_TEXCOORD0},
        {EVA_POSITION, EVA_TEXCOORD0, EVA_TEXCOORD1, EVA_TEXCOORD7, EVA_TEXCOORD15, EVA_COLOR1},
        {EVA_POSITION, EVA_TANGENT, EVA_BINORMAL, EVA_TEXCOORD3, EVA_SKIN_WEIGHTS, EVA_SKIN_INDICES,
         EVA_NORMAL},
        {EVA_NORMAL, EVA_COLOR1, EVA_COLOR0, EVA_POSITION},
        {EVA_TANGENT, EVA_SKIN_WEIGHTS},
        {},
    };
    std::vector<std::string> cases;
    for (const auto& list : lists) {
        std::string line;
        for (unsigned a : list)
            line += std::to_string(a) + " ";
        cases.push_back(line);
    }
    // Each case is one line of attribute numbers, and its answer is a list of numbers: the stride
    // first, then four for each attribute laid out, namely attribute, offset, value type and
    // component count.
    const auto answers = testsupport::modelAnswers("talvek/video/generic_baker_layout.py", cases);
    ASSERT_EQ(answers.size(), lists.size());

    // One buffer laid out again and again, and a fresh one each time (its stride stays 1 when
    // nothing is laid out).
    const auto reused = appendBuffer();
    // The first eight rounds reuse one buffer, so leftovers of the previous layout would show; the
    // next eight repeat the lists on fresh buffers.
    for (std::size_t c = 0; c < 2 * lists.size(); ++c) {
        const bool fresh = c >= lists.size();
        const boost::intrusive_ptr<CAppendMeshBuffer> buffer = fresh ? appendBuffer() : reused;
        const std::vector<std::string>& expected = answers[c % lists.size()];
        // An answer of one number is a stride with nothing laid out. The reused buffer would still
        // have the stride of an earlier list, so such a list is checked on a fresh buffer alone.
        if (!fresh && expected.size() == 1)
            continue;
        SCOPED_TRACE("case " + cases[c % lists.size()] + (fresh ? "fresh" : "reused"));
        std::vector<SShaderVertexAttributeDef> defs;
        const std::vector<unsigned>& list = lists[c % lists.size()];
        for (unsigned a : list)
            defs.push_back({core::SSharedString("a"), E_VERTEX_ATTRIBUTE(a)});
        // The baker reads the shader's attributes while configuring, so they have to be replaced
        // before that call. The shared name "a" does no harm, as the layout goes by attribute
        // number.
        shader->setAttributes(defs);
        baker->configureAppendBuffer(buffer);

        ASSERT_FALSE(expected.empty());
        const unsigned stride = std::stoul(expected[0]);
        EXPECT_EQ(buffer->getVertexStride(), stride);
        // The four attributes of the first list give 1 + 4 x 4 = 17 numbers, and (17 - 1) / 4 = 4
        // streams.
        const unsigned laid = unsigned(expected.size() - 1) / 4;
        ASSERT_EQ(buffer->getConfiguredStreamCount(), laid);
        for (unsigned i = 0; i < laid; ++i) {
            const unsigned attribute = std::stoul(expected[1 + 4 * i]);
            EXPECT_EQ(buffer->getConfiguredStreams()[i], attribute);
            const SVertexStream* stream = buffer->getVertexStreams()->getStream(attribute);
            // A missing stream is reported as end(), not as null, so this must hold before the
            // stream is read.
            ASSERT_NE(stream, buffer->getVertexStreams()->end());
            EXPECT_EQ(stream->Buffer, buffer->getVertexBuffer());
            EXPECT_EQ(stream->Offset, std::stoul(expected[2 + 4 * i])) << attribute;
            EXPECT_EQ(stream->ValueType, std::stoul(expected[3 + 4 * i])) << attribute;
            EXPECT_EQ(stream->ComponentCount, std::stoul(expected[4 + 4 * i])) << attribute;
            EXPECT_EQ(stream->Stride, stride) << attribute;
        }
        // Every shader attribute, laid out or not, maps to the stream of its number; the
        // streams of the previous layout are gone.
        const boost::intrusive_ptr<CVertexAttributeMap> map = baker->getVertexAttributeMap();
        for (unsigned a = 0; a < EVA_COUNT; ++a) {
            // What the shader reads and what the buffer holds are checked apart, because an
            // attribute can be in the map without having been laid out.
            const bool read = std::find(list.begin(), list.end(), a) != list.end();
            EXPECT_EQ((*map)[a], read ? a : CVertexAttributeMap::NO_STREAM) << a;
            const bool configured =
                std::find(buffer->getConfiguredStreams(), buffer->getConfiguredStreams() + laid,
                          a) != buffer->getConfiguredStreams() + laid;
            // Reading the stream without a check against end() works because these buffers were
            // made with a stream for each attribute. One that is not laid out has no vertex buffer
            // set.
            EXPECT_EQ(bool(buffer->getVertexStreams()->getStream(a)->Buffer), configured) << a;
        }
    }
}

TEST_F(GenericBaker, PositionNormalTexCoordAndColourMakeThirtySixBytes)
{
    const auto buffer = appendBuffer();
    EXPECT_EQ(buffer->getVertexStride(), 1u);
    // Pretends that vertices are already there, two of them at the coming stride of 36.
    // Configuring must drop them, since bytes written under another layout cannot be read with the
    // new one.
    buffer->setUsedVertexBytes(72);
    baker->configureAppendBuffer(buffer);
    EXPECT_EQ(buffer->getVertexStride(), 36u);
    EXPECT_EQ(buffer->getUsedVertexBytes(), 0u);
    const unsigned attributes[] = {EVA_POSITION, EVA_NORMAL, EVA_TEXCOORD0, EVA_COLOR0};
    // The position and the normal take 12 bytes each, the texture coordinate 8 and the colour 4:
    // 12 + 12 + 8 + 4 = 36.
    const unsigned offsets[] = {0, 12, 24, 32};
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_EQ(buffer->getVertexStreams()->getStream(attributes[i])->Offset, offsets[i]);
    // The same shader again makes the same map.
    const boost::intrusive_ptr<CVertexAttributeMap> map = baker->getVertexAttributeMap();
    baker->configureAppendBuffer(buffer);
    // Compares pointers, not contents: an unchanged layout keeps the map object, so whoever
    // compares maps by address sees no change.
    EXPECT_EQ(baker->getVertexAttributeMap(), map);
}

TEST_F(GenericBaker, ABufferOfSomeAttributesIsMappedByItsOwnStreams)
{
    // Streams for Position, TexCoord0 and Color0 only: positions 0, 1 and 2.
    const boost::intrusive_ptr<CAppendMeshBuffer> buffer(
        new CAppendMeshBuffer(4096, 600, &driver, EBU_CLIENT,
                              1u << EVA_POSITION | 1u << EVA_TEXCOORD0 | 1u << EVA_COLOR0),
        false);
    baker->configureAppendBuffer(buffer);
    const boost::intrusive_ptr<CVertexAttributeMap> map = baker->getVertexAttributeMap();
    // The map holds positions among the buffer's own streams, not attribute numbers. These differ
    // as soon as the buffer lacks a stream in between.
    EXPECT_EQ((*map)[EVA_POSITION], 0);
    EXPECT_EQ((*map)[EVA_TEXCOORD0], 1);
    EXPECT_EQ((*map)[EVA_COLOR0], 2);
    EXPECT_EQ((*map)[EVA_NORMAL], CVertexAttributeMap::NO_STREAM);
    // The normal keeps its room in the layout though the buffer has no stream for it.
    EXPECT_EQ(buffer->getVertexStride(), 36u);
    EXPECT_EQ(buffer->getConfiguredStreamCount(), 3u);
    // 12 + 12 + 8 = 32. If the missing normal gave up its 12 bytes, the colour would sit at 20.
    EXPECT_EQ(buffer->getVertexStreams()->getStream(EVA_COLOR0)->Offset, 32u);
}

TEST_F(GenericBaker, RoomEndsBeforeTheVertexCountReachesSixteenBits)
{
    // Room for 70,000 vertices of 36 bytes, so that the vertex count runs out before the bytes do.
    // The 600 index bytes hold 300 indices of two bytes.
    const auto buffer = appendBuffer(70000 * 36, 600);
    // Sets the stride to 36. The room is worked out from used bytes and stride, so the rows below
    // mean what they say only after this call.
    baker->configureAppendBuffer(buffer);
    struct SCase {
        unsigned usedVertices, usedIndices, vertices, indices;
        bool fits;
    };
    const SCase cases[] = {
        {65000, 0, 535, 3, true},   // 65,535 vertices in all
        {65000, 0, 536, 3, false},  // 65,536: the bytes would still fit
        {0, 0, 65535, 0, true},     // an empty buffer takes 65,535 at once
        {0, 0, 65536, 0, false},    // never 65,536
        {69999, 0, 1, 0, false},    // past the 16-bit limit long before the bytes end
        {10, 0, 5, 300, true},      // every index byte
        {10, 2, 5, 300, false},     // one index too many
        {10, 0, 5, 301, false},     // likewise
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.usedVertices) + " + " + std::to_string(c.vertices));
        // The fill level is set directly, without writing any vertices; each row replaces the
        // level of the one before.
        buffer->setUsedVertexBytes(c.usedVertices * 36);
        buffer->setUsedIndexBytes(c.usedIndices * 2);
        EXPECT_EQ(buffer->hasEnoughSpace(c.vertices, c.indices), c.fits);
    }
}

TEST_F(GenericBaker, TheFirstBatchMaterialBuildsItsRendererOnce)
{
    SRenderState block;
    // A value other than the default, so that the block found in the batch renderer can only have
    // come from this source.
    block.LineWidth = 3.0f;
    const RendererPtr blocked = buildWithBlock("blocked", shader, block);
    const MaterialPtr material = dressed(blocked, stone, SColor(255, 0, 0, 255), 4.0f);
    // Taken after the source renderer was added, so that the difference counts just what the baker
    // adds.
    const std::uint16_t renderersBefore = driver.renderers().getRendererCount();

    const MaterialPtr batch = baker->getBatchMaterial(material.get(), 0);
    ASSERT_TRUE(batch);
    EXPECT_EQ(driver.renderers().getRendererCount(), renderersBefore + 1);
    ASSERT_NE(baker->getBatchRendererId(), CGenericBaker::NO_RENDERER);
    const CMaterialRenderer& made = *batch->getMaterialRenderer();
    EXPECT_EQ(made.getID(), baker->getBatchRendererId());
    // The batch renderer is a regular entry of the driver's renderer table, found by its id like
    // any other.
    EXPECT_EQ(driver.renderers().getRenderer(baker->getBatchRendererId()).get(), &made);
    const std::string name = made.getName();
    // The name is made up by the baker, so the test pins down its length and its characters but
    // not its text.
    EXPECT_EQ(name.size(), 20u);
    for (char ch : name)
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(ch))) << name;
    ASSERT_EQ(made.getTechniqueCount(), 1u);
    EXPECT_STREQ(made.getTechnique(0).Name.c_str(), "ZeTechnique");
    ASSERT_EQ(made.getTechnique(0).PassCount, 1u);
    // The batch pass uses the very shader object of the source, not a copy.
    EXPECT_EQ(made.getRenderPass(0, 0).Shader, shader.get());
    EXPECT_EQ(made.getRenderPass(0, 0).RenderState, block);

    // The values of the source, read back from the batch.
    TexturePtr texture;
    EXPECT_TRUE(batch->getParameter(made.getParameterID(ESPT_TEXTURE), 0, texture));
    EXPECT_EQ(texture, stone);
    SColor diffuse;
    EXPECT_TRUE(batch->getParameterCvt(made.getParameterID(ESPT_DIFFUSE_COLOR), 0, diffuse));
    EXPECT_EQ(diffuse, SColor(255, 0, 0, 255));
    float shininess = 0;
    EXPECT_TRUE(batch->getParameter(made.getParameterID(ESPT_SHININESS), 0, shininess));
    EXPECT_EQ(shininess, 4.0f);

    // Later sources: the same material and renderer, with their values and their block.
    const MaterialPtr plain = dressed(source, grass, SColor(0, 0, 255, 255), 9.0f);
    // There is one batch material per baker, and each successful call overwrites its values. A
    // pointer from an earlier call shows the newest source, so a batch has to be finished before
    // the next material is asked for.
    EXPECT_EQ(baker->getBatchMaterial(plain.get(), 0), batch);
    EXPECT_EQ(driver.renderers().getRendererCount(), renderersBefore + 1);
    // The reference still points to the same renderer, whose pass has been rewritten: the line
    // width of 3 is gone and the block is back to its defaults.
    EXPECT_EQ(made.getRenderPass(0, 0).RenderState, SRenderState());
    EXPECT_TRUE(batch->getParameter(made.getParameterID(ESPT_TEXTURE), 0, texture));
    EXPECT_EQ(texture, grass);
    EXPECT_TRUE(batch->getParameterCvt(made.getParameterID(ESPT_DIFFUSE_COLOR), 0, diffuse));
    EXPECT_EQ(diffuse, SColor(0, 0, 255, 255));
}

TEST_F(GenericBaker, NoBatchMaterialWithoutAPass)
{
    const MaterialPtr material = dressed(source, stone, SColor(255, 255, 255, 255), 1.0f);
    EXPECT_FALSE(baker->getBatchMaterial(nullptr, 0));
    // The renderer has a single technique, number 0, so 3 lies past the end.
    EXPECT_FALSE(baker->getBatchMaterial(material.get(), 3));
    // A refused call leaves nothing behind: no renderer is made until a source with a valid pass
    // arrives.
    EXPECT_EQ(baker->getBatchRendererId(), CGenericBaker::NO_RENDERER);
    EXPECT_TRUE(log.contains("CGenericBaker::getBatchMaterial: no pass for technique 3"));
}

TEST_F(GenericBaker, MaterialsJoinABatchOnlyWithTheSameShaderStateTexturesAndColours)
{
    // Has the same parameters as the fixture's shader but is another object, which shows that the
    // shader's identity counts and not its interface.
    const ShaderPtr twin =
        addShader("twin", {parameter("uMVP", ESPT_MODEL_VIEW_PROJECTION_MATRIX, ESPVT_FLOAT4X4)},
                  {parameter("texture0", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1, 0),
                   parameter("DiffuseColor", ESPT_DIFFUSE_COLOR, ESPVT_FLOAT4),
                   parameter("Shininess", ESPT_SHININESS, ESPVT_FLOAT),
                   parameter("uScale", ESPT_CONSTANT, ESPVT_FLOAT)});
    const ShaderPtr twoTextures =
        addShader("two", {},
                  {parameter("texture0", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1, 0),
                   parameter("texture1", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1, 1),
                   parameter("DiffuseColor", ESPT_DIFFUSE_COLOR, ESPVT_FLOAT4)});
    const ShaderPtr bare = addShader("bare", {}, {});
    SRenderState block;
    // The blend colour is the sole difference from the default block, and it is enough to keep a
    // material out.
    block.BlendColor = SColor(1, 2, 3, 4);
    const RendererPtr otherState = buildWithBlock("state", shader, block);
    const RendererPtr otherShader = buildWithBlock("shader", twin, SRenderState());
    const SColor white(255, 255, 255, 255);

    const MaterialPtr first = dressed(source, stone, white, 2.0f);
    // Compatibility is judged against what the batch material holds now, so it must be filled
    // before the table below makes sense.
    ASSERT_TRUE(baker->getBatchMaterial(first.get(), 0));

    // The first texture matches the batch; what keeps this material out is a shader with one more
    // texture slot.
    const MaterialPtr twoStones = CMaterial::allocate(renderer(build("two", {{twoTextures}})));
    twoStones->setParameter(twoStones->getMaterialRenderer()->getParameterID(ESPT_TEXTURE), 0,
                            stone);
    const MaterialPtr withScale = dressed(source, stone, white, 2.0f);
    // The batch source never set this constant. A plain constant is not compared, so a material
    // that differs only here joins and is drawn with the batch's value.
    withScale->setParameter(source->getParameterID("uScale"), 0, 7.0f);

    struct SCase {
        const char* what;
        MaterialPtr material;
        std::uint8_t technique;
        bool compatible;
    };
    // The rejected rows with the fixture's shader differ from the first material in one point,
    // however small: green at 254 instead of 255, or a shininess of 2.5 instead of 2. The
    // shininess counts although it is a single float.
    const SCase cases[] = {
        {"the source itself", first, 0, true},
        {"equal textures and colours", dressed(source, stone, white, 2.0f), 0, true},
        {"a constant that is no colour", withScale, 0, true},
        {"another texture", dressed(source, grass, white, 2.0f), 0, false},
        {"no texture", dressed(source, nullptr, white, 2.0f), 0, false},
        {"another diffuse colour", dressed(source, stone, SColor(255, 255, 254, 255), 2.0f), 0,
         false},
        {"another shininess", dressed(source, stone, white, 2.5f), 0, false},
        {"another render state", dressed(otherState, stone, white, 2.0f), 0, false},
        {"another shader of equal parameters", dressed(otherShader, stone, white, 2.0f), 0, false},
        {"a texture more", twoStones, 0, false},
        {"no textures at all", CMaterial::allocate(renderer(build("bare", {{bare}}))), 0, false},
        {"a technique without pass", first, 1, false},
        {"no material", nullptr, 0, false},
    };
    // The rows share one batch material, which asking does not change, so their order does not
    // matter.
    for (const SCase& c : cases)
        EXPECT_EQ(baker->isCompatible(c.material.get(), c.technique), c.compatible) << c.what;
}

TEST_F(GenericBaker, ADriverThatGoesTakesItsBakersWithIt)
{
    const MaterialPtr material = dressed(source, stone, SColor(255, 255, 255, 255), 1.0f);
    ASSERT_TRUE(baker->getBatchMaterial(material.get(), 0));
    // The fixture's baker has made its batch by now and the table has content. Without this check
    // the empty table at the end could simply never have been filled.
    EXPECT_FALSE(BakerMap.empty());
    {
        // The block ends this driver's life while the fixture's driver goes on. Locals go in
        // reverse order, so the material and the shader pointer are dropped before the driver
        // itself.
        CMaterialTestDriver second(&device, EDT_NULL);
        const ShaderPtr other = testsupport::adopt(new CTestShader(0, "other", &second, 5));
        ASSERT_TRUE(second.shaders().addShader("other", other));
        Manager& manager = second.renderers();
        const std::uint16_t id = testsupport::addOnePassRenderer(manager, "r", other);
        ASSERT_NE(id, Manager::INVALID_ID);
        const MaterialPtr mine = CMaterial::allocate(manager.getRenderer(id));
        // Makes a batch renderer inside the second driver. The renderer belongs to the driver and
        // uses the shader, and the shader in turn has the baker, so the driver's teardown has to
        // undo this chain.
        ASSERT_TRUE(other->getBatchBaker()->getBatchMaterial(mine.get(), 0));
    }
    // The batch renderer of the second driver's baker held one of its shaders; the baker went
    // with the driver, and the table with it.
    EXPECT_TRUE(BakerMap.empty());
}

}  // namespace
