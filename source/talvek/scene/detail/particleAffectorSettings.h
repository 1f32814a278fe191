// What the affectors share: float-to-integer conversions that saturate instead of overflowing
// (settings come from attribute files, which may hold anything), the random percentage they
// draw per particle, and reading of their attributes by position.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>

#include "talvek/io/IAttributes.h"
#include "talvek/os/Randomizer.h"

namespace talvek {
namespace scene {
namespace detail {

// Truncated towards zero; NaN gives 0, values outside the range the nearest end.
template <typename Int> Int saturatingTruncate(float value)
{
    static_assert(sizeof(Int) == 4, "32-bit integers only");
    if (value != value)
        return 0;
    if (value <= static_cast<float>(std::numeric_limits<Int>::min()))
        return std::numeric_limits<Int>::min();
    // The largest value rounds up to the next power of two as a float; everything below that
    // converts exactly.
    if (value >= static_cast<float>(std::numeric_limits<Int>::max()))
        return std::numeric_limits<Int>::max();
    return static_cast<Int>(value);
}

// A percentage in [0, variation) in steps of 0.01, one random draw; 0 without a draw when the
// variation is below 0.01.
inline float drawVariation(float variation)
{
    // At least one step means a positive variation; NaN has none.
    const std::int32_t steps = saturatingTruncate<std::int32_t>(variation * 100.f);
    if (steps > 0)
        return static_cast<float>(os::Randomizer::rand() % steps) / 100.f;
    return 0.f;
}

// Reads attributes by position: each expected name must be the name of the next attribute; the
// first one missing or named otherwise ends the reading, and nothing after it is read.
class PositionalAttributeReader {
public:
    PositionalAttributeReader(const io::IAttributes* in, std::int32_t startIndex)
        : m_in(in), m_index(startIndex), m_stopped(!in)
    {
    }

    // The index of the attribute to read the value from, or -1 once reading has ended.
    std::int32_t take(const char* name)
    {
        if (m_stopped)
            return -1;
        const char* found = m_in->getAttributeName(m_index);
        if (!found || std::strcmp(found, name) != 0) {
            m_stopped = true;
            return -1;
        }
        return m_index++;
    }

    // The index after the last attribute read.
    std::int32_t next() const { return m_index; }

private:
    const io::IAttributes* m_in;
    std::int32_t m_index;
    bool m_stopped;
};

}  // namespace detail
}  // namespace scene
}  // namespace talvek
