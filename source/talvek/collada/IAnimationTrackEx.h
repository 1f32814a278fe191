// The value side of an animation: a track turns the keys of an SAnimation into values of one
// layout, combines values with weights and writes them into what the channel animates (a scene
// node, a light, a material, a morph weight, a particle parameter).
//
// Tracks hold no state. There is one process-wide instance per kind (value type, target kind,
// key encoding), never created or freed by callers; every call gets the animation it reads and
// the buffer or target it writes. A value is getValueSize() bytes in the track's layout; arrays
// of values are contiguous blocks of that size. The caller keeps the key hint and the buffers, so
// any number of threads may share an instance with buffers, hints and targets of their own.
//
// Key indices come from the key search of the animation (SAnimation::findKeyFrameNo): key1 is
// key0 + 1, t in [0, 1] the factor between them; times are milliseconds. A track chosen for an
// animation by CColladaDatabase::getAnimationTrackEx reads only keys that animation holds; a key
// outside the animation's keys writes nothing.
//
// The relative forms give a value relative to a base key (for additive layers); the weighted
// forms mix a new value into what the output already holds. The apply forms write into the
// target; their defaults here compute into the target memory, which suits plain value slots.
#pragma once

namespace talvek {
namespace collada {

struct SAnimation;

namespace animation_track {
class CApplicatorInfo;
}

class IAnimationTrackEx {
public:
    using CApplicatorInfo = animation_track::CApplicatorInfo;

    virtual ~IAnimationTrackEx() = default;

    // Bytes of one value.
    virtual int getValueSize() const = 0;
    // The neutral value, where a blend or an additive layer starts.
    virtual void getIdentityValue(void* out) const = 0;
    // `count` values with their weights: a blend of absolute values, a sum of relative ones.
    virtual void getBlendedValue(void* values, float* weights, int count, void* out) const = 0;
    virtual void getAddedValue(void* values, float* weights, int count, void* out) const = 0;
    virtual void applyBlendedValue(void* values, float* weights, int count, void* target,
                                   CApplicatorInfo* info) const;
    virtual void applyAddedValue(void* values, float* weights, int count, void* target,
                                 CApplicatorInfo* info) const;

    // Between key0 and key1 at t; relative to baseKey; of one key; one key relative to baseKey.
    virtual void getKeyBasedValue(const SAnimation& animation, int key0, int key1, float t,
                                  void* out) const = 0;
    virtual void getKeyBasedValue(const SAnimation& animation, int baseKey, int key0, int key1,
                                  float t, void* out) const = 0;
    virtual void getKeyBasedValue(const SAnimation& animation, int key, void* out) const = 0;
    virtual void getKeyBasedValue(const SAnimation& animation, int baseKey, int key,
                                  void* out) const = 0;

    // out = weight x new value + (1 - weight) x out, where a track implements it.
    virtual void getBlendedValue(void* values, float* weights, int count, void* out,
                                 float weight) const;
    virtual void getAddedValue(void* values, float* weights, int count, void* out,
                               float weight) const;
    virtual void getKeyBasedValue(const SAnimation& animation, int key0, int key1, float t,
                                  void* out, float weight) const;
    virtual void getKeyBasedValue(const SAnimation& animation, int key, void* out,
                                  float weight) const;

    virtual void applyKeyBasedValue(const SAnimation& animation, int key0, int key1, float t,
                                    void* target, CApplicatorInfo* info) const;
    virtual void applyKeyBasedValue(const SAnimation& animation, int baseKey, int key0, int key1,
                                    float t, void* target) const;
    virtual void applyKeyBasedValue(const SAnimation& animation, int key, void* target,
                                    CApplicatorInfo* info) const;
    virtual void applyKeyBasedValue(const SAnimation& animation, int baseKey, int key,
                                    void* target) const;

    // No track writes a weighted value into a target.
    virtual void applyBlendedValue(void* values, float* weights, int count, void* target,
                                   CApplicatorInfo* info, float weight) const;
    virtual void applyAddedValue(void* values, float* weights, int count, void* target,
                                 CApplicatorInfo* info, float weight) const;
    virtual void applyKeyBasedValue(const SAnimation& animation, int key0, int key1, float t,
                                    void* target, CApplicatorInfo* info, float weight) const;
    virtual void applyKeyBasedValue(const SAnimation& animation, int key, void* target,
                                    CApplicatorInfo* info, float weight) const;

    // By time on sampler 0: the key search, then the two-keys form when `interpolate` is set and
    // the time lies between keys, else the one-key form. The forms with a hint start the search
    // there and leave the key found in it. CAnimationTrackEx gives them.
    virtual void getValue(const SAnimation& animation, int time, void* out,
                          bool interpolate) const = 0;
    virtual void applyValue(const SAnimation& animation, int time, void* target,
                            CApplicatorInfo* info, bool interpolate) const;
    virtual void getValue(const SAnimation& animation, int time, void* out, int& hint,
                          bool interpolate) const = 0;
    virtual void applyValue(const SAnimation& animation, int time, void* target,
                            CApplicatorInfo* info, int& hint, bool interpolate) const;

    // Writes one value, already computed, into the target.
    virtual void applyValue(void* value, void* target, CApplicatorInfo* info) const = 0;
};

}  // namespace collada
}  // namespace talvek
