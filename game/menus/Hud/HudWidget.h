// One element of the head-up display or of a menu: a node of a widget tree that the widget
// engine builds from a HUD resource. A widget owns its children (at most kMaxChildren), its
// sprite animation, its state automaton (whose states run script instructions), its text and all
// touch, press, click, drag and move state. Positions and sizes are in the HUD's logical screen
// of 480 x 320 units, origin top left.
//
// The engine that built the widget outlives it; the destructor frees any touch slot and any HUD
// facade reference that points at it. Game thread only. Bad requests (no anim object, no
// automaton, an index out of range, a null name) do nothing.
#pragma once

#include "automat/StateAutomat.h"
#include "generic/io/TouchScreen/TouchScreenBase.h"
#include "generic/sys/GameSettings.h"
#include "talvek/core/position2d.h"
#include "talvek/core/vector2d.h"
#include "talvek/video/SColor.h"

class AnimObject;
class HudEngine;

namespace Structs {
struct HudWidgetPure;
}

class HudWidget : public StateAutomat::Interface {
public:
    static constexpr int kMaxChildren = 32;
    // The anim key navigation puts on the focused item.
    static constexpr int kHighlightAnim = 7;
    // A line spacing of this value keeps the font's own.
    static constexpr int kFontLineSpacing = 0x7FFF;
    // Widget automaton states carry a script instruction.
    static constexpr int kStateType = 30;
    // A press held this long (ms) becomes a long press.
    static constexpr int kLongPressMs = 200;

    // Press states.
    enum {
        PRESS_IDLE = 0,
        PRESS_DOWN = 1,
        PRESS_SLID_OUT = 2,
        PRESS_LONG = 3,
        PRESS_CLICKED = 4,
        PRESS_CANCELLED = 5,
        PRESS_TAP_HANDLED = 6,
    };

    // The parent's absolute origin: absolute position = context + relative position.
    struct Context {
        float x = 0;
        float y = 0;
    };

    HudWidget(int typeCode, HudEngine* engine);
    ~HudWidget() override;
    HudWidget(const HudWidget&) = delete;
    HudWidget& operator=(const HudWidget&) = delete;

    // Automaton callbacks (slots 0 to 5).
    Structs::SA_State* SA_CreateStateData(int type, DataStream& stream) override;
    StateAutomat::State* SA_CreateState(StateAutomat& automat,
                                        const Structs::SA_State& record) override;
    int SA_CheckCondition(const StateAutomat::State& state, int id, int a, int b) override;
    void SA_OnFocusGain(StateAutomat::State& state, bool reset) override;
    void SA_OnUpdate(StateAutomat::State& state, int ms) override;
    void SA_OnFocusLost(StateAutomat::State& state) override;

    virtual void Init();
    virtual void ResolveAll();
    virtual void ResolveAnimObject();
    virtual void ResolveSize();
    virtual void Update(int dt);
    virtual void UpdateTouchInfo(int dt);
    virtual void UpdateSelf(int dt);
    virtual void UpdateChildren(int dt);
    virtual void UpdateAnim(int dt);
    virtual void UpdateChildInteractions(int dt, bool afterChildren);
    virtual void UpdateStateAnim(int dt, bool apply);
    virtual void Render();
    virtual void RenderSelf();
    virtual void RenderChildren();
    virtual void ProcessScriptInstruction(int id, int param);
    virtual void PerformScripts();
    virtual void PerformScript(int index);
    virtual void SetAnim(int index, int loop);
    virtual bool TestInZone(talvek::core::position2d<float> point);
    virtual void OnTouchBegin();
    virtual void OnTouchMove();
    virtual void OnTouchUp();
    virtual void OnTap();
    virtual void OnFingerRelease();
    virtual void SetVisible(bool visible);
    virtual void Activate();
    virtual void DeActivate();
    virtual void ActiveAndShow();
    virtual void DeActiveAndHide();
    virtual void ResetAllState();
    virtual bool IsPressed();
    virtual bool IsPressedOnce();
    virtual bool IsClicked();
    virtual void StartMove(const talvek::core::position2d<float>& target, float speed);
    virtual void OnStartMove();
    virtual void OnEndMove();
    virtual void SaveWidgetInfo(GameSettings::SWidgetSaveInfo* slots);
    virtual void LoadWidgetInfo(const GameSettings::SWidgetSaveInfo* slots);
    virtual void UpdateWidgetMove(int dt);

    // Copies the common descriptor (the widget's own fields, its position, automaton, pull link,
    // script list and text).
    void Load(const Structs::HudWidgetPure& descriptor);

    // Tree. AddChild takes ownership; a child past kMaxChildren is destroyed, with a line.
    void AddChild(HudWidget& child);
    void DeleteLastChild();
    // Depth first, the widget before its children, first match; none when nothing matches.
    HudWidget* FindWidgetByName(const char* name);
    HudWidget* FindWidgetById(int id);
    HudWidget* FindWidgetByType(int type);
    HudWidget* FindWidgetByStrId(int stringId);
    int GetChildCount() const { return m_childCount; }
    HudWidget* GetChild(int index) const
    {
        return index >= 0 && index < m_childCount ? m_children[index] : nullptr;
    }

    // Context and positions.
    void SetContext(const Context& context);
    const Context& GetContext() const { return m_context; }
    Context CreateChildContext() const;
    void RefreshChildrenContext();
    talvek::core::position2d<float> GetAbsolutePosition() const
    {
        return talvek::core::position2d<float>(m_context.x + m_relativeX,
                                               m_context.y + m_relativeY);
    }
    talvek::core::position2d<float> GetRelativePosition() const;
    void SetRelativePosition(const talvek::core::position2d<float>& position);
    void SetRelativePosition(const talvek::core::vector2d<float>& position);
    void SetAbsolutePosition(const talvek::core::position2d<float>& position);
    void SetAbsolutePosition(const talvek::core::vector2d<float>& position);
    void ResetRelativePosition();
    void ResetChildrenRelativePosition(bool recursive);
    void SetChildrenAbsolutePosition(bool recursive, talvek::core::position2d<float> position);
    talvek::core::position2d<float> GetDefaultPosition() const;
    void SetSize(int width, int height);
    void SetTouchDetectionZoneSize(int width, int height);
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetTouchZoneWidth() const { return m_touchZoneWidth; }
    int GetTouchZoneHeight() const { return m_touchZoneHeight; }

    // Anims.
    void SetSprite(int spriteId);
    void SetDefaultAnim(int anim) { m_defaultAnim = anim; }
    void SetPressAnim(int anim) { m_pressAnim = anim; }
    void SetPressedAnim(int anim) { m_pressedAnim = anim; }
    void SetSelectedAnim(int anim) { m_selectedAnim = anim; }
    void SetDisableAnim(int anim) { m_disableAnim = anim; }
    bool IsAnimOver() const;
    void SetClip(int type, float fraction);
    void createObjectAnim(int sprite, int anim, int dx, int dy, bool useOffset);
    AnimObject* GetAnimObject() const { return m_animObject; }
    int GetCurrentAnim() const { return m_currentAnim; }
    int GetCurrentLoop() const { return m_currentLoop; }
    int GetSpriteId() const { return m_spriteId; }
    int GetDefaultAnim() const { return m_defaultAnim; }
    int GetDefaultLoop() const { return m_defaultLoop; }
    int GetDescriptorDefaultAnim() const { return m_descriptorDefaultAnim; }
    int GetDescriptorDefaultLoop() const { return m_descriptorDefaultLoop; }
    int GetPressAnim() const { return m_pressAnim; }
    int GetPressLoop() const { return m_pressLoop; }
    int GetPressedAnim() const { return m_pressedAnim; }
    int GetPressedLoop() const { return m_pressedLoop; }
    int GetDisableAnim() const { return m_disableAnim; }
    int GetSelectedAnim() const { return m_selectedAnim; }
    StateAutomat* GetAutomat() const { return m_automat; }

    // State.
    void ResetState();
    void SetSelected(bool selected);
    bool IsSelected() const { return m_selected; }
    void SetDisabled(bool disabled);
    bool IsDisabled() const { return m_disabled; }
    void Pull(HudWidget* pulled, int distance, int step);
    void DisplaceRelativeToAnchor(HudWidget* pulled, int distance, int step, bool pull);
    bool IsWidgetMoving() const { return m_moving; }
    // Advances one axis by this frame's step towards the target, or snaps onto it.
    void UpdateMoveDirction(float& position, float target, float step);
    void ResetAutomats();
    void AddLifeFrame();
    int GetSaveId() const { return m_saveId; }
    int GetLifeFrames() const { return m_lifeFrames; }
    bool IsVisible() const { return m_visible; }
    bool IsActive() const { return m_active; }
    void SetActive(bool active) { m_active = active; }
    bool IsTouched() const { return m_touched; }
    bool IsTouchable() const { return m_touchable; }
    void SetTouchable(bool touchable) { m_touchable = touchable; }
    bool FollowsFinger() const { return m_followsFinger; }
    bool ReturnsHome() const { return m_returnsHome; }
    bool AcceptsMovedFinger() const { return m_acceptsMovedFinger; }
    bool UsesClickLock() const { return m_usesClickLock; }
    bool IsClickPending() const { return m_clickPending; }
    bool GetClickedFlag() const { return m_clicked; }
    int GetPressState() const { return m_pressState; }
    int GetNextPressState() const { return m_nextPressState; }
    int GetPressOnceState() const { return m_pressOnceState; }
    void SetTutorialFlash(bool flash) { m_tutorialFlash = flash; }
    bool IsTutorialFlash() const { return m_tutorialFlash; }
    const char* GetName() const { return m_name; }
    int GetTypeCode() const { return m_typeCode; }
    int GetId() const { return m_id; }
    HudEngine* GetEngine() const { return m_engine; }
    int GetSpareValue() const { return m_spareValue; }
    HudWidget* GetPulledWidget() const { return m_pulledWidget; }
    HudWidget* GetAnchorWidget() const { return m_anchorWidget; }
    int GetScriptCount() const { return m_scriptCount; }
    const int* GetScriptIds() const { return m_scriptIds; }
    const int* GetScriptParams() const { return m_scriptParams; }

    // Text.
    void SetStr(const char* text);
    void SetStrById(int stringId);
    void SetStrPos(int x, int y);
    void SetStrAnchor(int anchor) { m_textAnchor = anchor; }
    int GetStrAnchor() const { return m_textAnchor; }
    void SetStrMaxWidth(int width) { m_textMaxWidth = width; }
    int GetStrMaxWidth() const { return m_textMaxWidth; }
    void SetStrFont(int font) { m_font = font; }
    int GetStrFont() const { return m_font; }
    void GetStrSize(int* width, int* height);
    void RenderButtonText();
    void SetClickSfx(int sound) { m_clickSound = sound; }
    int GetClickSfx() const { return m_clickSound; }
    int GetStrId() const { return m_textStringId; }
    const char* GetOwnStr() const { return m_text; }

    // HUD operations.
    void SetChangeWeaponButtonPos(talvek::core::position2d<float>* out, int count);
    void DrawTouchRect(const talvek::video::SColor& colour);
    void PrintInfo();
    void ToggleVisible() {}

    // Touch and click.
    void ResetTouchInfo();
    void RestAllTouchInfo();
    void ResetClickStatus() { m_clicked = false; }
    void UpdateClickStatus();
    void UnlockClickLock();
    HudWidget* CollideTouchPoint(talvek::core::position2d<float> point, bool alreadyMapped);
    void StoreTouchStartPosition();
    bool HasValidTouchPoint() const;
    talvek::core::position2d<float> GetTouchPosition() const;
    talvek::core::position2d<float> GetTouchStart() const;
    talvek::core::position2d<float> GetMappedTouchPosition() const;
    talvek::core::vector2d<float> GetTouchDelta() const;
    talvek::core::position2d<float> GetClickPosition() const;
    const TouchScreenBase::_TouchPointInfo* GetTouchInfo() const { return m_touchInfo; }
    int GetLastTouchState() const { return m_lastTouchState; }
    void SetLastTouchState(int state) { m_lastTouchState = state; }
    // Drops the remembered touch record without OnTouchUp (the engine's slot went away).
    void ClearTouchInfo();
    // Presses the widget as a key would: clicked, touched, press state 4, click pending; the
    // click sound plays when asked and the widget has one.
    void PressByKey(bool withSound);

protected:
    // The main menu has been left and no menu pauses the world.
    static bool InGameplayWithWorldRunning();
    // The facade shows its hint dialog ("button_HintGroup").
    static bool IsHintGroupShown();
    // The HUD-wide click lock (held by the engine) is taken.
    bool IsClickLockHeld() const;
    // Gives the camera pad the right physical pad's state.
    void HandRightPadToCamera();
    // Whether the HUD facade keeps this widget from being touched (tutorial).
    bool IsTutorialLocked() const;
    // The disable, selected or default anim, as the press logic rests on.
    void ShowRestAnim();
    void KeyRulesOfTouchInfo();
    void KeyRulesOfStateAnim();
    void KeyNavigationOfMenus();
    void CenterKeyPushBox();
    void PlayClickSound();
    void ShowAnimFromStart(int anim, int loop);
    // The widget's own part of CollideTouchPoint, without its children.
    bool CollidesSelf(talvek::core::position2d<float> point, bool alreadyMapped)
    {
        return m_touchable && (!alreadyMapped || m_acceptsMovedFinger) && TestInZone(point);
    }

    // The names that key rules, click sounds and the layout editor single out. Resolved once
    // when the name is set: the frame runs these checks for every widget, and a name compare
    // each time dominated it.
    enum class Role : unsigned char {
        NONE,
        PUSH_BOX,            // "button_pushBox"
        SWORD,               // "button_sword"
        BACK_TO_MENU_SOUND,  // "igm_BackToMM", "igm_BackToLastCP"
        CUSTOMIZE,           // "Customize"
        CUSTOMIZE_END,       // "accept", "back"
        MENU_BACK,           // "button_Menu_Back"
        IGM_BACK_TO_MM,      // "IGM_BackToMM"
        INFO,                // "button_Info"
        SYS_IGM_OPTION,      // "Hud_SysIGM_Option"
        MENU_OPTION,         // "HUD_Menu_Option"
        MC_DEAD,             // "igm_MCDead"
        HELP_PAGE,           // "Hud_SysIGM_Help_Basic", _Collection, _Weapon, _History
        HELP,                // "Hud_SysIGM_Help"
        RESTART_CHOICE,      // "HUD_IGM_Restart", "HUD_IGM_BackToMM"
        MOVE_PAD_SAVE,       // "MovePad_Save"
        IGM_SAVE,            // "IGM_Save"
    };
    static Role RoleOfName(const char* name);

    AnimObject* m_animObject = nullptr;
    int m_currentAnim = 0;
    int m_currentLoop = 0;
    StateAutomat* m_automat = nullptr;
    bool m_visible = true;
    bool m_active = true;
    bool m_touched = false;
    bool m_touchable = false;
    bool m_followsFinger = false;
    bool m_returnsHome = false;
    bool m_pressed = false;
    int m_pressOnceState = 0;
    bool m_clickPending = false;
    HudWidget* m_pulledWidget = nullptr;
    HudWidget* m_anchorWidget = nullptr;
    char* m_pulledName = nullptr;
    char* m_anchorName = nullptr;
    int m_pullDistance = 0;
    int m_pullStep = 0;
    int m_pressState = 0;
    int m_nextPressState = 0;
    bool m_moving = false;
    float m_moveTargetX = 0;
    float m_moveTargetY = 0;
    float m_moveSpeedX = 0;
    float m_moveSpeedY = 0;
    int m_spriteId = -1;
    int m_defaultAnim = 0;
    int m_defaultLoop = 0;
    int m_descriptorDefaultAnim = 0;
    int m_descriptorDefaultLoop = 0;
    int m_pressAnim = -1;
    int m_pressLoop = 0;
    int m_pressedAnim = -1;
    int m_pressedLoop = 0;
    int m_disableAnim = -1;
    int m_disableLoop = 0;
    int m_selectedAnim = -1;
    int m_selectedLoop = 0;
    char* m_name = nullptr;
    int m_typeCode;
    int m_id = -1;
    int m_width = -1;
    int m_height = -1;
    int m_touchZoneWidth = -1;
    int m_touchZoneHeight = -1;
    int m_spareValue = 0;
    int m_textStringId = -1;
    char* m_text = nullptr;
    int m_textCapacity = 0;
    int m_textAnchor = 0;
    int m_textOffsetX = 0;
    int m_textOffsetY = 0;
    int m_textMaxWidth = 0;
    int m_font = 0;
    int m_lineSpacing = kFontLineSpacing;
    int m_clickSound = -1;
    bool m_resetsPosition = false;
    float m_relativeX = 0;
    float m_relativeY = 0;
    float m_defaultX = 0;
    float m_defaultY = 0;
    float m_touchX = -1;
    float m_touchY = -1;
    float m_touchStartX = 0;
    float m_touchStartY = 0;
    float m_mappedTouchX = 0;
    float m_mappedTouchY = 0;
    float m_touchDeltaX = 0;
    float m_touchDeltaY = 0;
    float m_clickX = 0;
    float m_clickY = 0;
    Context m_context;
    HudWidget* m_children[kMaxChildren] = {};
    int m_childCount = 0;
    const TouchScreenBase::_TouchPointInfo* m_touchInfo = nullptr;
    HudEngine* m_engine;
    int m_scriptCount = 0;
    int* m_scriptIds = nullptr;
    int* m_scriptParams = nullptr;
    bool m_acceptsMovedFinger = false;
    int m_lastTouchState = -1;
    bool m_usesClickLock = false;
    bool m_selected = false;
    bool m_disabled = false;
    bool m_selectionToChildren = false;
    bool m_clicked = false;
    bool m_tutorialFlash = false;
    int m_lifeFrames = 0;
    int m_saveId = -1;
    int m_objectAnimOffsetX = 0;
    int m_objectAnimOffsetY = 0;
    bool m_useObjectAnimOffset = false;
    Role m_role = Role::NONE;

    // A record the widget makes itself (physical pad, direction keys) stands in for the touch
    // screen's; m_touchInfo then points here.
    TouchScreenBase::_TouchPointInfo m_syntheticTouch = {};
};
