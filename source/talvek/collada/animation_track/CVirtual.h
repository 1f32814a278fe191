// The older per-animation interface over a generic stateless track T (a CVirtualEx): the same
// value rules on the held animation. Its targets are objects (scene nodes, lights, materials), so
// the apply forms that the base would compute into the target memory write nothing here.
//
// The named old tracks (CSceneNodePosition<E> and the others) are this wrapper over their track
// types; the material tracks use the wrapper itself.
#pragma once

#include "talvek/collada/CAnimationTrack.h"
#include "talvek/collada/IAnimationTrackEx.h"

namespace talvek {
namespace collada {
namespace animation_track {

template <class T> class CVirtual : public CAnimationTrack {
public:
    using Track = typename T::Track;
    using CAnimationTrack::applyAddedValue;
    using CAnimationTrack::applyBlendedValue;
    using CAnimationTrack::applyKeyBasedValue;
    using CAnimationTrack::applyValue;
    using CAnimationTrack::getKeyBasedValue;

    explicit CVirtual(SAnimation& animation) : CAnimationTrack(animation) {}

    int getValueSize() const override { return Track::VALUE_SIZE; }
    void getBlendedValue(void* values, float* weights, int count, void* out) const override
    {
        Track::getBlendedValueEx(values, weights, count, out);
    }
    void applyBlendedValue(void*, float*, int, void*, CApplicatorInfo*) override {}
    void getAddedValue(void* values, float* weights, int count, void* out) const override
    {
        Track::getAddedValueEx(values, weights, count, out);
    }
    void applyAddedValue(void*, float*, int, void*, CApplicatorInfo*) override {}
    void getKeyBasedValue(int key0, int key1, float t, void* out) const override
    {
        Track::getKeyBasedValueEx(*m_animation, key0, key1, t, out);
    }
    void applyKeyBasedValue(int key0, int key1, float t, void* target,
                            CApplicatorInfo* info) const override
    {
        Track::applyKeyBasedValueEx(*m_animation, key0, key1, t, target, info);
    }
    void getKeyBasedValue(int key, void* out) const override
    {
        Track::getKeyBasedValueEx(*m_animation, key, out);
    }
    void applyKeyBasedValue(int key, void* target, CApplicatorInfo* info) const override
    {
        Track::applyKeyBasedValueEx(*m_animation, key, target, info);
    }
    const IAnimationTrackEx* getAnimationTrackEx() const override { return &T::getInstance(); }

    virtual void applyValue(void* value, void* target, CApplicatorInfo* info) const
    {
        Track::applyValueEx(value, target, info);
    }
    virtual void getIdentityValue(void* out) const { Track::getIdentityValueEx(out); }
    virtual void applyBlendedValue(void* values, float* weights, int count, void* target,
                                   CApplicatorInfo* info) const
    {
        Track::applyBlendedValueEx(values, weights, count, target, info);
    }
    virtual void applyAddedValue(void* values, float* weights, int count, void* target,
                                 CApplicatorInfo* info) const
    {
        Track::applyAddedValueEx(values, weights, count, target, info);
    }
    virtual void getKeyBasedValue(int baseKey, int key0, int key1, float t, void* out) const
    {
        Track::getKeyBasedValueEx(*m_animation, baseKey, key0, key1, t, out);
    }
    virtual void getKeyBasedValue(int baseKey, int key, void* out) const
    {
        Track::getKeyBasedValueEx(*m_animation, baseKey, key, out);
    }
};

}  // namespace animation_track
}  // namespace collada
}  // namespace talvek
