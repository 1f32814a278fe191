// The input side of HudWidget: the frame's touch point, the press state machine that turns
// presses into clicks (long press, slide-out, the HUD-wide click lock), hit tests over a tree,
// and the hardware keys that press and highlight the items of named menus.
#include "Audio/SoundManager.h"
#include "generic/anim/AnimObject.h"
#include "generic/core/Application.h"
#include "generic/core/SysLog.h"
#include "generic/io/TouchScreen/TouchScreenWin32.h"
#include "jni/AppLayer.h"
#include "menus/Hud/Hud.h"
#include "menus/Hud/HudEngine.h"
#include "menus/Hud/HudWidget.h"
#include "menus/Hud/MenuGlobals.h"

namespace {

using talvek::core::position2d;

// The HUD's own coordinate space. TestInZone rejects a point outside 0..480 by 0..320, with both
// edges counted as inside.
constexpr float kHudWidth = 480;
constexpr float kHudHeight = 320;
// How far a direction key puts the synthetic touch from the pad's default position, on each axis.
// A diagonal shifts both axes by 50, so it lands about 71 away.
constexpr int kKeyOffset = 50;
constexpr int kBackToMenuSound = 2479;
constexpr int kHelpAnim = 46;
constexpr int kRestartChoiceAnim = 21;
constexpr int kToggleStringYes = 0x30004;
constexpr int kToggleStringNo = 0x30005;
constexpr int kBackStringId = 0x3000B;

// An id of -1 stands for no sound, so callers can pass a widget's sound field unchecked.
void playSound(int id)
{
    if (id != -1 && SoundManager::s_instance)
        SoundManager::s_instance->PlaySFX(id, false, 0);
}

// The key flags a widget reads: its engine's touch screen (the application's by default).
TouchScreenBase* keys(const HudEngine* engine)
{
    // An engine that has no touch screen gives null here; the application's screen is used only
    // when there is no engine at all.
    if (engine)
        return engine->GetTouchScreen();
    return Application::s_instance ? Application::s_instance->GetTouchScreen() : nullptr;
}

// A null screen reads as a key that is up, so callers need no check of their own.
bool key(TouchScreenBase* screen, int flag)
{
    return screen && screen->GetFunctionKey(flag);
}

// Clearing the flag is what makes one key press act once: the flag stays set while the key is
// held, and other widgets read the same one.
void consume(TouchScreenBase* screen, int flag)
{
    if (screen)
        screen->SetFunctionKey(flag, false);
}

// Back and menu are key presses, kept apart from the function key flags: consume() does not touch
// them, SetKeyPress and ClearKeyPresses do.
bool backKey(TouchScreenBase* screen)
{
    return screen && screen->GetKeyPress(TouchScreenBase::KEY_PRESS_BACK);
}

bool menuKey(TouchScreenBase* screen)
{
    return screen && screen->GetKeyPress(TouchScreenBase::KEY_PRESS_MENU);
}

// A hidden widget counts as not found, which lets a lookup fall through to its next candidate in
// one expression.
HudWidget* visible(HudWidget* widget)
{
    return widget && widget->IsVisible() ? widget : nullptr;
}

void highlight(HudWidget* widget)
{
    if (widget)
        widget->SetAnim(HudWidget::kHighlightAnim, 0);
}

void unhighlight(HudWidget* widget)
{
    if (widget)
        widget->SetAnim(-1, 0);
}

HudWidget* lastChild(HudWidget* widget)
{
    return widget ? widget->GetChild(widget->GetChildCount() - 1) : nullptr;
}

void requestState(HudWidget* widget, int index)
{
    if (widget && widget->GetAutomat())
        widget->GetAutomat()->RequestTransitionTo(index);
}

// One step over 0..count-1 with wrap-around.
int wrapStep(int value, int step, int count)
{
    // The % operator keeps the sign of the dividend, hence the correction: from 0 a step of -1
    // over 5 items gives -1, then 4, while from 4 a step of 1 gives 5 % 5 = 0.
    value = (value + step) % count;
    return value < 0 ? value + count : value;
}

}  // namespace

// The centre key stands in for a touch of the push button while the hero can push.
void HudWidget::CenterKeyPushBox()
{
    // Only a widget with the PUSH_BOX role refreshes the global here. A widget of another role
    // goes on with the value last stored.
    if (m_role == Role::PUSH_BOX)
        checkPushBox = m_visible ? 1 : 0;
    if (!checkPushBox || !isNotMove || !InGameplayWithWorldRunning())
        return;
    NeedResetControl = 1;
    sys::println("appOnTouch(1,790,347,5)");
    InjectTouch(1, 790, 347, 5);
}

// The order matters: the engine's touch point comes first, the key rules run, then a synthetic
// touch from the pad or the direction keys may replace the point, and only then are the m_touch
// fields taken from whichever one won.
void HudWidget::UpdateTouchInfo(int)
{
    // The request is global but served once, by the visible SWORD widget, which drops its press
    // and clears the flag.
    if (g_isResetHightligh && m_visible && m_role == Role::SWORD) {
        OnTouchUp();
        g_isResetHightligh = false;
    }
    m_touchInfo = m_engine ? m_engine->GetTouchPointInfo(this) : nullptr;
    KeyRulesOfTouchInfo();

    const bool steers = m_followsFinger && !IsTutorialLocked();
    // The pad's position is scaled into HUD coordinates and the casts drop the fraction: a pad at
    // 900, 211 gives x = 400 and y = 100 + 70 = 170. Start and current point are equal, so this
    // touch reports no delta.
    if (steers && isTouchPadDown) {
        m_syntheticTouch = {};
        m_syntheticTouch.down = true;
        m_syntheticTouch.state = TouchScreenBase::TOUCH_MOVED;
        m_syntheticTouch.x = m_syntheticTouch.startX =
            static_cast<short>(static_cast<int>(static_cast<double>(touchPadPosX) / 2.25));
        m_syntheticTouch.y = m_syntheticTouch.startY =
            static_cast<short>(static_cast<int>(static_cast<double>(touchPadPosY) / 2.1) + 70);
        // The pointer refers to a member, not a local, because m_touchInfo is read again after
        // this method returns, for example by OnTouchBegin.
        m_touchInfo = &m_syntheticTouch;
    }
    if (steers)
        HandRightPadToCamera();

    TouchScreenBase* screen = keys(m_engine);
    // This comes after the pad, so a held direction replaces the pad's touch.
    if (steers && isMenuSaveWidget == 0 && screen) {
        int dx = 0, dy = 0;
        bool held = true;
        // The y axis grows downwards, so 1 to 4 run clockwise: up-right, down-right, down-left,
        // up-left. A diagonal wins over the single arrow keys, which are read only in the default
        // case.
        switch (diagonal) {
        case 1:
            dx = kKeyOffset, dy = -kKeyOffset;
            break;
        case 2:
            dx = kKeyOffset, dy = kKeyOffset;
            break;
        case 3:
            dx = -kKeyOffset, dy = kKeyOffset;
            break;
        case 4:
            dx = -kKeyOffset, dy = -kKeyOffset;
            break;
        default:
            held = false;
            if (g_nScreenState != 2 && selTypeMenu != 2) {
                // Later keys override earlier ones.
                if (key(screen, TouchScreenBase::FK_UP))
                    dx = 0, dy = -kKeyOffset, held = true;
                if (key(screen, TouchScreenBase::FK_DOWN))
                    dx = 0, dy = kKeyOffset, held = true;
                if (key(screen, TouchScreenBase::FK_LEFT))
                    dx = -kKeyOffset, dy = 0, held = true;
                if (key(screen, TouchScreenBase::FK_RIGHT))
                    dx = kKeyOffset, dy = 0, held = true;
            }
            break;
        }
        if (held) {
            // The offset counts from the default position, not the current one. The widget is
            // moved to this point further down, so counting from where it stands would carry it
            // another 50 on every frame.
            const float x = m_context.x + m_defaultX + static_cast<float>(dx);
            const float y = m_context.y + m_defaultY + static_cast<float>(dy);
            m_syntheticTouch = {};
            m_syntheticTouch.down = true;
            m_syntheticTouch.state = TouchScreenBase::TOUCH_MOVED;
            m_syntheticTouch.x = m_syntheticTouch.startX = static_cast<short>(x);
            m_syntheticTouch.y = m_syntheticTouch.startY = static_cast<short>(y);
            m_touchInfo = &m_syntheticTouch;
        }
        // The steering widget handles start for the whole HUD. The flag is cleared even when there
        // is no such button to press.
        if (key(screen, TouchScreenBase::FK_START)) {
            if (Hud::s_pInstance)
                if (HudWidget* toIgm = Hud::s_pInstance->GetNamedWidget(Hud::W_TO_IGM))
                    toIgm->PressByKey(false);
            consume(screen, TouchScreenBase::FK_START);
        }
    }

    // Zeroed first, so a released widget reports no movement. The last point itself stays in
    // m_touchX and m_touchY, and UpdateStateAnim goes on testing it until ResetTouchInfo sets both
    // to -1.
    m_touchDeltaX = m_touchDeltaY = 0;
    // A widget locked by the tutorial is treated as if no finger were down, even when the engine
    // reports one.
    if (m_touchInfo && m_touchInfo->down && !IsTutorialLocked()) {
        m_touchX = m_touchInfo->x;
        m_touchY = m_touchInfo->y;
        m_touchStartX = m_touchInfo->startX;
        m_touchStartY = m_touchInfo->startY;
        m_touchDeltaX = m_touchX - m_touchStartX;
        m_touchDeltaY = m_touchY - m_touchStartY;
        m_touched = true;
    } else {
        m_pressed = false;
        // Back to 0, which lets the next press answer IsPressedOnce again.
        m_pressOnceState = 0;
        m_touched = false;
    }
    // The widget sits under the finger while the touch is valid and goes back to its relative
    // position afterwards only if it is set to return home.
    if (m_followsFinger) {
        if (HasValidTouchPoint())
            SetAbsolutePosition(position2d<float>(m_touchX, m_touchY));
        else if (m_returnsHome)
            ResetRelativePosition();
    }
}

void HudWidget::HandRightPadToCamera()
{
    // The camera pad reads the right pad's globals itself; nothing to copy here.
}

// Without a Hud instance nothing is locked.
bool HudWidget::IsTutorialLocked() const
{
    return Hud::s_pInstance && Hud::s_pInstance->IsLockedInTutorial(this);
}

bool HudWidget::IsClickLockHeld() const
{
    return m_engine && m_engine->IsClickLocked();
}

// Disabled comes before selected, and selected before default. An animation of -1 is skipped, so a
// disabled widget without one of its own can still show the selected animation.
void HudWidget::ShowRestAnim()
{
    if (m_disabled && m_disableAnim != -1)
        SetAnim(m_disableAnim, m_disableLoop);
    else if (m_selected && m_selectedAnim != -1)
        SetAnim(m_selectedAnim, m_selectedLoop);
    else
        SetAnim(m_defaultAnim, m_defaultLoop);
}

void HudWidget::PlayClickSound()
{
    playSound(m_clickSound);
}

// Leaves the widget as clicked without any touch point. m_clicked is set at once, whereas a tap
// gets it from UpdateClickStatus after the pressed animation. The engine's click lock is not
// taken, and the sound plays even on a disabled widget.
void HudWidget::PressByKey(bool withSound)
{
    m_clicked = true;
    m_touched = true;
    // The next UpdateStateAnim with apply false finds this state already set. It moves a widget
    // that uses the click lock straight on to PRESS_TAP_HANDLED, so OnTap, which belongs to the
    // second pass, does not run for it.
    m_pressState = PRESS_CLICKED;
    m_nextPressState = PRESS_IDLE;
    m_clickPending = true;
    if (withSound)
        PlayClickSound();
}

// Works in two passes. With apply false it picks the next press state from the touch and the click
// lock, then calls itself with apply true to play the animation and run the hook of that state. A
// tap on a widget using the lock goes IDLE, DOWN, CLICKED, TAP_HANDLED, and back to IDLE once
// UpdateClickStatus unlocks it.
void HudWidget::UpdateStateAnim(int dt, bool apply)
{
    if (!apply) {
        // This is more than a question: a hit also sets m_pressed and arms IsPressedOnce.
        const bool inZone = TestInZone(position2d<float>(m_touchX, m_touchY));
        // A finger still down counts as inside even when it has left the zone, so sliding out is
        // not taken for a release.
        const bool inside = inZone || m_touched;
        const bool lockHeld = IsClickLockHeld();
        const bool down = m_pressState == PRESS_DOWN || m_pressState == PRESS_LONG;
        bool longPressTest = false;
        // A handled tap rests here, whatever the touch does, until UnlockClickLock, OnTouchUp or
        // PressByKey changes the state.
        if (m_pressState == PRESS_TAP_HANDLED && m_nextPressState == PRESS_TAP_HANDLED) {
        } else if (m_usesClickLock && m_pressState == PRESS_CLICKED &&
                   m_nextPressState == PRESS_IDLE) {
            // The tap was already acted on in an earlier pass. Without this step PRESS_CLICKED
            // would last and OnTap would run again on every frame.
            m_pressState = m_nextPressState = PRESS_TAP_HANDLED;
        } else if (down && !inside && m_usesClickLock && lockHeld) {
            // Another widget's click is still in progress, so this press ends without a click of
            // its own. It has to be tested before the plain release below, which would count it as
            // one.
            m_pressState = m_nextPressState = PRESS_IDLE;
        } else if (down && !inside) {
            // The release makes the click, but m_clicked has to wait for UpdateClickStatus. Until
            // then the lock holds back other widgets that respect it; it is taken even by widgets
            // that don't.
            m_pressState = PRESS_CLICKED;
            m_nextPressState = PRESS_IDLE;
            m_clickPending = true;
            if (m_engine)
                m_engine->SetClickLock(true);
            if (!m_disabled && !m_selected && m_clickSound != -1)
                playSound(m_role == Role::BACK_TO_MENU_SOUND ? kBackToMenuSound : m_clickSound);
        } else if (m_pressState == PRESS_SLID_OUT &&
                   (m_nextPressState == PRESS_IDLE || m_nextPressState == PRESS_DOWN) && !inside) {
            // Letting go after sliding out gives no click: the second pass runs OnTouchUp, which
            // returns the widget to idle.
            m_pressState = m_nextPressState = PRESS_CANCELLED;
        } else if (inside) {
            g_hudHoldTimer += dt;
            if (inZone && m_pressState == PRESS_IDLE && m_nextPressState == PRESS_IDLE)
                OnTouchBegin();
            // Only a widget whose press animation does not loop slides out. With m_pressLoop of 1
            // or more it stays down when the finger leaves, and letting go outside the zone still
            // clicks.
            if (!inZone && m_pressLoop < 1) {
                m_pressState = PRESS_SLID_OUT;
                m_nextPressState = PRESS_IDLE;
            } else if (!(m_usesClickLock && lockHeld)) {
                // While the click lock is held, a widget that uses it keeps the state it had, so a
                // new press cannot start.
                m_pressState = m_nextPressState = PRESS_DOWN;
            }
            longPressTest = true;
        } else {
            // The count is shared: only the widget that was pressing gives it up, or every idle
            // widget updated before the pressed one would keep it from reaching a long press.
            if (m_pressState != PRESS_IDLE)
                g_hudHoldTimer = 0;
            m_pressState = PRESS_IDLE;
            longPressTest = true;
        }
        if (longPressTest) {
            if (m_pressState == PRESS_LONG) {
                if (!inZone) {
                    m_pressState = PRESS_IDLE;
                    g_hudHoldTimer = 0;
                }
            } else if (g_hudHoldTimer > kLongPressMs) {
                // The count has to exceed kLongPressMs, not just reach it. It starts over here,
                // and as the inside branch normally sets PRESS_DOWN again on the next frame, a
                // finger that stays put can reach another long press.
                m_pressState = m_nextPressState = PRESS_LONG;
                g_hudHoldTimer = 0;
            }
        }
        UpdateStateAnim(dt, true);
        return;
    }

    switch (m_pressState) {
    case PRESS_IDLE:
        // Waits for the running animation to end, so the pressed animation of a widget that is
        // already idle again is not cut short.
        if (m_animObject && m_animObject->IsAnimOver())
            ShowRestAnim();
        break;
    case PRESS_DOWN:
    case PRESS_LONG:
        if (m_disabled && m_disableAnim != -1)
            SetAnim(m_disableAnim, m_disableLoop);
        else
            SetAnim(m_pressAnim, m_pressLoop);
        break;
    case PRESS_SLID_OUT:
        ShowRestAnim();
        OnTouchMove();
        break;
    case PRESS_CLICKED:
        // For a widget that does not use the lock, OnTap already sets the state back to idle. The
        // pressed animation is still chosen below, since the switch has been entered.
        OnTap();
        if (m_disabled && m_disableAnim != -1)
            SetAnim(m_disableAnim, m_disableLoop);
        else
            SetAnim(m_pressedAnim, m_pressedLoop);
        break;
    case PRESS_CANCELLED:
        ShowRestAnim();
        OnTouchUp();
        break;
    default:
        break;
    }
    UpdateAnim(dt);
    // Runs last so that a highlight set by the keys is not overwritten by the state animation in
    // the same pass.
    KeyRulesOfStateAnim();
}

// Turns a pending click into a real one when the pressed animation has finished.
void HudWidget::UpdateClickStatus()
{
    if (!m_clickPending)
        return;
    // The click is placed where the finger went down, not where it was lifted.
    m_clickX = m_touchStartX;
    m_clickY = m_touchStartY;
    bool complete = true;
    // With no animation object, or with a pressed animation of -1, there is nothing to wait for
    // and the click completes at once.
    if (m_animObject) {
        if ((m_pressedAnim >= 0 && m_pressedAnim == m_defaultAnim) || m_pressedAnim < -1)
            complete = false;
        else if (m_pressedAnim >= 0)
            complete = m_animObject->IsAnimOver();
    }
    if (!complete)
        return;
    m_clickPending = false;
    // The lock goes before m_clicked is set, as IsClicked refuses to answer true while a widget
    // that uses the lock finds it held.
    UnlockClickLock();
    m_clicked = true;
}

// Frees the lock for the whole engine, whichever widget took it, and brings a widget that uses it
// out of PRESS_TAP_HANDLED.
void HudWidget::UnlockClickLock()
{
    if (m_engine)
        m_engine->SetClickLock(false);
    if (m_usesClickLock)
        m_pressState = m_nextPressState = PRESS_IDLE;
}

// A true answer has side effects: it applies the role's changes to the menu globals and clears the
// key presses. m_clicked is not cleared here, so asking again repeats them until ResetTouchInfo
// drops the click.
bool HudWidget::IsClicked()
{
    if ((m_usesClickLock && IsClickLockHeld()) || !m_clicked)
        return false;
    if (m_role == Role::CUSTOMIZE)
        g_isCustomizing = true;
    else if (m_role == Role::CUSTOMIZE_END)
        g_isCustomizing = false;
    // A key press still waiting must not act on the menu this click leads to.
    if (TouchScreenBase* screen = keys(m_engine))
        screen->ClearKeyPresses();
    // Ends the yes/no key rule in KeyRulesOfStateAnim. The values 4 and 7 set below switch on that
    // method's in-game and info menu sections.
    isClickBtnExit = 0;
    if (m_role == Role::MENU_BACK) {
        selTypeMenu = 13;
    } else if (m_role == Role::IGM_BACK_TO_MM) {
        selTypeMenu = 4;
    } else if (m_role == Role::INFO) {
        // The info menu opens with its first item as the key position.
        inforMenuCurr = 0;
        selTypeMenu = 7;
    }
    return true;
}

bool HudWidget::IsPressed()
{
    return m_pressed;
}

// True once per press. The state goes from 0 to 1 on the first hit in TestInZone, to 2 here, and
// back to 0 on release, so later hits of the same press find it at 2 and do not re-arm it.
bool HudWidget::IsPressedOnce()
{
    if (m_pressed && m_pressOnceState == 1) {
        m_pressOnceState = 2;
        return true;
    }
    return false;
}

bool HudWidget::TestInZone(position2d<float> point)
{
    // A width or height of zero or less means the widget has no touch zone.
    if (m_touchZoneWidth <= 0 || m_touchZoneHeight <= 0)
        return false;
    // This also turns away the -1, -1 that ResetTouchInfo stores for no point.
    if (point.X < 0 || point.X > kHudWidth || point.Y < 0 || point.Y > kHudHeight)
        return false;
    const position2d<float> at = GetAbsolutePosition();
    // The zone is centred on the widget's position and its edges belong to it: a width of 40 at x
    // = 100 covers 80 to 120.
    const float halfW = static_cast<float>(m_touchZoneWidth / 2);
    const float halfH = static_cast<float>(m_touchZoneHeight / 2);
    if (point.X < at.X - halfW || point.X > at.X + halfW || point.Y < at.Y - halfH ||
        point.Y > at.Y + halfH)
        return false;
    // Asked last: the facade's lookup costs more than the rectangle, and most points miss.
    if (IsTutorialLocked())
        return false;
    m_pressed = true;
    if (m_pressOnceState == 0)
        m_pressOnceState = 1;
    return true;
}

// Searches the children before the widget itself. A widget that is inactive or hidden shuts out
// its whole subtree.
HudWidget* HudWidget::CollideTouchPoint(position2d<float> point, bool alreadyMapped)
{
    if (!m_active || !m_visible)
        return nullptr;
    HudWidget* hit = nullptr;
    // The loop does not stop at a hit, so where children overlap the last one in order wins.
    for (int i = 0; i < m_childCount; ++i) {
        HudWidget* child = m_children[i];
        // Leaves, most of a tree, are tested here: a call each costs more than their test.
        HudWidget* found = nullptr;
        if (child->m_childCount > 0)
            found = child->CollideTouchPoint(point, alreadyMapped);
        else if (child->m_active && child->m_visible && child->CollidesSelf(point, alreadyMapped))
            found = child;
        if (found)
            hit = found;
    }
    if (hit)
        return hit;
    return CollidesSelf(point, alreadyMapped) ? this : nullptr;
}

void HudWidget::OnTouchBegin()
{
    if (m_touchInfo)
        m_lastTouchState = m_touchInfo->state;
}

void HudWidget::OnTouchMove() {}

void HudWidget::OnTouchUp()
{
    m_pressState = m_nextPressState = PRESS_IDLE;
    OnFingerRelease();
}

void HudWidget::OnTap()
{
    // A widget that uses the lock keeps PRESS_CLICKED, which the next pass needs to see to move on
    // to PRESS_TAP_HANDLED.
    if (!m_usesClickLock)
        m_pressState = m_nextPressState = PRESS_IDLE;
    OnFingerRelease();
}

void HudWidget::OnFingerRelease()
{
    // Only the widgets with ids 8 to 12 close the weapon list when the finger is lifted.
    if (m_id < 8 || m_id > 12)
        return;
    if (TouchScreenBase* screen = keys(m_engine)) {
        // One touch that is no longer down is enough, whichever widget it belongs to. With none,
        // the state stored by OnTouchBegin stands and the list stays open unless that is already
        // -1.
        for (auto it = screen->GetTouchListBegin(); it != screen->GetTouchListEnd(); ++it)
            if (!it->second.down)
                m_lastTouchState = -1;
    }
    if (m_lastTouchState == -1 && Hud::s_pInstance)
        Hud::s_pInstance->HideWeaponList();
}

// Drops the touch and a finished click, but not m_pressState or m_clickPending, so a click still
// waiting for its animation can complete afterwards.
void HudWidget::ResetTouchInfo()
{
    m_touched = false;
    m_pressed = false;
    m_pressOnceState = 0;
    m_clicked = false;
    m_touchX = m_touchY = -1;
}

void HudWidget::RestAllTouchInfo()
{
    ResetTouchInfo();
    for (int i = 0; i < m_childCount; ++i)
        m_children[i]->RestAllTouchInfo();
}

void HudWidget::ClearTouchInfo()
{
    m_touchInfo = nullptr;
    ResetTouchInfo();
}

// Stores the current touch point, not m_touchStartX and m_touchStartY, for GetMappedTouchPosition
// to return.
void HudWidget::StoreTouchStartPosition()
{
    m_mappedTouchX = m_touchX;
    m_mappedTouchY = m_touchY;
}

bool HudWidget::HasValidTouchPoint() const
{
    // m_touched alone is not enough, because PressByKey sets it without giving a point.
    return m_touched && m_touchX >= 0 && m_touchY >= 0;
}

position2d<float> HudWidget::GetTouchPosition() const
{
    return position2d<float>(m_touchX, m_touchY);
}

position2d<float> HudWidget::GetTouchStart() const
{
    return position2d<float>(m_touchStartX, m_touchStartY);
}

position2d<float> HudWidget::GetMappedTouchPosition() const
{
    return position2d<float>(m_mappedTouchX, m_mappedTouchY);
}

// The distance from the start of the touch, not from the previous frame. Synthetic touches start
// where they are and so give zero.
talvek::core::vector2d<float> HudWidget::GetTouchDelta() const
{
    return talvek::core::vector2d<float>(m_touchDeltaX, m_touchDeltaY);
}

position2d<float> HudWidget::GetClickPosition() const
{
    return position2d<float>(m_clickX, m_clickY);
}

// Hardware keys.

void HudWidget::KeyRulesOfTouchInfo()
{
    // Each widget runs these rules in its own update and looks for the target from itself, so the
    // first one to find it must clear the key for the rest.
    TouchScreenBase* screen = keys(m_engine);
    if (!screen)
        return;
    if (backKey(screen)) {
        // Back confirms when a visible "button_YesYes" exists, and only otherwise presses
        // "button_No".
        HudWidget* yes = visible(FindWidgetByName("button_YesYes"));
        if (HudWidget* target = yes ? yes : visible(FindWidgetByName("button_No"))) {
            target->PressByKey(true);
            // Ancestors update first: without this a visible "button_No" would find itself in
            // its own update and answer the question a second time, the other way.
            screen->SetKeyPress(TouchScreenBase::KEY_PRESS_BACK, false);
        }
    }
    if (g_nScreenState == 2 && backKey(screen)) {
        if (HudWidget* exit = visible(FindWidgetByName("button_Exit")))
            exit->PressByKey(true);
        screen->ClearKeyPresses();
        if (HudWidget* back = visible(FindWidgetByName("button_Menu_Back")))
            back->PressByKey(true);
    }
    // In these two screen states no back or menu press gets past this point, so the back rule
    // below never fires in them.
    if (g_nScreenState == 2 || g_nScreenState == 3)
        screen->ClearKeyPresses();
    const bool gameMenu = key(screen, TouchScreenBase::FK_GAME_MENU);
    const bool start = key(screen, TouchScreenBase::FK_START);
    // This click skips the press states, the pressed animation and the lock. All three keys are
    // cleared together, so pressing two of them at once still counts as one click.
    if ((menuKey(screen) || gameMenu || start) && m_scriptCount > 0 &&
        (m_scriptIds[0] == 197 || m_scriptIds[0] == 147) && m_visible) {
        m_clicked = true;
        PlayClickSound();
        screen->SetKeyPress(TouchScreenBase::KEY_PRESS_MENU, false);
        consume(screen, TouchScreenBase::FK_GAME_MENU);
        consume(screen, TouchScreenBase::FK_START);
    }
    if (backKey(screen)) {
        // Tried in order, but a button that exists and is hidden ends the search of its group: a
        // hidden "button_toSysIGM" leads on to the second group, not to "button_toIGM".
        HudWidget* first = FindWidgetByName("button_toSysIGM");
        if (!first)
            first = FindWidgetByName("button_toIGM");
        if (!first)
            first = FindWidgetByStrId(kBackStringId);
        HudWidget* target = visible(first);
        if (!target) {
            HudWidget* second = FindWidgetByName("Sys_IGM_Back");
            if (!second)
                second = FindWidgetByName("IGM_ResumeToGame");
            target = visible(second);
        }
        if (!target)
            target = visible(FindWidgetByName("IGM_BackToMM"));
        if (target) {
            target->PressByKey(true);
            // Cleared only when something was pressed, which leaves the key to another widget if
            // no target is visible from this one.
            screen->SetKeyPress(TouchScreenBase::KEY_PRESS_BACK, false);
        }
    }
    const bool centre = key(screen, TouchScreenBase::FK_CONFIRM);
    if (centre && menuCurr == 5 && m_role == Role::SYS_IGM_OPTION)
        if (HudWidget* back = FindWidgetByName("Sys_IGM_Back"))
            back->PressByKey(true);
    if (centre && selMenuItem == 3 && m_role == Role::MENU_OPTION)
        if (HudWidget* back = FindWidgetByName("button_Menu_Back"))
            back->PressByKey(true);
    if (key(screen, TouchScreenBase::FK_KEY227)) {
        static const char* const kExtraTargets[] = {"back", "IGM_ResumeToGame", "Sys_IGM_Back",
                                                    "button_Menu_Back"};
        HudWidget* target = nullptr;
        // The first name that exists is taken, even if it is hidden. In that case nothing is
        // pressed and the flag stays set.
        for (const char* name : kExtraTargets)
            if ((target = FindWidgetByName(name)) != nullptr)
                break;
        if (visible(target)) {
            if (target->m_role == Role::MENU_BACK && Application::s_instance &&
                !Application::s_instance->Parts().IsMainMenuFinished())
                selMenuItem = 3;
            target->PressByKey(true);
            consume(screen, TouchScreenBase::FK_KEY227);
        }
    }
}

// Works on fixed child indices for each role, so reordering a menu's children breaks its key
// navigation. The positions are globals, not fields of the widget.
void HudWidget::KeyNavigationOfMenus()
{
    if (m_role == Role::NONE)
        return;
    TouchScreenBase* screen = keys(m_engine);
    const bool up = key(screen, TouchScreenBase::FK_UP);
    const bool down = key(screen, TouchScreenBase::FK_DOWN);
    const bool centre = key(screen, TouchScreenBase::FK_CONFIRM);

    if (m_role == Role::SYS_IGM_OPTION) {
        if (menuCurr == 0)
            menuCurr = 1;
        if (HudWidget* child = GetChild(2)) {
            child->DeActivate();
            child->SetVisible(true);
        }
        if (menuCurr == 5) {
            if (HudWidget* child = GetChild(8))
                child->SetAnim(kHelpAnim, 0);
        } else if (HudWidget* item = lastChild(GetChild(menuCurr + 3))) {
            item->createObjectAnim(164, kHighlightAnim, 60, 0, true);
            highlight(item);
        }
        // A touch on child 8 moves the key position there too, and the highlights of the other
        // items are taken off.
        if (HudWidget* child = GetChild(8))
            if (child->IsPressed()) {
                menuCurr = 5;
                for (int i = 3; i <= 7; ++i)
                    unhighlight(lastChild(GetChild(i)));
            }
    } else if (m_role == Role::MC_DEAD) {
        // Arrow flags stay set while the key is held: one step a press.
        if (down) {
            ++menuCurr;
            consume(screen, TouchScreenBase::FK_DOWN);
        } else if (up) {
            --menuCurr;
            consume(screen, TouchScreenBase::FK_UP);
        }
        // The position wraps before the centre key picks its item: no item -1 or 2.
        if (menuCurr < 0)
            menuCurr = 1;
        else if (menuCurr >= 2)
            menuCurr = 0;
        HudWidget* items = GetChild(2);
        if (centre) {
            if (HudWidget* item = items ? items->GetChild(menuCurr) : nullptr) {
                item->PressByKey(true);
                selMenuItem = 0;
            }
            consume(screen, TouchScreenBase::FK_CONFIRM);
        }
        highlight(items ? items->GetChild(menuCurr) : nullptr);
    } else if (m_role == Role::HELP_PAGE) {
        if (HudWidget* child = GetChild(4)) {
            child->SetAnim(kHelpAnim, 0);
            if (centre) {
                requestState(child, 1);
                consume(screen, TouchScreenBase::FK_CONFIRM);
            }
        }
    } else if (m_role == Role::HELP) {
        // An item pressed by touch becomes the key position, so the arrows go on from there.
        for (int i = 3; i <= 7; ++i) {
            HudWidget* child = GetChild(i);
            if (child && child->IsVisible() && child->UsesClickLock() && child->IsPressed()) {
                iPosHelpIGM = i;
                break;
            }
        }
        if (down) {
            // The position is the child index itself and wraps within 3 to 7: down from 7 gives 3,
            // up from 3 gives 7.
            iPosHelpIGM = iPosHelpIGM >= 7 ? 3 : iPosHelpIGM + 1;
            consume(screen, TouchScreenBase::FK_DOWN);
        } else if (up) {
            iPosHelpIGM = iPosHelpIGM <= 3 ? 7 : iPosHelpIGM - 1;
            consume(screen, TouchScreenBase::FK_UP);
        }
        // Catches a position from outside the range, such as 0, before it is used as a child
        // index.
        if (iPosHelpIGM < 3 || iPosHelpIGM > 7)
            iPosHelpIGM = 3;
        HudWidget* current = GetChild(iPosHelpIGM);
        if (iPosHelpIGM == 7) {
            if (current)
                current->SetAnim(kHelpAnim, 0);
        } else {
            highlight(current);
        }
        if (centre && current) {
            requestState(current, 1);
            consume(screen, TouchScreenBase::FK_CONFIRM);
        }
    } else if (m_role == Role::RESTART_CHOICE) {
        if (key(screen, TouchScreenBase::FK_LEFT) || key(screen, TouchScreenBase::FK_RIGHT)) {
            // The choice alternates between 2 and 1, and any other value goes to 2. Both flags are
            // cleared, so left and right together make one change.
            selMenuItem = selMenuItem == 2 ? 1 : 2;
            consume(screen, TouchScreenBase::FK_LEFT);
            consume(screen, TouchScreenBase::FK_RIGHT);
        }
        HudWidget* group = GetChild(0);
        HudWidget* items = group ? group->GetChild(2) : nullptr;
        if (HudWidget* item = items ? items->GetChild(selMenuItem) : nullptr)
            item->SetAnim(kRestartChoiceAnim, 0);
    }
}

void HudWidget::KeyRulesOfStateAnim()
{
    // Each rule below belongs to a menu that is open; the frame of every other widget ends here.
    const bool helpItem = helpMenuPos >= 1 && helpMenuPos <= 3;
    if (selTypeMenu != 4 && !helpItem && menuCurr != 4 && selTypeMenu != 7 && !isClickBtnExit)
        return;
    TouchScreenBase* screen = keys(m_engine);
    if (!screen)
        return;
    // Read once for the whole call. Consuming a flag below hides it from other widgets, not from
    // the later sections here, which use these copies.
    const bool up = key(screen, TouchScreenBase::FK_UP);
    const bool down = key(screen, TouchScreenBase::FK_DOWN);
    const bool centre = key(screen, TouchScreenBase::FK_CONFIRM);

    if (selTypeMenu == 4) {
        HudWidget* items[5] = {FindWidgetByName("button_Menu_Back"),
                               FindWidgetByName("IGM_RestartRC"), FindWidgetByName("IGM_Option"),
                               FindWidgetByName("IGM_Help"), FindWidgetByName("IGM_BackToMM")};
        // Only a widget that can find the back button moves the position, so unrelated widgets
        // leave the arrow flags alone.
        if (items[0]) {
            helpMenuPos = 0;
            // One step a key press: the flags stay set while a key is held, and every ancestor
            // of the menu sees the same items.
            if (down) {
                inGameMenuPos = wrapStep(inGameMenuPos, 1, 5);
                consume(screen, TouchScreenBase::FK_DOWN);
            } else if (up) {
                inGameMenuPos = wrapStep(inGameMenuPos, -1, 5);
                consume(screen, TouchScreenBase::FK_UP);
            }
        }
        // A missing item is not stepped over: nothing is highlighted, and the centre key stays
        // set.
        if (inGameMenuPos >= 0 && inGameMenuPos < 5 && items[inGameMenuPos]) {
            highlight(items[inGameMenuPos]);
            if (centre) {
                items[inGameMenuPos]->PressByKey(false);
                consume(screen, TouchScreenBase::FK_CONFIRM);
            }
        }
    }
    static const char* const kHelpItems[] = {"button_Menu_Collection", "button_Menu_Weapon",
                                             "button_Menu_History"};
    // Positions count from 1 and the table from 0. The in-game menu section above sets the
    // position to 0, which turns this highlight off.
    if (helpMenuPos >= 1 && helpMenuPos <= 3)
        highlight(FindWidgetByName(kHelpItems[helpMenuPos - 1]));
    if (menuCurr == 4) {
        if (HudWidget* customize = FindWidgetByName("Customize")) {
            highlight(customize);
            if (centre) {
                customize->PressByKey(false);
                consume(screen, TouchScreenBase::FK_CONFIRM);
            }
        }
    }
    if (selTypeMenu == 7) {
        static const char* const kInfoItems[] = {"button_Info_Help", "button_Info_About",
                                                 "button_Info_Achievement", "button_Info_Twitter",
                                                 "button_Menu_Back"};
        HudWidget* items[5];
        bool any = false;
        // The assignment has to stand before "|| any". The other way round, the first button found
        // would short-circuit the rest and leave their entries uninitialised.
        for (int i = 0; i < 5; ++i)
            any = (items[i] = FindWidgetByName(kInfoItems[i])) != nullptr || any;
        if (any) {
            // One step a key press, as above.
            if (down) {
                inforMenuCurr = wrapStep(inforMenuCurr, 1, 5);
                consume(screen, TouchScreenBase::FK_DOWN);
            } else if (up) {
                inforMenuCurr = wrapStep(inforMenuCurr, -1, 5);
                consume(screen, TouchScreenBase::FK_UP);
            }
            if (inforMenuCurr >= 0 && inforMenuCurr < 5 && items[inforMenuCurr]) {
                highlight(items[inforMenuCurr]);
                if (centre) {
                    items[inforMenuCurr]->PressByKey(false);
                    consume(screen, TouchScreenBase::FK_CONFIRM);
                }
            }
        }
    }
    // Needs both buttons, found by string id. Left and right each flip the choice, and the centre
    // key presses the chosen button with its sound.
    if (isClickBtnExit) {
        HudWidget* yes = FindWidgetByStrId(kToggleStringYes);
        HudWidget* no = FindWidgetByStrId(kToggleStringNo);
        if (yes && no) {
            if (key(screen, TouchScreenBase::FK_LEFT) || key(screen, TouchScreenBase::FK_RIGHT)) {
                isSelectOK = isSelectOK ? 0 : 1;
                consume(screen, TouchScreenBase::FK_LEFT);
                consume(screen, TouchScreenBase::FK_RIGHT);
            }
            HudWidget* chosen = isSelectOK ? yes : no;
            HudWidget* other = isSelectOK ? no : yes;
            chosen->SetAnim(m_pressedAnim, 0);
            other->SetAnim(m_defaultAnim, 0);
            if (centre) {
                chosen->PressByKey(true);
                consume(screen, TouchScreenBase::FK_CONFIRM);
            }
        }
    }
}
