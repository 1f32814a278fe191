/*
 * Evaluates a one-float track by running the shared float-key helpers at width 1, so each out
 * pointer needs room for one float. The methods keep no results between calls.
 */
#include "talvek/collada/animation_track/CFloatEx.h"

#include <cstring>

#include "talvek/collada/animation_track/FloatKeys.h"

namespace talvek {
namespace collada {
namespace animation_track {

// The constexpr constructor makes this constant-initialised, so static constructors in other
// source files can already use it.
const CFloatEx CFloatEx::s_Instance;

void CFloatEx::getIdentityValue(void* out) const
{
    storeFloats<1>(out, {0.0f});
}

void CFloatEx::getBlendedValue(void* values, float* weights, int count, void* out) const
{
    storeFloats<1>(out, weightedSum<1>(values, weights, count));
}

// Relative floats add linearly, so this is the same sum as the blend: 2 and 4 weighted 0.5 and
// 0.25 give 2.
void CFloatEx::getAddedValue(void* values, float* weights, int count, void* out) const
{
    storeFloats<1>(out, weightedSum<1>(values, weights, count));
}

void CFloatEx::getKeyBasedValue(const SAnimation& animation, int key0, int key1, float t,
                                void* out) const
{
    writeBetweenKeys<1>(animation, key0, key1, t, out);
}

void CFloatEx::getKeyBasedValue(const SAnimation& animation, int baseKey, int key0, int key1,
                                float t, void* out) const
{
    writeBetweenKeys<1>(animation, baseKey, key0, key1, t, out);
}

void CFloatEx::getKeyBasedValue(const SAnimation& animation, int key, void* out) const
{
    writeKey<1>(animation, key, out);
}

void CFloatEx::getKeyBasedValue(const SAnimation& animation, int baseKey, int key, void* out) const
{
    writeKey<1>(animation, baseKey, key, out);
}

void CFloatEx::applyValue(void* value, void* target, CApplicatorInfo*) const
{
    // Copying bytes puts no alignment demand on either pointer, but the two floats must not
    // overlap.
    std::memcpy(target, value, sizeof(float));
}

}  // namespace animation_track
}  // namespace collada
}  // namespace talvek
