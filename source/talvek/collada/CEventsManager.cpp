#include "talvek/collada/CEventsManager.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "talvek/collada/SAnimation.h"
#include "talvek/collada/SCollada.h"
#include "talvek/collada/detail/KeySearch.h"
#include "talvek/os/Printer.h"

namespace talvek {
namespace collada {

void FxEchoNotHandledEvents(const STriggeredEvent& event, void*)
{
    os::Printer::log(
        "Warning - Event not handled : See collada::CSceneNodeAnimator::setEventsCallback",
        ELL_INFORMATION);
    os::Printer::log(event.Name ? event.Name : "", ELL_INFORMATION);
}

namespace {

// Sums and differences of times taken from a file may leave the int range.
int saturate(std::int64_t value)
{
    constexpr std::int64_t lowest = std::numeric_limits<int>::min();
    constexpr std::int64_t highest = std::numeric_limits<int>::max();
    return static_cast<int>(value < lowest ? lowest : value > highest ? highest : value);
}

// Truncated toward zero; a difference of two times may reach past the int range as a float.
int truncate(float value)
{
    if (value >= 2147483648.0f)
        return std::numeric_limits<int>::max();
    if (value < -2147483648.0f)
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

// The track as stored keys of type KeyT at a rate of 30 (frame numbers) or 1000 (milliseconds),
// resolved once and bounded: a key count below 0, or keys that do not all lie in the file, make
// a track without keys. Only the keys that also have a list are reported; the lists are resolved
// as far as they are read.
template <typename KeyT, int Rate> class TrackKeys {
public:
    using Times = detail::KeyTimes<KeyT, Rate>;

    explicit TrackKeys(const SEventsTrack& track) : m_track(track)
    {
        if (track.KeyCount > 0)
            m_keys = track.Keys.as<KeyT>().get(static_cast<std::uint32_t>(track.KeyCount));
        m_count = m_keys ? track.KeyCount : 0;
        m_reported = std::min(m_count, std::max(track.ListCount, 0));
    }

    // The last key at or before `time` (compared in the keys' unit, as floats), -1 before the
    // first key and without keys. The search gallops out from `hint` (the entry found last, so
    // that playing on costs a probe or two) and halves the bracket it finds; for keys in order
    // the answer does not depend on the hint, for keys out of order it stays in the array.
    int findEntry(int time, int hint) const
    {
        const float at = Times::position(time);
        const auto notAfter = [&](int i) { return static_cast<float>(m_keys[i]) <= at; };
        // Bracket: key `low` is not after the time (or low is -1), key `high` is (or high is the
        // count).
        int low = std::min(std::max(hint, -1), m_count - 1);
        int high;
        if (low >= 0 && !notAfter(low)) {
            high = low;
            for (int step = 1;; step *= 2) {
                if (step > high) {
                    low = -1;
                    break;
                }
                low = high - step;
                if (notAfter(low))
                    break;
                high = low;
            }
        } else {
            for (int step = 1;; step *= 2) {
                if (step >= m_count - low) {
                    high = m_count;
                    break;
                }
                high = low + step;
                if (!notAfter(high))
                    break;
                low = high;
            }
        }
        while (high - low > 1) {
            const int middle = low + (high - low) / 2;
            (notAfter(middle) ? low : high) = middle;
        }
        return low;
    }

    int reported() const { return m_reported; }
    // Lists 0 to count - 1, null unless they all lie in the file; count at most reported().
    const SEventList* lists(int count) const
    {
        return count > 0 ? m_track.Lists.get(static_cast<std::uint32_t>(count)) : nullptr;
    }
    // In single precision: a frame lies at frame x 33.333332 ms.
    float time(int i) const
    {
        return Times::kFrames ? static_cast<float>(m_keys[i]) * detail::kFrameMilliseconds
                              : static_cast<float>(m_keys[i]);
    }
    int milliseconds(int i) const { return static_cast<int>(Times::milliseconds(m_keys[i])); }

private:
    const SEventsTrack& m_track;
    const KeyT* m_keys = nullptr;
    int m_count = 0;
    int m_reported = 0;
};

// Runs `run(TrackKeys<KeyT, Rate>)` for the track's key type; nothing for a type code that holds
// no key times.
template <typename Run> void withKeys(const SEventsTrack& track, const Run& run)
{
    switch (track.KeyType) {
    case SAnimationSource::ET_UBYTE:
        run(TrackKeys<unsigned char, 30>(track));
        break;
    case SAnimationSource::ET_USHORT:
        run(TrackKeys<unsigned short, 30>(track));
        break;
    case SAnimationSource::ET_INT:
        run(TrackKeys<int, 1000>(track));
        break;
    default:
        break;
    }
}

// The names of a list, bounded by what lies in the file (a negative count holds none); null
// names are skipped.
template <typename Each> void forEachName(const SEventList& list, const Each& each)
{
    const std::uint32_t count = list.Count > 0 ? static_cast<std::uint32_t>(list.Count) : 0;
    const res::String* names = count ? list.Names.get(count) : nullptr;
    for (std::uint32_t k = 0; names && k < count; ++k) {
        if (const char* name = names[k].c_str())
            if (!each(name))
                return;
    }
}

template <typename KeyT, int Rate>
void dispatchEventsEx(const TrackKeys<KeyT, Rate>& keys, int first, int last, int time,
                      EventCallback callback, void* user)
{
    first = std::max(first, 0);
    last = std::min(last, keys.reported() - 1);
    if (!callback || first > last)
        return;
    const SEventList* lists = keys.lists(last + 1);
    if (!lists)
        return;
    const float now = static_cast<float>(time);
    for (int i = first; i <= last; ++i) {
        const int offset = truncate(now - keys.time(i));
        forEachName(lists[i], [&](const char* name) {
            callback(STriggeredEvent{offset, name}, user);
            return true;
        });
    }
}

template <typename KeyT, int Rate>
int getEventTimeFromEventNameEx(const TrackKeys<KeyT, Rate>& keys, const char* name)
{
    const SEventList* lists = keys.lists(keys.reported());
    int found = -1;
    for (int i = 0; lists && i < keys.reported(); ++i) {
        forEachName(lists[i], [&](const char* listed) {
            if (std::strcmp(listed, name) != 0)
                return true;
            found = i;
            return false;
        });
    }
    return found < 0 ? -1 : keys.milliseconds(found);
}

}  // namespace

CEventsManager::CEventsManager(const SEventsTrack& track, EventCallback callback, void* user,
                               int lastIndex)
    : m_callback(callback), m_user(user), m_lastIndex(lastIndex), m_track(&track)
{
}

void CEventsManager::onUpdate(int previous, int current)
{
    if (!m_callback)
        return;
    withKeys(*m_track, [&](const auto& keys) {
        dispatchEventsEx(keys, keys.findEntry(previous, m_lastIndex) + 1,
                         keys.findEntry(current, m_lastIndex), current, m_callback, m_user);
    });
}

void CEventsManager::onUpdate(int previous, int current, int rangeStart, int rangeEnd)
{
    if (previous == current || !m_callback)
        return;
    // A type code without key times finds entry 0 for every time.
    int last = 0;
    withKeys(*m_track, [&](const auto& keys) {
        int first = keys.findEntry(saturate(std::int64_t{previous} - 1), m_lastIndex) + 1;
        last = keys.findEntry(current, m_lastIndex);
        // The key the previous update landed on was reported then.
        if (first == m_lastIndex)
            ++first;
        if (current < previous) {
            // Wrapped past the range end (or playing backwards): the keys up to the end, with
            // offsets as if time had run on past it, then those from the range start.
            dispatchEventsEx(keys, first, keys.findEntry(rangeEnd, first),
                             saturate(std::int64_t{rangeEnd} - rangeStart + current), m_callback,
                             m_user);
            dispatchEventsEx(keys, keys.findEntry(saturate(std::int64_t{rangeStart} - 1), -1) + 1,
                             last, current, m_callback, m_user);
        } else {
            dispatchEventsEx(keys, first, last, current, m_callback, m_user);
        }
    });
    m_lastIndex = last;
}

int CEventsManager::getEventTimeFromEventName(const char* name) const
{
    int time = 0;
    withKeys(*m_track,
             [&](const auto& keys) { time = name ? getEventTimeFromEventNameEx(keys, name) : -1; });
    return time;
}

int CEventsManager::getLastKeyTime() const
{
    int time = 0;
    withKeys(*m_track, [&](const auto& keys) {
        if (keys.reported() > 0)
            time = keys.milliseconds(keys.reported() - 1);
    });
    return time;
}

int CEventsManager::findEntry(int time) const
{
    int entry = 0;
    withKeys(*m_track, [&](const auto& keys) { entry = keys.findEntry(time, m_lastIndex); });
    return entry;
}

void CEventsManager::dispatchEvents(int first, int last, int time) const
{
    withKeys(*m_track, [&](const auto& keys) {
        dispatchEventsEx(keys, first, last, time, m_callback, m_user);
    });
}

}  // namespace collada
}  // namespace talvek
