// The older interface of the visibility track (CVisibilityEx's values on the held animation). The
// target is a scene node: the key-based applies set its visibility, and the apply blend and add
// with info, which would write into the target memory, write nothing. Made by
// CColladaDatabase::constructAnimation with one reference for the creator.
#pragma once

#include "talvek/collada/animation_track/CNamedTrack.h"
#include "talvek/collada/animation_track/CVisibilityEx.h"

namespace talvek {
namespace collada {
namespace animation_track {

class CVisibility final : public CNamedTrack<CVisibilityEx> {
public:
    using CNamedTrack::applyBlendedValue;
    using CNamedTrack::applyKeyBasedValue;

    explicit CVisibility(SAnimation& animation) : CNamedTrack(animation) {}

    void applyBlendedValue(void*, float*, int, void*, CApplicatorInfo*) override {}
    void applyAddedValue(void*, float*, int, void*, CApplicatorInfo*) override {}
    void applyKeyBasedValue(int key0, int key1, float t, void* target,
                            CApplicatorInfo* info) const override;
    void applyKeyBasedValue(int key, void* target, CApplicatorInfo* info) const override;

    // The apply blend of CVisibilityEx.
    virtual void applyBlendedValue(void* values, float* weights, int count, void* target) const;
};

}  // namespace animation_track
}  // namespace collada
}  // namespace talvek
