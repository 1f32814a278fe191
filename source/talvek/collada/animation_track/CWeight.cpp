/*
 * Passes the older per-animation weight calls on: the blend goes to the shared CWeightEx instance
 * with no applicator info, and the key forms compute straight into the target, which is itself the
 * weight float.
 */
#include "talvek/collada/animation_track/CWeight.h"

namespace talvek {
namespace collada {
namespace animation_track {

void CWeight::applyBlendedValue(void* values, float* weights, int count, void* target) const
{
    CWeightEx::s_Instance.applyBlendedValue(values, weights, count, target, nullptr);
}

void CWeight::applyKeyBasedValue(int key0, int key1, float t, void* target) const
{
    getKeyBasedValue(key0, key1, t, target);
}

void CWeight::applyKeyBasedValue(int key, void* target) const
{
    getKeyBasedValue(key, target);
}

}  // namespace animation_track
}  // namespace collada
}  // namespace talvek
