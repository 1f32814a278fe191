// The older interface of the particle float track (CFloatEx's values on the held animation); the
// target is the float, which the apply forms compute into. Made by
// CColladaDatabase::constructAnimation with one reference for the creator.
#pragma once

#include "talvek/collada/animation_track/CFloatEx.h"
#include "talvek/collada/animation_track/CNamedTrack.h"

namespace talvek {
namespace collada {
namespace animation_track {

class CFloat final : public CNamedTrack<CFloatEx> {
public:
    explicit CFloat(SAnimation& animation) : CNamedTrack(animation) {}

    // 0.
    virtual void getIdentityValue(void* out) const;
};

}  // namespace animation_track
}  // namespace collada
}  // namespace talvek
