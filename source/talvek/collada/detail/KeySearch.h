// The key search of an animation over plain arrays of stored key times: which key lies at or
// before a time in milliseconds, and the factor toward the next key. KeyT is the stored key type
// and Rate the keys' unit: frame numbers at 30 per second (unsigned char, unsigned short) or
// milliseconds (int, rate 1000). SAnimation dispatches to these by the encoding of sampler 0's
// input; tests and benchmarks run them over arrays directly.
//
// The arithmetic is single precision where the results depend on it (a time is compared with the
// keys as a float; a frame lies at frame x 33.333332 ms rounded to a float), so it is kept exactly
// as written: frame 15 lies at 499 ms, frame 3 at 100 ms. Key times must not decrease; when they
// do, the search still ends and reads no key outside the array, and a factor over a span of 0 or
// less is 0. Pure functions, callable from any thread.
#pragma once

#include <cstdint>

namespace talvek {
namespace collada {
namespace detail {

// One frame in milliseconds, 1000 / 30 as a float (0x42055555).
constexpr float kFrameMilliseconds = 33.333332f;

template <typename KeyT, int Rate> struct KeyTimes {
    static_assert(Rate == 30 || Rate == 1000, "keys are frames at 30 per second or milliseconds");
    static constexpr bool kFrames = Rate == 30;

    // A time in the unit of the keys, as the search compares it.
    static float position(int time)
    {
        return kFrames ? static_cast<float>(time) / kFrameMilliseconds : static_cast<float>(time);
    }
    // Whether the time lies exactly on the key (as floats, the frame's time not truncated).
    static bool isOn(int time, KeyT key)
    {
        const float keyTime =
            kFrames ? static_cast<float>(key) * kFrameMilliseconds : static_cast<float>(key);
        return static_cast<float>(time) == keyTime;
    }
    // The key's time in whole milliseconds, as the factor uses it.
    static std::int64_t milliseconds(KeyT key)
    {
        if (kFrames)
            return static_cast<std::int64_t>(static_cast<float>(key) * kFrameMilliseconds);
        return key;
    }
};

// The last index from 1 on whose key is not after `at`, or 0 (index 0 is never compared, so a
// time before the first key gives key 0).
template <typename KeyT> int searchKeys(const KeyT* keys, int count, float at)
{
    int lo = 1;
    int hi = count - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        if (static_cast<float>(keys[mid]) > at)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return hi;
}

// Whether the value lies between `key` and the next key, and then the factor toward it (when `t`
// is not null): false on the key itself, at the last key and for a step sampler.
template <typename KeyT, int Rate>
bool keyFactor(const KeyT* keys, int count, bool linear, int time, int key, float* t)
{
    using Times = KeyTimes<KeyT, Rate>;
    if (!linear || key == count - 1 || Times::isOn(time, keys[key]))
        return false;
    if (t) {
        // 64 bits: the millisecond keys may span the whole int range.
        const std::int64_t from = Times::milliseconds(keys[key]);
        const std::int64_t span = Times::milliseconds(keys[key + 1]) - from;
        const float factor =
            span > 0 ? static_cast<float>(time - from) / static_cast<float>(span) : 0.0f;
        *t = factor < 0.0f ? 0.0f : factor >= 1.0f ? 1.0f : factor;
    }
    return true;
}

// The key at or before `time` by binary search. True when the value is interpolated between key
// and key + 1 at factor *t (t may be null: the decision only); false when it is the key's own,
// with t not written. No keys: false, key not written.
template <typename KeyT, int Rate>
bool findKeyFrameNo(const KeyT* keys, int count, bool linear, int time, int& key, float* t)
{
    if (count <= 0)
        return false;
    key = searchKeys(keys, count, KeyTimes<KeyT, Rate>::position(time));
    return keyFactor<KeyT, Rate>(keys, count, linear, time, key, t);
}

// The same, trying first the key the caller remembered (hint, clamped to the keys), the one
// before it when the time lies before that key, or up to two keys after it; the binary search
// only when none of those holds the time. A key holds the times from its own up to the next
// key's, that one excluded, so that the answer is always the binary search's: at a time exactly
// on the next key, a step track must show that key.
template <typename KeyT, int Rate>
bool findKeyFrameNoEx(const KeyT* keys, int count, bool linear, int time, int& key, float& t,
                      int hint)
{
    if (count <= 0)
        return false;
    const float at = KeyTimes<KeyT, Rate>::position(time);
    const int last = count - 1;
    const int h = hint < 0 ? 0 : hint > last ? last : hint;
    // Every key from `last` on holds the time; below it keys[i + 1] exists.
    auto holds = [&](int i) {
        return i >= last ||
               (static_cast<float>(keys[i]) <= at && at < static_cast<float>(keys[i + 1]));
    };
    int found = -1;
    if (h > 0 && at < static_cast<float>(keys[h])) {
        if (holds(h - 1))
            found = h - 1;
    } else if (holds(h)) {
        found = h;
    } else if (at >= static_cast<float>(keys[h + 1])) {
        if (holds(h + 1))
            found = h + 1;
        else if (at >= static_cast<float>(keys[h + 2]) && holds(h + 2))
            found = h + 2;
    }
    key = found >= 0 ? found : searchKeys(keys, count, at);
    return keyFactor<KeyT, Rate>(keys, count, linear, time, key, &t);
}

}  // namespace detail
}  // namespace collada
}  // namespace talvek
