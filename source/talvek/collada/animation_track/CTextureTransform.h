// The older interface of the texture-transform track (CTextureTransformEx's values on the held
// animation). Only the apply by time with hint evaluates keys and writes the texture matrix into
// the material; the key-based forms, the get-by-time forms (the hint left as it is) and the apply
// blend and add with info do nothing. Made by CColladaDatabase::constructAnimation with one
// reference for the creator.
#pragma once

#include "talvek/collada/animation_track/CNamedTrack.h"
#include "talvek/collada/animation_track/CTextureTransformEx.h"

namespace talvek {
namespace collada {
namespace animation_track {

class CTextureTransform final : public CNamedTrack<CTextureTransformEx> {
public:
    using CNamedTrack::applyBlendedValue;
    using CNamedTrack::applyValue;

    explicit CTextureTransform(SAnimation& animation) : CNamedTrack(animation) {}

    void applyBlendedValue(void*, float*, int, void*, CApplicatorInfo*) override {}
    void applyAddedValue(void*, float*, int, void*, CApplicatorInfo*) override {}
    void getValue(int, void*, bool) const override {}
    void getValue(int, void*, int&, bool) const override {}
    void getValue(int, void*, float, bool) const override {}
    void getValue(int, void*, int&, float, bool) const override {}
    void applyValue(int time, void* target, CApplicatorInfo* info, int& hint,
                    bool interpolate) const override;
};

}  // namespace animation_track
}  // namespace collada
}  // namespace talvek
