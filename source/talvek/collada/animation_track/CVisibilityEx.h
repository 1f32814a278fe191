// The track of a scene node's visibility (channel type 20). A value is a 32-bit integer, 1
// visible, 0 hidden; a key is a float, visible from 1.0 on (0.99 is hidden, NaN too). The target is
// the scene node (setVisible). The blend is visible unless a weighted value is hidden; the add is
// hidden unless a weighted value is visible (a weight other than 0 counts). The relative forms
// give the key's own visibility; the relative applies of IAnimationTrackEx write nothing (a node
// is not a value slot), the appended ones apply the key's visibility. One process-wide instance,
// s_Instance; see IAnimationTrackEx for the contract.
#pragma once

#include "talvek/collada/CAnimationTrackEx.h"

namespace talvek {
namespace collada {
namespace animation_track {

class CVisibilityEx final : public CAnimationTrackEx {
public:
    static const CVisibilityEx s_Instance;

    using CAnimationTrackEx::applyAddedValue;
    using CAnimationTrackEx::applyBlendedValue;
    using CAnimationTrackEx::applyKeyBasedValue;
    using CAnimationTrackEx::applyValue;
    using CAnimationTrackEx::getAddedValue;
    using CAnimationTrackEx::getBlendedValue;
    using CAnimationTrackEx::getKeyBasedValue;

    int getValueSize() const override { return sizeof(int); }
    void getIdentityValue(void* out) const override;
    void getBlendedValue(void* values, float* weights, int count, void* out) const override;
    void getAddedValue(void* values, float* weights, int count, void* out) const override;
    // setVisible(true), then setVisible(false) at the first hidden value of a weight other than 0.
    void applyBlendedValue(void* values, float* weights, int count, void* target,
                           CApplicatorInfo* info) const override;
    // setVisible(false), then setVisible(true) at the first visible value of a weight other than
    // 0.
    void applyAddedValue(void* values, float* weights, int count, void* target,
                         CApplicatorInfo* info) const override;
    // key0's visibility; t and key1 are not used.
    void getKeyBasedValue(const SAnimation& animation, int key0, int key1, float t,
                          void* out) const override;
    // The base key is not used.
    void getKeyBasedValue(const SAnimation& animation, int baseKey, int key0, int key1, float t,
                          void* out) const override;
    void getKeyBasedValue(const SAnimation& animation, int key, void* out) const override;
    void getKeyBasedValue(const SAnimation& animation, int baseKey, int key,
                          void* out) const override;
    void applyKeyBasedValue(const SAnimation& animation, int key0, int key1, float t, void* target,
                            CApplicatorInfo* info) const override;
    void applyKeyBasedValue(const SAnimation&, int, int, int, float, void*) const override {}
    void applyKeyBasedValue(const SAnimation& animation, int key, void* target,
                            CApplicatorInfo* info) const override;
    void applyKeyBasedValue(const SAnimation&, int, int, void*) const override {}
    // Visible when the value's first byte is not 0.
    void applyValue(void* value, void* target, CApplicatorInfo* info) const override;
    // The node's visible flag, 0 or 1, into the first byte of out; the other bytes are not
    // written.
    void retrieveValue(void* target, void* out) const override;

    // The key's visibility, as the apply forms without base key.
    virtual void applyKeyBasedValue(const SAnimation& animation, int baseKey, int key0, int key1,
                                    float t, void* target, CApplicatorInfo* info) const;
    virtual void applyKeyBasedValue(const SAnimation& animation, int baseKey, int key, void* target,
                                    CApplicatorInfo* info) const;

private:
    constexpr CVisibilityEx() = default;
};

}  // namespace animation_track
}  // namespace collada
}  // namespace talvek
