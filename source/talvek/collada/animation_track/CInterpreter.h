// How the generic tracks turn keys into values: the four key-based forms (two keys at t, two
// keys relative to a base key, one key, one key relative to a base key), each returning false,
// with out untouched, when a key, the quantisation or the default value is not there.
//
// - CInterpreter<Value, E, N, Policy>: N floats (position, scale, material floats) or N colour
//   bytes, E the stored element type (CInputReader). SUseDefaultLerp<E> takes all N components
//   from the keys; SUseDefaultValues<K, E> takes component K from the keys (one stored element a
//   key) and the others, copied as they are, from the animation's default value, which holds the
//   whole value (a position or scale component track moves one axis and keeps the others at
//   their defaults).
// - CInterpreterQuaternion<E>: rotations stored as x, y, z, w.
// - CInterpreterQuaternionAngle<E>: an angle in radians a key about the axis the default value
//   holds (3 floats).
//
// Colour channels are computed in single precision from the bytes and converted back
// (detail::toColorByte); their differences wrap at 256. Stateless; any thread.
#pragma once

#include <cstring>

#include "talvek/collada/SAnimation.h"
#include "talvek/collada/animation_track/CBlender.h"
#include "talvek/collada/animation_track/CInputReader.h"
#include "talvek/collada/animation_track/TrackValues.h"
#include "talvek/core/quaternion.h"
#include "talvek/core/vector3d.h"

namespace talvek {
namespace collada {

namespace detail {

// The arithmetic of decoded elements: floats as they are; colour bytes back from single
// precision as colours are, and differences modulo 256.
template <class D> struct SDecodedMath;
template <> struct SDecodedMath<float> {
    static float fromFloat(float value) { return value; }
    static float difference(float a, float b) { return a - b; }
};
template <> struct SDecodedMath<unsigned char> {
    static unsigned char fromFloat(float value) { return toColorByte(value); }
    static unsigned char difference(unsigned char a, unsigned char b)
    {
        return static_cast<unsigned char>(a - b);
    }
};

// The first `size` bytes of the animation's default value; null when the record or its value
// is not there whole.
inline const unsigned char* defaultValue(const SAnimation& animation, unsigned size)
{
    const SAnimationDefaults* defaults = animation.Defaults.get();
    return defaults ? defaults->Value.get(size) : nullptr;
}

}  // namespace detail

namespace animation_track {

template <class E> struct SUseDefaultLerp {
};
template <int K, class E> struct SUseDefaultValues {
};

template <class Value, class E, int N, class Policy> class CInterpreter;

template <class Value, class E, int N> class CInterpreter<Value, E, N, SUseDefaultLerp<E>> {
    using Reader = CInputReader<E, N>;
    using D = typename Reader::Decoded;
    using Math = detail::SDecodedMath<D>;
    static_assert(sizeof(Value) == N * sizeof(D), "the value is the N decoded elements");

public:
    // (1 - t) x v(key0) + t x v(key1), the first product added to 0 first.
    static bool getKeyBasedValue(const SAnimation& animation, int key0, int key1, float t,
                                 Value& out)
    {
        const Reader reader(animation);
        D a[N], b[N];
        if (!reader.get(key0, a) || !reader.get(key1, b))
            return false;
        D value[N];
        for (int i = 0; i < N; ++i) {
            value[i] = Math::fromFloat(0.0f + (1.0f - t) * static_cast<float>(a[i]) +
                                       t * static_cast<float>(b[i]));
        }
        std::memcpy(static_cast<void*>(&out), value, sizeof(Value));
        return true;
    }

    // (v(key0) + t x (v(key1) - v(key0))) - v(base): colours are converted before the base is
    // subtracted.
    static bool getKeyBasedValue(const SAnimation& animation, int baseKey, int key0, int key1,
                                 float t, Value& out)
    {
        const Reader reader(animation);
        D base[N], a[N], b[N];
        if (!reader.get(baseKey, base) || !reader.get(key0, a) || !reader.get(key1, b))
            return false;
        D value[N];
        for (int i = 0; i < N; ++i) {
            const float from = static_cast<float>(a[i]);
            value[i] = Math::difference(
                Math::fromFloat(from + t * (static_cast<float>(b[i]) - from)), base[i]);
        }
        std::memcpy(static_cast<void*>(&out), value, sizeof(Value));
        return true;
    }

    static bool getKeyBasedValue(const SAnimation& animation, int key, Value& out)
    {
        D value[N];
        if (!Reader(animation).get(key, value))
            return false;
        std::memcpy(static_cast<void*>(&out), value, sizeof(Value));
        return true;
    }

    static bool getKeyBasedValue(const SAnimation& animation, int baseKey, int key, Value& out)
    {
        const Reader reader(animation);
        D base[N], value[N];
        if (!reader.get(baseKey, base) || !reader.get(key, value))
            return false;
        for (int i = 0; i < N; ++i)
            value[i] = Math::difference(value[i], base[i]);
        std::memcpy(static_cast<void*>(&out), value, sizeof(Value));
        return true;
    }
};

template <class Value, class E, int N, int K>
class CInterpreter<Value, E, N, SUseDefaultValues<K, E>> {
    using Reader = CInputReader<E, 1>;
    using D = typename Reader::Decoded;
    using Math = detail::SDecodedMath<D>;
    static_assert(sizeof(Value) == N * sizeof(D), "the value is the N decoded elements");
    static_assert(K >= 0 && K < N, "the animated component is one of the value's");

public:
    // c(key0) + t x (c(key1) - c(key0)).
    static bool getKeyBasedValue(const SAnimation& animation, int key0, int key1, float t,
                                 Value& out)
    {
        const Reader reader(animation);
        D value[N], a, b;
        if (!defaults(animation, value) || !reader.get(key0, &a) || !reader.get(key1, &b))
            return false;
        value[K] = interpolated(a, b, t);
        std::memcpy(static_cast<void*>(&out), value, sizeof(Value));
        return true;
    }

    // The two keys' differences from the base key, interpolated; the other components stay the
    // absolute defaults.
    static bool getKeyBasedValue(const SAnimation& animation, int baseKey, int key0, int key1,
                                 float t, Value& out)
    {
        const Reader reader(animation);
        D value[N], base, a, b;
        if (!defaults(animation, value) || !reader.get(baseKey, &base) || !reader.get(key0, &a) ||
            !reader.get(key1, &b))
            return false;
        value[K] = interpolated(Math::difference(a, base), Math::difference(b, base), t);
        std::memcpy(static_cast<void*>(&out), value, sizeof(Value));
        return true;
    }

    static bool getKeyBasedValue(const SAnimation& animation, int key, Value& out)
    {
        D value[N];
        if (!defaults(animation, value) || !Reader(animation).get(key, &value[K]))
            return false;
        std::memcpy(static_cast<void*>(&out), value, sizeof(Value));
        return true;
    }

    static bool getKeyBasedValue(const SAnimation& animation, int baseKey, int key, Value& out)
    {
        const Reader reader(animation);
        D value[N], base, animated;
        if (!defaults(animation, value) || !reader.get(baseKey, &base) ||
            !reader.get(key, &animated))
            return false;
        value[K] = Math::difference(animated, base);
        std::memcpy(static_cast<void*>(&out), value, sizeof(Value));
        return true;
    }

private:
    static bool defaults(const SAnimation& animation, D (&value)[N])
    {
        const unsigned char* bytes = detail::defaultValue(animation, sizeof(Value));
        if (!bytes)
            return false;
        std::memcpy(value, bytes, sizeof(Value));
        return true;
    }

    static D interpolated(D a, D b, float t)
    {
        const float from = static_cast<float>(a);
        return Math::fromFloat(from + t * (static_cast<float>(b) - from));
    }
};

template <class E> class CInterpreterQuaternion {
    using Reader = CInputReader<E, 4>;
    using Blender = CBlender<core::quaternion, 1, core::quaternion>;

public:
    // The rotation blend of the two keys with the weights 1 - t and t.
    static bool getKeyBasedValue(const SAnimation& animation, int key0, int key1, float t,
                                 core::quaternion& out)
    {
        const Reader reader(animation);
        core::quaternion keys[2];
        if (!read(reader, key0, keys[0]) || !read(reader, key1, keys[1]))
            return false;
        const float weights[2] = {1.0f - t, t};
        Blender::getBlendedValue(keys, weights, 2, out);
        return true;
    }

    // The rotation from the base key: conj(v(base)) x slerp(v(key0), v(key1), t).
    static bool getKeyBasedValue(const SAnimation& animation, int baseKey, int key0, int key1,
                                 float t, core::quaternion& out)
    {
        const Reader reader(animation);
        core::quaternion base, a, b;
        if (!read(reader, baseKey, base) || !read(reader, key0, a) || !read(reader, key1, b))
            return false;
        core::quaternion between;
        between.slerp(a, b, t);
        out = detail::conjugate(base) * between;
        return true;
    }

    static bool getKeyBasedValue(const SAnimation& animation, int key, core::quaternion& out)
    {
        return read(Reader(animation), key, out);
    }

    static bool getKeyBasedValue(const SAnimation& animation, int baseKey, int key,
                                 core::quaternion& out)
    {
        const Reader reader(animation);
        core::quaternion base, value;
        if (!read(reader, baseKey, base) || !read(reader, key, value))
            return false;
        out = detail::conjugate(base) * value;
        return true;
    }

private:
    static bool read(const Reader& reader, int key, core::quaternion& out)
    {
        float xyzw[4];
        if (!reader.get(key, xyzw))
            return false;
        out.set(xyzw[0], xyzw[1], xyzw[2], xyzw[3]);
        return true;
    }
};

template <class E> class CInterpreterQuaternionAngle {
    using Reader = CInputReader<E, 1>;

public:
    // The rotation by a(key0) + t x (a(key1) - a(key0)).
    static bool getKeyBasedValue(const SAnimation& animation, int key0, int key1, float t,
                                 core::quaternion& out)
    {
        const Reader reader(animation);
        core::vector3d<float> axis;
        float a, b;
        if (!readAxis(animation, axis) || !reader.get(key0, &a) || !reader.get(key1, &b))
            return false;
        out.fromAngleAxis(a + t * (b - a), axis);
        return true;
    }

    // conj(rotation(a(base))) x slerp(rotation(a(key0)), rotation(a(key1)), t).
    static bool getKeyBasedValue(const SAnimation& animation, int baseKey, int key0, int key1,
                                 float t, core::quaternion& out)
    {
        const Reader reader(animation);
        core::vector3d<float> axis;
        float base, a, b;
        if (!readAxis(animation, axis) || !reader.get(baseKey, &base) || !reader.get(key0, &a) ||
            !reader.get(key1, &b))
            return false;
        core::quaternion between;
        between.slerp(rotation(a, axis), rotation(b, axis), t);
        out = detail::conjugate(rotation(base, axis)) * between;
        return true;
    }

    static bool getKeyBasedValue(const SAnimation& animation, int key, core::quaternion& out)
    {
        core::vector3d<float> axis;
        float angle;
        if (!readAxis(animation, axis) || !Reader(animation).get(key, &angle))
            return false;
        out.fromAngleAxis(angle, axis);
        return true;
    }

    static bool getKeyBasedValue(const SAnimation& animation, int baseKey, int key,
                                 core::quaternion& out)
    {
        const Reader reader(animation);
        core::vector3d<float> axis;
        float base, angle;
        if (!readAxis(animation, axis) || !reader.get(baseKey, &base) || !reader.get(key, &angle))
            return false;
        out = detail::conjugate(rotation(base, axis)) * rotation(angle, axis);
        return true;
    }

private:
    static bool readAxis(const SAnimation& animation, core::vector3d<float>& axis)
    {
        const unsigned char* bytes = detail::defaultValue(animation, sizeof(axis));
        if (!bytes)
            return false;
        std::memcpy(static_cast<void*>(&axis), bytes, sizeof(axis));
        return true;
    }

    static core::quaternion rotation(float angle, const core::vector3d<float>& axis)
    {
        core::quaternion q;
        q.fromAngleAxis(angle, axis);
        return q;
    }
};

}  // namespace animation_track
}  // namespace collada
}  // namespace talvek
