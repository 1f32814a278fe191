// The material renderer builder: its failure lines and levels (each leaving the state as it
// was), unique names, exact-name begins, deduction, numbering, layout and flattening, automatic
// binding of fog, ambient light, clip planes and lights, parameters found by their interned names,
// renderers larger than the scratch heap, the pink wireframe fallbacks, cached instances and the
// removal of batch bakers.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "MaterialTestSupport.h"
#include "talvek/core/ProcessBufferHeap.h"
#include "talvek/video/BakerMap.h"
#include "talvek/video/CGenericBaker.h"
#include "talvek/video/SRenderState.h"

namespace {

using namespace materialtest;
using detail::renderpass::SRenderState;
using ID = Manager::STemporaryID;
// Size of a pointer slot in a parameter block. The expected offsets are written in terms of it, so
// they hold for 4-byte and 8-byte pointers alike.
constexpr std::uint16_t P = sizeof(void*);

// Public, so that the cases of the failure table can set up and call through a reference.
class Builder : public MaterialEngineTest {
public:
    // The order of the colour shader's parameters matters: the tests address them by position.
    // uColor is 0, uTex 1, uMVP 2, LightPosition 3 and uSizes 4, so 5 is the first position that
    // does not exist. In parameter() the fourth argument is the array size and the fifth the
    // texture, fog or light number.
    Builder()
    {
        pink = addPinkShader();
        color = addShader("color",
                          {parameter("uColor", ESPT_COLOR, ESPVT_FLOAT4),
                           parameter("uTex", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1, 1),
                           parameter("uMVP", ESPT_MODEL_VIEW_PROJECTION_MATRIX, ESPVT_FLOAT4X4),
                           parameter("LightPosition", ESPT_LIGHT_POSITION, ESPVT_FLOAT4, 1, 0),
                           parameter("uSizes", ESPT_CONSTANT, ESPVT_FLOAT2, 3)});
    }

    Manager& manager() { return driver.renderers(); }

    // A renderer under construction with one finished technique of one pass of `shader`.
    ID technique(const ShaderPtr& shader, const char* name = "r")
    {
        // Both names are asked for exactly (true), so a taken name fails the expectation instead
        // of silently getting a letter suffix. The renderer is left open: the caller has to end it
        // or call clearCreationState() before another can begin.
        EXPECT_TRUE(manager().beginMaterialRenderer(name, true));
        EXPECT_TRUE(manager().beginTechnique("t", true));
        EXPECT_TRUE(manager().addRenderPass(shader, SRenderState()));
        // Ended without arguments, the technique gets no automatic binding, so no material
        // parameter is added behind the test's back and the pass can be bound by hand.
        return manager().endTechnique();
    }

    // The entries of a finished renderer's pass.
    std::vector<std::uint16_t> entries(const RendererPtr& r, std::uint8_t t = 0,
                                       std::uint8_t p = 0) const
    {
        // A pass keeps one entry per shader parameter, those of parameter list 0 first and those
        // of list 1 behind them. An entry is the id of a material parameter, a driver global's id
        // with bit 0x8000 set, or 0xFFFF for nothing bound.
        const SRenderPass& pass = r->getRenderPass(t, p);
        const unsigned count =
            unsigned(pass.Shader->getParameterCount(0)) + pass.Shader->getParameterCount(1);
        // Copied out, so the result stays valid after the renderer is removed.
        return std::vector<std::uint16_t>(pass.Bindings, pass.Bindings + count);
    }

    // The shader expected in passes that fall back to pink; its address is compared with the one
    // in the finished pass.
    ShaderPtr pink;
    // The ordinary shader of most tests. Holding it here also lets a test compare its reference
    // count before and after a build.
    ShaderPtr color;
};

// Runs a table of failing calls. Each case starts from a cleared builder, is brought to the needed
// state by its setup, then makes one call that must fail, log exactly one line and leave the
// construction flags and the renderer count as they were.
TEST_F(Builder, FailuresLogTheirLineAtTheirLevelAndChangeNothing)
{
    // The level is not read back from the log. It picks the second threshold of the loop below,
    // one step above it, at which the line must no longer appear.
    struct SCase {
        const char* line;
        ELOG_LEVEL level;
        std::function<void(Builder&)> setup;
        std::function<bool(Builder&)> failing;  // true when the call reported failure
    };
    const auto none = [](Builder&) {};
    // The setups stand for the stages of construction. This one has a renderer begun and no
    // technique; `open` adds a technique that is not ended; `finished` has an ended technique "t"
    // while its renderer is still open, the stage in which parameters are bound.
    const auto building = [](Builder& b) { EXPECT_TRUE(b.manager().beginMaterialRenderer("r")); };
    const auto open = [](Builder& b) {
        EXPECT_TRUE(b.manager().beginMaterialRenderer("r"));
        EXPECT_TRUE(b.manager().beginTechnique("t"));
    };
    const auto finished = [](Builder& b) { b.technique(b.color); };
    // Makes a failing call out of one wrong property. ESPT_UNKNOWN, ESPVT_UNKNOWN and 0xFFFFFFFF
    // leave type, value type and array size open, so a case states only what it wants refused. For
    // example, array size 2 against index 4 meets uSizes with its 3 elements, and ESPVT_INT
    // against index 0 meets the FLOAT4 of uColor.
    const auto bindTo = [](E_SHADER_PARAMETER_TYPE type, E_SHADER_PARAMETER_VALUE_TYPE valueType,
                           std::uint32_t arraySize, std::uint16_t index) {
        // Captures by value, because the returned function runs long after the arguments of bindTo
        // are gone.
        return [=](Builder& b) {
            // This declaration has to succeed without logging: the case expects a single line, and
            // that line must come from the bind.
            const ID p = b.manager().addParameterInternal(core::SSharedString("p"), type, valueType,
                                                          arraySize, true);
            return !b.manager().bindParameter(p, b.manager().getTechniqueID("t"), 0, index, 0);
        };
    };
    // The order of the cases has no meaning, since the loop clears the builder and removes the
    // renderers around each one. A new case needs a setup that makes everything valid except the
    // one thing it tests, or another check may answer first.
    const SCase cases[] = {
        {"Trying to create a newly material renderer while already creating one", ELL_ERROR,
         building, [](Builder& b) { return !b.manager().beginMaterialRenderer("s"); }},
        {"Material renderer name exists already: existing", ELL_INFORMATION,
         [](Builder& b) { b.build("existing", {{b.color}}); },
         [](Builder& b) { return !b.manager().beginMaterialRenderer("existing", true); }},
        {"Trying to create a technique with no renderer in construction", ELL_ERROR, none,
         [](Builder& b) { return !b.manager().beginTechnique("t"); }},
        {"Trying to create a technique while already creating one", ELL_ERROR, open,
         [](Builder& b) { return !b.manager().beginTechnique("u"); }},
        {"Empty technique name", ELL_ERROR, building,
         [](Builder& b) { return !b.manager().beginTechnique(""); }},
        {"Technique name exists already in material renderer under construction", ELL_ERROR,
         finished, [](Builder& b) { return !b.manager().beginTechnique("t", true); }},
        {"Adding a renderpass outside of technique definition", ELL_ERROR, building,
         [](Builder& b) { return !b.manager().addRenderPass(b.color, SRenderState()); }},
        {"Ending a technique when none is begun", ELL_ERROR, building,
         [](Builder& b) { return !b.manager().endTechnique(); }},
        {"texture parameter type and value type mismatch", ELL_ERROR, building,
         [](Builder& b) {
             return !b.manager().addParameterInternal(core::SSharedString("p"), ESPT_DIFFUSE_COLOR,
                                                      ESPVT_SAMPLER2D, 1, true);
         }},
        {"Light parameter subtypes not allowed in materials, only in shaders.", ELL_ERROR, building,
         [](Builder& b) {
             return !b.manager().addParameterInternal("p", ESPT_LIGHT_AMBIENT_COLOR, 1);
         }},
        {"Can not add automatic parameters to materials.", ELL_ERROR, building,
         [](Builder& b) { return !b.manager().addParameterInternal("p", ESPT_TIME, 1); }},
        {"Duplicate parameter name : p", ELL_ERROR,
         [](Builder& b) {
             // The first declaration belongs to the setup, so that only the second one, with the
             // same name, is the measured call.
             EXPECT_TRUE(b.manager().beginMaterialRenderer("r"));
             EXPECT_TRUE(b.manager().addParameterInternal("p", ESPT_CONSTANT, 1));
         },
         [](Builder& b) { return !b.manager().addParameterInternal("p", ESPT_CONSTANT, 1); }},
        {"invalid shader parameter id", ELL_ERROR, finished,
         bindTo(ESPT_UNKNOWN, ESPVT_UNKNOWN, 0xFFFFFFFF, 5)},
        {"texture parameter type mismatch", ELL_ERROR, finished,
         bindTo(ESPT_COLOR, ESPVT_UNKNOWN, 0xFFFFFFFF, 1)},
        {"invalid subtype", ELL_ERROR, finished,
         [](Builder& b) {
             // This overload also names which part of the parameter to bind. The diffuse colour is
             // not accepted as a part of a plain ESPT_COLOR parameter, although both ids are
             // valid.
             const ID p = b.manager().addParameterInternal("p", ESPT_COLOR, 1);
             return !b.manager().bindParameter(p, ESPT_DIFFUSE_COLOR,
                                               b.manager().getTechniqueID("t"), 0, 0, 0);
         }},
        {"parameter type is not bindable", ELL_ERROR, finished,
         bindTo(ESPT_UNKNOWN, ESPVT_UNKNOWN, 0xFFFFFFFF, 2)},
        {"subtype mismatch with shader parameter type", ELL_ERROR, finished,
         bindTo(ESPT_SHININESS, ESPVT_UNKNOWN, 0xFFFFFFFF, 0)},
        {"parameter value type mismatch", ELL_ERROR, finished,
         bindTo(ESPT_UNKNOWN, ESPVT_INT, 0xFFFFFFFF, 0)},
        {"parameter array size mismatch", ELL_ERROR, finished,
         bindTo(ESPT_UNKNOWN, ESPVT_UNKNOWN, 2, 4)},
        {"invalid pass", ELL_ERROR, finished,
         [](Builder& b) {
             // The technique has one pass, number 0, so pass 1 is the first that does not exist.
             const ID p = b.manager().addParameterInternal("p", ESPT_UNKNOWN, 0xFFFFFFFF);
             return !b.manager().bindParameter(p, b.manager().getTechniqueID("t"), 1, 0, 0);
         }},
        {"invalid global parameter", ELL_ERROR, finished,
         [](Builder& b) {
             return !b.manager().bindGlobalParameter(999, b.manager().getTechniqueID("t"), 0, 0, 0);
         }},
        {"invalid technique", ELL_ERROR, finished,
         [](Builder& b) {
             // The global parameter is a real one here and only the technique id is empty, so it
             // is the technique that gets refused.
             return !b.manager().bindGlobalParameter(b.driver.getSceneAmbientLightParameterId(),
                                                     ID(), 0, 0, 0);
         }},
        {"invalib global bind parameters", ELL_ERROR, finished,
         [](Builder& b) {
             // Global, technique and pass are valid; shader parameter 9 lies past the colour
             // shader's last position, 4.
             return !b.manager().bindGlobalParameter(b.driver.getFirstDynamicLightParameterId(),
                                                     b.manager().getTechniqueID("t"), 0, 9, 0);
         }},
        {"Could not generate a unique material name", ELL_ERROR,
         [](Builder& b) { b.build(std::string(1015, 'M').c_str(), {{b.color}}); },
         [](Builder& b) {
             // The taken name fills positions 0 to 1014. A suffix letter would have to stand at
             // 1015, beyond the last position a letter may have, so not even one candidate can be
             // tried.
             return !b.manager().beginMaterialRenderer(std::string(1015, 'M').c_str());
         }},
    };
    for (const SCase& c : cases) {
        // Each case runs twice: once with the lowest threshold used here, where the line must
        // appear, and once with the threshold just above the line's level, where the call must
        // still fail but log nothing.
        for (const ELOG_LEVEL threshold : {ELL_INFORMATION, ELOG_LEVEL(c.level + 1)}) {
            SCOPED_TRACE(std::string(c.line) + (threshold == ELL_INFORMATION ? "" : " (above)"));
            manager().clearCreationState();
            c.setup(*this);
            // The state is taken after the setup and before the failing call, so what the setup
            // began or built does not count as a change.
            const bool creating = manager().isCreatingRenderer();
            const bool technique = manager().isCreatingTechnique(nullptr);
            const std::uint16_t renderers = manager().getRendererCount();
            // Drops whatever the setup logged; the comparison below wants the failing call's line
            // and no other.
            log.clear();
            logger.logger()->setLogLevel(threshold);
            EXPECT_TRUE(c.failing(*this));
            // Set back before the checks, so the next round's setup runs under the usual threshold
            // again.
            logger.logger()->setLogLevel(ELL_INFORMATION);
            if (threshold == ELL_INFORMATION)
                EXPECT_EQ(log.texts(), std::vector<std::string>{c.line});
            else
                EXPECT_EQ(log.count(), 0u);
            EXPECT_EQ(manager().isCreatingRenderer(), creating);
            EXPECT_EQ(manager().isCreatingTechnique(nullptr), technique);
            EXPECT_EQ(manager().getRendererCount(), renderers);
            // Ends the open construction and then removes the finished renderers. Without this the
            // second round of a case that builds "existing" would find the name taken already in
            // its setup.
            manager().clearCreationState();
            // The first entry is looked up anew in every round, because each removal changes the
            // container being walked.
            while (manager().getRendererCount() != 0)
                manager().removeRenderer(manager().getRenderers().idBegin()->second.Id, true);
        }
    }
}

// Follows the suffix search by taking names until the next candidate is forced. The last letter
// runs from A to Z. When Z is taken too, it wraps to A, the suffix letter before it (if there is
// one) moves on by one, and a further A is appended. So MZ leads to MAA, MAZ to MBAA and MBAZ to
// MBBAA.
TEST_F(Builder, TakenNamesGrowALetterSuffix)
{
    // Names taken here stay taken for the rest of the test; the later steps build on the earlier
    // ones.
    const auto taken = [this](std::initializer_list<std::string> names) {
        for (const std::string& name : names)
            build(name.c_str(), {{color}});
    };
    // Probes which name would come next without using it up. The renderer is ended with no
    // technique, which still works because the fallback pass is put in, and it is removed again so
    // the name is free for the following step.
    const auto next = [this]() {
        EXPECT_TRUE(manager().beginMaterialRenderer("M"));
        const std::uint16_t id = manager().endMaterialRenderer();
        // Copied into a string before the removal, which may destroy the renderer that owns the
        // text.
        const std::string name = renderer(id)->getName();
        manager().removeRenderer(id, true);
        return name;
    };
    taken({"M", "MA", "MB"});
    EXPECT_EQ(next(), "MC");
    for (char c = 'C'; c <= 'Z'; ++c)
        taken({std::string("M") + c});
    // MAA and not MBA: with a single suffix letter there is none before it to move on, so the wrap
    // only makes the suffix longer.
    EXPECT_EQ(next(), "MAA");
    for (char c = 'A'; c <= 'Z'; ++c)
        taken({std::string("MA") + c});
    EXPECT_EQ(next(), "MBAA");
    for (char c = 'A'; c <= 'Z'; ++c)
        taken({std::string("MBA") + c});
    EXPECT_EQ(next(), "MBBAA");

    // The rule's end: the last letter may stand at position 1014 of the 1016-byte buffer. From a
    // base of 1012 characters the suffixes A-Z, AA-AZ and BAA-BAZ fit, and one more does not.
    const std::string base(1012, 'm');
    // The base fills positions 0 to 1011, so one suffix letter stands at 1012, two end at 1013 and
    // three end at 1014. The candidate after BAZ is BBAA, whose last letter would stand at 1015.
    taken({base});
    // Takes 3 times 26 names, which together with the base itself are all the candidates the
    // search can form before it runs out of room.
    for (const char* prefix : {"", "A", "BA"})
        for (char c = 'A'; c <= 'Z'; ++c)
            taken({base + prefix + c});
    log.clear();
    EXPECT_FALSE(manager().beginMaterialRenderer(base.c_str()));
    EXPECT_EQ(log.texts(), std::vector<std::string>{"Could not generate a unique material name"});
    // Frees only the very last candidate. That the next begin finds it shows the search goes right
    // up to the limit and does not stop a step early.
    manager().removeRenderer(manager().getRendererId((base + "BAZ").c_str()), true);
    EXPECT_TRUE(manager().beginMaterialRenderer(base.c_str()));
    EXPECT_EQ(renderer(manager().endMaterialRenderer())->getName(), base + "BAZ");

    // A free name is used whatever its length; a null name is "MaterialRenderer".
    const std::string longName(1500, 'x');
    EXPECT_TRUE(manager().beginMaterialRenderer(longName.c_str()));
    EXPECT_EQ(renderer(manager().endMaterialRenderer())->getName(), longName);
    EXPECT_TRUE(manager().beginMaterialRenderer(nullptr));
    EXPECT_STREQ(renderer(manager().endMaterialRenderer())->getName(), "MaterialRenderer");

    // Techniques the same way, within their renderer; a null name is "Technique".
    EXPECT_TRUE(manager().beginMaterialRenderer("techniques"));
    // The same null name three times. The first use gets the default name unchanged and the later
    // ones the suffixes A and B.
    for (const char* expected : {"Technique", "TechniqueA", "TechniqueB"}) {
        EXPECT_TRUE(manager().beginTechnique(nullptr));
        EXPECT_TRUE(manager().addRenderPass(color, SRenderState()));
        const ID t = manager().endTechnique();
        // While the renderer is under construction a technique is found by its final name and
        // answers with the temporary id that endTechnique() gave.
        EXPECT_EQ(manager().getTechniqueID(expected), t) << expected;
    }
    const RendererPtr r = renderer(manager().endMaterialRenderer());
    // In the finished renderer a technique id is its position from 0, so the third one is 2.
    EXPECT_EQ(r->getTechniqueID("TechniqueB"), 2);
}

// A refused exact begin is not a dead end: the manager remembers the id of the renderer that has
// the name, and the next endMaterialRenderer() hands it out. A caller can thus skip the
// construction when begin returns false and still end up with a valid id.
TEST_F(Builder, AnExactBeginOfAnExistingNameLeavesItsIdPending)
{
    const std::uint16_t existing = build("existing", {{color}});
    EXPECT_FALSE(manager().beginMaterialRenderer("existing", true));
    EXPECT_FALSE(manager().isCreatingRenderer());
    // The pending id is given out once. The second call has neither a construction nor a pending
    // id and returns 0xFFFF.
    EXPECT_EQ(manager().endMaterialRenderer(), existing);
    EXPECT_EQ(manager().endMaterialRenderer(), 0xFFFF);
}

// Declares parameters with open properties and lets the bindings decide them. "open" and "last"
// are bound once and have one source. "shared" is bound to b in the first technique and to a in
// the second, which differ in type, value type and array size, so it is reported three times.
TEST_F(Builder, DeductionFillsWhatWasLeftOpenAndReportsAmbiguity)
{
    const ShaderPtr two = addShader("two", {parameter("a", ESPT_COLOR, ESPVT_FLOAT4),
                                            parameter("b", ESPT_SHININESS, ESPVT_FLOAT, 2)});
    const ID t = technique(two);
    // Type, value type and array size are all left open; they are filled in from the shader
    // parameter it is bound to, here a.
    const ID open = manager().addParameterInternal(core::SSharedString("open"), ESPT_UNKNOWN,
                                                   ESPVT_UNKNOWN, 0xFFFFFFFF, true);
    // Declared between the others and never bound, so that its removal leaves a gap the later ids
    // have to close.
    const ID unused = manager().addParameterInternal("unused", ESPT_CONSTANT, 1);
    const ID shared = manager().addParameterInternal(core::SSharedString("shared"), ESPT_UNKNOWN,
                                                     ESPVT_UNKNOWN, 0xFFFFFFFF, true);
    const ID last = manager().addParameterInternal(core::SSharedString("last"), ESPT_UNKNOWN,
                                                   ESPVT_UNKNOWN, 0xFFFFFFFF, true);
    ASSERT_TRUE(open && unused && shared && last);
    EXPECT_TRUE(manager().bindParameter(open, t, 0, 0, 0));
    // A second technique can be begun after parameters were declared and bound; the temporary ids
    // obtained before stay usable.
    EXPECT_TRUE(manager().beginTechnique("second", true));
    EXPECT_TRUE(manager().addRenderPass(two, SRenderState()));
    const ID second = manager().endTechnique();
    EXPECT_TRUE(manager().bindParameter(shared, t, 0, 1, 0));
    EXPECT_TRUE(manager().bindParameter(shared, second, 0, 0, 0));
    EXPECT_TRUE(manager().bindParameter(last, second, 0, 1, 0));
    // Cleared after the last bind, so the lines compared below are those of endMaterialRenderer():
    // deduction and the removal of unused parameters are reported at the end, not at each bind.
    log.clear();
    const RendererPtr r = renderer(manager().endMaterialRenderer());
    ASSERT_TRUE(r);
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"parameter type deduction ambiguous",
                                                     "parameter value type deduction ambiguous",
                                                     "parameter array size deduction ambiguous",
                                                     "Unused parameter: unused"}));
    // Declaration order, the unused one left out, the ids consecutive.
    ASSERT_EQ(r->getParameterCount(), 3);
    const SShaderParameterDef& o = *r->getParameterDef(0);
    EXPECT_STREQ(o.Name.c_str(), "open");
    EXPECT_EQ(o.Type, ESPT_COLOR);
    EXPECT_EQ(o.ValueType, ESPVT_FLOAT4);
    EXPECT_EQ(o.ArraySize, 1u);
    const SShaderParameterDef& s = *r->getParameterDef(1);
    EXPECT_STREQ(s.Name.c_str(), "shared");
    EXPECT_EQ(s.Type, ESPT_SHININESS);  // the first deduction stays
    EXPECT_EQ(s.ArraySize, 2u);
    EXPECT_STREQ(r->getParameterDef(2)->Name.c_str(), "last");
    // Ids after the removal: open 0, shared 1, last 2. The first technique binds a to open and b
    // to shared, giving 0, 1; the second binds a to shared and b to last, giving 1, 2.
    EXPECT_EQ(entries(r, 0), (std::vector<std::uint16_t>{0, 1}));
    EXPECT_EQ(entries(r, 1), (std::vector<std::uint16_t>{1, 2}));
}

// A value starts where the one before it ends, with no padding. Textures, lights and each matrix
// of an array take one pointer in the block, not the size of what they refer to.
TEST_F(Builder, ParametersLieAfterOneAnotherWithPointerSizedSlots)
{
    const ShaderPtr mixed = addShader(
        "mixed",
        {parameter("c", ESPT_COLOR, ESPVT_FLOAT4), parameter("t", ESPT_TEXTURE, ESPVT_SAMPLER2D),
         parameter("m", ESPT_TEXTURE_MATRIX, ESPVT_FLOAT4X4, 2),
         parameter("f", ESPT_SHININESS, ESPVT_FLOAT), parameter("l", ESPT_LIGHT, ESPVT_LIGHT)});
    const RendererPtr r = renderer(build("mixed", {{mixed}}, 1));
    ASSERT_TRUE(r);
    // With 8-byte pointers: the colour at 0, the texture at 16, the two matrix slots from 24, the
    // float at 40 and the light at 44, making 52 bytes in total. The light's slot is then not
    // aligned to 8.
    const std::uint32_t offsets[] = {0, 16, 16u + P, 16u + 3 * P, 20u + 3 * P};
    for (std::uint16_t id = 0; id < 5; ++id)
        EXPECT_EQ(r->getParameterDef(id)->Index, offsets[id]) << id;
    EXPECT_EQ(r->getParameterDataSize(), 20u + 4 * P);
    // A light named without "light" keeps the shader parameter's name.
    EXPECT_STREQ(r->getParameterDef(4)->Name.c_str(), "l");
}

// Covers the three kinds of entry in one pass whose parameters are split over both lists. The
// first three entries belong to uFog, uTex0 and uBias1, the last two to uBias0 and uTime.
TEST_F(Builder, EntriesNameMaterialParametersGlobalsOrNothingAndBiasesTakeTheirTexture)
{
    const ShaderPtr shader =
        addShader("biased",
                  {parameter("uFog", ESPT_FOG_COLOR, ESPVT_COLOR, 1, 2),
                   parameter("uTex0", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1, 0),
                   parameter("uBias1", ESPT_TEXTURE_BIAS, ESPVT_TEXTURE_BIAS, 1, 1)},
                  {parameter("uBias0", ESPT_TEXTURE_BIAS, ESPVT_TEXTURE_BIAS, 1, 0),
                   parameter("uTime", ESPT_TIME, ESPVT_FLOAT)});
    const RendererPtr r = renderer(build("biased", {{shader}}));
    // The high bit tells a driver global from a material parameter with the same number. The entry
    // for uTex0 is plain 0, the material's first parameter, and uBias0 from the other list shares
    // it.
    const std::uint16_t fog = std::uint16_t(0x8000 | driver.getFogColorParameterId(2));
    // The bias of unit 0 takes the texture's entry; unit 1 has no texture and stays unbound.
    EXPECT_EQ(entries(r), (std::vector<std::uint16_t>{fog, 0, 0xFFFF, 0, 0xFFFF}));
}

// Binds shader parameters to values the driver holds rather than the material. What finds no
// global, here fog 4 and the clip plane, keeps 0xFFFF and does not turn into a material parameter.
TEST_F(Builder, AutomaticBindingReachesTheDriversGlobals)
{
    const ShaderPtr shader =
        addShader("globals", {parameter("uFogColor", ESPT_FOG_COLOR, ESPVT_COLOR, 1, 1),
                              parameter("uFogDensity", ESPT_FOG_DENSITY, ESPVT_FLOAT, 1, 1),
                              parameter("uFogStartEnd", ESPT_FOG_START_END, ESPVT_FLOAT2, 1, 1),
                              parameter("uFogFar", ESPT_FOG_COLOR, ESPVT_COLOR, 1, 4),
                              parameter("uAmbient", ESPT_SCENE_AMBIENT_LIGHT, ESPVT_COLORF),
                              parameter("uClip", ESPT_CLIP_PLANE, ESPVT_FLOAT4, 1, 0)});
    const RendererPtr r = renderer(build("globals", {{shader}}));
    // Only the colour's id is asked for. The density and the start and end of the same fog follow
    // it directly, as the + 1 and + 2 below rely on.
    const std::uint16_t fog = driver.getFogColorParameterId(1);
    const std::uint16_t g = 0x8000;
    EXPECT_EQ(
        entries(r),
        (std::vector<std::uint16_t>{
            std::uint16_t(g | fog), std::uint16_t(g | (fog + 1)), std::uint16_t(g | (fog + 2)),
            0xFFFF, std::uint16_t(g | driver.getSceneAmbientLightParameterId()), 0xFFFF}));
    // Every entry is a global or empty, so nothing is left for the material to store.
    EXPECT_EQ(r->getParameterCount(), 0);
}

// The last argument of build() is how many lights the material itself owns, 1 here. Lights beyond
// that are numbered from dynamic light 0: light 1 becomes 0, and light 9 would become 8, past the
// last one, 7, so it is held at 7 and reported.
TEST_F(Builder, LightsBeyondTheMaterialsOwnBindToDynamicLights)
{
    const ShaderPtr shader =
        addShader("lights",
                  {parameter("light0Position", ESPT_LIGHT_POSITION, ESPVT_FLOAT4, 1, 0),
                   parameter("light0Diffuse", ESPT_LIGHT_DIFFUSE_COLOR, ESPVT_FLOAT4, 1, 0),
                   parameter("light1Position", ESPT_LIGHT_POSITION, ESPVT_FLOAT4, 1, 1),
                   parameter("light9Position", ESPT_LIGHT_POSITION, ESPVT_FLOAT4, 1, 9)},
                  {}, 0);
    log.clear();
    const RendererPtr r = renderer(build("lights", {{shader}}, 1));
    // Light 0 is the material's (both of its parameters); light 1 is dynamic light 0; light 9
    // is past the eight dynamic lights and takes the last.
    ASSERT_EQ(r->getParameterCount(), 1);
    // Position and diffuse colour of light 0 share one parameter that holds the whole light. Its
    // name is the part the two shader names have in common, "light0".
    EXPECT_STREQ(r->getParameterDef(0)->Name.c_str(), "light0");
    EXPECT_EQ(r->getParameterDef(0)->Type, ESPT_LIGHT);
    EXPECT_EQ(r->getParameterDef(0)->ValueType, ESPVT_LIGHT);
    const std::uint16_t first = driver.getFirstDynamicLightParameterId();
    EXPECT_EQ(entries(r), (std::vector<std::uint16_t>{0, 0, std::uint16_t(0x8000 | first),
                                                      std::uint16_t(0x8000 | (first + 7))}));
    EXPECT_EQ(log.texts(),
              std::vector<std::string>{"light ID exceeds max dynamic light count: light9Position"});
    // The shader may serve several renderers, so turning its light position into a light for the
    // material must not alter the shader's own definition.
    EXPECT_EQ(shader->getParameterDef(0, 0)->Type, ESPT_LIGHT_POSITION);

    // A light whose number lies below the material's count, once the count is used up.
    const ShaderPtr low =
        addShader("low",
                  {parameter("light1Position", ESPT_LIGHT_POSITION, ESPVT_FLOAT4, 1, 1),
                   parameter("light0Position", ESPT_LIGHT_POSITION, ESPVT_FLOAT4, 1, 0)},
                  {}, 0);
    // The material's single light goes to the first one met in the shader's order, light 1, and
    // not to the lowest number. Light 0 comes second, finds the count used up and gets dynamic
    // light 0, with a line in the log.
    log.clear();
    const RendererPtr second = renderer(build("low", {{low}}, 1));
    EXPECT_EQ(entries(second), (std::vector<std::uint16_t>{0, std::uint16_t(0x8000 | first)}));
    EXPECT_EQ(log.texts(),
              std::vector<std::string>{"binding dynamic light with ID value less than IDs of "
                                       "lights in material instance: light0Position"});
}

// A renderer always ends with something drawable as long as the driver has a fallback shader. Two
// ways lead there: a pass whose shader cannot be found, and a renderer with no technique left at
// its end.
TEST_F(Builder, WhatCannotBeBuiltBecomesThePinkWireframe)
{
    // A null shader adds the fallback pass and reports false.
    EXPECT_TRUE(manager().beginMaterialRenderer("broken", true));
    EXPECT_TRUE(manager().beginTechnique("t", true));
    EXPECT_FALSE(manager().addRenderPass(ShaderPtr(), SRenderState()));
    log.clear();
    // The second fallback in the same renderer. Its colour parameter was already declared by the
    // null shader's pass above, hence the duplicate line, yet the pass is still added and the
    // count below is 2.
    EXPECT_FALSE(manager().addRenderPass(std::uint16_t(999), SRenderState()));
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{"could not find shader",
                                        "Duplicate parameter name : invalid pink stuff"}));
    EXPECT_TRUE(manager().endTechnique());
    const RendererPtr broken = renderer(manager().endMaterialRenderer());
    ASSERT_EQ(broken->getTechnique(0).PassCount, 2);
    EXPECT_EQ(broken->getRenderPass(0, 0).Shader, pink.get());

    // No technique at all: "**invalid**", one Line-mode pass, the pink colour.
    EXPECT_TRUE(manager().beginMaterialRenderer("empty", true));
    EXPECT_TRUE(manager().beginTechnique("no passes", true));
    // A technique without passes is refused at its end and dropped, so its name is no longer found
    // and the renderer has no technique when it is ended.
    EXPECT_FALSE(manager().endTechnique());
    EXPECT_FALSE(manager().getTechniqueID("no passes"));
    const RendererPtr empty = renderer(manager().endMaterialRenderer());
    ASSERT_TRUE(empty);
    ASSERT_EQ(empty->getTechniqueCount(), 1);
    EXPECT_STREQ(empty->getTechnique(0).Name.c_str(), "**invalid**");
    ASSERT_EQ(empty->getTechnique(0).PassCount, 1);
    const SRenderState& block = empty->getRenderPass(0, 0).RenderState;
    EXPECT_EQ(block.getPolygonModeFront(), EPM_LINE);
    EXPECT_EQ(block.getPolygonModeBack(), EPM_LINE);
    // The fallback's colour is an ordinary parameter with a value in the renderer, so it can be
    // found by name and read like any other.
    const std::uint16_t stuff = empty->getParameterID("invalid pink stuff");
    ASSERT_NE(stuff, 0xFFFF);
    SColor value;
    ASSERT_TRUE(empty->getParameterCvt(stuff, 0, value));
    EXPECT_EQ(value, SColor(204, 76, 127, 255));

    // The named fallback: an existing name gives that renderer back.
    const RendererPtr fallback = manager().createPinkWireFrameMaterialRenderer("pinkish");
    // Made on request, the technique is called "invalid"; the asterisks are used only when ending
    // a renderer that has no technique.
    EXPECT_STREQ(fallback->getTechnique(0).Name.c_str(), "invalid");
    EXPECT_EQ(manager().createPinkWireFrameMaterialRenderer("pinkish"), fallback);
}

TEST_F(Builder, ADriverWithoutAFallbackShaderEndsWithNothing)
{
    // Neither a fixed-function nor a GLSL type: no fallback shader is made for it.
    CMaterialTestDriver other{&device, EDT_FOREIGN_128};
    // This driver has a renderer manager of its own, so the pink shader registered by the fixture
    // is not available to it.
    Manager& renderers = other.renderers();
    EXPECT_TRUE(renderers.beginMaterialRenderer("nothing", true));
    log.clear();
    // Even this failure closes the construction: no renderer is stored, and the manager is ready
    // to begin the next one.
    EXPECT_EQ(renderers.endMaterialRenderer(), 0xFFFF);
    EXPECT_EQ(log.texts(),
              std::vector<std::string>{"CMaterialRendererManager::endMaterialRenderer: "
                                       "no technique and no fallback shader for this "
                                       "driver: nothing"});
    EXPECT_EQ(renderers.getRendererCount(), 0);
    EXPECT_FALSE(renderers.isCreatingRenderer());
}

// Looks at names as the key of parameters: a shader parameter joins a declared one of the same
// text, a default-constructed name equals the empty text, and a lookup by text must not add that
// text to the shared strings.
TEST_F(Builder, ParametersAreFoundByTheirInternedNames)
{
    EXPECT_TRUE(manager().beginMaterialRenderer("named", true));
    // Declared from a text of its own; the shader's "uColor" is another string of the same text.
    const ID declared = manager().addParameterInternal("uColor", ESPT_COLOR, 1);
    const ID unnamed =
        manager().addParameterInternal(core::SSharedString(), ESPT_CONSTANT, ESPVT_FLOAT, 1, true);
    ASSERT_TRUE(declared && unnamed);
    EXPECT_TRUE(manager().beginTechnique("t", true));
    EXPECT_TRUE(manager().addRenderPass(color, SRenderState()));
    // With true the technique binds its passes automatically. uColor finds the declared parameter
    // by name, while uTex and uSizes get new ones.
    EXPECT_TRUE(manager().endTechnique(true, 0));
    EXPECT_EQ(manager().getParameterIDInternal("uColor"), declared);
    EXPECT_EQ(manager().getParameterIDInternal(""), unnamed);
    EXPECT_TRUE(manager().getParameterIDInternal("uTex"));
    EXPECT_FALSE(manager().getParameterIDInternal(nullptr));
    // A text nothing was ever named names no parameter, and looking interns nothing.
    EXPECT_FALSE(manager().getParameterIDInternal("never named at all"));
    // With false the string table is only searched, so null proves that the failed lookup above
    // left no entry behind.
    EXPECT_EQ(core::SSharedString::SData::get("never named at all", false), nullptr);
    log.clear();
    // An empty string collides with the parameter declared from SSharedString(), which shows that
    // the two count as one name.
    EXPECT_FALSE(manager().addParameterInternal(core::SSharedString(""), ESPT_CONSTANT, ESPVT_FLOAT,
                                                1, true));
    EXPECT_EQ(log.texts(), std::vector<std::string>{"Duplicate parameter name : "});

    const RendererPtr r = renderer(manager().endMaterialRenderer());
    ASSERT_TRUE(r);
    // One "uColor", the declared one (its type kept), bound where the shader reads it.
    ASSERT_EQ(r->getParameterCount(), 3);
    EXPECT_STREQ(r->getParameterDef(0)->Name.c_str(), "uColor");
    EXPECT_EQ(r->getParameterDef(0)->Type, ESPT_COLOR);
    EXPECT_EQ(entries(r)[0], 0);
    EXPECT_EQ(r->getParameterID("uColor", 1), 0xFFFF);
}

// Builds renderers in a row whose technique names agree with the one before, are swapped, go on
// longer or share only a first letter, and checks that none takes over a name from its
// predecessor.
TEST_F(Builder, TechniquesAreNamedAsAskedWhateverTheRendererBeforeCalledItsOwn)
{
    // Each renderer's techniques, exact names, built one after the other; the one before may
    // name its technique in the same place alike, otherwise, or not at all, or be gone.
    const auto make = [this](const char* name, std::vector<const char*> techniques) {
        // Exact names for renderer and techniques, so a leftover name would show as a failed begin
        // and not as a suffix.
        EXPECT_TRUE(manager().beginMaterialRenderer(name, true));
        for (const char* technique : techniques) {
            EXPECT_TRUE(manager().beginTechnique(technique, true));
            EXPECT_TRUE(manager().addRenderPass(color, SRenderState()));
            EXPECT_TRUE(manager().endTechnique());
        }
        return manager().endMaterialRenderer();
    };
    // The order is part of the test, as each row is judged against the one before it. "longer" is
    // removed after its checks, so the next row follows a renderer that is gone, and "yy" after
    // "y" would expose a comparison that stops at the shorter name.
    const struct {
        const char* renderer;
        std::vector<const char*> techniques;
        bool removeAfter;
    } cases[] = {
        {"first", {"x", "y"}, false},           {"same", {"x", "y"}, false},
        {"swapped", {"y", "x"}, false},         {"longer", {"y", "x", "z"}, true},
        {"after a removal", {"y", "x"}, false}, {"prefix", {"yy", "x"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.renderer);
        const std::uint16_t id = make(c.renderer, c.techniques);
        const RendererPtr r = renderer(id);
        ASSERT_TRUE(r);
        ASSERT_EQ(r->getTechniqueCount(), c.techniques.size());
        // The position in the list is the expected technique id, and the lookup by name has to
        // lead back to it.
        for (std::uint8_t t = 0; t < c.techniques.size(); ++t) {
            EXPECT_STREQ(r->getTechnique(t).Name.c_str(), c.techniques[t]);
            EXPECT_EQ(r->getTechniqueID(c.techniques[t]), t);
        }
        if (c.removeAfter)
            manager().removeRenderer(id, true);
    }
}

// Builds one technique with 1500 parameters and six with seven passes each, then checks that
// names, offsets, entries and reference counts survived the growth and that no scratch memory is
// still allocated.
TEST_F(Builder, LargeRenderersOutgrowTheScratchHeapAndLeaveNothingBehind)
{
    // More parameters and slots than the 64 KB process-buffer heap holds, and more techniques
    // and passes than the builder's first room for them: its records move as they grow.
    constexpr unsigned WIDE = 1500;
    std::vector<SShaderParameterDef> definitions;
    for (unsigned i = 0; i < WIDE; ++i)
        definitions.push_back(
            parameter(("p" + std::to_string(i)).c_str(), ESPT_CONSTANT, ESPVT_FLOAT));
    const ShaderPtr wide = addShader("wide", definitions);
    // Taken before the build, as the base for both counts at the end.
    const int colorReferences = color->getReferenceCount();

    // Excess is switched off beforehand so that the check after the build can show the builder
    // leaves the setting as it found it. The steps in between use EXPECT, which does not leave the
    // test early, so the setting is surely switched on again for the tests that follow.
    core::setProcessBufferHeapExcessEnabled(false);
    EXPECT_TRUE(manager().beginMaterialRenderer("large", true));
    EXPECT_TRUE(manager().beginTechnique("wide", true));
    EXPECT_TRUE(manager().addRenderPass(wide, SRenderState()));
    EXPECT_TRUE(manager().endTechnique(true, 0));
    // Six techniques of seven passes make 42 passes of the colour shader, besides the one wide
    // pass.
    for (int t = 1; t <= 6; ++t) {
        EXPECT_TRUE(manager().beginTechnique(("t" + std::to_string(t)).c_str(), true));
        for (int p = 0; p < 7; ++p)
            EXPECT_TRUE(manager().addRenderPass(color, SRenderState()));
        EXPECT_TRUE(manager().endTechnique(true, 0));
    }
    const std::uint16_t id = manager().endMaterialRenderer();
    EXPECT_FALSE(core::isProcessBufferHeapExcessEnabled());
    core::setProcessBufferHeapExcessEnabled(true);
    // Zero means that nothing from the build is still allocated in the process-buffer heap.
    EXPECT_EQ(core::dumpProcessBufferAllocations(nullptr, ELL_INFORMATION), 0);

    RendererPtr r = renderer(id);
    ASSERT_TRUE(r);
    // The wide shader's parameters first, in order, one float after the other; then the colour
    // shader's uColor, uTex and uSizes.
    ASSERT_EQ(r->getParameterCount(), WIDE + 3);
    // A float takes 4 bytes, so p1 lies at 4 and p1499 at 5996. ASSERT stops at the first wrong
    // one instead of reporting up to 1500.
    for (unsigned i = 0; i < WIDE; ++i) {
        ASSERT_EQ(r->getParameterDef(i)->Name.c_str(), "p" + std::to_string(i));
        ASSERT_EQ(r->getParameterDef(i)->Index, 4 * i);
    }
    EXPECT_STREQ(r->getParameterDef(WIDE)->Name.c_str(), "uColor");
    const std::vector<std::uint16_t> wideEntries = entries(r);
    for (unsigned i = 0; i < WIDE; ++i)
        ASSERT_EQ(wideEntries[i], i);
    ASSERT_EQ(r->getTechniqueCount(), 7);
    // The same shader bound the same way must give the same entries in every pass, so the first
    // colour pass serves as the pattern for the other 41.
    const std::vector<std::uint16_t> colorEntries = entries(r, 1, 0);
    for (std::uint8_t t = 1; t <= 6; ++t) {
        EXPECT_STREQ(r->getTechnique(t).Name.c_str(), ("t" + std::to_string(t)).c_str());
        ASSERT_EQ(r->getTechnique(t).PassCount, 7);
        for (std::uint8_t p = 0; p < 7; ++p) {
            EXPECT_EQ(r->getRenderPass(t, p).Shader, color.get());
            EXPECT_EQ(entries(r, t, p), colorEntries);
        }
    }
    // The renderer's passes hold the shader; the builder's own holds are all given back.
    EXPECT_EQ(color->getReferenceCount(), colorReferences + 6 * 7);
    // The test's own reference has to go first; while it is held, the renderer and its passes
    // would keep the shader even after the removal.
    r.reset();
    manager().removeRenderer(id);
    EXPECT_EQ(color->getReferenceCount(), colorReferences);
}

// The manager keeps one material per renderer and hands out that same object until it is cleared.
// Clearing must spare an instance someone still holds.
TEST_F(Builder, CachedInstancesAreReusedAndReleasedWhenUnused)
{
    const std::uint16_t id = build("cached", {{color}});
    MaterialPtr first = manager().getMaterialInstance(id);
    ASSERT_TRUE(first);
    EXPECT_EQ(manager().getMaterialInstance(id), first);
    ASSERT_TRUE(first->setParameter(renderer(id)->getParameterID("uSizes"), 1,
                                    core::vector2d<float>(1, 2)));
    // Asking with true still gives the cached object and not a second one, and afterwards its
    // parameter state is marked dirty throughout.
    EXPECT_EQ(manager().getMaterialInstance(id, true), first);
    EXPECT_EQ(first->getState().ParametersDirty, 0xFF);
    EXPECT_FALSE(manager().getMaterialInstance(0xFFFF));

    // A plain pointer, used only for comparing. It adds no reference, so `first` remains the
    // test's only hold on the instance.
    CMaterial* seen = first.get();
    manager().clearUnusedInstances();  // still held here
    EXPECT_EQ(manager().getMaterialInstance(id).get(), seen);
    // Once this reference is gone the cache is the last holder, and only then may
    // clearUnusedInstance() drop the material.
    first.reset();
    manager().clearUnusedInstance(id);
    EXPECT_FALSE(manager().getProperties(id).CachedInstance);
}

// A batch baker is shared by the map, the shader and the driver. Removing the bakers has to reach
// the driver's current one too, or it would stay in use after the map is empty.
TEST_F(Builder, RemovingBatchBakersEmptiesTheMapAndThePassShaders)
{
    build("baked", {{color}});
    EXPECT_TRUE(color->getBatchBaker());
    // BakerMap is not part of the fixture, so the count of 1 also relies on no baker being left in
    // it from before.
    EXPECT_EQ(BakerMap.size(), 1u);
    driver.setBatchBaker(color->getBatchBaker());
    // Read through the map's entry, so that no further reference is held that would raise the
    // count.
    const int references = BakerMap.begin()->second->getReferenceCount();
    EXPECT_EQ(references, 3);  // the map, the shader, the driver
    manager().removeAllBatchBaker();
    EXPECT_TRUE(BakerMap.empty());
    EXPECT_FALSE(driver.getBatchBaker());
}

}  // namespace
