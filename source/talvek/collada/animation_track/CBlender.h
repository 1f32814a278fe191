// How the generic tracks combine values with weights, by value kind: CBlender<Value, N, Element>
// for N floats (vectors and material floats), N colour bytes, and the rotations
// (CBlender<core::quaternion, 1, core::quaternion>). Each gives the identity value, the blend of
// absolute values and the add of relative ones. `values` is a contiguous array of `count` values;
// nothing is allocated; the inputs are only read.
#pragma once

#include <cstring>

#include "talvek/collada/animation_track/TrackValues.h"
#include "talvek/core/quaternion.h"

namespace talvek {
namespace collada {

namespace detail {
// The inverse rotation of a unit quaternion: x, y and z negated.
inline core::quaternion conjugate(const core::quaternion& q)
{
    return core::quaternion(-q.X, -q.Y, -q.Z, q.W);
}
}  // namespace detail

namespace animation_track {

template <class Value, int N, class Element> struct CBlender;

// N floats. One value is taken as it is, whatever its weight; otherwise the weighted sum, per
// component from 0 in index order (no values: all zeros). Relative values add the same way.
template <class Value, int N> struct CBlender<Value, N, float> {
    static_assert(sizeof(Value) == N * sizeof(float), "the value is N packed floats");

    static void getIdentityValue(Value& out) { out = detail::zeroValue<Value>(); }

    static void getBlendedValue(const void* values, const float* weights, int count, Value& out)
    {
        if (count == 1) {
            out = detail::loadValue<Value>(values, 0);
            return;
        }
        float sum[N] = {};
        for (int j = 0; j < count; ++j) {
            float value[N];
            std::memcpy(value, static_cast<const unsigned char*>(values) + j * sizeof(Value),
                        sizeof(Value));
            for (int i = 0; i < N; ++i)
                sum[i] = sum[i] + weights[j] * value[i];
        }
        std::memcpy(static_cast<void*>(&out), sum, sizeof(Value));
    }

    static void getAddedValue(const void* values, const float* weights, int count, Value& out)
    {
        getBlendedValue(values, weights, count, out);
    }
};

// N colour bytes: as N floats, with each weighted sum (single precision) converted back to a
// byte; sums wrap at 256.
template <class Value, int N> struct CBlender<Value, N, unsigned char> {
    static_assert(sizeof(Value) == N, "the value is N bytes");

    static void getIdentityValue(Value& out) { out = detail::zeroValue<Value>(); }

    static void getBlendedValue(const void* values, const float* weights, int count, Value& out)
    {
        if (count == 1) {
            out = detail::loadValue<Value>(values, 0);
            return;
        }
        float sum[N] = {};
        for (int j = 0; j < count; ++j) {
            const unsigned char* value = static_cast<const unsigned char*>(values) + j * N;
            for (int i = 0; i < N; ++i)
                sum[i] = sum[i] + weights[j] * static_cast<float>(value[i]);
        }
        unsigned char bytes[N];
        for (int i = 0; i < N; ++i)
            bytes[i] = detail::toColorByte(sum[i]);
        std::memcpy(static_cast<void*>(&out), bytes, N);
    }

    static void getAddedValue(const void* values, const float* weights, int count, Value& out)
    {
        getBlendedValue(values, weights, count, out);
    }
};

// Rotations, through core::quaternion::slerp; no normalisation follows.
template <> struct CBlender<core::quaternion, 1, core::quaternion> {
    static void getIdentityValue(core::quaternion& out) { out.makeIdentity(); }

    // From the first value whose weight is not 0, each later one with a weight is slerped in by
    // its share of the weights so far. A first weight of exactly 1 takes that value alone; no
    // weighted value gives the identity.
    static void getBlendedValue(const void* values, const float* weights, int count,
                                core::quaternion& out)
    {
        int first = 0;
        while (first < count && weights[first] == 0.0f)
            ++first;
        core::quaternion blended;
        if (first < count) {
            blended = detail::loadValue<core::quaternion>(values, first);
            float sum = weights[first];
            if (sum != 1.0f) {
                for (int k = first + 1; k < count; ++k) {
                    const float weight = weights[k];
                    if (weight == 0.0f)
                        continue;
                    sum = sum + weight;
                    blended.slerp(blended, detail::loadValue<core::quaternion>(values, k),
                                  weight / sum);
                }
            }
        }
        out = blended;
    }

    // The product, in index order, of each value's rotation scaled by its weight (slerped from
    // the identity); a negative weight turns the inverse rotation, a weight of 0 or NaN none.
    static void getAddedValue(const void* values, const float* weights, int count,
                              core::quaternion& out)
    {
        const core::quaternion identity;
        core::quaternion sum;
        for (int j = 0; j < count; ++j) {
            const float weight = weights[j];
            const core::quaternion value = detail::loadValue<core::quaternion>(values, j);
            core::quaternion part;
            if (weight > 0.0f)
                part.slerp(identity, value, weight);
            else if (weight < 0.0f)
                part.slerp(identity, detail::conjugate(value), -weight);
            else
                continue;
            sum = sum * part;
        }
        out = sum;
    }
};

}  // namespace animation_track
}  // namespace collada
}  // namespace talvek
