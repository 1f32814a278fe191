/*
 * Evaluates the five floats of a texture transform and turns them into a matrix parameter of a
 * material. valueAt starts from the animation's defaults and overwrites the slots that its
 * channels animate; the get forms store that result, while the apply forms pass it to
 * applyTransform. Nothing is kept between calls, and the hints are neither read nor written.
 */
#include "talvek/collada/animation_track/CTextureTransformEx.h"

#include <cstring>

#include "talvek/collada/CApplicatorInfo.h"
#include "talvek/collada/animation_track/FloatKeys.h"
#include "talvek/core/CMatrix4.h"
#include "talvek/video/CMaterial.h"

namespace talvek {
namespace collada {
namespace animation_track {

namespace {

using Transform = Floats<5>;

// Slot order throughout: offset U, offset V, rotation in degrees, scale U, scale V.
constexpr Transform kIdentity = {0.0f, 0.0f, 0.0f, 1.0f, 1.0f};

// Degrees to radians with the constant the content was made with (0x40490FE9), not pi.
constexpr float kPi = 3.141596f;

// The value at `time`, relative to `baseTime` when it is given; false when the animation has no
// defaults value of five floats.
bool valueAt(const SAnimation& animation, int time, const int* baseTime, bool interpolate,
             Transform& value)
{
    const SAnimationDefaults* defaults = animation.Defaults.get();
    const std::uint8_t* stored =
        defaults ? defaults->Value.get(CTextureTransformEx::VALUE_SIZE) : nullptr;
    if (!stored)
        return false;
    // Slots that no channel overwrites keep these defaults, which stay absolute even when a base
    // time is given.
    std::memcpy(value.data(), stored, sizeof(value));
    for (int j = 0; j < animation.ChannelCount; ++j) {
        const SChannel* channel = animation.getChannel(j);
        // A null channel ends the scan but keeps the slots written so far, whereas a channel of
        // another type is merely skipped.
        if (!channel)
            break;
        if (channel->ChannelType < SChannel::ET_TEXTURE_OFFSET_U ||
            channel->ChannelType > SChannel::ET_TEXTURE_SCALE_V)
            continue;
        int key = 0;
        float t = 0.0f;
        // The following key is read only when the search reports a position between keys and the
        // caller wants interpolation; otherwise the found key's value is held.
        const bool between = animation.findKeyFrameNo(j, time, key, t) && interpolate;
        Floats<1> component;
        // A channel whose sampler or keys are missing contributes nothing.
        if (between ? !keysBetween<1>(animation, j, key, key + 1, t, component)
                    : !keyValue<1>(animation, j, key, component))
            continue;
        if (baseTime) {
            int baseKey = 0;
            // The base is the single key found for the base time, without interpolation. If it
            // cannot be subtracted, the slot keeps its default rather than take an absolute value
            // among relative ones.
            animation.findKeyFrameNo(j, *baseTime, baseKey);
            if (!minusKey<1>(animation, j, baseKey, component))
                continue;
        }
        // The channel type is the slot index, so the five enumerators must stay consecutive and in
        // slot order: ET_TEXTURE_OFFSET_U gives 0 and ET_TEXTURE_SCALE_V gives 4.
        value[channel->ChannelType - SChannel::ET_TEXTURE_OFFSET_U] = component[0];
    }
    return true;
}

Transform blendOf(const void* values, const float* weights, int count)
{
    Transform result = kIdentity;
    for (int j = 0; j < count; ++j) {
        const Transform value = floatsAt<5>(values, j);
        for (int i = 0; i < 5; ++i)
            result[i] += weights[j] * value[i];
    }
    return result;
}

void applyTransform(const Transform& value, void* target, CApplicatorInfo* info)
{
    // A stored 90 becomes 0.5 x 3.141596 = 1.570798 radians. The pair 0.5, 0.5 passed below is the
    // rotation centre, the middle of the unit texture square.
    const float angle = value[2] / 180.0f * kPi;
    const core::CMatrix4<float> matrix = core::buildTextureTransform<float>(
        angle, {0.5f, 0.5f}, {value[0], value[1]}, {value[3], value[4]});
    static_cast<video::CMaterial*>(target)->setParameter(
        static_cast<CMaterialApplicatorInfo*>(info)->ParameterId, 0, matrix);
}

}  // namespace

const CTextureTransformEx CTextureTransformEx::s_Instance;

void CTextureTransformEx::getIdentityValue(void* out) const
{
    storeFloats<5>(out, kIdentity);
}

void CTextureTransformEx::getBlendedValue(void* values, float* weights, int count, void* out) const
{
    storeFloats<5>(out, blendOf(values, weights, count));
}

void CTextureTransformEx::getAddedValue(void* values, float* weights, int count, void* out) const
{
    storeFloats<5>(out, blendOf(values, weights, count));
}

void CTextureTransformEx::getValue(const SAnimation& animation, int time, void* out, int&,
                                   bool interpolate) const
{
    Transform value;
    // Without whole defaults nothing is stored, so the caller's buffer keeps its earlier contents.
    if (valueAt(animation, time, nullptr, interpolate, value))
        storeFloats<5>(out, value);
}

void CTextureTransformEx::applyValue(const SAnimation& animation, int time, void* target,
                                     CApplicatorInfo* info, int&, bool interpolate) const
{
    Transform value;
    // applyTransform reads the parameter id through info without a check, so a null info has to
    // stop here.
    if (info && valueAt(animation, time, nullptr, interpolate, value))
        applyTransform(value, target, info);
}

void CTextureTransformEx::getValue(const SAnimation& animation, int baseTime, int time, void* out,
                                   int&, bool interpolate) const
{
    Transform value;
    if (valueAt(animation, time, &baseTime, interpolate, value))
        storeFloats<5>(out, value);
}

void CTextureTransformEx::applyValue(void* value, void* target, CApplicatorInfo* info) const
{
    if (info)
        applyTransform(loadFloats<5>(value), target, info);
}

}  // namespace animation_track
}  // namespace collada
}  // namespace talvek
