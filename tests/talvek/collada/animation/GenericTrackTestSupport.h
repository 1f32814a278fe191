// What the generic-track tests share: kit animations in a line (millisecond key times, the key
// values of one source, optional quantisation and default value), the records of a loaded
// document, values as bytes (so that floats compare bit for bit) and an independent model of
// the engine's rotation arithmetic (its product convention and its slerp, in double precision).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "../EffectTestSupport.h"
#include "databuild/Bdae.h"
#include "talvek/collada/CColladaDatabase.h"
#include "talvek/collada/IAnimationTrackEx.h"
#include "talvek/collada/SAnimation.h"
#include "talvek/collada/animation_track/TrackTypes.h"
#include "talvek/core/quaternion.h"

namespace gentrack {

using namespace talvek;
using namespace talvek::collada::animation_track;
namespace bdae = databuild::bdae;
namespace L = databuild::layout::bdae;
using collada::CColladaDatabase;
using collada::IAnimationTrackEx;
using collada::SAnimation;
using Bytes = std::vector<std::uint8_t>;

// The bytes of these floats, or of these byte values.
inline Bytes floats(std::initializer_list<float> values)
{
    Bytes bytes(values.size() * sizeof(float));
    std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}
inline Bytes bytes(std::initializer_list<int> values)
{
    Bytes out;
    for (int v : values)
        out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

// A value for messages: as floats when `asFloats`, else as bytes.
inline std::string describe(const Bytes& value, bool asFloats)
{
    std::ostringstream out;
    out << '(';
    if (asFloats) {
        for (std::size_t i = 0; i + 4 <= value.size(); i += 4) {
            float f;
            std::memcpy(&f, value.data() + i, 4);
            out << (i ? ", " : "") << std::hexfloat << f;
        }
    } else {
        for (std::size_t i = 0; i < value.size(); ++i)
            out << (i ? ", " : "") << int(value[i]);
    }
    return out.str() + ')';
}

// Channel `type` on the target "target": keys at 0, 100, 200 ... ms, their values `components`
// to a key stored as `valueType`.
inline bdae::Animation keyed(std::uint32_t type, std::uint32_t valueType, std::uint32_t components,
                             std::vector<double> values)
{
    bdae::Animation a;
    a.id = "animation";
    std::vector<double> times;
    for (std::size_t k = 0; k * components < values.size(); ++k)
        times.push_back(100.0 * static_cast<double>(k));
    a.sources = {{L::S32, 1, times}, {valueType, components, std::move(values)}};
    a.samplers = {bdae::AnimationSampler{}};
    bdae::AnimationChannel channel;
    channel.target = "target";
    channel.type = type;
    a.channels = {channel};
    return a;
}

inline bdae::Animation quantised(bdae::Animation a, std::uint32_t encoding,
                                 std::vector<float> scale, std::vector<float> offset)
{
    a.quantisation = bdae::AnimationQuantisation{encoding, std::move(scale), std::move(offset)};
    return a;
}

inline bdae::Animation withDefaults(bdae::Animation a, Bytes value, std::uint32_t mask = 0,
                                    std::int32_t count = 0)
{
    a.defaults = bdae::AnimationDefaults{mask, count, std::move(value)};
    return a;
}

// The kit's value type and the quantisation encoding of the element types.
template <class E> struct SStorage;
template <> struct SStorage<float> {
    static constexpr std::uint32_t Type = L::Float;
    static constexpr const char* Name = "float";
};
template <> struct SStorage<char> {
    static constexpr std::uint32_t Type = L::S8;
    static constexpr std::uint32_t Encoding = 0;
    static constexpr const char* Name = "s8";
};
template <> struct SStorage<short> {
    static constexpr std::uint32_t Type = L::S16;
    static constexpr std::uint32_t Encoding = 1;
    static constexpr const char* Name = "s16";
};

// Keys stored as E: floats as they are, integers with this scale and offset.
template <class E>
bdae::Animation stored(std::uint32_t type, std::uint32_t components, std::vector<double> floatKeys,
                       std::vector<double> integerKeys, std::vector<float> scale,
                       std::vector<float> offset)
{
    if constexpr (std::is_same<E, float>::value) {
        (void)integerKeys;
        (void)scale;
        (void)offset;
        return keyed(type, L::Float, components, std::move(floatKeys));
    } else {
        return quantised(keyed(type, SStorage<E>::Type, components, std::move(integerKeys)),
                         SStorage<E>::Encoding, std::move(scale), std::move(offset));
    }
}

// The animation records of a loaded document, in library order.
inline std::vector<const SAnimation*> animationsOf(const CColladaDatabase& database)
{
    std::vector<const SAnimation*> records;
    for (int i = 0;; ++i) {
        const SAnimation* animation = database.getAnimation(i);
        if (!animation)
            return records;
        records.push_back(animation);
    }
}

// The engine's rotation arithmetic, modelled in double precision from its contracts: the product
// a x b turns by a first, then by b (the Hamilton product b a); slerp goes the shorter way and
// blends nearly equal rotations linearly, then normalises.
struct SQuat {
    double x = 0, y = 0, z = 0, w = 1;

    static SQuat of(const core::quaternion& q) { return {q.X, q.Y, q.Z, q.W}; }
    SQuat conjugate() const { return {-x, -y, -z, w}; }
    SQuat scaled(double s) const { return {x * s, y * s, z * s, w * s}; }
    SQuat plus(const SQuat& o) const { return {x + o.x, y + o.y, z + o.z, w + o.w}; }
    double dot(const SQuat& o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }

    // Turns by this, then by b.
    SQuat then(const SQuat& b) const
    {
        const SQuat& a = *this;
        return {b.w * a.x + b.x * a.w + b.y * a.z - b.z * a.y,
                b.w * a.y - b.x * a.z + b.y * a.w + b.z * a.x,
                b.w * a.z + b.x * a.y - b.y * a.x + b.z * a.w,
                b.w * a.w - b.x * a.x - b.y * a.y - b.z * a.z};
    }

    static SQuat slerp(SQuat from, const SQuat& to, double t)
    {
        double cosine = from.dot(to);
        if (cosine < 0) {
            from = from.scaled(-1);
            cosine = -cosine;
        }
        if (1 - cosine >= 0.05) {
            const double theta = std::acos(cosine);
            return from.scaled(std::sin(theta * (1 - t)) / std::sin(theta))
                .plus(to.scaled(std::sin(theta * t) / std::sin(theta)));
        }
        const SQuat mixed = from.scaled(1 - t).plus(to.scaled(t));
        return mixed.scaled(1 / std::sqrt(mixed.dot(mixed)));
    }

    // `angle` radians about a unit axis.
    static SQuat about(double angle, double ax, double ay, double az)
    {
        const double s = std::sin(angle / 2);
        return {ax * s, ay * s, az * s, std::cos(angle / 2)};
    }
};

inline void expectNear(const core::quaternion& ours, const SQuat& model, double tolerance = 1e-6)
{
    EXPECT_NEAR(ours.X, model.x, tolerance);
    EXPECT_NEAR(ours.Y, model.y, tolerance);
    EXPECT_NEAR(ours.Z, model.z, tolerance);
    EXPECT_NEAR(ours.W, model.w, tolerance);
}

}  // namespace gentrack
