// Material renderers from the effects of kit documents on the null driver: the null profile's
// counted shaders and pass render states, bindings by the first shader parameter of their type
// (and the bad ones logged), defaults from the effect parameters, one renderer per effect name,
// drivers of no profile, bounded reads of hostile counts, and the attribute maps of instance
// materials per technique and pass, by the renderer's driver family.
#include "EffectTestSupport.h"

#include <sstream>
#include <string>
#include <vector>

#include "talvek/collada/IMesh.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/video/CMaterialVertexAttributeMap.h"
#include "talvek/video/CVertexStreams.h"
#include "talvek/video/ShaderTestSupport.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

namespace effecttest {
namespace {

// The null pointer is never read: its type only selects the overload that returns the names of the
// shader parameter types. The value indexes that table directly, so it must be a real enumerator;
// the binding test writes "unknown" by hand for 0xFF.
const char* typeName(unsigned type)
{
    return video::getStringsInternal(static_cast<video::E_SHADER_PARAMETER_TYPE*>(nullptr))[type];
}

using NullEffects = EffectTest;

TEST_F(NullEffects, PassesGetCountedNullShadersAndTheirOwnRenderStates)
{
    // A second kind of pass that differs from fixedPass() only in its blend bit, so a state
    // leaking from one pass to the other would show.
    bdae::Pass blended = fixedPass();
    blended.renderState.flag(L::effect::kBlendBit, true);
    const CColladaDatabase database =
        load("plain.bdae",
             effectDocument({fixedEffect(
                 "plain", {{"solid", {fixedPass()}}, {"layered", {fixedPass(), blended}}})}));
    const RendererPtr made = renderer(database, 0);
    ASSERT_TRUE(made);
    EXPECT_STREQ(made->getName(), "plain");
    ASSERT_EQ(made->getTechniqueCount(), 2);
    EXPECT_STREQ(made->getTechnique(0).Name.c_str(), "solid");
    EXPECT_STREQ(made->getTechnique(1).Name.c_str(), "layered");
    ASSERT_EQ(made->getTechnique(1).PassCount, 2);
    // The null driver names its shaders by a running number, and the start depends on what was
    // made before. The test therefore compares relative to the first pass: if that one is 5, the
    // two passes of "layered" must be 6 and 7, in technique and pass order.
    const unsigned first = std::stoul(made->getRenderPass(0, 0).Shader->getName().c_str());
    EXPECT_STREQ(made->getRenderPass(1, 0).Shader->getName().c_str(),
                 std::to_string(first + 1).c_str());
    EXPECT_STREQ(made->getRenderPass(1, 1).Shader->getName().c_str(),
                 std::to_string(first + 2).c_str());
    EXPECT_FALSE(made->getRenderPass(1, 0).RenderState.getBlendEnable());
    EXPECT_TRUE(made->getRenderPass(1, 1).RenderState.getBlendEnable());
    EXPECT_EQ(made->getParameterCount(), 0);
    const video::CMaterialRendererManager& manager = *driver.getMaterialRendererManager();
    // The renderer is registered with the driver's manager under the effect's name, which later
    // lookups by name rely on.
    EXPECT_EQ(made, manager.getRenderer(manager.getRendererId("plain")));
}

TEST_F(NullEffects, BindingsTakeTheFirstShaderParameterOfTheirTypeAndBadOnesAreLogged)
{
    // Prepares the parameters the next shader reports: the first inner list is stage 0 with d0, c0
    // and d1, the second is stage 1 with t0.
    nextShaders({{{shaderParameter("d0", video::ESPT_DIFFUSE_COLOR, video::ESPVT_FLOAT4),
                   shaderParameter("c0", video::ESPT_CONSTANT, video::ESPVT_FLOAT),
                   shaderParameter("d1", video::ESPT_DIFFUSE_COLOR, video::ESPVT_FLOAT4)},
                  {shaderParameter("t0", video::ESPT_TEXTURE, video::ESPVT_SAMPLER2D)}}});
    bdae::Parameter texture = parameter("tex", 12, video::ESPT_TEXTURE, {});
    texture.images = {-1};
    // Bindings refer to these by position: 0 is "colour", 1 "tex", 2 "scale", and 3 the second
    // "colour", which is not added because the name is taken.
    const std::vector<bdae::Parameter> params = {
        parameter("colour", 7, video::ESPT_DIFFUSE_COLOR, bytesOf<float>({1, 0, 0, 1})), texture,
        parameter("scale", 4, video::ESPT_CONSTANT, bytesOf<float>({2})),
        parameter("colour", 7, video::ESPT_DIFFUSE_COLOR, bytesOf<float>({0, 1, 0, 1}))};
    // A binding holds the shader parameter type, the occurrence, the index of the effect parameter
    // and the stage. The first case asks for occurrence 1 of the diffuse colour, yet it binds d0
    // and not d1.
    const struct {
        bdae::FixedBinding binding;
        const char* logged;  // null: bound
    } cases[] = {
        // The occurrence does not count on the null driver.
        {{video::ESPT_DIFFUSE_COLOR, 1, 0, 0}, nullptr},
        {{video::ESPT_TEXTURE, 0, 1, 1}, nullptr},
        {{0xFF, 0, 2, 0}, "unknown"},
        {{video::ESPT_SPECULAR_COLOR, 0, 2, 0}, typeName(video::ESPT_SPECULAR_COLOR)},
        // Past the parameters, the duplicate that was not added, a stage past the shader's.
        {{video::ESPT_CONSTANT, 0, 7, 0}, typeName(video::ESPT_CONSTANT)},
        {{video::ESPT_CONSTANT, 0, 3, 0}, typeName(video::ESPT_CONSTANT)},
        {{video::ESPT_CONSTANT, 0, 2, 5}, typeName(video::ESPT_CONSTANT)},
    };
    std::vector<bdae::FixedBinding> bindings;
    std::vector<SLine> expected;
    for (const auto& c : cases) {
        bindings.push_back(c.binding);
        // The order of the cases is also the order of the expected lines, since the bindings are
        // handled in the order they are stored.
        if (c.logged)
            expected.push_back({std::string("invalid bind symbol: ") + c.logged, ELL_ERROR});
    }
    const CColladaDatabase database =
        load("bound.bdae",
             effectDocument({fixedEffect("bound", {{"t", {fixedPass(bindings)}}}, params)}));
    const RendererPtr made = renderer(database, 0);
    ASSERT_TRUE(made);

    std::vector<SLine> logged;
    // Keeps only the lines about bindings, because the same build may log about other things, such
    // as parameters left unused.
    for (const SLine& line : lines())
        if (line.text.rfind("invalid bind symbol", 0) == 0)
            logged.push_back(line);
    EXPECT_EQ(logged, expected);
    // "scale" is bound nowhere, so the renderer leaves it out; the shader parameters left
    // unbound get parameters of their own names.
    EXPECT_EQ(made->getParameterID("scale"), video::CMaterialRenderer::NO_PARAMETER);
    // One entry for each shader parameter, with the stages laid end to end: entries 0 to 2 are d0,
    // c0 and d1 of stage 0, and entry 3 is t0 of stage 1.
    const std::uint16_t* entries = made->getRenderPass(0, 0).Bindings;
    ASSERT_TRUE(entries);
    EXPECT_EQ(entries[0], made->getParameterID("colour"));
    EXPECT_EQ(entries[1], made->getParameterID("c0"));
    EXPECT_EQ(entries[2], made->getParameterID("d1"));
    EXPECT_EQ(entries[3], made->getParameterID("tex"));
    // d1 has the same type as d0 but was not bound, so it must have a parameter of its own and not
    // share "colour".
    EXPECT_NE(entries[0], entries[2]);
    // The default of the first "colour", the one that was added.
    EXPECT_EQ(defaultOf<video::SColorf>(made, "colour").r, 1.0f);
}

TEST_F(NullEffects, DefaultsComeFromTheEffectParametersWhatCannotBeReadIsLogged)
{
    constexpr std::uint32_t FAR_ELEMENTS = 4000;
    bdae::Parameter flat = parameter("flat", 4, video::ESPT_CONSTANT, bytesOf<float>({0.5f}));
    // More than one dimension only brings a warning. The value is still read, as the default 0.5
    // below shows.
    flat.dimensions = 2;
    // Each parameter is stored in a kind that fits the shader type at the same position, so the
    // only line expected is the one about the dimensions of "flat".
    const RendererPtr made = onePassPerParameter(
        "defaults",
        {flat, parameter("vector", 6, video::ESPT_CONSTANT, bytesOf<float>({1, 2, 3})),
         parameter("whole", 0, video::ESPT_CONSTANT, bytesOf<std::int32_t>({-7})),
         parameter("shade", 15, video::ESPT_CONSTANT, bytesOf<std::uint32_t>({0x80FF4020}))},
        {video::ESPVT_FLOAT, video::ESPVT_FLOAT3, video::ESPVT_INT, video::ESPVT_COLOR});
    ASSERT_TRUE(made);
    EXPECT_EQ(made->getParameterCount(), 4);
    EXPECT_EQ(defaultOf<float>(made, "flat"), 0.5f);
    EXPECT_EQ(defaultOf<core::vector3d<float>>(made, "vector"), core::vector3d<float>(1, 2, 3));
    EXPECT_EQ(defaultOf<int>(made, "whole"), -7);
    EXPECT_EQ(defaultOf<video::SColor>(made, "shade").color, 0x80FF4020u);
    EXPECT_EQ(lines(), (std::vector<SLine>{
                           {"multidimensional parameters not supported yet: flat", ELL_WARNING}}));

    // Values that would lie past the end of the file are not read.
    const RendererPtr far = onePassPerParameter(
        "far",
        {parameter("far", 7, video::ESPT_CONSTANT, bytesOf<float>({1, 1, 1, 1}), FAR_ELEMENTS)},
        {video::ESPVT_FLOAT4}, FAR_ELEMENTS);
    ASSERT_TRUE(far);
    // One element of four floats is stored but 4000 are claimed, which would take 64000 bytes.
    // Even element 0, whose bytes are there, stays 0 instead of 1: the range is checked as a whole
    // and nothing of it is copied.
    EXPECT_EQ(defaultOf<video::SColorf>(far, "far", 0).r, 0.0f);
    EXPECT_EQ(lines(), (std::vector<SLine>{{"collada::setParameterFromData: values of far "
                                            "outside the file",
                                            ELL_ERROR}}));
}

// Every kind of stored value against every target value type of the acceptance table, as
// defaults: the lines say which were refused; parameter_acceptance.py says which must be.
TEST_F(NullEffects, EachTargetValueTypeTakesTheKindsOfTheTable)
{
    // The targets are collected in enumerator order, and the refusals are later compared in that
    // same order. The count below fails if the enumeration gains or loses a type in this range.
    std::vector<video::E_SHADER_PARAMETER_VALUE_TYPE> targets;
    for (unsigned t = video::ESPVT_UBYTE; t <= video::ESPVT_LIGHT; ++t)
        if (t != video::ESPVT_SAMPLER_RECT)
            targets.push_back(static_cast<video::E_SHADER_PARAMETER_VALUE_TYPE>(t));
    ASSERT_EQ(targets.size(), 19u);

    std::string cases;
    std::vector<std::string> refused;
    // Kinds 0 to 20 against 19 targets give 399 cases. The 19 targets of one kind go into a single
    // renderer, so there are 21 builds.
    for (std::uint32_t kind = 0; kind <= 20; ++kind) {
        std::vector<bdae::Parameter> params;
        for (video::E_SHADER_PARAMETER_VALUE_TYPE target : targets) {
            // The shader parameter type has to suit the target: texture for samplers, light for
            // lights, constant for the rest. Otherwise the binding itself could fail before the
            // value is looked at.
            const bool sampler =
                target >= video::ESPVT_SAMPLER1D && target <= video::ESPVT_SAMPLER_CUBE;
            const unsigned type = sampler                        ? video::ESPT_TEXTURE
                                  : target == video::ESPVT_LIGHT ? video::ESPT_LIGHT
                                                                 : video::ESPT_CONSTANT;
            // The target's number is part of the name, so a log line tells which case it belongs
            // to. The 64 zero bytes are enough for the largest value used in these tests, a matrix
            // of sixteen floats.
            bdae::Parameter p = parameter("target " + std::to_string(target), kind, type,
                                          std::vector<std::uint8_t>(64));
            // Images, URLs and technique are filled in for each kind, so that a kind which takes
            // its value from one of them finds an entry there.
            p.images = {-1};
            p.urls = {"#"};
            p.technique = "none";
            params.push_back(p);
            cases += std::to_string(kind) + " " + std::to_string(target) + "\n";
        }
        // The name must differ for each kind: an effect whose name is taken gets the existing
        // renderer, and its own defaults would never be tried.
        const RendererPtr made =
            onePassPerParameter("kind " + std::to_string(kind), params, targets);
        ASSERT_TRUE(made) << kind;
        // A refused default does not remove the parameter; all 19 stay and only the value is
        // missing.
        ASSERT_EQ(made->getParameterCount(), 19) << kind;
        // Cutting off the prefix leaves the target's number, so a refusal of target 5 in kind 3 is
        // recorded as "3 5". A line of another form fails the test instead of being ignored.
        for (const SLine& line : lines()) {
            const std::string prefix = "parameter type mismatch: target ";
            EXPECT_EQ(line.level, ELL_ERROR) << line;
            if (line.text.rfind(prefix, 0) == 0)
                refused.push_back(std::to_string(kind) + " " + line.text.substr(prefix.size()));
            else
                ADD_FAILURE() << line;
        }
    }

    testsupport::TempDir dir;
    // The script receives the cases as a file of "kind target" lines. Its output is read as
    // triples of kind, target and verdict.
    std::istringstream answers(testsupport::commandOutput(
        std::string(testsupport::kPython) + " " +
        testsupport::shellQuote(testsupport::testSourceDir() +
                                "/talvek/collada/parameter_acceptance.py") +
        " " + testsupport::shellQuote(dir.write("cases.txt", cases))));
    std::vector<std::string> expected;
    std::string kind, target, verdict;
    unsigned accepted = 0;
    while (answers >> kind >> target >> verdict) {
        if (verdict == "mismatch")
            expected.push_back(kind + " " + target);
        else
            ++accepted;
    }
    // Guards against an empty or shortened answer: if the script fails to run, the sum falls short
    // of 399 even when both lists happen to agree.
    EXPECT_EQ(expected.size() + accepted, 21u * 19u);
    // Compared as sequences, so the script has to answer in the order of the cases: by kind, then
    // by target.
    EXPECT_EQ(refused, expected);
}

TEST_F(NullEffects, AnEffectWhoseNameIsTakenGetsTheExistingRendererAndItsDefaults)
{
    const RendererPtr first = onePassPerParameter(
        "shared", {parameter("f", 4, video::ESPT_CONSTANT, bytesOf<float>({1}))},
        {video::ESPVT_FLOAT});
    ASSERT_TRUE(first);
    // Same effect name as above, but a different technique name and a default of 2, so that
    // anything taken from this document would be noticed.
    bdae::Document other = effectDocument(
        {fixedEffect("shared", {{"other", {fixedPass({{video::ESPT_CONSTANT, 0, 0, 0}})}}},
                     {parameter("f", 4, video::ESPT_CONSTANT, bytesOf<float>({2}))})});
    const CColladaDatabase database = load("other.bdae", other);
    // The name alone decides. The technique "other" and the value 2 are ignored, and the first
    // renderer keeps its default 1 and its single technique.
    EXPECT_EQ(renderer(database, 0), first);
    EXPECT_EQ(defaultOf<float>(first, "f"), 1.0f);
    EXPECT_EQ(first->getTechniqueCount(), 1);
}

TEST_F(NullEffects, PassesOrBindingsThatDoNotFitTheFileAreSkippedWithALine)
{
    bdae::Document d = effectDocument(
        {fixedEffect("hostile", {{"huge", {fixedPass()}}, {"kept", {fixedPass()}}}),
         fixedEffect("nothing", {{"huge", {fixedPass()}}}),
         fixedEffect("bindings", {{"kept", {fixedPass({{video::ESPT_CONSTANT, 0, 0, 0}})}}},
                     {parameter("f", 4, video::ESPT_CONSTANT, bytesOf<float>({1}))})});
    // The hooks overwrite single words of the written file, addressed by record and byte offset.
    // Word 4 of a technique is its number of passes and word 152 of a pass its number of bindings,
    // as the logged counts show. They depend on the record layout and must move with it.
    bdae::Hooks hooks;
    hooks.words[{"effects[0].profiles[0].techniques[0]", 4}] = 0xFFFFFFFF;
    // 0x10000000 is 268435456. Multiplied by a record size that is a multiple of 16, it wraps to 0
    // in 32 bits, so a size check has to hold up without relying on such a product.
    hooks.words[{"effects[1].profiles[0].techniques[0]", 4}] = 0x10000000;
    hooks.words[{"effects[2].profiles[0].techniques[0].passes[0]", 152}] = 0xFFFFFFFF;
    const CColladaDatabase database = load("hostile.bdae", d, hooks);

    const RendererPtr hostile = renderer(database, 0);
    ASSERT_TRUE(hostile);
    // The technique with the bad count is dropped and the following ones move up: "kept" is second
    // in the file but has index 0 in the renderer.
    ASSERT_EQ(hostile->getTechniqueCount(), 1);
    EXPECT_STREQ(hostile->getTechnique(0).Name.c_str(), "kept");
    // No technique left: the builder's fallback under the effect's name.
    const RendererPtr nothing = renderer(database, 1);
    ASSERT_TRUE(nothing);
    EXPECT_STREQ(nothing->getName(), "nothing");
    EXPECT_EQ(nothing->getTechniqueID("huge"), video::CMaterialRenderer::NO_TECHNIQUE);
    // A bad binding count costs the pass its bindings, not the renderer. With nothing bound to it,
    // "f" is left out, which explains the final warning about an unused parameter.
    EXPECT_EQ(renderer(database, 2)->getParameterCount(), 0);
    // Nothing is read from lines() before this point, so the list covers all three effects in the
    // order their renderers were requested.
    EXPECT_EQ(lines(),
              (std::vector<SLine>{
                  {"createMaterialRendererForProfile: the 4294967295 passes of technique huge "
                   "lie outside the file",
                   ELL_ERROR},
                  {"createMaterialRendererForProfile: the 268435456 passes of technique huge lie "
                   "outside the file",
                   ELL_ERROR},
                  {"createMaterialRendererForProfile: the 4294967295 bindings of a pass of "
                   "technique kept lie outside the file",
                   ELL_ERROR},
                  {"Unused parameter: f", ELL_WARNING}}));
}

// What a document with an effect gives on drivers of no profile. A material without effect
// gets the pink wireframe renderer, the driver's one of that name: this machine has no pink
// shader for such drivers, so the renderer is made while the driver reports the null type.
TEST_F(NullEffects, DriversOfNoProfileBuildNoRendererButThePinkWireframe)
{
    bdae::Document d = effectDocument({fixedEffect("lit", {{"t", {fixedPass()}}})});
    bdae::Material withEffect;
    withEffect.id = "with effect";
    bdae::Material without;
    without.id = "without";
    // An effect index of -1 means the material has no effect, which leads to the pink wireframe
    // renderer.
    without.effect = -1;
    d.materials = {withEffect, without};
    const CColladaDatabase database = load("foreign.bdae", d);
    // Passing no effect asks for the pink wireframe renderer directly. This has to happen before
    // the loop changes the driver type; afterwards it is found by its name.
    const RendererPtr pink =
        database.factory().createMaterialRenderer(database, &driver, nullptr, nullptr);
    ASSERT_TRUE(pink);
    EXPECT_STREQ(pink->getName(), "Mateiral PinkWireFrame");
    for (unsigned type : {0x20u, 0x40u, 0x80u, 0x100u, 0x200u, 0x800u}) {
        SCOPED_TRACE(type);
        // Changes only the type the driver reports. The renderers already registered stay, so the
        // material without effect still finds the pink one.
        driver.setType(type);
        EXPECT_EQ(renderer(database, 0), nullptr);
        EXPECT_EQ(material(database, 0), nullptr);
        const MaterialPtr wireframe = material(database, 1);
        ASSERT_TRUE(wireframe);
        EXPECT_EQ(wireframe->getMaterialRenderer(), pink);
    }
    // None of the failed attempts left an entry under the effect's name. Such an entry would be
    // handed out to later requests by name.
    EXPECT_EQ(driver.getMaterialRendererManager()->getRendererId("lit"),
              video::CMaterialRendererManager::INVALID_ID);
}

// Attribute maps of one renderer (techniques of two passes, one pass and one pass) over the
// streams of a geometry of positions and normals, from the instance material's lists.
class AttributeMaps : public NullEffects {
protected:
    static constexpr std::uint8_t POSITION = video::EVA_POSITION;
    static constexpr std::uint8_t NORMAL = video::EVA_NORMAL;

    AttributeMaps()
    {
        // The order fixes the technique indices used in the tests: "two" is 0, "one" is 1 and
        // "unlisted" is 2.
        bdae::Document d =
            effectDocument({fixedEffect("mapped", {{"two", {fixedPass(), fixedPass()}},
                                                   {"one", {fixedPass()}},
                                                   {"unlisted", {fixedPass()}}})});
        bdae::Material m;
        m.id = "mapped";
        d.materials = {m};
        bdae::Geometry g;
        g.id = "g";
        g.streams = {{L::Float, 3, {0, 0, 0, 1, 0, 0, 0, 1, 0}},
                     {L::Float, 3, {0, 0, 1, 0, 0, 1, 0, 0, 1}}};
        bdae::MeshBuffer buffer;
        // Slot 0 takes stream 0, the positions, and slot 5 takes stream 1, the normals. The first
        // test checks that the mesh's streams come out with these attributes in this order.
        buffer.sources[0] = 0;
        buffer.sources[5] = 1;
        // The last vertex is inclusive: three vertices are numbered 0 to 2.
        buffer.lastVertex = 2;
        buffer.indices = {0, 1, 2};
        g.buffers = {buffer};
        d.geometries = {g};
        bdae::InstanceMaterial im;
        im.url = "#mapped";
        // One list per family, told apart by what they give technique "two"'s first pass.
        const std::uint8_t marks[4] = {NORMAL, POSITION, video::EVA_TEXCOORD0, video::EVA_COLOR0};
        for (unsigned list = 0; list < 4; ++list)
            im.inputs[list] = {{"two", {{marks[list]}, {POSITION, NORMAL}, {NORMAL}}},
                               {"one", {{99}}},
                               // Four bytes: the kit leaves the main block unpadded after
                               // a last record of another size, which puts the tail off.
                               {"missing", {{POSITION, POSITION, POSITION, POSITION}}}};
        bdae::Node node;
        node.id = "n";
        node.instances = {{L::scene::kGeometry, "#g", std::nullopt, {im}}};
        d.visualScenes = {{"scene", "scene", {node}}};
        // The material is made here, while the driver still reports the null type; the tests
        // switch the type only afterwards, when just the choice of list depends on it.
        database = load("mapped.bdae", d);
        made = material(database, 0);
        mesh = database.factory().createGeometry(database, &driver, database.getGeometry(0));
        // Points into the loaded file, so it is valid only as long as the database member holds
        // that file.
        instance = &database.getRoot()
                        ->VisualScenes[0]
                        ->Nodes[0]
                        ->Instances[0]
                        ->Record.as<collada::SInstanceGeometry>()
                        .get()
                        ->Materials[0][0];
    }

    // Without replace the map already kept for the instance material is returned, whatever the
    // driver type is now. With replace a new one is built.
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> map(bool replace = false)
    {
        return database.factory().createMaterialVertexAttributeMap(database, instance, mesh, made,
                                                                   0, replace);
    }

    // The attributes the map feeds, with their streams.
    static std::vector<std::pair<int, int>>
    fed(const boost::intrusive_ptr<video::CVertexAttributeMap>& m)
    {
        // Pairs come in ascending attribute order, whatever order the list had. A null map gives
        // an empty result just like a map that feeds nothing, so a caller who needs the difference
        // must check the pointer first.
        std::vector<std::pair<int, int>> out;
        for (unsigned a = 0; m && a < video::EVA_COUNT; ++a)
            if ((*m)[a] != video::CVertexAttributeMap::NO_STREAM)
                out.push_back({static_cast<int>(a), (*m)[a]});
        return out;
    }

    // Starts without a file because the document is only put together in the constructor body.
    // Declared before the material and the mesh, it is destroyed after them.
    CColladaDatabase database{boost::intrusive_ptr<collada::CResFile>()};
    MaterialPtr made;
    boost::intrusive_ptr<collada::IMesh> mesh;
    const collada::SInstanceMaterial* instance = nullptr;
};

TEST_F(AttributeMaps, EachListedPassGetsItsInputsTheOthersShareTheDefault)
{
    // The constructor cannot stop a test with a fatal assertion, so each test first checks that
    // the fixture was set up.
    ASSERT_TRUE(made && mesh && instance);
    const video::CVertexStreams& streams = *mesh->getMeshBuffer(0)->getVertexStreams();
    // Pins down the stream numbers that the expected pairs below rely on: positions are stream 0
    // and normals stream 1.
    ASSERT_EQ(streams.getStreamCount(), 2);
    ASSERT_EQ(streams.begin()[0].Attribute, POSITION);
    ASSERT_EQ(streams.begin()[1].Attribute, NORMAL);
    const std::vector<std::pair<int, int>> both = {{POSITION, 0}, {NORMAL, 1}};

    driver.setType(video::EDT_OGLES1);
    const auto maps = map();
    ASSERT_TRUE(maps);
    EXPECT_EQ(maps->getMaterialRenderer(), made->getMaterialRenderer());
    // The list used for this driver type gives the first pass only the position, so the normal
    // stream is not fed although the mesh has one.
    EXPECT_EQ(fed(maps->get(0, 0)), (std::vector<std::pair<int, int>>{{POSITION, 0}}));
    EXPECT_EQ(fed(maps->get(0, 1)), both);
    // A byte naming no attribute and a technique without entry: the shared default.
    EXPECT_EQ(fed(maps->get(1, 0)), both);
    EXPECT_EQ(maps->get(1, 0), maps->get(2, 0));
    // The second pass feeds the same attributes as the default, but since it is listed it has a
    // map of its own.
    EXPECT_NE(maps->get(0, 1), maps->get(1, 0));

    // The instance material keeps its first map, and the file holds it.
    EXPECT_EQ(map(), maps);
    EXPECT_EQ(database.getResFile()->getVertexAttributeMap(instance), maps);
    // Asking for a replacement builds a new map for the caller but does not displace the kept one:
    // the next plain call returns the first map again.
    const auto replaced = map(true);
    ASSERT_TRUE(replaced);
    EXPECT_NE(replaced, maps);
    EXPECT_EQ(map(), maps);
    // The count is taken just before the file releases its objects, so a drop of exactly one shows
    // that the file held one reference. The local variable keeps the map alive for the second
    // reading.
    const int held = maps->getReferenceCount();
    database.getResFile()->releaseObjects();
    EXPECT_EQ(maps->getReferenceCount(), held - 1);
}

TEST_F(AttributeMaps, TheListIsChosenByTheRenderersDriverType)
{
    ASSERT_TRUE(made && mesh && instance);
    // Several driver types share one list: 0x1 to 0x4 use the second, 0x8 and 0x10 the third, 0x20
    // and 0x40 the first, 0x100 and 0x200 the fourth. The mark identifies the list, since the
    // lists differ only in the first pass of "two".
    const struct {
        unsigned type;
        int mark;  // what the list gives the first pass; -1: no map
    } cases[] = {{0x1, POSITION},
                 {0x2, POSITION},
                 {0x4, POSITION},
                 {0x8, video::EVA_TEXCOORD0},
                 {0x10, video::EVA_TEXCOORD0},
                 {0x20, NORMAL},
                 {0x40, NORMAL},
                 {0x100, video::EVA_COLOR0},
                 {0x200, video::EVA_COLOR0},
                 {0x0, -1},
                 {0x80, -1},
                 {0x800, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        driver.setType(c.type);
        // A replacement is requested each time because a plain call would return the map kept from
        // an earlier driver type.
        const auto maps = map(true);
        if (c.mark < 0) {
            EXPECT_EQ(maps, nullptr);
            continue;
        }
        ASSERT_TRUE(maps);
        const std::vector<std::pair<int, int>> fedFirst = fed(maps->get(0, 0));
        // The normals are stream 1 and the positions stream 0. The geometry has no stream for
        // texture coordinates or colours, so for those marks the first pass must feed nothing.
        const int stream = c.mark == NORMAL ? 1 : 0;
        if (c.mark == POSITION || c.mark == NORMAL)
            EXPECT_EQ(fedFirst, (std::vector<std::pair<int, int>>{{c.mark, stream}}));
        else
            EXPECT_TRUE(fedFirst.empty()) << "no stream feeds the listed attribute";
    }
}

TEST_F(AttributeMaps, WithoutMaterialOrInstanceThereIsNoMap)
{
    driver.setType(video::EDT_OGLES1);
    const collada::CColladaFactory& factory = database.factory();
    // The driver type is one that does have a list, so the null result comes from the missing
    // material and, in the next call, from the missing instance material.
    EXPECT_EQ(const_cast<collada::CColladaFactory&>(factory).createMaterialVertexAttributeMap(
                  database, instance, mesh, nullptr, 0, false),
              nullptr);
    EXPECT_EQ(const_cast<collada::CColladaFactory&>(factory).createMaterialVertexAttributeMap(
                  database, nullptr, mesh, made, 0, false),
              nullptr);
    // The failed calls registered nothing with the file under the instance material.
    EXPECT_EQ(database.getResFile()->getVertexAttributeMap(instance), nullptr);
}

}  // namespace
}  // namespace effecttest
