// The track of a material's texture transform (channel types 63 to 67: offset U, offset V,
// rotation in degrees, scale U, scale V). A value is those five floats; the identity is
// (0, 0, 0, 1, 1). One animation animates several components: channel j, of one of those types,
// keys its component on sampler j, and the components no channel names keep the animation's
// defaults value (five floats; without it the by-time forms write nothing).
//
// Only the by-time forms with a hint evaluate keys (each channel searching its own sampler); the
// key-based operations, and so the by-time forms without a hint, do nothing. The target is the
// material: a value becomes a texture matrix (rotation about the centre (0.5, 0.5), then scale,
// then offset) set, as element 0, on the parameter the CMaterialApplicatorInfo names; without an
// info nothing is written. Blend and add start from the identity and add each weighted value,
// leaving the inputs as they are. One process-wide instance, s_Instance; see IAnimationTrackEx
// for the contract.
#pragma once

#include "talvek/collada/CAnimationTrackEx.h"

namespace talvek {
namespace collada {
namespace animation_track {

class CTextureTransformEx final : public CAnimationTrackEx {
public:
    static constexpr int VALUE_SIZE = 5 * sizeof(float);
    static const CTextureTransformEx s_Instance;

    using CAnimationTrackEx::applyAddedValue;
    using CAnimationTrackEx::applyBlendedValue;
    using CAnimationTrackEx::applyValue;
    using CAnimationTrackEx::getAddedValue;
    using CAnimationTrackEx::getBlendedValue;
    using CAnimationTrackEx::getKeyBasedValue;
    using CAnimationTrackEx::getValue;

    int getValueSize() const override { return VALUE_SIZE; }
    void getIdentityValue(void* out) const override;
    void getBlendedValue(void* values, float* weights, int count, void* out) const override;
    void getAddedValue(void* values, float* weights, int count, void* out) const override;
    void getKeyBasedValue(const SAnimation&, int, int, float, void*) const override {}
    void getKeyBasedValue(const SAnimation&, int, int, int, float, void*) const override {}
    void getKeyBasedValue(const SAnimation&, int, void*) const override {}
    void getKeyBasedValue(const SAnimation&, int, int, void*) const override {}

    // The defaults with each channel's component at the time; the hint is neither read nor
    // written (the channels search samplers of their own).
    void getValue(const SAnimation& animation, int time, void* out, int& hint,
                  bool interpolate) const override;
    // That value, as a texture matrix into the material.
    void applyValue(const SAnimation& animation, int time, void* target, CApplicatorInfo* info,
                    int& hint, bool interpolate) const override;
    // The same relative to each channel's key at or before baseTime: the named components less
    // their base key's value, the others the absolute defaults.
    void getValue(const SAnimation& animation, int baseTime, int time, void* out, int& hint,
                  bool interpolate) const override;
    void applyValue(void* value, void* target, CApplicatorInfo* info) const override;
    // A material parameter is not read back.
    void retrieveValue(void*, void*) const override {}

    // Without an info there is no parameter to write: nothing is computed or written.
    virtual void applyBlendedValue(void*, float*, int, void*) const {}
    virtual void applyAddedValue(void*, float*, int, void*) const {}

private:
    constexpr CTextureTransformEx() = default;
};

}  // namespace animation_track
}  // namespace collada
}  // namespace talvek
