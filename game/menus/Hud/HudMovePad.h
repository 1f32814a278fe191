// The in-game virtual joystick (widget type code 3): a named widget of the same tree is the knob
// that follows the finger, and the pad turns the knob's offset from its rest point into two axis
// values (x to the right, y downwards) that the hero's movement reads every frame. Within the dead
// radius the axes are 0; at the max radius their length is 1.
//
// The one pad is HudMovePad::m_instance (set by the constructor, cleared by the destructor); the
// engine owns the pad through its tree, the knob is not owned. A pad whose max radius is not above
// its dead radius once the defaults are applied reads (0, 0) and says so once at Init. Game thread
// only.
#pragma once

#include "menus/Hud/HudWidget.h"
#include "talvek/core/vector2d.h"

namespace Structs {
struct HudMovePadBasePure;
}

class HudMovePad : public HudWidget {
public:
    static HudMovePad* m_instance;

    // Radii after construction, before a descriptor gives its own.
    static constexpr int kDefaultDeadRadius = 0;
    static constexpr int kDefaultMaxRadius = 100;

    HudMovePad(int typeCode, HudEngine* engine);
    ~HudMovePad() override;

    using HudWidget::Load;
    // The common descriptor, then the knob name and both radii as written (-1 resolved by Init).
    void Load(const Structs::HudMovePadBasePure& descriptor);

    // The base Init, then the knob by name in the engine's current tree and the radius
    // defaults: a dead radius of -1 is 0, a max radius of -1 half the pad's width.
    void Init() override;
    // Each does the base operation, then the same on the knob.
    void SetVisible(bool visible) override;
    void Activate() override;
    void DeActivate() override;

    // The knob offset as axis values; (0, 0) unless the pad and the knob are active and the knob
    // either does not follow the finger or is touched. Keeps no state.
    talvek::core::vector2d<float> Get_MovePad_AxisValues() const;

    HudWidget* GetKnob() const { return m_knob; }
    const char* GetKnobName() const { return m_knobName; }
    int GetDeadRadius() const { return m_deadRadius; }
    int GetMaxRadius() const { return m_maxRadius; }

private:
    HudWidget* m_knob = nullptr;
    char* m_knobName = nullptr;
    int m_deadRadius = kDefaultDeadRadius;
    int m_maxRadius = kDefaultMaxRadius;
};
