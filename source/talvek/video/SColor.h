// The engine's two colour types.
//
// SColor is a 32-bit colour whose value holds red in the lowest byte, then green, blue and alpha
// in the highest byte, so that in memory its bytes are red, green, blue, alpha: the layout of an
// ECF_R8G8B8A8 pixel and of a GL colour array of unsigned bytes. The ARGB integer 0xAARRGGBB
// (the ECF_A8R8G8B8 word) is only a form it takes in attribute integers and text; toA8R8G8B8 and
// fromA8R8G8B8 convert between the two.
//
// SColorf holds four floats r, g, b, a, nominally in 0..1.
//
// Both are plain values: copy them freely, from any thread.
#pragma once

#include <cstdint>

namespace talvek {
namespace video {

struct SColor {
    // All four channels 0.
    SColor() = default;
    // Each channel is taken modulo 256.
    SColor(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha)
        : color((red & 0xFFu) | (green & 0xFFu) << 8 | (blue & 0xFFu) << 16 | (alpha & 0xFFu) << 24)
    {
    }
    // From the 32-bit value itself (red in the lowest byte).
    explicit SColor(uint32_t value) : color(value) {}

    uint32_t getRed() const { return color & 0xFFu; }
    uint32_t getGreen() const { return (color >> 8) & 0xFFu; }
    uint32_t getBlue() const { return (color >> 16) & 0xFFu; }
    uint32_t getAlpha() const { return color >> 24; }

    void setRed(uint32_t red) { color = (color & ~0xFFu) | (red & 0xFFu); }
    void setGreen(uint32_t green) { color = (color & ~0xFF00u) | (green & 0xFFu) << 8; }
    void setBlue(uint32_t blue) { color = (color & ~0xFF0000u) | (blue & 0xFFu) << 16; }
    void setAlpha(uint32_t alpha) { color = (color & 0x00FFFFFFu) | (alpha & 0xFFu) << 24; }
    void set(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha)
    {
        *this = SColor(red, green, blue, alpha);
    }

    // The ECF_A8R8G8B8 word of this colour: alpha << 24 | red << 16 | green << 8 | blue.
    uint32_t toA8R8G8B8() const
    {
        return (color & 0xFF00FF00u) | (color & 0xFFu) << 16 | (color >> 16 & 0xFFu);
    }
    static SColor fromA8R8G8B8(uint32_t argb)
    {
        return SColor((argb & 0xFF00FF00u) | (argb & 0xFFu) << 16 | (argb >> 16 & 0xFFu));
    }

    // Per channel f × this + (1 − f) × other, with f clamped to [0, 1] and each channel clamped
    // to 0..255 and truncated: f = 1 gives this colour, f = 0 the other.
    SColor getInterpolated(const SColor& other, float f) const;

    bool operator==(const SColor& other) const { return color == other.color; }
    bool operator!=(const SColor& other) const { return color != other.color; }

    uint32_t color = 0;
};

struct SColorf {
    SColorf() = default;
    SColorf(float red, float green, float blue, float alpha) : r(red), g(green), b(blue), a(alpha)
    {
    }
    // Each byte divided by 255.
    explicit SColorf(const SColor& c)
        : r(c.getRed() / 255.0f), g(c.getGreen() / 255.0f), b(c.getBlue() / 255.0f),
          a(c.getAlpha() / 255.0f)
    {
    }

    // Each channel becomes 255 × component converted to an unsigned integer toward zero, of which
    // the low 8 bits are kept (so 1.5 gives 126). Negative components and NaN give 0, and so do
    // products of 2^32 or more, whose low 8 bits are all zero.
    SColor toSColor() const;

    // True when every component lies within `tolerance` of the other's (a NaN never does).
    bool equals(const SColorf& other, float tolerance = 0.000001f) const;

    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;
};

static_assert(sizeof(SColor) == 4, "SColor is one 32-bit word");
static_assert(sizeof(SColorf) == 16, "SColorf is four packed floats");

}  // namespace video
}  // namespace talvek
