// The track of three floats inside a particle system (channel types 33 and 39: a direction, a
// spin axis). The target is the three floats: the apply forms compute into them. Keys are three
// floats each, interpolated per component as v(key0) + t x (v(key1) - v(key0)). The blend is a
// running weighted mean; the add is the weighted sum. The only track with weighted forms: the
// weighted blend, two keys and one key mix the new value into the output,
// out = weight x new + (1 - weight) x out. One process-wide instance, s_Instance; see
// IAnimationTrackEx for the contract.
#pragma once

#include "talvek/collada/CAnimationTrackEx.h"

namespace talvek {
namespace collada {
namespace animation_track {

class CVector3dEx final : public CAnimationTrackEx {
public:
    static constexpr int VALUE_SIZE = 3 * sizeof(float);
    static const CVector3dEx s_Instance;

    using CAnimationTrackEx::applyValue;
    using CAnimationTrackEx::getAddedValue;
    using CAnimationTrackEx::getBlendedValue;
    using CAnimationTrackEx::getKeyBasedValue;

    int getValueSize() const override { return VALUE_SIZE; }
    void getIdentityValue(void* out) const override;
    // One value: itself, whatever its weight. Two: values[0] + s x (values[1] - values[0]) with
    // s = weights[1] / (weights[1] + weights[0]). More: the running mean r = values[0], then
    // r += (weights[j] / (weights[0] + ... + weights[j])) x (values[j] - r). None: out unchanged.
    void getBlendedValue(void* values, float* weights, int count, void* out) const override;
    void getAddedValue(void* values, float* weights, int count, void* out) const override;
    void getKeyBasedValue(const SAnimation& animation, int key0, int key1, float t,
                          void* out) const override;
    void getKeyBasedValue(const SAnimation& animation, int baseKey, int key0, int key1, float t,
                          void* out) const override;
    void getKeyBasedValue(const SAnimation& animation, int key, void* out) const override;
    void getKeyBasedValue(const SAnimation& animation, int baseKey, int key,
                          void* out) const override;
    // No values: out unchanged.
    void getBlendedValue(void* values, float* weights, int count, void* out,
                         float weight) const override;
    void getKeyBasedValue(const SAnimation& animation, int key0, int key1, float t, void* out,
                          float weight) const override;
    void getKeyBasedValue(const SAnimation& animation, int key, void* out,
                          float weight) const override;
    void applyValue(void* value, void* target, CApplicatorInfo* info) const override;

private:
    constexpr CVector3dEx() = default;
};

}  // namespace animation_track
}  // namespace collada
}  // namespace talvek
