// The touch screen of this platform: receives the engine's pointer and key events that the app
// layer posts, scales touches from viewport pixels to the 480 x 320 logical screen and turns key
// events into the key flags. Renderer thread only.
#pragma once

#include "generic/io/TouchScreen/TouchScreenBase.h"
#include "talvek/IEventReceiver.h"

// What the touch screen asks of the application that owns it.
class ITouchScreenOwner {
public:
    virtual ~ITouchScreenOwner() = default;
    // Input is swallowed while the game is paused.
    virtual bool IsPaused() const = 0;
    // 1: the screen is turned by 180 degrees.
    virtual int GetOrientation() const = 0;
    virtual int GetViewPortWidth() const = 0;
    virtual int GetViewPortHeight() const = 0;
    // Where pointer 0 moved, in logical units.
    virtual void SetCursor(float x, float y) = 0;
};

class TouchScreenWin32 : public TouchScreenBase, public talvek::IEventReceiver {
public:
    static constexpr float kLogicalWidth = 480;
    static constexpr float kLogicalHeight = 320;

    // Without an owner no touch is taken (there is no viewport to scale from).
    explicit TouchScreenWin32(ITouchScreenOwner* owner);

    float GetCursorDisplacementX(bool reset) override;
    float GetCursorDisplacementY(bool reset) override;
    float getLeftBound() override { return 0; }
    float getRightBound() override { return 0; }
    float getTopBound() override { return 0; }
    float getBottomBound() override { return 0; }

    // Touches answer true when taken; key presses false and key releases true. A viewport of
    // width or height 0 drops touches.
    bool onEvent(const talvek::SEvent& event) override;

private:
    bool onPointer(const talvek::SEvent::SPointerInput& input);
    bool onKey(int key, bool pressed);
    void pressArrow(int flag, int withFirst, int diagonalFirst, int withSecond, int diagonalSecond);

    ITouchScreenOwner* m_owner;
    float m_cursorDisplacementX = 0;
    float m_cursorDisplacementY = 0;
};
