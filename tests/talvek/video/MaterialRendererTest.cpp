// Material renderers: one block holding techniques, passes, definitions, defaults, bindings and
// the name; the global parameters their entries name, used once per entry while a driver exists;
// lookups that intern nothing; the passes' changed flags; the light count of a pass; and the
// attribute form through an attribute XML file that xmllint accepts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "AttributeFileSupport.h"
#include "MaterialTestSupport.h"
#include "talvek/io/CAttributes.h"
#include "talvek/video/CLight.h"
#include "testsupport/LogCapture.h"
#include "testsupport/Tools.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/ScopedEngineLogger.h"

namespace {

using namespace materialtest;
using detail::material_renderer_manager::STechniqueList;
using detail::renderpass::SRenderState;

// Builds material renderers directly from hand-made techniques, passes, definitions and binding
// tables, then checks what the finished renderer holds. The fixture registers one shader with four
// parameters, and its allocate helper turns a table of twelve entries into three passes spread
// over two techniques. The tests follow that data through copying, lookup by name or type, use
// counting of globals in the driver, render state changes, light counting and the attribute form.
// The source passes are fixture members that each allocation refills, so a test may build a second
// renderer without disturbing the first, which has its own copies.
class MaterialRenderers : public MaterialEngineTest {
protected:
    MaterialRenderers()
    {
        // Two vertex and two fragment parameters give each pass four binding entries: uColor,
        // uLightA, uTex, uLightB. The entry tables and the pass offsets 0, 4 and 8 all rely on
        // this count and order.
        shader = addShader("lit",
                           {parameter("uColor", ESPT_COLOR, ESPVT_FLOAT4),
                            parameter("uLightA", ESPT_LIGHT_POSITION, ESPVT_FLOAT4)},
                           {parameter("uTex", ESPT_TEXTURE, ESPVT_SAMPLER2D),
                            parameter("uLightB", ESPT_LIGHT_DIFFUSE_COLOR, ESPVT_FLOAT4)});
    }

    // A pass of `shader` whose table starts at entry `first` of `entries`.
    SRenderPass pass(const std::uint16_t* entries, unsigned first, std::uint8_t changed = 1)
    {
        // RenderState is left as constructed, so a test that sets an equal state later is expected
        // to see no change.
        SRenderPass result;
        result.Shader = shader.get();
        result.Bindings = entries + first;
        result.Changed = changed;
        return result;
    }

    // Techniques "one" (one pass) and "two" (two passes) over the four entries of each pass.
    RendererPtr allocate(const std::uint16_t* entries, unsigned count,
                         const std::vector<SShaderParameterDef>& defs, std::uint32_t dataSize,
                         IVideoDriver* owner, std::uint8_t changed = 1)
    {
        // The three passes take entries 0 to 3, 4 to 7 and 8 to 11, so the table passed in must
        // have at least twelve entries.
        passes[0] = pass(entries, 0, changed);
        passes[1] = pass(entries, 4, changed);
        passes[2] = pass(entries, 8, changed);
        STechniqueList techniques;
        // Techniques point into the fixture's pass array: "one" covers passes[0], and "two" covers
        // passes[1] and passes[2], which must be neighbours because a technique stores only a
        // start and a count.
        techniques.push_back(STechnique{core::SSharedString("one"), 1, &passes[0]});
        techniques.push_back(STechnique{core::SSharedString("two"), 2, &passes[1]});
        // The allocator wants an array of pointers to definitions. This array dies when the helper
        // returns, so the renderer cannot go on using it afterwards.
        std::vector<const SShaderParameterDef*> pointers;
        for (const SShaderParameterDef& def : defs)
            pointers.push_back(&def);
        // The id 7 and the name "effect" are fixed here, and tests compare against both.
        return CMaterialRenderer::allocate(owner, 7, "effect", techniques,
                                           static_cast<std::uint16_t>(defs.size()), pointers.data(),
                                           dataSize, static_cast<std::uint16_t>(count), entries);
    }

    // Definitions laid out like the builder does: colour, light, texture, light.
    std::vector<SShaderParameterDef> definitions() const
    {
        // Light and texture slots each take one pointer after the 16 bytes of the colour. With
        // 8-byte pointers the offsets are 16, 24 and 32 and the block is 40 bytes, which is the 16
        // + 3 * sizeof(void*) that callers pass as the data size. Changing the layout means
        // changing those calls too.
        constexpr std::uint32_t P = sizeof(void*);
        std::vector<SShaderParameterDef> defs = {
            parameter("color", ESPT_COLOR, ESPVT_FLOAT4),
            parameter("light0", ESPT_LIGHT, ESPVT_LIGHT),
            parameter("tex", ESPT_TEXTURE, ESPVT_SAMPLER2D),
            parameter("light1", ESPT_LIGHT, ESPVT_LIGHT),
        };
        defs[1].Index = 16;
        defs[2].Index = 16 + P;
        defs[3].Index = 16 + 2 * P;
        return defs;
    }

    // Tests compare this count with one read beforehand, not with zero, so uses already taken
    // elsewhere in the driver don't matter.
    unsigned useCount(std::uint16_t global) const
    {
        return driver.globals().getProperties(global).UseCount;
    }

    ShaderPtr shader;
    // Filled by allocate before each build; the techniques handed to the renderer point here
    // during the call.
    SRenderPass passes[3];
};

TEST_F(MaterialRenderers, OneBlockHoldsTechniquesPassesAndBindings)
{
    // Small entries are indices into the definitions and 0xFFFF marks a parameter bound to
    // nothing. The mix makes the three tables differ, so a wrong offset shows up in the
    // comparison.
    const std::uint16_t entries[12] = {0, 1, 2, 3, 0, 0xFFFF, 2, 1, 0xFFFF, 0xFFFF, 0xFFFF, 3};
    const auto defs = definitions();
    const RendererPtr renderer = allocate(entries, 12, defs, 16 + 3 * sizeof(void*), &driver);
    ASSERT_TRUE(renderer);
    EXPECT_STREQ(renderer->getName(), "effect");
    EXPECT_EQ(renderer->getID(), 7);
    ASSERT_EQ(renderer->getTechniqueCount(), 2);
    EXPECT_EQ(renderer->getTechnique(1).PassCount, 2);
    // Technique 0 has a single pass, so technique 1 starts at pass index 1 of the shared pass
    // array.
    EXPECT_EQ(renderer->getFirstPassIndex(1), 1u);
    EXPECT_EQ(renderer->getTechnique(1).Passes, renderer->getRenderPasses() + 1);

    // Each part must lie after the start of the renderer object and within 4096 bytes of it. That
    // is a generous bound for so small a renderer, not its exact size.
    const unsigned char* begin = reinterpret_cast<const unsigned char*>(renderer.get());
    const unsigned char* end = begin + 4096;
    for (const void* part : {static_cast<const void*>(renderer->getTechniques()),
                             static_cast<const void*>(renderer->getParameterDefs()),
                             static_cast<const void*>(renderer->getParameterBlock()),
                             static_cast<const void*>(renderer->getRenderPasses()),
                             static_cast<const void*>(renderer->getRenderPass(0, 0).Bindings),
                             static_cast<const void*>(renderer->getName())}) {
        EXPECT_GT(static_cast<const unsigned char*>(part), begin);
        EXPECT_LT(static_cast<const unsigned char*>(part), end);
    }
    // The copied tables follow one another as the source entries did, at a 4-aligned name.
    const std::uint16_t* first = renderer->getRenderPass(0, 0).Bindings;
    // The bindings must be a copy, since the source table is a local array of the caller.
    EXPECT_NE(first, entries);
    EXPECT_EQ(renderer->getRenderPass(1, 0).Bindings, first + 4);
    EXPECT_EQ(renderer->getRenderPass(1, 1).Bindings, first + 8);
    EXPECT_EQ(std::memcmp(first, entries, sizeof(entries)), 0);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(renderer->getName()) % 4, 0u);
    EXPECT_EQ(renderer->getRenderPass(1, 1).Shader, shader.get());
    // Five in total. The fixture's own source passes name the shader as well but add no reference;
    // only the three passes inside the renderer do.
    EXPECT_EQ(shader->getReferenceCount(), 1 + 1 + 3);  // ours, the registry, three passes
    // Defaults start as zero bytes.
    for (unsigned i = 0; i < renderer->getParameterDataSize(); ++i)
        ASSERT_EQ(renderer->getParameterBlock()[i], 0) << i;
}

TEST_F(MaterialRenderers, GlobalEntriesAreUsedOnceEachWhileADriverExists)
{
    const std::uint16_t light = driver.getFirstDynamicLightParameterId();
    const std::uint16_t ambient = driver.getSceneAmbientLightParameterId();
    const unsigned lightUses = useCount(light);
    const unsigned ambientUses = useCount(ambient);
    // The high bit marks an entry as a global parameter id instead of an index into the
    // definitions. 0xFFFF has that bit too but still means unbound, so it must be told apart
    // before a use is counted.
    const std::uint16_t g = 0x8000;
    const std::uint16_t entries[12] = {std::uint16_t(g | light),
                                       0xFFFF,
                                       std::uint16_t(g | ambient),
                                       std::uint16_t(g | light),
                                       0xFFFF,
                                       0xFFFF,
                                       0xFFFF,
                                       0xFFFF,
                                       std::uint16_t(g | light),
                                       0xFFFF,
                                       0xFFFF,
                                       0xFFFF};
    {
        // The light stands at entries 0, 3 and 8 and the ambient colour at entry 2, hence three
        // uses and one. Uses are counted per entry, not per pass or per distinct global: pass 0
        // alone names the light twice. No definitions are needed, as no entry refers to one.
        const RendererPtr renderer = allocate(entries, 12, {}, 0, &driver);
        EXPECT_EQ(useCount(light), lightUses + 3);
        EXPECT_EQ(useCount(ambient), ambientUses + 1);
    }
    // Leaving the scope drops the last reference, and the destroyed renderer gives back exactly
    // what it took.
    EXPECT_EQ(useCount(light), lightUses);
    EXPECT_EQ(useCount(ambient), ambientUses);

    // Without a driver nothing is taken, and a renderer whose driver went gives nothing back.
    {
        const RendererPtr unowned = allocate(entries, 12, {}, 0, nullptr);
    }
    EXPECT_EQ(useCount(light), lightUses);
    {
        const RendererPtr orphan = allocate(entries, 12, {}, 0, &driver);
        // After this call the renderer no longer reaches the driver, so its three uses stay
        // counted when it dies.
        orphan->clearDriver();
    }
    EXPECT_EQ(useCount(light), lightUses + 3);
}

TEST_F(MaterialRenderers, LookupsInternNothing)
{
    const std::uint16_t entries[12] = {};
    const auto defs = definitions();
    const RendererPtr renderer = allocate(entries, 12, defs, 16 + 3 * sizeof(void*), &driver);
    EXPECT_EQ(renderer->getTechniqueID("two"), 1);
    // A missing technique gives 255, while a missing parameter gives 0xFFFF; callers must compare
    // with the right one.
    EXPECT_EQ(renderer->getTechniqueID("never used anywhere"), 255);
    EXPECT_EQ(renderer->getParameterID("never used either"), 0xFFFF);
    // Asks for the string without creating it. Null shows that the failed lookups above left no
    // entry behind.
    EXPECT_EQ(core::SSharedString::SData::get("never used anywhere", false), nullptr);
    EXPECT_EQ(core::SSharedString::SData::get("never used either", false), nullptr);
    EXPECT_EQ(renderer->getParameterID("tex"), 2);
    // The second argument is the index where the search starts. "tex" is definition 2, so starting
    // at 3 misses it, and starting at 4 for lights is already past the last definition.
    EXPECT_EQ(renderer->getParameterID("tex", 3), 0xFFFF);
    EXPECT_EQ(renderer->getParameterID(ESPT_LIGHT), 1);
    // The lights are definitions 1 and 3, so a search from 2 passes over the texture and finds the
    // second light.
    EXPECT_EQ(renderer->getParameterID(ESPT_LIGHT, 2), 3);
    EXPECT_EQ(renderer->getParameterID(ESPT_LIGHT, 4), 0xFFFF);
}

TEST_F(MaterialRenderers, OnlyADifferentBlockMarksThePassChanged)
{
    const std::uint16_t entries[12] = {};
    // The flags start at 0 here, unlike the helper's default of 1, so that a later 1 can only come
    // from setRenderState.
    const RendererPtr renderer = allocate(entries, 12, {}, 0, &driver, 0);
    EXPECT_EQ(renderer->getRenderPass(1, 1).Changed, 0);
    renderer->setRenderState(1, 1, SRenderState());
    EXPECT_EQ(renderer->getRenderPass(1, 1).Changed, 0);
    SRenderState blended;
    blended.setBlendEnable(true);
    renderer->setRenderState(1, 1, blended);
    EXPECT_EQ(renderer->getRenderPass(1, 1).Changed, 1);
    EXPECT_EQ(renderer->getRenderPass(1, 1).RenderState, blended);
    EXPECT_EQ(renderer->getRenderPass(1, 0).Changed, 0);
}

TEST_F(MaterialRenderers, BoundLightsCountByIdentityWithAnEmptySlotAsOneValue)
{
    // Pass 0 binds light0 in the vertex stage and light1 in the fragment stage.
    const std::uint16_t entries[12] = {0, 1, 2, 3, 0, 1, 2, 1, 0, 0, 0, 0};
    const auto defs = definitions();
    const RendererPtr renderer = allocate(entries, 12, defs, 16 + 3 * sizeof(void*), &driver);
    const boost::intrusive_ptr<CLight> a = CLight::allocate();
    const boost::intrusive_ptr<CLight> b = CLight::allocate();
    struct SCase {
        const char* what;
        const boost::intrusive_ptr<CLight>* first;
        const boost::intrusive_ptr<CLight>* second;
        std::uint16_t count;
    };
    // An empty light pointer that outlives the loop, since the cases store addresses of pointers.
    const boost::intrusive_ptr<CLight> none;
    for (const SCase& c :
         {SCase{"both empty", &none, &none, 1}, SCase{"same light", &a, &a, 1},
          SCase{"light and empty", &a, &none, 2}, SCase{"two lights", &a, &b, 2}}) {
        // Definitions 1 and 3 are light0 and light1, the two lights that pass 0 binds. Distinct
        // values are counted, so two empty slots give 1, and a light beside an empty slot gives 2.
        ASSERT_TRUE(renderer->setParameter(1, 0, *c.first));
        ASSERT_TRUE(renderer->setParameter(3, 0, *c.second));
        EXPECT_EQ(renderer->getBindedLightCount(0, 0), c.count) << c.what;
    }
    // The second technique's first pass names light0 twice.
    EXPECT_EQ(renderer->getBindedLightCount(1, 0), 1) << "one light through two entries";
}

TEST_F(MaterialRenderers, AttributesRoundTripThroughAnXmlFileXmllintAccepts)
{
    // The test fails, and is not skipped, on a machine without xmllint.
    ASSERT_TRUE(testsupport::haveTool("xmllint"));
    const std::uint16_t entries[12] = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3};
    const auto defs = definitions();
    const RendererPtr source = allocate(entries, 12, defs, 16 + 3 * sizeof(void*), &driver);
    // These values, like the line width below, are exact in binary, so they can be compared for
    // equality after passing through text.
    ASSERT_TRUE(source->setParameter(0, 0, core::vector4d<float>(0.25f, 0.5f, 1.5f, -2.0f)));
    SRenderState state;
    state.setDepthFunc(ECFN_GREATER);
    state.LineWidth = 3.5f;
    source->setRenderState(1, 1, state);

    attributefile::CScopedEnvironmentLocale locale;
    const auto out = testsupport::adopt(new io::CAttributes);
    source->serializeAttributes(out.get());
    EXPECT_EQ(out->getString("Name"), "effect");
    attributefile::write(out.get(), "renderer.xml");
    const std::string file = root.path() + "/renderer.xml";
    EXPECT_EQ(testsupport::runCommand("xmllint --noout " + testsupport::shellQuote(file)), 0);

    const auto in = testsupport::adopt(new io::CAttributes);
    ASSERT_TRUE(attributefile::read("renderer.xml", in.get()));
    // Steps down to technique "two" to count its pass groups. Both pops are needed, as
    // deserializing has to start from the root group.
    in->push("Techniques");
    in->push("two");
    EXPECT_EQ(in->getGroupsCount(), 2);
    in->pop();
    in->pop();
    // Built with cleared flags and no parameter set, so the colour, the state and the flag checked
    // below can only come from the file.
    const RendererPtr copy = allocate(entries, 12, defs, 16 + 3 * sizeof(void*), &driver, 0);
    copy->deserializeAttributes(in.get());
    core::vector4d<float> color;
    ASSERT_TRUE(copy->getParameter(0, 0, color));
    EXPECT_EQ(color, core::vector4d<float>(0.25f, 0.5f, 1.5f, -2.0f));
    EXPECT_EQ(copy->getRenderPass(1, 1).RenderState, state);
    EXPECT_EQ(copy->getRenderPass(1, 1).Changed, 1);
    EXPECT_EQ(copy->getRenderPass(0, 0).RenderState, SRenderState());
}

TEST_F(MaterialRenderers, MissingGroupsReadAsDefaultsAndUnknownTechniquesAreIgnored)
{
    const std::uint16_t entries[12] = {};
    const auto defs = definitions();
    const RendererPtr renderer = allocate(entries, 12, defs, 16 + 3 * sizeof(void*), &driver);
    SRenderState blended;
    blended.setBlendEnable(true);
    // Gives the pass a state that differs from the defaults, so the test can tell being reset from
    // being left alone.
    renderer->setRenderState(0, 0, blended);
    const auto in = testsupport::adopt(new io::CAttributes);
    // Techniques exists but holds only an unknown name, so the renderer's own techniques find no
    // group. Three pops match the three pushes and return to the root.
    in->push("Techniques");
    in->push("not a technique");
    in->push("Pass 0");
    in->pop();
    in->pop();
    in->pop();
    renderer->deserializeAttributes(in.get());
    const auto empty = testsupport::adopt(new io::CAttributes);
    // The expected state comes from reading an empty attribute set, so the test doesn't assume
    // that this equals a freshly constructed state.
    SRenderState missing;
    missing.deserializeAttributes(empty.get());
    EXPECT_EQ(renderer->getRenderPass(0, 0).RenderState, missing);
    EXPECT_EQ(renderer->getTechniqueCount(), 2);
}

// A material reads every technique's first pass as it is made, so a renderer needs a technique
// and every technique a pass.
TEST_F(MaterialRenderers, ARendererWithoutTechniqueOrWithAPasslessOneIsRefused)
{
    testsupport::ScopedEngineLogger logger;
    testsupport::LogCapture log;
    STechniqueList none;
    EXPECT_FALSE(CMaterialRenderer::allocate(&driver, 7, "empty", none, 0, nullptr, 0, 0, nullptr));
    STechniqueList passless;
    passless.push_back(STechnique{core::SSharedString("one"), 1, &passes[0]});
    // The first technique has a pass, so the refusal must come from checking each technique and
    // not just the first.
    passless.push_back(STechnique{core::SSharedString("bare"), 0, nullptr});
    EXPECT_FALSE(
        CMaterialRenderer::allocate(&driver, 7, "passless", passless, 0, nullptr, 0, 0, nullptr));
    // The whole list is compared, so each refusal logs exactly one message, in call order, ending
    // with the renderer's name.
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{
                  "CMaterialRenderer::allocate: no technique: empty",
                  "CMaterialRenderer::allocate: technique bare has no pass: passless"}));
}

}  // namespace
