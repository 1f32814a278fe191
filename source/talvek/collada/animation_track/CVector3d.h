// The older interface of the particle vector track (CVector3dEx's values on the held animation);
// the target is the three floats, which the apply forms compute into, the weighted apply blend
// included. Made by CColladaDatabase::constructAnimation with one reference for the creator.
#pragma once

#include "talvek/collada/animation_track/CNamedTrack.h"
#include "talvek/collada/animation_track/CVector3dEx.h"

namespace talvek {
namespace collada {
namespace animation_track {

class CVector3d final : public CNamedTrack<CVector3dEx> {
public:
    using CNamedTrack::getAddedValue;
    using CNamedTrack::getBlendedValue;
    using CNamedTrack::getKeyBasedValue;

    explicit CVector3d(SAnimation& animation) : CNamedTrack(animation) {}

    // out = weight x new + (1 - weight) x out.
    void getBlendedValue(void* values, float* weights, int count, void* out,
                         float weight) const override;
    void getKeyBasedValue(int key0, int key1, float t, void* out, float weight) const override;
    void getKeyBasedValue(int key, void* out, float weight) const override;

    // Relative to the base key: the difference.
    virtual void getKeyBasedValue(int baseKey, int key0, int key1, float t, void* out) const;
    virtual void getKeyBasedValue(int baseKey, int key, void* out) const;
    // The weighted blend.
    virtual void getAddedValue(void* values, float* weights, int count, void* out,
                               float weight) const;
};

}  // namespace animation_track
}  // namespace collada
}  // namespace talvek
