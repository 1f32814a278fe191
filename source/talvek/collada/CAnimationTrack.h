// The older track interface: one reference-counted object per animation, holding the animation
// (not owned: the record lives in its resource file, which the owner keeps loaded) and offering
// the operations of IAnimationTrackEx without the animation argument. The scene-node animator and
// the game's camera tracks use it; CColladaDatabase::constructAnimation makes one for an
// animation. The key hint lives with the caller. Renderer thread only.
//
// The defaults here compute into the target memory, which suits plain value slots (a particle
// parameter, a morph weight); tracks with object targets replace them.
#pragma once

#include "talvek/IReferenceCounted.h"

namespace talvek {
namespace collada {

class IAnimationTrackEx;
struct SAnimation;

namespace animation_track {
class CApplicatorInfo;
}

class CAnimationTrack : public IReferenceCounted {
public:
    using CApplicatorInfo = animation_track::CApplicatorInfo;

    // One reference for the creator.
    explicit CAnimationTrack(SAnimation& animation) : m_animation(&animation) {}

    const SAnimation& getAnimation() const { return *m_animation; }

    virtual int getValueSize() const = 0;
    virtual void getBlendedValue(void* values, float* weights, int count, void* out) const = 0;
    virtual void applyBlendedValue(void* values, float* weights, int count, void* target,
                                   CApplicatorInfo* info);
    virtual void getAddedValue(void* values, float* weights, int count, void* out) const = 0;
    virtual void applyAddedValue(void* values, float* weights, int count, void* target,
                                 CApplicatorInfo* info);
    virtual void getKeyBasedValue(int key0, int key1, float t, void* out) const = 0;
    virtual void applyKeyBasedValue(int key0, int key1, float t, void* target,
                                    CApplicatorInfo* info) const;
    virtual void getKeyBasedValue(int key, void* out) const = 0;
    virtual void applyKeyBasedValue(int key, void* target, CApplicatorInfo* info) const;
    virtual void getBlendedValue(void* values, float* weights, int count, void* out,
                                 float weight) const;
    virtual void applyBlendedValue(void* values, float* weights, int count, void* target,
                                   CApplicatorInfo* info, float weight) const;
    virtual void getKeyBasedValue(int key0, int key1, float t, void* out, float weight) const;
    virtual void applyKeyBasedValue(int key0, int key1, float t, void* target,
                                    CApplicatorInfo* info, float weight) const;
    virtual void getKeyBasedValue(int key, void* out, float weight) const;
    virtual void applyKeyBasedValue(int key, void* target, CApplicatorInfo* info,
                                    float weight) const;
    // The stateless track with the same value rules; null when there is none.
    virtual const IAnimationTrackEx* getAnimationTrackEx() const = 0;

    // By time on sampler 0 of the held animation, as IAnimationTrackEx's by-time operations.
    virtual void getValue(int time, void* out, bool interpolate) const;
    virtual void applyValue(int time, void* target, CApplicatorInfo* info, bool interpolate) const;
    virtual void getValue(int time, void* out, int& hint, bool interpolate) const;
    virtual void applyValue(int time, void* target, CApplicatorInfo* info, int& hint,
                            bool interpolate) const;
    virtual void getValue(int time, void* out, float weight, bool interpolate) const;
    virtual void applyValue(int time, void* target, CApplicatorInfo* info, float weight,
                            bool interpolate) const;
    virtual void getValue(int time, void* out, int& hint, float weight, bool interpolate) const;
    virtual void applyValue(int time, void* target, CApplicatorInfo* info, int& hint, float weight,
                            bool interpolate) const;

protected:
    SAnimation* m_animation;
};

}  // namespace collada
}  // namespace talvek
