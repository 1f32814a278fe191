// The stored key values of one sampler of an animation: the output source's elements, `Components`
// to a key, for as many keys as the sampler's input has times (the keys the key search yields).
// Empty when the records are missing or the data does not hold them all in the file; key()
// answers null outside the keys, so a track reads nothing it was not given.
#pragma once

#include <cstdint>

#include "talvek/collada/SAnimation.h"

namespace talvek {
namespace collada {
namespace animation_track {

template <class E> struct SKeyValues {
    const E* Data = nullptr;
    int KeyCount = 0;
    int Components = 0;

    // The first element of key k; null outside the keys.
    const E* key(int k) const
    {
        return k >= 0 && k < KeyCount ? Data + static_cast<std::ptrdiff_t>(k) * Components
                                      : nullptr;
    }

    static SKeyValues of(const SAnimation& animation, int sampler, int components)
    {
        const SAnimationSampler* s = animation.getSampler(sampler);
        const SAnimationSource* input = s ? s->Input.get() : nullptr;
        const SAnimationSource* output = s ? s->Output.get() : nullptr;
        if (!input || !output || input->KeyCount <= 0 || components <= 0)
            return {};
        const std::uint64_t elements =
            std::uint64_t(std::uint32_t(input->KeyCount)) * std::uint64_t(components);
        const void* data = res::detail::resolve(&output->Data, output->Data.Value,
                                                elements * sizeof(E), alignof(E));
        if (!data)
            return {};
        return {static_cast<const E*>(data), input->KeyCount, components};
    }
};

}  // namespace animation_track
}  // namespace collada
}  // namespace talvek
