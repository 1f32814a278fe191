// The scene's animator drives particle systems through kit tracks: channel types 28 to 46 bind to
// the parameters of the system their target names (none without one), "BirthRate" and
// "Direction" tracks change when particles are born and where they go, and a texture-transform
// track on the emitter's material moves each quad's texture coordinates, sampled at the key time
// its mapping type gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ParticleSystemNodeTestSupport.h"
#include "talvek/collada/CAnimationTrack.h"
#include "talvek/collada/CSceneNodeAnimator.h"
#include "talvek/collada/SAnimation.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/video/CVertexStreams.h"
#include "talvek/video/IBuffer.h"

namespace particletest {
namespace {

using boost::intrusive_ptr;
using talvek::collada::CSceneNodeAnimator;
using talvek::collada::SChannel;

// Keys in milliseconds; the last one far past the times played, so no loop wraps them.
bdae::Values milliseconds(std::vector<double> keys)
{
    return {L::S32, 1, std::move(keys)};
}

bdae::Animation track(const std::string& id, std::uint32_t type, const std::string& target,
                      std::vector<double> times, bdae::Values values,
                      const std::string& parameterName = "")
{
    bdae::Animation a;
    a.id = id;
    a.sources = {milliseconds(std::move(times)), std::move(values)};
    // Step keys: each value holds until the next key.
    a.samplers = {{0, 0, 1, {-1, -1}}};
    a.channels = {{target, type, 0, parameterName}};
    return a;
}

bdae::Values floats(std::uint32_t components, std::vector<double> values)
{
    return {L::Float, components, std::move(values)};
}

class ParticleSystemAnimator : public ParticleSceneTest {
protected:
    intrusive_ptr<CRootSceneNode> animated(const std::string& name, bdae::Document d)
    {
        intrusive_ptr<CRootSceneNode> built = scene(name, d, {}, true);
        EXPECT_TRUE(built && built->getAnimators().size() == 1);
        return built;
    }

    // The texture coordinates of the render data's vertices, frame 0.
    static std::vector<float> texCoords(CParticleSystemSceneNode& node)
    {
        std::vector<float> out;
        talvek::scene::CMeshBuffer* data = node.getParticleSystem()->getRenderData(0);
        if (!data || !data->getVertexStreams())
            return out;
        const talvek::video::CVertexStreams& streams = *data->getVertexStreams();
        const talvek::video::SVertexStream* uv = streams.getStream(talvek::video::EVA_TEXCOORD0);
        if (uv == streams.end() || !uv->Buffer)
            return out;
        const auto* bytes = static_cast<const unsigned char*>(uv->Buffer->getData());
        for (unsigned i = 0; i < streams.getVertexCount(); ++i) {
            float at[2];
            std::memcpy(at, bytes + uv->getBytePosition(i), sizeof at);
            out.insert(out.end(), {at[0], at[1]});
        }
        return out;
    }
};

// Each particle type binds to its parameter's storage, by the name the type stands for; a target
// that names no system binds nothing.
TEST_F(ParticleSystemAnimator, ParticleChannelTypesBindToTheirParametersStorage)
{
    bdae::Document d = particleDocument({steadyEmitter()});
    for (std::uint32_t type = SChannel::ET_PARTICLE_FIRST; type <= SChannel::ET_PARTICLE_LAST;
         ++type) {
        const bool vector =
            type == SChannel::ET_PARTICLE_DIRECTION || type == SChannel::ET_PARTICLE_SPIN_AXIS;
        d.animations.push_back(track("t" + std::to_string(type), type, kEmitter, {0, 5000},
                                     vector ? floats(3, {0, 0, 1, 0, 0, 1}) : floats(1, {1, 1})));
    }
    d.animations.push_back(track("elsewhere", 28, "nobody", {0, 5000}, floats(1, {1, 1})));
    const intrusive_ptr<CRootSceneNode> built = animated("bind.bdae", d);
    ASSERT_TRUE(built && built->getAnimators().size() == 1);
    auto& animator = static_cast<CSceneNodeAnimator&>(*built->getAnimators().front());
    CParticleSystemSceneNode& node = *systemOf(*built);
    const char* const names[] = {"BirthRate",
                                 "TargetSize",
                                 "SizeVariation",
                                 "Speed",
                                 "SpeedVariation",
                                 "Direction",
                                 "DirectionVariation",
                                 "SpinTime",
                                 "SpinVariation",
                                 "SpinPhase",
                                 "SpinPhaseVariation",
                                 "SpinAxis",
                                 "SpinAxisVariation",
                                 "AnimOffset",
                                 "AnimOffsetVariation",
                                 "AnimLength",
                                 "AnimLengthVariation",
                                 "AnimScaleMultiplier",
                                 "AnimScaleMultiplierVariation"};
    int seen = 0;
    for (const CSceneNodeAnimator::STrackRecord& record : animator.getTrackRecords()) {
        const char* id = record.Track->getAnimation().Id.c_str();
        ASSERT_TRUE(id);
        if (std::string(id) == "elsewhere") {
            EXPECT_EQ(record.Target, nullptr);
            continue;
        }
        const unsigned type = static_cast<unsigned>(std::stoul(id + 1));
        const char* name = names[type - SChannel::ET_PARTICLE_FIRST];
        EXPECT_STREQ(CParticleSystemSceneNode::getChannelParameterName(type), name);
        EXPECT_EQ(record.Target, node.getParticleSystem()->getParameter(name)) << name;
        EXPECT_NE(record.Target, nullptr) << name;
        ++seen;
    }
    EXPECT_EQ(seen, 19);
    for (std::uint32_t type : {0u, 27u, 47u, 62u})
        EXPECT_EQ(CParticleSystemSceneNode::getChannelParameterName(type), nullptr) << type;
}

// "BirthRate" 0 until 500 ms, then 8 a second: the first particles are born by the update at
// 625 ms. "Direction" +x until 500 ms, then +y: the particles born after it move along y.
TEST_F(ParticleSystemAnimator, BirthRateAndDirectionTracksChangeBirthsAndMotion)
{
    bdae::Emitter e = steadyEmitter();
    e.direction = {1, 0, 0, 0};
    e.speed = 1;
    e.life = 5;
    bdae::Document births = particleDocument({e});
    births.animations = {track("rate", 28, kEmitter, {0, 500, 9000}, floats(1, {0, 8, 8}))};
    bdae::Document turns = particleDocument({e});
    turns.animations = {
        track("direction", 33, kEmitter, {0, 500, 9000}, floats(3, {1, 0, 0, 0, 1, 0, 0, 1, 0}))};
    {
        SCOPED_TRACE("births");
        const intrusive_ptr<CRootSceneNode> built = animated("births.bdae", births);
        ASSERT_TRUE(built);
        CParticleSystemSceneNode& node = *systemOf(*built);
        const struct {
            unsigned ms, count;
        } steps[] = {{0, 0}, {125, 0}, {250, 0}, {375, 0}, {500, 1}, {625, 2}, {750, 3}};
        for (const auto& s : steps) {
            built->onAnimate(s.ms);
            EXPECT_EQ(node.getParticleCount(), s.count) << s.ms << " ms";
        }
    }
    SCOPED_TRACE("directions");
    const intrusive_ptr<CRootSceneNode> built = animated("turns.bdae", turns);
    ASSERT_TRUE(built);
    CParticleSystemSceneNode& node = *systemOf(*built);
    for (unsigned ms = 0; ms <= 1000; ms += kStepMs)
        built->onAnimate(ms);
    ASSERT_EQ(node.getParticleCount(), 8u);
    for (const talvek::ps::SParticle& p : node.getParticleSystem()->getParticles()) {
        SCOPED_TRACE(p.Age);
        // Born in the update at 500 ms or later (each particle ages by its birth step too): the
        // track had turned.
        const bool turned = p.Age <= 0.625f + 1e-6f;
        EXPECT_NEAR(p.Position.X, turned ? 0 : p.Age, 1e-5);
        EXPECT_NEAR(p.Position.Y, turned ? p.Age : 0, 1e-5);
        EXPECT_EQ(p.Velocity, turned ? Vector(0, 1, 0) : Vector(1, 0, 0));
    }
}

// A texture-transform track (offset u) on the material moves the quads' texture coordinates. With
// mapping type 1 a particle at half its life samples the track at offset + half the length: with
// offset 0, length 1 and multiplier 1, at 500 ms; mapping type 0 samples its age.
TEST_F(ParticleSystemAnimator, TextureTransformTracksMoveTheTextureCoordinates)
{
    const struct {
        const char* name;
        std::int32_t mapping;
        float offsetU;  // the key the lone particle samples at age 1 s
    } cases[] = {{"mapping type 1: 500 ms", 1, 0.5f}, {"mapping type 0: its age", 0, 0.9f}};
    int file = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bdae::Emitter e = steadyEmitter();
        e.maxParticles = 1;
        e.life = 2;
        e.animKeyMappingType = c.mapping;
        e.animLength = 1;
        e.animScaleMultiplier = 1;
        bdae::Document d = particleDocument({e});
        d.animations = {track("uv", SChannel::ET_TEXTURE_OFFSET_U, kMaterial, {0, 400, 1000, 9000},
                              floats(1, {0, 0.5, 0.9, 0.9}), "texture0")};
        // The transform's other components: offset v 0, rotation 0, scale 1 and 1.
        const float defaults[5] = {0, 0, 0, 1, 1};
        std::vector<std::uint8_t> bytes(sizeof defaults);
        std::memcpy(bytes.data(), defaults, sizeof defaults);
        d.animations[0].defaults = bdae::AnimationDefaults{31, 5, bytes};
        const intrusive_ptr<CRootSceneNode> built =
            animated("uv" + std::to_string(file++) + ".bdae", d);
        ASSERT_TRUE(built);
        CParticleSystemSceneNode& node = *systemOf(*built);
        EXPECT_TRUE(node.hasTextureTransformTrack());
        built->onAnimate(0);
        built->onAnimate(1000);
        ASSERT_EQ(node.getParticleCount(), 1u);
        ASSERT_EQ(node.getParticleSystem()->getParticles()[0].Age, 1.f);
        const float u = c.offsetU;
        EXPECT_EQ(texCoords(node), (std::vector<float>{u, 0, u, 1, 1 + u, 1, 1 + u, 0}));
    }
}

}  // namespace
}  // namespace particletest
