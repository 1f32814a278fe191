// What the scene-node animator tests share: kit documents written below a null device's data
// root and opened by name, animations of one channel built in a line, the animator of a document
// and its scene, and a track of the older interface that records what the animator asks of it
// (for channel types that no track plays).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "databuild/Bdae.h"
#include "talvek/collada/CAnimationTrack.h"
#include "talvek/collada/CColladaDatabase.h"
#include "talvek/collada/CRootSceneNode.h"
#include "talvek/collada/CSceneNodeAnimator.h"
#include "talvek/collada/ConstructionTestSupport.h"
#include "talvek/collada/SAnimation.h"
#include "testsupport/talvek/Adopt.h"

namespace animtest {

using namespace talvek;
namespace bdae = databuild::bdae;
namespace L = databuild::layout::bdae;
using boost::intrusive_ptr;
using collada::CAnimationTrack;
using collada::CColladaDatabase;
using collada::CRootSceneNode;
using collada::CSceneNodeAnimator;
using collada::SAnimation;
using collada::SChannel;
using testsupport::adopt;

// Key times as the file stores them: frames of 8 or 16 bits, or milliseconds.
inline bdae::Values frames8(std::vector<double> keys)
{
    return {L::U8, 1, std::move(keys)};
}
inline bdae::Values frames16(std::vector<double> keys)
{
    return {L::U16, 1, std::move(keys)};
}
inline bdae::Values milliseconds(std::vector<double> keys)
{
    return {L::S32, 1, std::move(keys)};
}
inline bdae::Values floats(std::uint32_t components, std::vector<double> values)
{
    return {L::Float, components, std::move(values)};
}

// One channel of that type on `target`, keyed by sampler 0 (source 0 the times, 1 the values).
// The parameter is the byte for most types and the parameter's name for 62 to 67.
inline bdae::Animation animation(const std::string& id, std::uint32_t type,
                                 const std::string& target, bdae::Values times, bdae::Values values,
                                 std::uint32_t interpolation = 1, std::uint32_t parameter = 0,
                                 const std::string& parameterName = "")
{
    bdae::Animation a;
    a.id = id;
    a.sources = {std::move(times), std::move(values)};
    a.samplers = {{interpolation, 0, 1, {-1, -1}}};
    a.channels = {{target, type, parameter, parameterName}};
    return a;
}

// Three floats as the defaults of a component or angle channel.
inline bdae::AnimationDefaults vectorDefaults(std::uint32_t mask, float x, float y, float z)
{
    std::vector<std::uint8_t> bytes(12);
    const float v[3] = {x, y, z};
    std::memcpy(bytes.data(), v, sizeof v);
    return {mask, 3, bytes};
}

// A track of the older interface over any animation: four-byte values, each apply by time
// recorded with its target, info and hint; getValue writes the time as a float.
class CRecordingTrack : public CAnimationTrack {
public:
    struct SApply {
        int Time;
        void* Target;
        CApplicatorInfo* Info;
        int Hint;
        bool Interpolate;
    };

    explicit CRecordingTrack(const SAnimation& animation)
        : CAnimationTrack(const_cast<SAnimation&>(animation))
    {
    }

    int getValueSize() const override { return 4; }
    void getBlendedValue(void*, float*, int, void*) const override {}
    void getAddedValue(void*, float*, int, void*) const override {}
    void getKeyBasedValue(int, int, float, void*) const override {}
    void getKeyBasedValue(int, void*) const override {}
    const collada::IAnimationTrackEx* getAnimationTrackEx() const override { return nullptr; }
    using CAnimationTrack::applyValue;
    using CAnimationTrack::getValue;
    void applyValue(int time, void* target, CApplicatorInfo* info, int& hint,
                    bool interpolate) const override
    {
        applies.push_back({time, target, info, hint, interpolate});
        // Moves the hint on, so that shared and own hints can be told apart.
        ++hint;
    }
    void getValue(int time, void* out, int& hint, bool interpolate) const override
    {
        const float value = static_cast<float>(time) + (interpolate ? 0.5f : 0.0f);
        std::memcpy(out, &value, sizeof value);
        ++hint;
    }

    mutable std::vector<SApply> applies;
};

// A null device on a data root whose documents the animators are built from.
class AnimatorTest : public constructtest::ConstructionTest {
protected:
    // The document's animator as the database builds it (null when it builds none).
    static intrusive_ptr<CSceneNodeAnimator> animatorOf(const CColladaDatabase& database)
    {
        return adopt(static_cast<CSceneNodeAnimator*>(database.constructAnimator()));
    }

    // The document's scene without its animator.
    intrusive_ptr<CRootSceneNode> sceneOf(const CColladaDatabase& database)
    {
        intrusive_ptr<CRootSceneNode> scene = adopt(database.constructScene(driver(), false));
        EXPECT_TRUE(scene);
        return scene;
    }

    // The record of the animation of that id; fails the test when the animator holds none.
    static int recordOf(const CSceneNodeAnimator& animator, const char* id)
    {
        for (int j = 0; j < animator.getTargetCount(); ++j) {
            const SAnimation& a =
                animator.getTrackRecords()[static_cast<std::size_t>(j)].Track->getAnimation();
            if (a.Id.c_str() && std::strcmp(a.Id.c_str(), id) == 0)
                return j;
        }
        ADD_FAILURE() << "no track of " << id;
        return -1;
    }
};

}  // namespace animtest
