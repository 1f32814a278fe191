// The generic stateless track: gives a track type's static operations (Track, a CApplyValueEx of
// a value type and a mixin) the IAnimationTrackEx interface. One instance per Track, made on the
// first getInstance() (a guarded function-local static) and destroyed at exit. Final, so that its
// by-time operations reach the key-based ones without another virtual call.
//
// Every generic track writes into an object (a scene node, a light, a material): the relative
// apply forms, which would compute into the target memory, write nothing; the weighted forms do
// nothing, as for every track but CVector3dEx.
#pragma once

#include "talvek/collada/CAnimationTrackEx.h"
#include "talvek/collada/detail/KeysAtTime.h"

namespace talvek {
namespace collada {
namespace animation_track {

template <class TrackType> class CVirtualEx final : public CAnimationTrackEx {
public:
    using Track = TrackType;

    static const CVirtualEx& getInstance()
    {
        static const CVirtualEx instance;
        return instance;
    }

    using CAnimationTrackEx::applyKeyBasedValue;
    using CAnimationTrackEx::applyValue;
    using CAnimationTrackEx::getKeyBasedValue;
    using CAnimationTrackEx::getValue;

    int getValueSize() const override { return Track::VALUE_SIZE; }
    void getIdentityValue(void* out) const override { Track::getIdentityValueEx(out); }
    void getBlendedValue(void* values, float* weights, int count, void* out) const override
    {
        Track::getBlendedValueEx(values, weights, count, out);
    }
    void getAddedValue(void* values, float* weights, int count, void* out) const override
    {
        Track::getAddedValueEx(values, weights, count, out);
    }
    void applyBlendedValue(void* values, float* weights, int count, void* target,
                           CApplicatorInfo* info) const override
    {
        Track::applyBlendedValueEx(values, weights, count, target, info);
    }
    void applyAddedValue(void* values, float* weights, int count, void* target,
                         CApplicatorInfo* info) const override
    {
        Track::applyAddedValueEx(values, weights, count, target, info);
    }

    void getKeyBasedValue(const SAnimation& animation, int key0, int key1, float t,
                          void* out) const override
    {
        Track::getKeyBasedValueEx(animation, key0, key1, t, out);
    }
    void getKeyBasedValue(const SAnimation& animation, int baseKey, int key0, int key1, float t,
                          void* out) const override
    {
        Track::getKeyBasedValueEx(animation, baseKey, key0, key1, t, out);
    }
    void getKeyBasedValue(const SAnimation& animation, int key, void* out) const override
    {
        Track::getKeyBasedValueEx(animation, key, out);
    }
    void getKeyBasedValue(const SAnimation& animation, int baseKey, int key,
                          void* out) const override
    {
        Track::getKeyBasedValueEx(animation, baseKey, key, out);
    }

    void applyKeyBasedValue(const SAnimation& animation, int key0, int key1, float t, void* target,
                            CApplicatorInfo* info) const override
    {
        Track::applyKeyBasedValueEx(animation, key0, key1, t, target, info);
    }
    void applyKeyBasedValue(const SAnimation&, int, int, int, float, void*) const override {}
    void applyKeyBasedValue(const SAnimation& animation, int key, void* target,
                            CApplicatorInfo* info) const override
    {
        Track::applyKeyBasedValueEx(animation, key, target, info);
    }
    void applyKeyBasedValue(const SAnimation&, int, int, void*) const override {}

    void getValue(const SAnimation& animation, int time, void* out, bool interpolate) const override
    {
        ByTime::getValue(*this, animation, time, out, interpolate);
    }
    void applyValue(const SAnimation& animation, int time, void* target, CApplicatorInfo* info,
                    bool interpolate) const override
    {
        ByTime::applyValue(*this, animation, time, target, info, interpolate);
    }
    void getValue(const SAnimation& animation, int time, void* out, int& hint,
                  bool interpolate) const override
    {
        ByTime::getValue(*this, animation, time, out, hint, interpolate);
    }
    void applyValue(const SAnimation& animation, int time, void* target, CApplicatorInfo* info,
                    int& hint, bool interpolate) const override
    {
        ByTime::applyValue(*this, animation, time, target, info, hint, interpolate);
    }

    void applyValue(void* value, void* target, CApplicatorInfo* info) const override
    {
        Track::applyValueEx(value, target, info);
    }
    void retrieveValue(void* target, void* out) const override
    {
        Track::retrieveValueEx(target, out);
    }

private:
    using ByTime = detail::SByTime<CVirtualEx>;

    CVirtualEx() = default;
};

}  // namespace animation_track
}  // namespace collada
}  // namespace talvek
