// The stored keys of an animation (sampler 0's output) decoded for a track, N stored elements to
// a key. E is the stored element type: float (used as stored), char or short (signed 8- and
// 16-bit integers: element i of a key stands for offset[i] + q x scale[i] with the arrays of the
// animation's quantisation record, the product rounded to single precision before the sum) or
// unsigned char (colour bytes, never quantised, decoded as they are). Tracks with one stored
// element a key therefore use element 0 of the scale and offset.
//
// A reader is made on the stack for one operation and holds only pointers into the loaded file.
// Missing keys, a key outside them, or (for integers) a missing quantisation record or scale or
// offset array that does not hold N floats decode nothing.
#pragma once

#include <type_traits>

#include "talvek/collada/SAnimation.h"
#include "talvek/collada/animation_track/SKeyValues.h"

namespace talvek {
namespace collada {
namespace animation_track {

template <class E, int N> class CInputReader {
    static_assert(std::is_same<E, float>::value || std::is_same<E, char>::value ||
                      std::is_same<E, short>::value || std::is_same<E, unsigned char>::value,
                  "keys are floats, signed 8- or 16-bit integers or colour bytes");
    static constexpr bool QUANTISED = std::is_same<E, char>::value || std::is_same<E, short>::value;
    // char stands for signed 8-bit whatever the platform's char is.
    using Stored = std::conditional_t<std::is_same<E, char>::value, signed char, E>;

public:
    using Decoded = std::conditional_t<std::is_same<E, unsigned char>::value, unsigned char, float>;

    explicit CInputReader(const SAnimation& animation)
        : m_keys(SKeyValues<Stored>::of(animation, 0, N))
    {
        if constexpr (QUANTISED) {
            const SAnimationQuantization* quantisation = animation.Quantization.get();
            if (quantisation) {
                m_scale = quantisation->Scale.get(N);
                m_offset = quantisation->Offset.get(N);
            }
        }
    }

    // The N decoded elements of `key` into out; false, out untouched, when there is nothing to
    // decode.
    bool get(int key, Decoded* out) const
    {
        const Stored* stored = m_keys.key(key);
        if (!stored)
            return false;
        if constexpr (QUANTISED) {
            if (!m_scale || !m_offset)
                return false;
            for (int i = 0; i < N; ++i) {
                const float scaled = static_cast<float>(stored[i]) * m_scale[i];
                out[i] = m_offset[i] + scaled;
            }
        } else {
            for (int i = 0; i < N; ++i)
                out[i] = stored[i];
        }
        return true;
    }

private:
    SKeyValues<Stored> m_keys;
    const float* m_scale = nullptr;
    const float* m_offset = nullptr;
};

}  // namespace animation_track
}  // namespace collada
}  // namespace talvek
