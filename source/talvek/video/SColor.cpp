/*
 * Blends byte colours and converts float colours to bytes, with different rules for values outside
 * the byte range: blending clamps to 0..255, while conversion keeps the low 8 bits. Both paths
 * test a float's range before casting it to an integer.
 */
#include "talvek/video/SColor.h"

#include <cmath>

namespace talvek {
namespace video {

namespace {

uint32_t interpolateChannel(uint32_t a, uint32_t b, float f)
{
    const float value = f * static_cast<float>(a) + (1.0f - f) * static_cast<float>(b);
    // Negated so that a NaN, which fails every comparison, also gives 0.
    if (!(value > 0.0f)) {
        return 0;
    }
    if (value >= 255.0f) {
        return 255;
    }
    // Truncates: channels 255 and 0 at f = 0.5 give 127.5, stored as 127.
    return static_cast<uint32_t>(value);
}

uint32_t channelByte(float component)
{
    const float value = 255.0f * component;
    // Converting a NaN, a negative or an out-of-range float to unsigned is undefined.
    if (!(value > 0.0f) || value >= 4294967296.0f) {
        return 0;
    }
    return static_cast<uint32_t>(value) & 0xFFu;
}

}  // namespace

SColor SColor::getInterpolated(const SColor& other, float f) const
{
    // A NaN factor lands here too and selects the other colour.
    if (!(f > 0.0f)) {
        f = 0.0f;
    } else if (f > 1.0f) {
        f = 1.0f;
    }
    return SColor(interpolateChannel(getRed(), other.getRed(), f),
                  interpolateChannel(getGreen(), other.getGreen(), f),
                  interpolateChannel(getBlue(), other.getBlue(), f),
                  interpolateChannel(getAlpha(), other.getAlpha(), f));
}

SColor SColorf::toSColor() const
{
    return SColor(channelByte(r), channelByte(g), channelByte(b), channelByte(a));
}

bool SColorf::equals(const SColorf& other, float tolerance) const
{
    // Two equal infinities differ by NaN, so they do not compare equal.
    return std::fabs(r - other.r) <= tolerance && std::fabs(g - other.g) <= tolerance &&
           std::fabs(b - other.b) <= tolerance && std::fabs(a - other.a) <= tolerance;
}

}  // namespace video
}  // namespace talvek
