/*
 * Passes visibility calls to the shared CVisibilityEx instance, adding the held animation where a
 * key is read.
 */
#include "talvek/collada/animation_track/CVisibility.h"

namespace talvek {
namespace collada {
namespace animation_track {

void CVisibility::applyKeyBasedValue(int key0, int key1, float t, void* target,
                                     CApplicatorInfo* info) const
{
    CVisibilityEx::s_Instance.applyKeyBasedValue(*m_animation, key0, key1, t, target, info);
}

void CVisibility::applyKeyBasedValue(int key, void* target, CApplicatorInfo* info) const
{
    CVisibilityEx::s_Instance.applyKeyBasedValue(*m_animation, key, target, info);
}

// This form has no info to pass on; nullptr is enough because CVisibilityEx's apply blend ignores
// that argument.
void CVisibility::applyBlendedValue(void* values, float* weights, int count, void* target) const
{
    CVisibilityEx::s_Instance.applyBlendedValue(values, weights, count, target, nullptr);
}

}  // namespace animation_track
}  // namespace collada
}  // namespace talvek
