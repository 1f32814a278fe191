/*
 * Computes a morph weight as a single float through the one-float helpers of FloatKeys.h. Blend
 * and add are the same weighted sum, not divided by the total weight: values 0.2 and 0.6 at
 * weights 0.5 and 0.5 give 0.4. The key forms write only when the keys they need are found;
 * otherwise the output keeps its content. The methods keep no state, so one instance serves
 * different animations.
 */
#include "talvek/collada/animation_track/CWeightEx.h"

#include <cstring>

#include "talvek/collada/animation_track/FloatKeys.h"

namespace talvek {
namespace collada {
namespace animation_track {

const CWeightEx CWeightEx::s_Instance;

void CWeightEx::getIdentityValue(void* out) const
{
    // Zero is also what the weighted sum gives for a count of 0.
    storeFloats<1>(out, {0.0f});
}

void CWeightEx::getBlendedValue(void* values, float* weights, int count, void* out) const
{
    storeFloats<1>(out, weightedSum<1>(values, weights, count));
}

void CWeightEx::getAddedValue(void* values, float* weights, int count, void* out) const
{
    storeFloats<1>(out, weightedSum<1>(values, weights, count));
}

void CWeightEx::applyBlendedValue(void* values, float* weights, int count, void* target,
                                  CApplicatorInfo*) const
{
    storeFloats<1>(target, weightedSum<1>(values, weights, count));
}

void CWeightEx::getKeyBasedValue(const SAnimation& animation, int key0, int key1, float t,
                                 void* out) const
{
    writeBetweenKeys<1>(animation, key0, key1, t, out);
}

void CWeightEx::getKeyBasedValue(const SAnimation& animation, int, int key0, int key1, float t,
                                 void* out) const
{
    // Passing the base key on would select the overload that subtracts it.
    writeBetweenKeys<1>(animation, key0, key1, t, out);
}

void CWeightEx::getKeyBasedValue(const SAnimation& animation, int key, void* out) const
{
    writeKey<1>(animation, key, out);
}

void CWeightEx::getKeyBasedValue(const SAnimation& animation, int, int key, void* out) const
{
    writeKey<1>(animation, key, out);
}

void CWeightEx::applyValue(void* value, void* target, CApplicatorInfo*) const
{
    std::memcpy(target, value, sizeof(float));
}

void CWeightEx::applyAddedValue(void* values, float* weights, int count, void* target) const
{
    storeFloats<1>(target, weightedSum<1>(values, weights, count));
}

void CWeightEx::applyKeyBasedValue(const SAnimation& animation, int baseKey, int key, void* target,
                                   CApplicatorInfo*) const
{
    // The one form here that takes a difference: v(key) 0.75 and v(baseKey) 0.5 write 0.25. If
    // either key is missing, the target is left alone.
    writeKey<1>(animation, baseKey, key, target);
}

}  // namespace animation_track
}  // namespace collada
}  // namespace talvek
