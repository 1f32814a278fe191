#include "talvek/video/CFPSCounter.h"

#include <cmath>
#include <limits>

namespace talvek {
namespace video {

namespace {

// count per `elapsed` ms as a per-second rate, rounded up, in single precision. Rates beyond the
// int range (absurd primitive counts) saturate rather than overflow the conversion.
int ratePerSecond(unsigned count, unsigned elapsed)
{
    const float rate = std::ceil(static_cast<float>(count) * 1000.0f * (1.0f / elapsed));
    if (rate >= static_cast<float>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(rate);
}

}  // namespace

void CFPSCounter::registerFrame(unsigned now, unsigned primitives, unsigned drawCalls,
                                unsigned drawCalls2D, unsigned textureBindings)
{
    ++m_framesInWindow;
    m_drawCalls = drawCalls;
    m_drawCalls2D = drawCalls2D;
    m_textureBindings = textureBindings;
    m_primitive = primitives;
    m_primitiveTotal += primitives;
    m_primitivesInWindow += primitives;

    const unsigned elapsed = now - m_windowStart;
    if (elapsed <= 1499)
        return;

    m_fps = ratePerSecond(m_framesInWindow, elapsed);
    m_primitiveAverage = ratePerSecond(m_primitivesInWindow, elapsed);
    m_windowStart = now;
    m_framesInWindow = 0;
    m_primitivesInWindow = 0;
}

}  // namespace video
}  // namespace talvek
