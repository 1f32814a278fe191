// The in-game camera drag area (widget type code 5): it reports the drag offset since the touch
// began, single taps (a click whose release lies within kTapSlop HUD units of where the touch
// began on both axes; the hero picks targets with them) and double taps (a tap within
// kDoubleTapMs of the previous tap; the camera manager reads them).
//
// The one pad is CameraRotatePad::m_instance (set by the constructor, cleared by the
// destructor); the engine owns it through its tree. Game thread only.
#pragma once

#include "menus/Hud/HudWidget.h"
#include "talvek/core/vector2d.h"

class CameraRotatePad : public HudWidget {
public:
    static CameraRotatePad* m_instance;

    // The most a tap's release may lie from its start on each axis, in whole HUD units.
    static constexpr int kTapSlop = 4;
    // A tap within this many ms of the previous one is a double tap.
    static constexpr int kDoubleTapMs = 200;

    CameraRotatePad(int typeCode, HudEngine* engine);
    ~CameraRotatePad() override;

    // Adds the frame time to the tap timer, then the base; keeps the touch position while the
    // pad holds a touch, as the release point.
    void UpdateTouchInfo(int dt) override;

    // The drag offset (touch position minus touch start) while the host reports the right touch
    // pad in use, the pad is active and it holds a touch; else (0, 0).
    talvek::core::vector2d<float> Get_MovePad_AxisValues() const;
    // On the frame the pad is clicked: the release point in whole units, and whether it was a tap
    // rather than a drag. x and y are 0 when the pad was not clicked.
    bool IsTaped(int& x, int& y);
    // A tap that came within kDoubleTapMs of the previous tap; every tap restarts the timer.
    bool IsDoubleTaped();

    // Ms since the last tap (or since construction), counted by the updates.
    int GetTapTimer() const { return m_tapTimer; }

private:
    int m_tapTimer = 0;
    // The last touch position seen while down: the release frees the touch slot and resets the
    // widget's touch position before the click completes.
    float m_releaseX = 0;
    float m_releaseY = 0;
};
