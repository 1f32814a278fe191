/*
 * Turns the touch tracked by the base widget into a drag offset, taps and double taps. Each update
 * advances the tap timer, lets the base refresh the touch and copies its position while it is
 * held; on a click the tap test compares that copy with where the touch began. IsDoubleTaped calls
 * IsTaped itself and restarts the timer, so ask it once per click.
 */
#include "menus/Hud/CameraRotatePad.h"

#include <climits>
#include <cmath>
#include <cstdlib>

#include "generic/core/SysLog.h"
#include "jni/AppLayer.h"

CameraRotatePad* CameraRotatePad::m_instance = nullptr;

CameraRotatePad::CameraRotatePad(int typeCode, HudEngine* engine) : HudWidget(typeCode, engine)
{
    m_instance = this;
}

CameraRotatePad::~CameraRotatePad()
{
    // A newer pad may already have taken the pointer.
    if (m_instance == this)
        m_instance = nullptr;
}

void CameraRotatePad::UpdateTouchInfo(int dt)
{
    // A pad left untapped for weeks keeps its timer at the top instead of wrapping into a
    // double tap.
    if (dt > 0)
        m_tapTimer = dt > INT_MAX - m_tapTimer ? INT_MAX : m_tapTimer + dt;
    HudWidget::UpdateTouchInfo(dt);
    if (HasValidTouchPoint()) {
        m_releaseX = m_touchX;
        m_releaseY = m_touchY;
    }
}

talvek::core::vector2d<float> CameraRotatePad::Get_MovePad_AxisValues() const
{
    if (!IsRightTouchPadInUse() || !m_active || !HasValidTouchPoint())
        return talvek::core::vector2d<float>(0, 0);
    return talvek::core::vector2d<float>(m_touchX - m_touchStartX, m_touchY - m_touchStartY);
}

bool CameraRotatePad::IsTaped(int& x, int& y)
{
    x = 0;
    y = 0;
    if (!IsClicked())
        return false;
    sys::println("camera rotate");
    x = static_cast<int>(m_releaseX);
    y = static_cast<int>(m_releaseY);
    // The difference is cut toward zero: a start of 10.5 and a release at 15 give -4, a tap; a
    // release at 16 gives -5, a drag.
    const float dx = std::trunc(m_touchStartX - static_cast<float>(x));
    const float dy = std::trunc(m_touchStartY - static_cast<float>(y));
    if (std::fabs(dx) <= kTapSlop && std::fabs(dy) <= kTapSlop) {
        sys::println("CameraPressed!!!!!!!!!!!");
        sys::println("TouchPointX:%d,TouchPointY:%d", x, y);
        return true;
    }
    return false;
}

bool CameraRotatePad::IsDoubleTaped()
{
    int x = 0;
    int y = 0;
    if (!IsTaped(x, y))
        return false;
    const bool twice = m_tapTimer <= kDoubleTapMs;
    m_tapTimer = 0;
    return twice;
}
