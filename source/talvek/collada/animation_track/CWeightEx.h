// The track of one morph target's weight (channel type 14). The target is the weight float: the
// apply forms compute into it. Keys are one float each, interpolated as
// v(key0) + t x (v(key1) - v(key0)); blend and add are the weighted sum. The relative forms give
// the absolute value (a weight is never layered), except the appended apply-relative form, which
// writes v(key) - v(baseKey). One process-wide instance, s_Instance; see IAnimationTrackEx for the
// contract.
#pragma once

#include "talvek/collada/CAnimationTrackEx.h"

namespace talvek {
namespace collada {
namespace animation_track {

class CWeightEx final : public CAnimationTrackEx {
public:
    static const CWeightEx s_Instance;

    using CAnimationTrackEx::applyAddedValue;
    using CAnimationTrackEx::applyBlendedValue;
    using CAnimationTrackEx::applyKeyBasedValue;
    using CAnimationTrackEx::applyValue;
    using CAnimationTrackEx::getAddedValue;
    using CAnimationTrackEx::getBlendedValue;
    using CAnimationTrackEx::getKeyBasedValue;

    int getValueSize() const override { return sizeof(float); }
    void getIdentityValue(void* out) const override;
    void getBlendedValue(void* values, float* weights, int count, void* out) const override;
    void getAddedValue(void* values, float* weights, int count, void* out) const override;
    // The weighted sum into the target; the apply add with info writes nothing.
    void applyBlendedValue(void* values, float* weights, int count, void* target,
                           CApplicatorInfo* info) const override;
    void getKeyBasedValue(const SAnimation& animation, int key0, int key1, float t,
                          void* out) const override;
    // The base key is not used.
    void getKeyBasedValue(const SAnimation& animation, int baseKey, int key0, int key1, float t,
                          void* out) const override;
    void getKeyBasedValue(const SAnimation& animation, int key, void* out) const override;
    // The base key is not used.
    void getKeyBasedValue(const SAnimation& animation, int baseKey, int key,
                          void* out) const override;
    void applyValue(void* value, void* target, CApplicatorInfo* info) const override;

    // The weighted sum into the target.
    virtual void applyAddedValue(void* values, float* weights, int count, void* target) const;
    // v(key) - v(baseKey) into the target.
    virtual void applyKeyBasedValue(const SAnimation& animation, int baseKey, int key, void* target,
                                    CApplicatorInfo* info) const;

private:
    constexpr CWeightEx() = default;
};

}  // namespace animation_track
}  // namespace collada
}  // namespace talvek
