/*
 * Forwards the apply by time to the shared stateless instance, adding only the held animation, so
 * both interfaces evaluate keys identically.
 */
#include "talvek/collada/animation_track/CTextureTransform.h"

namespace talvek {
namespace collada {
namespace animation_track {

void CTextureTransform::applyValue(int time, void* target, CApplicatorInfo* info, int& hint,
                                   bool interpolate) const
{
    CTextureTransformEx::s_Instance.applyValue(*m_animation, time, target, info, hint, interpolate);
}

}  // namespace animation_track
}  // namespace collada
}  // namespace talvek
