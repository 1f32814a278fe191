#include "talvek/collada/CTimelineController.h"

#include <strings.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "talvek/os/Printer.h"

namespace talvek {
namespace collada {

namespace {

// Milliseconds to single-precision seconds: the integer rounded to a float first, then divided
// in single precision, as the seconds carried between updates expect. 64-bit so that differences
// of two file times convert without overflowing.
float seconds(std::int64_t milliseconds)
{
    return static_cast<float>(milliseconds) / 1000.0f;
}

// A difference of file times held at the int limits (clips may end before they start, at either
// limit).
int saturated(std::int64_t value)
{
    return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

}  // namespace

void CTimelineController::update(int deviceTime)
{
    const float now = seconds(deviceTime);
    float step = 0;
    if (!m_started) {
        m_started = true;
        m_lastDeviceTime = now;
    } else {
        step = (now - m_lastDeviceTime) * m_scale;
        m_lastDeviceTime = now;
        // A NaN or infinite scale, or a time past the floats, would stick for good: such a step
        // moves nothing, and the next one starts from this device time.
        const float time = m_timeSeconds + step;
        if (!std::isfinite(time))
            return;
        m_timeSeconds = time;
    }

    const bool forward = step >= 0;
    const float boundary = seconds(forward ? RangeEnd : RangeStart);
    const bool passed = forward ? m_timeSeconds > boundary : m_timeSeconds < boundary;
    if (passed) {
        if (m_loop) {
            // Backwards, fmod keeps the sign: the undershoot is taken back from the end.
            const float base =
                forward ? m_rangeStartSeconds : m_rangeStartSeconds + m_rangeLengthSeconds;
            m_timeSeconds = m_rangeLengthSeconds == 0
                                ? base
                                : base + std::fmod(m_timeSeconds - boundary, m_rangeLengthSeconds);
            notifyEnd();
        } else {
            m_timeSeconds = boundary;
            if (!m_endReached) {
                m_endReached = true;
                notifyEnd();
            }
        }
    }
    setCurrentTimeFromSeconds();
}

void CTimelineController::jumpTo(int time)
{
    CurrentTime = time;
    m_timeSeconds = seconds(time);
    m_endReached = false;
    m_started = false;
}

void CTimelineController::setClip(int index)
{
    if (!getClip(index)) {
        char line[128];
        std::snprintf(line, sizeof line, "CTimelineController::setClip: no clip %d of %d", index,
                      getClipCount());
        os::Printer::log(line, ELL_WARNING);
        return;
    }
    m_currentClipIndex = index;
    RangeStart = getCurrentClipStart();
    RangeEnd = getCurrentClipEnd();
    CurrentTime = RangeStart;
    m_rangeStartSeconds = m_timeSeconds = seconds(RangeStart);
    m_rangeLengthSeconds = seconds(std::int64_t{RangeEnd} - RangeStart);
    m_endReached = false;
    m_started = false;
}

int CTimelineController::setClip(const char* name)
{
    const int index = getClipIndex(name);
    if (index >= 0)
        setClip(index);
    return index;
}

int CTimelineController::getClipIndex(const char* name) const
{
    if (!name)
        return -1;
    const int count = getClipCount();
    for (int i = 0; i < count; ++i) {
        const char* id = getClipName(i);
        if (id && strcasecmp(id, name) == 0)
            return i;
    }
    return -1;
}

int CTimelineController::getClipCount() const
{
    // Records that do not fit in the file count as none.
    return m_clips ? static_cast<int>(m_clips->size()) : 0;
}

int CTimelineController::getClipStart(int index) const
{
    const SAnimationClip* clip = getClip(index);
    return clip ? clip->Start : 0;
}

int CTimelineController::getClipEnd(int index) const
{
    const SAnimationClip* clip = getClip(index);
    return clip ? clip->End : 0;
}

int CTimelineController::getClipLength(int index) const
{
    const SAnimationClip* clip = getClip(index);
    return clip ? saturated(std::int64_t{clip->End} - clip->Start) : 0;
}

int CTimelineController::getCurrentClipStart() const
{
    return getClipStart(m_currentClipIndex);
}

int CTimelineController::getCurrentClipEnd() const
{
    return getClipEnd(m_currentClipIndex);
}

int CTimelineController::getCurrentClipLength() const
{
    return getClipLength(m_currentClipIndex);
}

int CTimelineController::getCurrentClipIndex() const
{
    return getClip(m_currentClipIndex) ? m_currentClipIndex : -1;
}

const char* CTimelineController::getClipName(int index) const
{
    const SAnimationClip* clip = getClip(index);
    return clip ? clip->Id.c_str() : nullptr;
}

void CTimelineController::setScale(float scale)
{
    if (!std::isfinite(scale)) {
        char line[96];
        std::snprintf(line, sizeof line,
                      "CTimelineController::setScale: scale %g is not finite; the time stands",
                      static_cast<double>(scale));
        os::Printer::log(line, ELL_WARNING);
    }
    m_scale = scale;
}

void CTimelineController::setRange(int start, int end, bool jump)
{
    if (getClipCount() == 0) {
        RangeEnd = end;
        RangeStart = start;
        m_rangeStartSeconds = seconds(start);
        m_rangeLengthSeconds = seconds(std::int64_t{end} - start);
    }
    if (jump)
        jumpTo(RangeStart);
}

void CTimelineController::init(int start, int end)
{
    RangeStart = start;
    RangeEnd = end;
}

const SAnimationClip* CTimelineController::getClip(int index) const
{
    return m_clips && index >= 0 ? (*m_clips)[static_cast<std::uint32_t>(index)] : nullptr;
}

void CTimelineController::notifyEnd()
{
    if (OnEnd)
        OnEnd(this, OnEndUserData);
}

void CTimelineController::setCurrentTimeFromSeconds()
{
    // Truncated toward zero, held at the int limits.
    const float milliseconds = m_timeSeconds * 1000.0f;
    if (std::isnan(milliseconds))
        return;
    if (milliseconds >= 2147483648.0f)
        CurrentTime = INT_MAX;
    else if (milliseconds <= -2147483648.0f)
        CurrentTime = INT_MIN;
    else
        CurrentTime = static_cast<int>(milliseconds);
}

}  // namespace collada
}  // namespace talvek
