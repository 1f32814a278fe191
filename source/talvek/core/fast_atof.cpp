#include "talvek/core/fast_atof.h"

#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace talvek {
namespace core {

namespace {

// Scale of a fraction by its digit count; count 0 scales to 0 so that "5." reads 5.
const float kFractionScale[16] = {0.0f,  1e-1f, 1e-2f,  1e-3f,  1e-4f,  1e-5f,  1e-6f,  1e-7f,
                                  1e-8f, 1e-9f, 1e-10f, 1e-11f, 1e-12f, 1e-13f, 1e-14f, 1e-15f};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Accumulates decimal digits with 32-bit wrap-around; returns the position after them.
const char* readDigits(const char* c, std::uint32_t& value)
{
    value = 0;
    while (isDigit(*c)) {
        value = value * 10u + static_cast<std::uint32_t>(*c - '0');
        ++c;
    }
    return c;
}

float fractionScale(std::ptrdiff_t count)
{
    if (count < 16) {
        return kFractionScale[count];
    }
    // Longer fractions keep the table's progression instead of reading past its end.
    return std::pow(10.0f, -static_cast<float>(count));
}

}  // namespace

const char* fast_atof_move(const char* text, float& out)
{
    assert(text != nullptr);
    const char* c = text;
    const bool negative = *c == '-';
    if (negative) {
        ++c;
    }

    std::uint32_t whole = 0;
    c = readDigits(c, whole);
    float value = static_cast<float>(whole);

    if (*c == '.') {
        ++c;
        std::uint32_t fraction = 0;
        const char* fractionEnd = readDigits(c, fraction);
        value += static_cast<float>(fraction) * fractionScale(fractionEnd - c);
        c = fractionEnd;

        if (*c == 'e') {
            ++c;
            // The engine prints floats like a default output stream, whose exponents carry a
            // sign ("3.40282e+38"); a '+' must be read or such values come back cut short.
            const bool negativeExponent = *c == '-';
            if (negativeExponent || *c == '+') {
                ++c;
            }
            std::uint32_t exponent = 0;
            c = readDigits(c, exponent);
            const float power = static_cast<float>(exponent);
            value *= std::pow(10.0f, negativeExponent ? -power : power);
        }
    }

    out = negative ? -value : value;
    return c;
}

}  // namespace core
}  // namespace talvek
