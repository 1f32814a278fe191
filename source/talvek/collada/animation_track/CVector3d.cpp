/*
 * Forwards the older interface's calls to the shared CVector3dEx instance, which does all the
 * arithmetic. The key-based forms add the held animation to the call; the blend and the add work
 * on the caller's values alone.
 */
#include "talvek/collada/animation_track/CVector3d.h"

namespace talvek {
namespace collada {
namespace animation_track {

// out is read as well as written, so it must already hold three valid floats.
void CVector3d::getBlendedValue(void* values, float* weights, int count, void* out,
                                float weight) const
{
    CVector3dEx::s_Instance.getBlendedValue(values, weights, count, out, weight);
}

void CVector3d::getKeyBasedValue(int key0, int key1, float t, void* out, float weight) const
{
    CVector3dEx::s_Instance.getKeyBasedValue(*m_animation, key0, key1, t, out, weight);
}

void CVector3d::getKeyBasedValue(int key, void* out, float weight) const
{
    CVector3dEx::s_Instance.getKeyBasedValue(*m_animation, key, out, weight);
}

void CVector3d::getKeyBasedValue(int baseKey, int key0, int key1, float t, void* out) const
{
    CVector3dEx::s_Instance.getKeyBasedValue(*m_animation, baseKey, key0, key1, t, out);
}

void CVector3d::getKeyBasedValue(int baseKey, int key, void* out) const
{
    CVector3dEx::s_Instance.getKeyBasedValue(*m_animation, baseKey, key, out);
}

// Calls the blend, so the values are averaged, not summed: 2 and 4 with weights 1 and 1 give 3,
// which weight then mixes into out.
void CVector3d::getAddedValue(void* values, float* weights, int count, void* out,
                              float weight) const
{
    CVector3dEx::s_Instance.getBlendedValue(values, weights, count, out, weight);
}

}  // namespace animation_track
}  // namespace collada
}  // namespace talvek
