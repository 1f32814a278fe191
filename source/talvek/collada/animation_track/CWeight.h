// The older interface of the morph-weight track (CWeightEx's values on the held animation); the
// target is the weight float, which the apply forms compute into. Made by
// CColladaDatabase::constructAnimation with one reference for the creator.
#pragma once

#include "talvek/collada/animation_track/CNamedTrack.h"
#include "talvek/collada/animation_track/CWeightEx.h"

namespace talvek {
namespace collada {
namespace animation_track {

class CWeight final : public CNamedTrack<CWeightEx> {
public:
    using CNamedTrack::applyBlendedValue;
    using CNamedTrack::applyKeyBasedValue;

    explicit CWeight(SAnimation& animation) : CNamedTrack(animation) {}

    // The blend, two-keys and one-key values written into the target float.
    virtual void applyBlendedValue(void* values, float* weights, int count, void* target) const;
    virtual void applyKeyBasedValue(int key0, int key1, float t, void* target) const;
    virtual void applyKeyBasedValue(int key, void* target) const;
};

}  // namespace animation_track
}  // namespace collada
}  // namespace talvek
