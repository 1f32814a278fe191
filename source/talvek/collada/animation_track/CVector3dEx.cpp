/*
 * Computes, blends and stores three-float values. The plain forms overwrite out; the weighted
 * forms first compute the same kind of value and then mix it into what out already holds. Both
 * blends share blendOf, and the three weighted forms share mixInto, while key reading is left to
 * the FloatKeys helpers. With nothing to blend, or no value from the keys in a weighted form, out
 * keeps its content.
 */
#include "talvek/collada/animation_track/CVector3dEx.h"

#include <cstring>

#include "talvek/collada/animation_track/FloatKeys.h"

namespace talvek {
namespace collada {
namespace animation_track {

namespace {

using Vector = Floats<3>;

// The blend of count >= 1 values.
Vector blendOf(const void* values, const float* weights, int count)
{
    Vector r = floatsAt<3>(values, 0);
    // Returns before any division, so a single value is kept even when its weight is 0.
    if (count == 1)
        return r;
    if (count == 2) {
        const Vector to = floatsAt<3>(values, 1);
        // The sum is the divisor, so it must not be 0. Weights 1 and 3 give s = 0.75, taking 2 and
        // 10 to 8.
        const float s = weights[1] / (weights[1] + weights[0]);
        for (int i = 0; i < 3; ++i)
            r[i] = r[i] + s * (to[i] - r[i]);
        return r;
    }
    float sum = weights[0];
    for (int j = 1; j < count; ++j) {
        sum += weights[j];
        // sum already includes weight j, which keeps r the mean of the values so far. Values 0, 4,
        // 10 with weights 1, 1, 2: s = 1/2 gives 2, then s = 2/4 gives 6, the same as (0 + 4 + 20)
        // / 4.
        const float s = weights[j] / sum;
        const Vector value = floatsAt<3>(values, j);
        for (int i = 0; i < 3; ++i)
            r[i] = r[i] + s * (value[i] - r[i]);
    }
    return r;
}

// out = weight x value + (1 - weight) x out.
void mixInto(void* out, const Vector& value, float weight)
{
    // The old content takes part in the result: out 8, value 4 and weight 0.25 give 1 + 6 = 7.
    Vector mixed = loadFloats<3>(out);
    for (int i = 0; i < 3; ++i)
        mixed[i] = weight * value[i] + (1.0f - weight) * mixed[i];
    storeFloats<3>(out, mixed);
}

}  // namespace

// The constexpr constructor makes this constant-initialised, so other static initialisers can
// already use it.
const CVector3dEx CVector3dEx::s_Instance;

void CVector3dEx::getIdentityValue(void* out) const
{
    storeFloats<3>(out, {0.0f, 0.0f, 0.0f});
}

void CVector3dEx::getBlendedValue(void* values, float* weights, int count, void* out) const
{
    if (count > 0)
        storeFloats<3>(out, blendOf(values, weights, count));
}

void CVector3dEx::getAddedValue(void* values, float* weights, int count, void* out) const
{
    // Stores without testing count, unlike the blend.
    storeFloats<3>(out, weightedSum<3>(values, weights, count));
}

void CVector3dEx::getKeyBasedValue(const SAnimation& animation, int key0, int key1, float t,
                                   void* out) const
{
    writeBetweenKeys<3>(animation, key0, key1, t, out);
}

void CVector3dEx::getKeyBasedValue(const SAnimation& animation, int baseKey, int key0, int key1,
                                   float t, void* out) const
{
    writeBetweenKeys<3>(animation, baseKey, key0, key1, t, out);
}

void CVector3dEx::getKeyBasedValue(const SAnimation& animation, int key, void* out) const
{
    writeKey<3>(animation, key, out);
}

void CVector3dEx::getKeyBasedValue(const SAnimation& animation, int baseKey, int key,
                                   void* out) const
{
    writeKey<3>(animation, baseKey, key, out);
}

void CVector3dEx::getBlendedValue(void* values, float* weights, int count, void* out,
                                  float weight) const
{
    if (count > 0)
        mixInto(out, blendOf(values, weights, count), weight);
}

void CVector3dEx::getKeyBasedValue(const SAnimation& animation, int key0, int key1, float t,
                                   void* out, float weight) const
{
    Vector value;
    // value is set only when the helper returns true, so it must not be mixed in otherwise.
    if (keysBetween<3>(animation, 0, key0, key1, t, value))
        mixInto(out, value, weight);
}

void CVector3dEx::getKeyBasedValue(const SAnimation& animation, int key, void* out,
                                   float weight) const
{
    Vector value;
    if (keyValue<3>(animation, 0, key, value))
        mixInto(out, value, weight);
}

void CVector3dEx::applyValue(void* value, void* target, CApplicatorInfo*) const
{
    std::memcpy(target, value, VALUE_SIZE);
}

}  // namespace animation_track
}  // namespace collada
}  // namespace talvek
