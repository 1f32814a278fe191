// The Collada particle-system node on kit documents and the null driver: the emitter record in
// the system's parameters, the node in the constructed scene with its instance's material, its
// place in the root's list, its clock in float seconds with restarts, a box of its own, force
// URLs that bind nothing, and hostile records that run without a crash.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "ParticleSystemNodeTestSupport.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CPrimitiveStream.h"
#include "talvek/video/CVertexStreams.h"
#include "talvek/video/IBuffer.h"

namespace particletest {
namespace {

using boost::intrusive_ptr;
using talvek::core::aabbox3d;
using talvek::scene::ISceneNode;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

std::uint32_t bits(float value)
{
    std::uint32_t out;
    std::memcpy(&out, &value, sizeof out);
    return out;
}

using ParticleSystemNode = ParticleSceneTest;

// Every field of the record lands in its parameter; the type fields choose which floats of the
// blocks are read and what stands for the others.
TEST_F(ParticleSystemNode, TheEmitterRecordBecomesTheSystemsParameters)
{
    struct SExpected {
        float radiusLength, width, height;
        Vector direction;
        float directionVariation;
        Vector spinAxis;
        float spinAxisVariation;
    };
    const auto with = [](std::int32_t type, std::vector<float> shape, std::int32_t directionType,
                         std::vector<float> direction, std::int32_t spinType,
                         std::vector<float> spinAxis) {
        bdae::Emitter e = steadyEmitter();
        e.type = type;
        e.shape = std::move(shape);
        e.directionType = directionType;
        e.direction = std::move(direction);
        e.spinAxisType = spinType;
        e.spinAxis = std::move(spinAxis);
        return e;
    };
    const struct {
        const char* name;
        bdae::Emitter emitter;
        SExpected expected;
    } cases[] = {
        {"box, given direction, given spin axis",
         with(0, {3, 4, 5}, 1, {0.1f, 0.2f, 0.3f, 0.4f}, 1, {0.5f, 0.6f, 0.7f, 0.8f}),
         {3, 4, 5, {0.1f, 0.2f, 0.3f}, 0.4f, {0.5f, 0.6f, 0.7f}, 0.8f}},
        {"sphere, random direction, random spin axis",
         with(1, {6}, 0, {}, 0, {}),
         {6, 2, 2, {0, 0, 0}, 0, {0, 0, 0}, 0}},
        {"cylinder, variation only, spin along the velocity",
         with(2, {7, 8}, 2, {99, 0.25f}, 2, {}),
         {7, 2, 8, {0, 0, 0}, 0.25f, {0, 0, 0}, 0}},
        // The shape of an unknown type is not read; the defaults stay.
        {"type 7, unknown direction and spin types",
         with(7, {9, 9, 9}, 5, {9, 9, 9, 9}, 3, {}),
         {2, 2, 2, {0, 0, 0}, 0, {0, 0, 0}, 0}},
    };
    int file = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bdae::Emitter e = c.emitter;
        e.maxParticles = 77;
        e.birthRate = 3.5f;
        e.life = 1.25f;
        e.lifeVariation = 0.5f;
        e.targetSize = 0.75f;
        e.sizeVariation = 0.1f;
        e.sizeGrowthTime = 0.2f;
        e.sizeFadeTime = 0.3f;
        e.speed = 4.5f;
        e.speedVariation = 0.15f;
        e.animOffset = 0.05f;
        e.animOffsetVariation = 0.06f;
        e.animKeyMappingType = 1;
        e.animLength = 0.07f;
        e.animLengthVariation = 0.08f;
        e.animScaleMultiplier = 0.09f;
        e.animScaleMultiplierVariation = 0.11f;
        e.spinTime = 1.5f;
        e.spinVariation = 0.12f;
        e.spinPhase = 0.13f;
        e.spinPhaseVariation = 0.14f;
        const intrusive_ptr<CRootSceneNode> built =
            scene("record" + std::to_string(file++) + ".bdae", particleDocument({e}));
        ASSERT_TRUE(built);
        CParticleSystemSceneNode* node = systemOf(*built);
        ASSERT_TRUE(node && node->getParticleSystem());
        CParticleSystemSceneNode& n = *node;
        EXPECT_EQ(parameter<int>(n, "EmitterType"), e.type);
        EXPECT_EQ(parameter<float>(n, "RadiusLength"), c.expected.radiusLength);
        EXPECT_EQ(parameter<float>(n, "Width"), c.expected.width);
        EXPECT_EQ(parameter<float>(n, "Height"), c.expected.height);
        EXPECT_EQ(parameter<int>(n, "MaxParticles"), 77);
        const struct {
            const char* name;
            float value;
        } floats[] = {{"BirthRate", 3.5f},
                      {"Life", 1.25f},
                      {"LifeVariation", 0.5f},
                      {"TargetSize", 0.75f},
                      {"SizeVariation", 0.1f},
                      {"SizeGrowthTime", 0.2f},
                      {"SizeFadeTime", 0.3f},
                      {"Speed", 4.5f},
                      {"SpeedVariation", 0.15f},
                      {"DirectionVariation", c.expected.directionVariation},
                      {"AnimOffset", 0.05f},
                      {"AnimOffsetVariation", 0.06f},
                      {"AnimLength", 0.07f},
                      {"AnimLengthVariation", 0.08f},
                      {"AnimScaleMultiplier", 0.09f},
                      {"AnimScaleMultiplierVariation", 0.11f},
                      {"SpinTime", 1.5f},
                      {"SpinVariation", 0.12f},
                      {"SpinPhase", 0.13f},
                      {"SpinPhaseVariation", 0.14f},
                      {"SpinAxisVariation", c.expected.spinAxisVariation}};
        for (const auto& f : floats)
            EXPECT_EQ(parameter<float>(n, f.name), f.value) << f.name;
        EXPECT_EQ(parameter<int>(n, "AnimKeyMappingType"), 1);
        EXPECT_EQ(parameter<int>(n, "SpinAxisType"), e.spinAxisType);
        EXPECT_EQ(parameter<Vector>(n, "Direction"), c.expected.direction);
        EXPECT_EQ(parameter<Vector>(n, "SpinAxis"), c.expected.spinAxis);
    }
}

// A block that is missing or runs past the file's end is named in one line; its parameters keep
// their defaults and the system runs.
TEST_F(ParticleSystemNode, AMissingOrTruncatedFloatBlockIsLoggedOnceAndKeepsTheDefaults)
{
    bdae::Emitter given = steadyEmitter();
    given.shape = {3, 4, 5};
    given.spinAxisType = 1;
    given.spinAxis = {0, 1, 0, 0.5f};
    const auto prefix = std::string("collada::CParticleSystemSceneNode::initParticleSystem: ") +
                        "emitter '" + kEmitter + "': ";
    using Block = std::vector<float> bdae::Emitter::*;
    const struct {
        const char* name;
        Block block;
        std::size_t field;
        bool null;  // else starting 4 bytes before the file's end
        const char* line;
        const char* kept;  // a parameter left at its default
        float byDefault;
    } cases[] = {
        {"no shape", &bdae::Emitter::shape, L::emitter::kShape, true, "shape", "Width", 2},
        {"a shape past the end", &bdae::Emitter::shape, L::emitter::kShape, false, "shape", "Width",
         2},
        {"no direction", &bdae::Emitter::direction, L::emitter::kDirection, true, "direction",
         "DirectionVariation", 0},
        {"a direction past the end", &bdae::Emitter::direction, L::emitter::kDirection, false,
         "direction", "DirectionVariation", 0},
        {"no spin axis", &bdae::Emitter::spinAxis, L::emitter::kSpinAxis, true, "spin axis",
         "SpinAxisVariation", 0},
        {"a spin axis past the end", &bdae::Emitter::spinAxis, L::emitter::kSpinAxis, false,
         "spin axis", "SpinAxisVariation", 0},
    };
    int file = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bdae::Emitter e = given;
        e.direction = {1, 0, 0, 0.25f};
        bdae::Hooks hooks;
        if (c.null)
            (e.*c.block).clear();
        else
            hooks.fromEnd[{"emitters[0]", static_cast<std::uint32_t>(c.field)}] = 4;
        levels.lines.clear();
        const intrusive_ptr<CRootSceneNode> built =
            scene("blocks" + std::to_string(file++) + ".bdae", particleDocument({e}), hooks);
        ASSERT_TRUE(built);
        EXPECT_EQ(warnings(), (std::vector<std::string>{prefix + c.line +
                                                        " floats missing or short; defaults "
                                                        "kept"}));
        CParticleSystemSceneNode& n = *systemOf(*built);
        EXPECT_EQ(parameter<float>(n, c.kept), c.byDefault);
        built->onAnimate(0);
        built->onAnimate(500);
        EXPECT_EQ(n.getParticleCount(), 4u);
    }
}

// The scene builds the node below its node with the instance's material, the rendering layer of
// the instance, culling by its box; the root lists it under its id, found without case.
TEST_F(ParticleSystemNode, TheSceneBuildsTheNodeWithItsMaterialAndTheRootListsIt)
{
    bdae::Instance instance = emitterInstance(kEmitter);
    instance.layer = 5;
    const intrusive_ptr<CRootSceneNode> built =
        scene("built.bdae", particleDocument({steadyEmitter(), steadyEmitter("smoke")}, instance));
    ASSERT_TRUE(built);
    const ISceneNode* holder = built->getSceneNodeFromUID(kEmitterNode);
    ASSERT_TRUE(holder);
    EXPECT_EQ(constructtest::describe(*holder), "daen:fire-node(daep:fire)");
    ASSERT_EQ(built->getParticleSystems().size(), 1u);
    CParticleSystemSceneNode* node = built->getParticleSystem("FIRE");
    ASSERT_EQ(node, &holder->getChildren().front());
    EXPECT_EQ(built->getParticleSystem("smoke"), nullptr);
    EXPECT_EQ(built->getParticleSystem(nullptr), nullptr);
    EXPECT_EQ(node->getRenderingLayer(), 5);
    EXPECT_EQ(node->getAutomaticCulling(), talvek::scene::EAC_FRUSTUM_BOX);
    EXPECT_EQ(node->getID(), -1);
    EXPECT_EQ(node->clone(), nullptr);
    ASSERT_EQ(node->getMaterialCount(), 1u);
    const intrusive_ptr<talvek::video::CMaterial> material = node->getMaterial(0);
    ASSERT_TRUE(material);
    EXPECT_EQ(node->getMaterial(1), nullptr);
    EXPECT_EQ(parameter<talvek::video::CMaterial*>(*node, "RenderMaterial"), material.get());
    EXPECT_TRUE(parameter<talvek::scene::CMeshBuffer*>(*node, "RenderMesh"));
    EXPECT_FALSE(node->hasTextureTransformTrack());
    // The system runs in world space from the node's absolute transformation.
    EXPECT_EQ(node->getParticleSystem()->getWorldMatrixPtr(), &node->getAbsoluteTransformation());

    // Leaving with its last reference, the node leaves the root's list.
    intrusive_ptr<ISceneNode> keep(node);
    node->remove();
    EXPECT_EQ(built->getParticleSystems().size(), 1u);
    keep.reset();
    EXPECT_TRUE(built->getParticleSystems().empty());
}

// The quad drawn per particle: four vertices of position, texture coordinates (0, 0), (0, 1),
// (1, 1), (1, 0), normal and colour in one buffer, two triangles of 16-bit indices.
TEST_F(ParticleSystemNode, TheRenderMeshIsOneIndexedQuad)
{
    const intrusive_ptr<CRootSceneNode> built =
        scene("quad.bdae", particleDocument({steadyEmitter()}));
    ASSERT_TRUE(built);
    auto* mesh = parameter<talvek::scene::CMeshBuffer*>(*systemOf(*built), "RenderMesh");
    ASSERT_TRUE(mesh && mesh->getVertexStreams());
    const talvek::video::CVertexStreams& streams = *mesh->getVertexStreams();
    using namespace talvek::video;
    EXPECT_EQ(streams.getAttributeMask(),
              vertexAttributeBit(EVA_POSITION) | vertexAttributeBit(EVA_TEXCOORD0) |
                  vertexAttributeBit(EVA_NORMAL) | vertexAttributeBit(EVA_COLOR0));
    EXPECT_EQ(streams.getActiveAttributeMask(), streams.getAttributeMask());
    EXPECT_EQ(streams.getVertexCount(), 4u);
    const SVertexStream* uv = streams.getStream(EVA_TEXCOORD0);
    ASSERT_NE(uv, streams.end());
    const auto* bytes = static_cast<const unsigned char*>(uv->Buffer->getData());
    const float expected[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (unsigned i = 0; i < 4; ++i) {
        float at[2];
        std::memcpy(at, bytes + uv->getBytePosition(i), sizeof at);
        EXPECT_EQ(at[0], expected[i][0]) << i;
        EXPECT_EQ(at[1], expected[i][1]) << i;
    }
    const CPrimitiveStream& primitives = mesh->getPrimitiveStream();
    EXPECT_EQ(primitives.IndexType, EIT_16BIT);
    EXPECT_EQ(primitives.PrimitiveType, EPT_TRIANGLES);
    EXPECT_EQ(primitives.IndexCount, 6u);
    EXPECT_EQ(primitives.VertexStart, 0u);
    EXPECT_EQ(primitives.VertexEnd, 4u);
    ASSERT_TRUE(primitives.IndexBuffer);
    const auto* indices = static_cast<const std::uint16_t*>(primitives.IndexBuffer->getData());
    EXPECT_EQ(std::vector<std::uint16_t>(indices, indices + 6),
              (std::vector<std::uint16_t>{0, 1, 2, 0, 2, 3}));
}

// Without a material the system runs but nothing is drawn, said once.
TEST_F(ParticleSystemNode, WithoutAMaterialItRunsAndDrawsNothing)
{
    levels.lines.clear();
    const intrusive_ptr<CRootSceneNode> built =
        scene("bare.bdae", particleDocument({steadyEmitter()}, emitterInstance(kEmitter, false)));
    ASSERT_TRUE(built);
    EXPECT_EQ(warnings(), (std::vector<std::string>{
                              "collada::CParticleSystemSceneNode::init: emitter 'fire' has no "
                              "material: nothing is drawn"}));
    CParticleSystemSceneNode& node = *systemOf(*built);
    EXPECT_EQ(node.getMaterialCount(), 0u);
    built->onAnimate(0);
    built->onAnimate(500);
    EXPECT_EQ(node.getParticleCount(), 4u);
    node.render(nullptr);
    EXPECT_TRUE(node.onRegisterSceneNode());
}

// The clock is the animation time in float seconds (whole seconds would lose 0.7 s to 0 s); an
// earlier time restarts the system, and the same times give the same particles again.
TEST_F(ParticleSystemNode, TheClockIsFloatSecondsAndAnEarlierTimeReplays)
{
    bdae::Emitter e = steadyEmitter();
    // Variations draw from the system's generator: the replay must draw the same numbers.
    e.speedVariation = 0.5f;
    e.lifeVariation = 0.3f;
    e.directionType = 0;
    const intrusive_ptr<CRootSceneNode> built = scene("clock.bdae", particleDocument({e}));
    ASSERT_TRUE(built);
    CParticleSystemSceneNode& node = *systemOf(*built);
    const auto run = [&] {
        std::vector<float> out;
        for (unsigned ms : {0u, 125u, 375u, 700u}) {
            built->onAnimate(ms);
            EXPECT_EQ(node.getLastTime(), ms);
            EXPECT_EQ(node.getParticleSystem()->getTime(), static_cast<float>(ms) / 1000.f);
        }
        for (const talvek::ps::SParticle& p : node.getParticleSystem()->getParticles())
            out.insert(out.end(), {p.Position.X, p.Position.Y, p.Position.Z, p.Life, p.Age});
        return out;
    };
    const std::vector<float> first = run();
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(run(), first);
}

// Every node keeps its own box: the particles' box moved by minus the node's position.
TEST_F(ParticleSystemNode, EachNodeHasABoxOfItsOwn)
{
    bdae::Document d = particleDocument({steadyEmitter(), steadyEmitter("smoke")},
                                        emitterInstance(kEmitter), {1, 2, 3});
    d.visualScenes[0].nodes.push_back(placed("smoke-node", {-4, 0, 0}, {emitterInstance("smoke")}));
    const intrusive_ptr<CRootSceneNode> built = scene("boxes.bdae", d);
    ASSERT_TRUE(built);
    CParticleSystemSceneNode& fire = *systemOf(*built);
    CParticleSystemSceneNode& smoke = *systemOf(*built, "smoke");
    for (unsigned ms : {0u, 250u, 500u})
        built->onAnimate(ms);
    const auto world = [](CParticleSystemSceneNode& n) {
        return parameter<aabbox3d<float>>(n, "BBox");
    };
    const aabbox3d<float>& a = fire.getBoundingBox();
    const aabbox3d<float>& b = smoke.getBoundingBox();
    EXPECT_NE(&a, &b);
    const Vector fireAt(1, 2, 3), smokeAt(-4, 0, 0);
    EXPECT_EQ(a.MinEdge, world(fire).MinEdge - fireAt);
    EXPECT_EQ(a.MaxEdge, world(fire).MaxEdge - fireAt);
    EXPECT_EQ(b.MinEdge, world(smoke).MinEdge - smokeAt);
    EXPECT_EQ(b.MaxEdge, world(smoke).MaxEdge - smokeAt);
    EXPECT_EQ(fire.getTransformedBoundingBox().MinEdge, world(fire).MinEdge);
    // Born at the node and moved along (2, 1, 2) / 1.5 since: the newest two, born in the last
    // update, a quarter of a second on; the oldest, born at 250 ms, half a second on.
    const Vector newest = a.MinEdge, oldest = a.MaxEdge;
    EXPECT_NEAR(newest.X, 1 / 3.f, 1e-5);
    EXPECT_NEAR(newest.Y, 1 / 6.f, 1e-5);
    EXPECT_NEAR(newest.Z, 1 / 3.f, 1e-5);
    EXPECT_NEAR(oldest.X, 2 / 3.f, 1e-5);
    EXPECT_NEAR(oldest.Y, 1 / 3.f, 1e-5);
    EXPECT_NEAR(oldest.Z, 2 / 3.f, 1e-5);
}

// Each force URL names a node whose force children bind to the system once the scene is built;
// URLs that name no node, or a node without force nodes below it, bind nothing.
TEST_F(ParticleSystemNode, ForceURLsBindTheForceNodesBelowTheNodesTheyName)
{
    const std::string pull = "pull-node", target = std::string("#") + kTargetNode;
    const struct {
        const char* name;
        std::vector<std::string> urls;
        unsigned bound;
    } cases[] = {
        {"a force's node", {"#" + pull}, 1},
        {"the same twice, without case", {"#" + pull, "#PULL-NODE"}, 2},
        {"no such node", {"#nowhere"}, 0},
        {"nodes without forces, an empty URL", {target, "", "#" + std::string(kEmitterNode)}, 0},
    };
    int file = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bdae::Document d =
            particleDocument({steadyEmitter()}, emitterInstance(kEmitter, true, c.urls));
        d.forces = {bdae::Force("pull", L::force::kGravity, {9.75, 0, 0})};
        d.visualScenes[0].nodes.push_back(
            placed(pull, {0, 5, 0}, {constructtest::instance(L::scene::kForce, "#pull")}));
        const intrusive_ptr<CRootSceneNode> built =
            scene("forces" + std::to_string(file++) + ".bdae", d);
        ASSERT_TRUE(built);
        CParticleSystemSceneNode& node = *systemOf(*built);
        EXPECT_EQ(node.getForceCount(), c.bound);
        node.attach(nullptr);
        EXPECT_EQ(node.getForceCount(), c.bound);
        built->onAnimate(0);
        built->onAnimate(250);
        EXPECT_EQ(node.getParticleCount(), 2u);
    }
}

// Hostile records build and run: counts stay within what 16-bit indices reach, NaN and infinite
// rates and an unknown emitter type give no endless births.
TEST_F(ParticleSystemNode, HostileRecordsRunWithinTheirLimits)
{
    const struct {
        const char* name;
        std::int32_t maxParticles;
        float birthRate;
        std::uint32_t offset;  // the hooked word of the record
        std::uint32_t word;
        unsigned limit;  // at most this many particles
        bool reached;    // and that many after the last update
    } cases[] = {
        {"MaxParticles 0, BirthRate 1e9", 0, 1e9f, 0, 0, 16384, true},
        {"MaxParticles -1", -1, 1e6f, 0, 0, 16384, true},
        {"MaxParticles 2^31-1", 0x7FFFFFFF, 1e6f, 0, 0, 16384, true},
        {"a NaN birth rate", 64, 8, 32, bits(kNaN), 0, true},
        {"an infinite birth rate", 0, 8, 32, bits(kInf), 16384, true},
        // Never dies: the count stops at the limit.
        {"a NaN life", 64, 1000, 40, bits(kNaN), 64, true},
        {"an infinite speed", 64, 8, 64, bits(kInf), 64, false},
        {"emitter type 7", 64, 8, 8, 7, 0, true},
    };
    int file = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bdae::Emitter e = steadyEmitter();
        e.maxParticles = c.maxParticles;
        e.birthRate = c.birthRate;
        bdae::Hooks hooks;
        if (c.offset)
            hooks.words[{"emitters[0]", c.offset}] = c.word;
        const intrusive_ptr<CRootSceneNode> built =
            scene("hostile" + std::to_string(file++) + ".bdae", particleDocument({e}), hooks);
        ASSERT_TRUE(built);
        CParticleSystemSceneNode& node = *systemOf(*built);
        for (unsigned ms : {0u, 125u, 500u, 250u, 500u}) {
            built->onAnimate(ms);
            EXPECT_LE(node.getParticleCount(), c.limit);
            talvek::scene::CMeshBuffer* data = node.getParticleSystem()->getRenderData(0);
            if (!data || !data->getVertexStreams())
                continue;
            const talvek::video::CVertexStreams& streams = *data->getVertexStreams();
            for (const talvek::video::SVertexStream& stream : streams) {
                if (stream.Buffer) {
                    EXPECT_TRUE(stream.holds(0, streams.getVertexCount(), stream.getValueBytes()));
                }
            }
        }
        if (c.reached) {
            EXPECT_EQ(node.getParticleCount(), c.limit);
        }
    }
}

// Each of the kit's bad particle documents builds its scene with the animator and runs, forwards
// and back, with at most one line from the particle node (exactly one for a float block it
// reads); its render data stays within its buffers.
TEST_F(ParticleSystemNode, EveryKitHookBuildsAndRuns)
{
    for (const bdae::samples::HookedDocument& hooked : bdae::samples::particleHooks()) {
        SCOPED_TRACE(hooked.name);
        levels.lines.clear();
        const intrusive_ptr<CRootSceneNode> built =
            scene(hooked.name, hooked.document, hooked.hooks, true);
        ASSERT_TRUE(built);
        ASSERT_EQ(built->getParticleSystems().size(), 3u);
        for (unsigned ms : {0u, 33u, 500u, 1000u, 250u, 1500u})
            built->onAnimate(ms);
        for (CParticleSystemSceneNode* node : built->getParticleSystems()) {
            EXPECT_LE(node->getParticleCount(), 16384u);
            node->getParticleSystem()->getRenderData(0);
            node->getBoundingBox();
        }
        int lines = 0;
        for (const std::string& line : warnings())
            lines += line.rfind("collada::CParticleSystemSceneNode", 0) == 0 ? 1 : 0;
        const bool block = hooked.name.rfind("shape-", 0) == 0 ||
                           hooked.name.rfind("direction-", 0) == 0 ||
                           hooked.name.rfind("spin-axis-", 0) == 0;
        EXPECT_EQ(lines, block ? 1 : 0) << testing::PrintToString(warnings());
    }
}

}  // namespace
}  // namespace particletest
