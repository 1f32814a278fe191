// The start-up background: a full-screen picture with a progress bar, drawn with raw OpenGL ES
// 2.0 calls while textures reload after a GL context loss. Pictures come from the data root:
// "data/BackgroundInt.vht" (1024 x 512) and "data/IntProgress.vht" (512 x 32), each an 18-byte
// header followed by rows of blue-green-red pixels. A missing or short picture, or a shader
// that does not build, leaves the background undrawn. Renderer thread only, with the GL context
// current.
#pragma once

class IntBackground {
public:
    struct Frame {
        // The driver's viewport.
        int viewportX, viewportY, viewportWidth, viewportHeight;
        // 1: the screen is turned by 180 degrees.
        int orientation;
        // The splash logo shows: only a black clear.
        bool splashShowing;
        // Textures unloaded at the context loss and reloaded since.
        int unloaded;
        int reloaded;
        // The reload has finished: the bar keeps its last length.
        bool complete;
    };

    // Builds the program and uploads the pictures (the bar only without the splash logo).
    void InitDrawIntBackground(bool splashShowing);
    void DrawIntBackground(const Frame& frame);
    // Deletes the program and the textures (not while the splash logo shows).
    void DeinitDrawIntBackground(bool splashShowing);
    // At a pause the context may go: its names are forgotten, not deleted, since a new context
    // may hand out the same names for other objects.
    void ForgetContext();
    bool IsReady() const { return m_ready; }

private:
    // The picture and, when there is one, the bar over it.
    void drawPictures(const Frame& frame);

    unsigned m_program = 0;
    int m_samplerLocation = -1;
    unsigned m_backgroundTexture = 0;
    unsigned m_progressTexture = 0;
    float m_lastWidth = 0;
    bool m_ready = false;
};
