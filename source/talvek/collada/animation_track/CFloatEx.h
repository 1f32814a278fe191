// The track of one float inside a particle system (channel types 28 to 32, 34 to 38, 40 to 46).
// The target is the float itself: the apply forms compute into it. Keys are one float each,
// interpolated as v(key0) + t x (v(key1) - v(key0)); blend and add are the weighted sum. One
// process-wide instance, s_Instance; see IAnimationTrackEx for the contract.
#pragma once

#include "talvek/collada/CAnimationTrackEx.h"

namespace talvek {
namespace collada {
namespace animation_track {

class CFloatEx final : public CAnimationTrackEx {
public:
    static const CFloatEx s_Instance;

    using CAnimationTrackEx::applyValue;
    using CAnimationTrackEx::getAddedValue;
    using CAnimationTrackEx::getBlendedValue;
    using CAnimationTrackEx::getKeyBasedValue;

    int getValueSize() const override { return sizeof(float); }
    void getIdentityValue(void* out) const override;
    void getBlendedValue(void* values, float* weights, int count, void* out) const override;
    void getAddedValue(void* values, float* weights, int count, void* out) const override;
    void getKeyBasedValue(const SAnimation& animation, int key0, int key1, float t,
                          void* out) const override;
    void getKeyBasedValue(const SAnimation& animation, int baseKey, int key0, int key1, float t,
                          void* out) const override;
    void getKeyBasedValue(const SAnimation& animation, int key, void* out) const override;
    void getKeyBasedValue(const SAnimation& animation, int baseKey, int key,
                          void* out) const override;
    void applyValue(void* value, void* target, CApplicatorInfo* info) const override;

private:
    constexpr CFloatEx() = default;
};

}  // namespace animation_track
}  // namespace collada
}  // namespace talvek
