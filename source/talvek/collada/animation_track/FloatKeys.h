// What the named tracks share: values of N floats read from and written to the caller's untyped
// buffers (copied, so a buffer need not be aligned), keys of N floats read through SKeyValues
// (false, with nothing written, for a key outside the keys or keys the file does not hold), and
// the weighted sum of float values. Pure functions, callable from any thread.
#pragma once

#include <array>
#include <cstring>

#include "talvek/collada/animation_track/SKeyValues.h"

namespace talvek {
namespace collada {
namespace animation_track {

template <int N> using Floats = std::array<float, N>;

template <int N> Floats<N> loadFloats(const void* value)
{
    Floats<N> result;
    std::memcpy(result.data(), value, sizeof(result));
    return result;
}

template <int N> void storeFloats(void* out, const Floats<N>& value)
{
    std::memcpy(out, value.data(), sizeof(value));
}

// Value j of a contiguous array of N-float values.
template <int N> Floats<N> floatsAt(const void* values, int j)
{
    return loadFloats<N>(static_cast<const unsigned char*>(values) +
                         static_cast<std::ptrdiff_t>(j) * static_cast<std::ptrdiff_t>(N) *
                             static_cast<std::ptrdiff_t>(sizeof(float)));
}

// v(key).
template <int N> bool keyValue(const SAnimation& animation, int sampler, int key, Floats<N>& out)
{
    const float* stored = SKeyValues<float>::of(animation, sampler, N).key(key);
    if (!stored)
        return false;
    std::memcpy(out.data(), stored, sizeof(out));
    return true;
}

// v(key0) + t x (v(key1) - v(key0)) per component.
template <int N>
bool keysBetween(const SAnimation& animation, int sampler, int key0, int key1, float t,
                 Floats<N>& out)
{
    const SKeyValues<float> keys = SKeyValues<float>::of(animation, sampler, N);
    const float* from = keys.key(key0);
    const float* to = keys.key(key1);
    if (!from || !to)
        return false;
    for (int i = 0; i < N; ++i)
        out[i] = from[i] + t * (to[i] - from[i]);
    return true;
}

// value - v(baseKey) per component.
template <int N>
bool minusKey(const SAnimation& animation, int sampler, int baseKey, Floats<N>& value)
{
    Floats<N> base;
    if (!keyValue<N>(animation, sampler, baseKey, base))
        return false;
    for (int i = 0; i < N; ++i)
        value[i] -= base[i];
    return true;
}

// The key-based values of a track of N-float keys on sampler 0, written to out: between two
// keys, that relative to a base key (the difference), one key, one key relative to a base key.
// Out is left as it was when a key is missing.
template <int N>
void writeBetweenKeys(const SAnimation& animation, int key0, int key1, float t, void* out)
{
    Floats<N> value;
    if (keysBetween<N>(animation, 0, key0, key1, t, value))
        storeFloats<N>(out, value);
}

template <int N>
void writeBetweenKeys(const SAnimation& animation, int baseKey, int key0, int key1, float t,
                      void* out)
{
    Floats<N> value;
    if (keysBetween<N>(animation, 0, key0, key1, t, value) &&
        minusKey<N>(animation, 0, baseKey, value))
        storeFloats<N>(out, value);
}

template <int N> void writeKey(const SAnimation& animation, int key, void* out)
{
    Floats<N> value;
    if (keyValue<N>(animation, 0, key, value))
        storeFloats<N>(out, value);
}

template <int N> void writeKey(const SAnimation& animation, int baseKey, int key, void* out)
{
    Floats<N> value;
    if (keyValue<N>(animation, 0, key, value) && minusKey<N>(animation, 0, baseKey, value))
        storeFloats<N>(out, value);
}

// Σ weights[j] x values[j] per component, summed from 0 in index order; 0 for no values.
template <int N> Floats<N> weightedSum(const void* values, const float* weights, int count)
{
    Floats<N> sum{};
    for (int j = 0; j < count; ++j) {
        const Floats<N> value = floatsAt<N>(values, j);
        for (int i = 0; i < N; ++i)
            sum[i] += weights[j] * value[i];
    }
    return sum;
}

}  // namespace animation_track
}  // namespace collada
}  // namespace talvek
