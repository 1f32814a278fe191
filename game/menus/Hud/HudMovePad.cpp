/*
 * Turns the position of a knob widget into the axis values of a virtual joystick. Load copies the
 * knob's name and the radii, Init looks the knob up once the tree is on the engine's stack, and
 * Get_MovePad_AxisValues computes from that knob on each call. Visibility and activation are
 * passed on to the knob.
 */
#include "menus/Hud/HudMovePad.h"

#include <cstdlib>
#include <cstring>

#include "generic/core/SysLog.h"
#include "menus/Hud/HudEngine.h"
#include "menus/Hud/HudStructs.h"

HudMovePad* HudMovePad::m_instance = nullptr;

HudMovePad::HudMovePad(int typeCode, HudEngine* engine) : HudWidget(typeCode, engine)
{
    m_instance = this;
}

HudMovePad::~HudMovePad()
{
    std::free(m_knobName);
    // A pad built later has taken m_instance over, and destroying the older one must leave that
    // pointer alone.
    if (m_instance == this)
        m_instance = nullptr;
}

void HudMovePad::Load(const Structs::HudMovePadBasePure& descriptor)
{
    HudWidget::Load(descriptor);
    // Frees the earlier name so that Load can run again without a leak; free matches the strdup
    // below.
    std::free(m_knobName);
    m_knobName = descriptor.knobName.Get() ? strdup(descriptor.knobName.Get()) : nullptr;
    m_maxRadius = descriptor.maxRadius;
    m_deadRadius = descriptor.deadRadius;
}

void HudMovePad::Init()
{
    HudWidget::Init();
    m_knob = m_engine && m_knobName ? m_engine->FindWidgetByName(m_knobName) : nullptr;
    if (m_deadRadius == -1)
        m_deadRadius = 0;
    if (m_maxRadius == -1)
        m_maxRadius = m_width >> 1;
    // The axes divide by max - dead: a pad that leaves no room between them cannot be read.
    if (m_maxRadius <= m_deadRadius)
        sys::println("HudMovePad::Init: max radius %d is not above dead radius %d, the pad reads "
                     "(0, 0)",
                     m_maxRadius, m_deadRadius);
}

void HudMovePad::SetVisible(bool visible)
{
    HudWidget::SetVisible(visible);
    if (m_knob)
        m_knob->SetVisible(visible);
}

void HudMovePad::Activate()
{
    HudWidget::Activate();
    if (m_knob)
        m_knob->Activate();
}

void HudMovePad::DeActivate()
{
    HudWidget::DeActivate();
    if (m_knob)
        m_knob->DeActivate();
}

talvek::core::vector2d<float> HudMovePad::Get_MovePad_AxisValues() const
{
    talvek::core::vector2d<float> axes(0, 0);
    if (!m_active || !m_knob || !m_knob->IsActive() ||
        (m_knob->FollowsFinger() && !m_knob->IsTouched()))
        return axes;
    if (m_maxRadius <= m_deadRadius)
        return axes;
    talvek::core::vector2d<float> offset = HudEngine::GetVectorBetween(
        talvek::core::position2d<float>(0, 0), m_knob->GetRelativePosition());
    // With dead radius 20 and max radius 100 the span is 80: a knob offset of (60, 0) gives length
    // 40 and axes (0.5, 0), (100, 0) gives (1, 0), and (150, 0) is clipped from 130 to 100 and
    // gives (1.25, 0).
    float length = offset.getLength() - static_cast<float>(m_deadRadius);
    if (length <= 0)
        length = 0;
    // The clip is to the max radius itself, so past it the axes grow beyond 1 when there is a
    // dead radius.
    if (length > static_cast<float>(m_maxRadius))
        length = static_cast<float>(m_maxRadius);
    offset.normalize();
    const float span = static_cast<float>(m_maxRadius - m_deadRadius);
    axes.X = length * offset.X / span;
    axes.Y = length * offset.Y / span;
    return axes;
}
