/*
 * Places a voice in space relative to the listener and yields plain integers for it: a distance
 * gain, a cone gain, a left and right pan pair and a Doppler pitch, each in Q14, where 16384 means
 * 1.0. The calculations are const and share no results, so they can run in any order. Inputs that
 * give no usable geometry, such as a zero vector or a NaN, end in a neutral value instead of
 * reaching an integer conversion.
 */
#include <cfloat>
#include <cmath>

#include "driver/DriverCallbackSourceInterface.h"

namespace sonvel {
namespace {

constexpr float kPi = 3.14159265358979f;

float Length(const float v[3])
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

float Dot(const float a[3], const float b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// A gain of the 3D model in Q14. Outside numbers count as 1.0; the bound keeps a voice's
// products inside 32 bits when a source sits closer than its reference distance.
int GainToQ14(float gain)
{
    // NaN must go first: it fails both comparisons below, and converting it to int is undefined.
    if (std::isnan(gain))
        return 16384;
    if (gain < 0)
        gain = 0;
    if (gain > 2)
        gain = 2;
    return static_cast<int>(gain * 16384);
}

float Inverse(float d, float ref, float rolloff)
{
    // With ref 1 and rolloff 1, a distance of 4 gives 1 / (1 + 3) = 0.25, or 4096 in Q14.
    const float denominator = ref + rolloff * (d - ref);
    return denominator <= 0 ? 1.0f : ref / denominator;
}

float Linear(float d, float ref, float max, float rolloff)
{
    const float span = max - ref;
    if (span <= 0)
        return 1.0f;
    // With ref 1, max 11 and rolloff 1, a distance of 6 gives 1 - 5/10 = 0.5.
    const float gain = 1 - rolloff * (d - ref) / span;
    return gain < 0 ? 0.0f : gain;
}

float Exponent(float d, float ref, float rolloff)
{
    // The negated test also catches NaN. A distance of 0 makes the power infinite, which GainToQ14
    // cuts to 2.
    if (!(rolloff > 0 && ref > 0))
        return 1.0f;
    return std::pow(d / ref, -rolloff);
}

float Clamped(float d, float ref, float max)
{
    if (d < ref)
        d = ref;
    if (d > max)
        d = max;
    return d;
}

}  // namespace

Voice3D::Voice3D() : maxDistance(FLT_MAX) {}

int Voice3D::DistanceGain(const Sonvel3DListener& listener, int model) const
{
    float vector[3];
    // A relative position is already an offset from the listener.
    for (int i = 0; i < 3; ++i)
        vector[i] = relative ? position[i] : position[i] - listener.position[i];
    const float d = Length(vector);
    const float ref = referenceDistance;
    switch (model) {
    case SONVEL_DISTANCE_INVERSE:
        return GainToQ14(Inverse(d, ref, rolloff));
    case SONVEL_DISTANCE_INVERSE_CLAMPED:
        return GainToQ14(Inverse(Clamped(d, ref, maxDistance), ref, rolloff));
    case SONVEL_DISTANCE_LINEAR:
        return GainToQ14(Linear(d, ref, maxDistance, rolloff));
    case SONVEL_DISTANCE_LINEAR_CLAMPED:
        return GainToQ14(Linear(Clamped(d, ref, maxDistance), ref, maxDistance, rolloff));
    case SONVEL_DISTANCE_EXPONENT:
        return GainToQ14(Exponent(d, ref, rolloff));
    case SONVEL_DISTANCE_EXPONENT_CLAMPED:
        return GainToQ14(Exponent(Clamped(d, ref, maxDistance), ref, rolloff));
    default:
        return 16384;
    }
}

int Voice3D::ConeGain(const Sonvel3DListener& listener) const
{
    if (coneInner >= 360 || (direction[0] == 0 && direction[1] == 0 && direction[2] == 0))
        return 16384;
    float toListener[3];
    for (int i = 0; i < 3; ++i)
        toListener[i] = relative ? -position[i] : listener.position[i] - position[i];
    float cosine = Dot(direction, toListener) / (Length(direction) * Length(toListener));
    if (std::isnan(cosine))
        return 16384;
    // Rounding can push the quotient just past 1, where acos would return NaN.
    cosine = cosine > 1 ? 1 : (cosine < -1 ? -1 : cosine);
    const float angle = std::acos(cosine) * 180 / kPi;
    const float inner = coneInner / 2;
    const float outer = coneOuter / 2;
    if (angle <= inner)
        return 16384;
    if (angle >= outer)
        return GainToQ14(coneOuterGain);
    const float span = outer - inner;
    if (!(span > 0))
        return 16384;
    // Cone angles are full widths, hence the halves. With 60 and 120 degrees and an outer gain of
    // 0, an angle of 45 gives (60 - 45) / 30 = 0.5.
    return GainToQ14((outer - angle + coneOuterGain * (angle - inner)) / span);
}

void Voice3D::Pan(const Sonvel3DListener& listener, int& left, int& right) const
{
    float x = 0;
    if (relative) {
        const float d = Length(position);
        if (d != 0)
            x = position[0] / d;
    } else {
        float vector[3];
        for (int i = 0; i < 3; ++i)
            vector[i] = position[i] - listener.position[i];
        const float* at = listener.at;
        const float* up = listener.up;
        // The cross product at x up points to the listener's right: at (0,0,-1) and up (0,1,0)
        // give (1,0,0).
        const float side[3] = {at[1] * up[2] - at[2] * up[1], at[2] * up[0] - at[0] * up[2],
                               at[0] * up[1] - at[1] * up[0]};
        const float lengths = Length(vector) * Length(side);
        if (lengths != 0)
            x = Dot(vector, side) / lengths;
    }
    if (std::isnan(x))
        x = 0;
    x = x > 1 ? 1 : (x < -1 ? -1 : x);
    // Constant power, as r² + l² = 1: a centred source gets 11585 on both sides, one fully right
    // gets 16384 and 0.
    const float r = std::sqrt((x + 1) / 2);
    const float l = std::sqrt(1 - r * r);
    right = static_cast<int>(r * 16384);
    left = static_cast<int>(l * 16384);
}

int Voice3D::DopplerPitch(const Sonvel3DListener& listener, float dopplerFactor,
                          float alteredSpeedOfSound) const
{
    if (!(dopplerFactor > 0))
        return 16384;
    float toListener[3];
    for (int i = 0; i < 3; ++i)
        toListener[i] = relative ? -position[i] : listener.position[i] - position[i];
    // The vector is not normalised: l, vs and vl all carry the distance as a factor, which cancels
    // in the quotient.
    const float l = Length(toListener) * alteredSpeedOfSound;
    const float vs = Dot(toListener, velocity);
    const float vl = relative ? 0.0f : Dot(toListener, listener.velocity);
    if (!(l - vs > 0))
        return 16384;
    // At distance 10 and speed 340, a source approaching at 34 gives 340 / 3060 + 1 = 1.11, or
    // 18204.
    const float f = (vs - (vl < l ? vl : l)) / (l - vs) + 1;
    if (std::isnan(f))
        return 16384;
    if (f > 2.9f)
        return 47513;
    if (f < 0.001f)
        return 16;
    return static_cast<int>(f * 16384);
}

}  // namespace sonvel
