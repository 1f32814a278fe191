#include "talvek/collada/SAnimation.h"

#include <limits>

#include "talvek/collada/detail/KeySearch.h"

namespace talvek {
namespace collada {

namespace {

// The key times of one input source as stored keys of type KeyT: null (keyless) when the source
// has no keys or its data does not hold them all, aligned, in the file.
template <typename KeyT> const KeyT* keysOf(const SAnimationSource& input)
{
    if (input.KeyCount <= 0)
        return nullptr;
    return static_cast<const KeyT*>(res::detail::resolve(
        &input.Data, input.Data.Value, std::uint64_t{sizeof(KeyT)} * std::uint64_t(input.KeyCount),
        alignof(KeyT)));
}

// Runs `search(keys, count)` over the keys of `sampler`'s input in the encoding of sampler 0's
// input (which holds for every sampler of the animation); false with nothing written when a
// record is missing, the encoding is not a key encoding or there are no keys.
template <typename Search>
bool searchSampler(const SAnimation& animation, int sampler, const Search& search)
{
    // Sampler 0 is the one asked for on every frame: its records are resolved once.
    const SAnimationSampler* first = animation.getSampler(0);
    const SAnimationSampler* searched = sampler == 0 ? first : animation.getSampler(sampler);
    const SAnimationSource* encoding = first ? first->Input.get() : nullptr;
    const SAnimationSource* input = sampler == 0 ? encoding
                                    : searched   ? searched->Input.get()
                                                 : nullptr;
    if (!encoding || !input)
        return false;
    const bool linear = searched->Interpolation != 0;
    switch (encoding->Type) {
    case SAnimationSource::ET_UBYTE:
        if (const auto* keys = keysOf<unsigned char>(*input))
            return search.template run<unsigned char, 30>(keys, input->KeyCount, linear);
        return false;
    case SAnimationSource::ET_USHORT:
        if (const auto* keys = keysOf<unsigned short>(*input))
            return search.template run<unsigned short, 30>(keys, input->KeyCount, linear);
        return false;
    case SAnimationSource::ET_INT:
        if (const auto* keys = keysOf<int>(*input))
            return search.template run<int, 1000>(keys, input->KeyCount, linear);
        return false;
    default:
        return false;
    }
}

struct PlainSearch {
    int time;
    int& key;
    float* t;

    template <typename KeyT, int Rate> bool run(const KeyT* keys, int count, bool linear) const
    {
        return detail::findKeyFrameNo<KeyT, Rate>(keys, count, linear, time, key, t);
    }
};

struct HintedSearch {
    int time;
    int& key;
    float& t;
    int hint;

    template <typename KeyT, int Rate> bool run(const KeyT* keys, int count, bool linear) const
    {
        return detail::findKeyFrameNoEx<KeyT, Rate>(keys, count, linear, time, key, t, hint);
    }
};

// Last key time minus first key time; the frames' times here are truncated from double
// precision (frame 3 counts as 99 ms, where the search places it at 100 ms).
struct Length {
    int& length;

    template <typename KeyT, int Rate> bool run(const KeyT* keys, int count, bool) const
    {
        auto milliseconds = [](KeyT key) -> std::int64_t {
            if constexpr (detail::KeyTimes<KeyT, Rate>::kFrames)
                return static_cast<std::int64_t>(static_cast<double>(key) *
                                                 static_cast<double>(detail::kFrameMilliseconds));
            return key;
        };
        const std::int64_t span = milliseconds(keys[count - 1]) - milliseconds(keys[0]);
        // Millisecond keys may span more than an int holds.
        constexpr std::int64_t lowest = std::numeric_limits<int>::min();
        constexpr std::int64_t highest = std::numeric_limits<int>::max();
        length = static_cast<int>(span < lowest ? lowest : span > highest ? highest : span);
        return true;
    }
};

}  // namespace

const SAnimationSampler* SAnimation::getSampler(int index) const
{
    if (index < 0 || index >= SamplerCount)
        return nullptr;
    const SAnimationSampler* samplers = Samplers.get(static_cast<std::uint32_t>(SamplerCount));
    return samplers ? samplers + index : nullptr;
}

const SChannel* SAnimation::getChannel(int index) const
{
    if (index < 0 || index >= ChannelCount)
        return nullptr;
    const SChannel* channels = Channels.get(static_cast<std::uint32_t>(ChannelCount));
    return channels ? channels + index : nullptr;
}

bool SAnimation::findKeyFrameNo(int sampler, int time, int& key, float& t) const
{
    return searchSampler(*this, sampler, PlainSearch{time, key, &t});
}

bool SAnimation::findKeyFrameNo(int sampler, int time, int& key) const
{
    return searchSampler(*this, sampler, PlainSearch{time, key, nullptr});
}

bool SAnimation::findKeyFrameNo(int sampler, int time, int& key, float& t, int hint) const
{
    return searchSampler(*this, sampler, HintedSearch{time, key, t, hint});
}

int SAnimation::getLength(int) const
{
    // The duration is that of sampler 0, whichever sampler is asked.
    int length = 0;
    searchSampler(*this, 0, Length{length});
    return length;
}

}  // namespace collada
}  // namespace talvek
