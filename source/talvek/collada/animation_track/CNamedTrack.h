// The older per-animation interface over a named stateless track (CFloatEx, CVector3dEx,
// CVisibilityEx, CWeightEx, CTextureTransformEx): the value size, blend, add and key-based values
// of Ex's instance on the held animation. The old track classes of those kinds derive from it and
// add what differs.
#pragma once

#include "talvek/collada/CAnimationTrack.h"

namespace talvek {
namespace collada {
namespace animation_track {

template <class Ex> class CNamedTrack : public CAnimationTrack {
public:
    using CAnimationTrack::getBlendedValue;
    using CAnimationTrack::getKeyBasedValue;

    explicit CNamedTrack(SAnimation& animation) : CAnimationTrack(animation) {}

    int getValueSize() const override { return Ex::s_Instance.getValueSize(); }
    void getBlendedValue(void* values, float* weights, int count, void* out) const override
    {
        Ex::s_Instance.getBlendedValue(values, weights, count, out);
    }
    void getAddedValue(void* values, float* weights, int count, void* out) const override
    {
        Ex::s_Instance.getAddedValue(values, weights, count, out);
    }
    void getKeyBasedValue(int key0, int key1, float t, void* out) const override
    {
        Ex::s_Instance.getKeyBasedValue(*m_animation, key0, key1, t, out);
    }
    void getKeyBasedValue(int key, void* out) const override
    {
        Ex::s_Instance.getKeyBasedValue(*m_animation, key, out);
    }
    const IAnimationTrackEx* getAnimationTrackEx() const override { return &Ex::s_Instance; }
};

}  // namespace animation_track
}  // namespace collada
}  // namespace talvek
