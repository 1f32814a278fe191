// Frame statistics of a video driver: frames per second and primitives per second, measured over
// windows of at least 1.5 s, plus the counts of the last frame. Held by value inside the driver;
// renderer thread only.
#pragma once

namespace talvek {
namespace video {

class CFPSCounter {
public:
    CFPSCounter() = default;

    int getFPS() const { return m_fps; }
    // Primitives of the last frame.
    unsigned getPrimitive() const { return m_primitive; }
    // Primitives per second over the last window.
    int getPrimitiveAverage() const { return m_primitiveAverage; }
    // Primitives since construction (wraps at 2^32).
    unsigned getPrimitiveTotal() const { return m_primitiveTotal; }
    unsigned getDrawCalls() const { return m_drawCalls; }
    unsigned getDrawCalls2D() const { return m_drawCalls2D; }
    unsigned getTextureBindings() const { return m_textureBindings; }

    // Counts one frame that ended at `now` (ms). Once the window is older than 1499 ms, the rates
    // are recomputed from it and a new window starts at `now`.
    void registerFrame(unsigned now, unsigned primitives, unsigned drawCalls, unsigned drawCalls2D,
                       unsigned textureBindings);

private:
    int m_fps = 60;
    unsigned m_primitive = 0;
    unsigned m_windowStart = 0;
    unsigned m_framesInWindow = 0;
    unsigned m_primitivesInWindow = 0;
    int m_primitiveAverage = 0;
    unsigned m_primitiveTotal = 0;
    unsigned m_drawCalls = 0;
    unsigned m_drawCalls2D = 0;
    unsigned m_textureBindings = 0;
};

}  // namespace video
}  // namespace talvek
