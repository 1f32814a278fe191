/*
 * Every event enters through onEvent, which passes it to onPointer or onKey. Pointer positions are
 * turned if the screen is, scaled from viewport pixels to logical units and handed to the base
 * class as touch events. Key events write the flag arrays directly, so they show at once instead
 * of waiting for update. The global diagonal is kept in step with the arrow keys by pressArrow and
 * by arrow releases.
 */
#include "generic/io/TouchScreen/TouchScreenWin32.h"

#include <algorithm>

#include "generic/core/SysLog.h"

namespace {

enum HostKey {
    KEY_BACK = 4,
    KEY_UP = 19,
    KEY_DOWN = 20,
    KEY_LEFT = 21,
    KEY_RIGHT = 22,
    KEY_CONFIRM = 23,
    KEY_MENU = 82,
    KEY_X = 99,
    KEY_Y = 100,
    KEY_L1 = 102,
    KEY_R1 = 103,
    KEY_START = 108,
    KEY_SELECT = 109,
    KEY_GAME_MENU = 226,
    KEY_227 = 227,
};

// Pixels to logical units: the scale is a float, so that 800 pixels map to 480 units exactly
// (an integer 800 / 480 would be 1); the result is truncated and kept within a short.
short toLogical(long long pixels, int viewport, float logical)
{
    // The viewport must not be 0, which onPointer ensures. With a viewport 800 wide, pixel 400
    // gives 400 / (800 / 480) = 240.
    const float scaled = static_cast<float>(pixels) / (static_cast<float>(viewport) / logical);
    // The limits are applied before the cast because converting an out-of-range float to short is
    // undefined.
    return static_cast<short>(std::min(std::max(scaled, -32768.0f), 32767.0f));
}

}  // namespace

TouchScreenWin32::TouchScreenWin32(ITouchScreenOwner* owner) : m_owner(owner) {}

float TouchScreenWin32::GetCursorDisplacementX(bool reset)
{
    // Copied first, so that a call with reset still returns the value it clears.
    const float value = m_cursorDisplacementX;
    if (reset)
        m_cursorDisplacementX = 0;
    return value;
}

float TouchScreenWin32::GetCursorDisplacementY(bool reset)
{
    const float value = m_cursorDisplacementY;
    if (reset)
        m_cursorDisplacementY = 0;
    return value;
}

bool TouchScreenWin32::onEvent(const talvek::SEvent& event)
{
    // Tested before the event type, so a paused game swallows every kind of event. Without an
    // owner the test is passed over and keys still work.
    if (m_owner && m_owner->IsPaused())
        return true;
    switch (event.EventType) {
    case talvek::EET_POINTER_INPUT_EVENT:
        return onPointer(event.PointerInput);
    case talvek::EET_KEY_INPUT_EVENT:
        return onKey(event.KeyInput.Key, event.KeyInput.PressedDown);
    default:
        return false;
    }
}

bool TouchScreenWin32::onPointer(const talvek::SEvent::SPointerInput& input)
{
    const int width = m_owner ? m_owner->GetViewPortWidth() : 0;
    const int height = m_owner ? m_owner->GetViewPortHeight() : 0;
    // A missing owner ends here too, through its zero sizes. Below this point m_owner is not null
    // and neither divisor is 0.
    if (width == 0 || height == 0)
        return false;
    long long x = input.X;
    long long y = input.Y;
    // A half turn mirrors both axes, while still in pixels: in a viewport 800 wide, x 100 becomes
    // 700.
    if (m_owner->GetOrientation() == 1) {
        x = width - x;
        y = height - y;
    }
    const talvek::core::vector2d<short> position(toLogical(x, width, kLogicalWidth),
                                                 toLogical(y, height, kLogicalHeight));
    switch (input.Event) {
    case talvek::EPIE_PRESSED:
        touchBegan(position, input.ID);
        return true;
    case talvek::EPIE_MOVED:
        touchMoved(position, input.ID);
        // The cursor follows moves of pointer 0 only; its press and release leave the cursor where
        // it was.
        if (input.ID == 0)
            m_owner->SetCursor(position.X, position.Y);
        return true;
    case talvek::EPIE_RELEASED:
        touchEnded(position, input.ID);
        return true;
    default:
        return false;
    }
}

void TouchScreenWin32::pressArrow(int flag, int withFirst, int diagonalFirst, int withSecond,
                                  int diagonalSecond)
{
    // Looked up before this arrow's own flag is set. Pressing right while up is held finds FK_UP,
    // the first partner, and sets diagonal to 1. An opposite arrow matches neither partner and
    // leaves it 0. Once set, a diagonal stays until an arrow is released.
    if (diagonal == 0) {
        // The arrow already held when this one is pressed, first in the order up, down, left,
        // right.
        int held = -1;
        for (int arrow : {FK_UP, FK_DOWN, FK_LEFT, FK_RIGHT}) {
            if (m_functionKeys[arrow]) {
                held = arrow;
                break;
            }
        }
        if (held == withFirst)
            diagonal = diagonalFirst;
        else if (held == withSecond)
            diagonal = diagonalSecond;
    }
    m_functionKeys[flag] = true;
    m_anyKey = true;
}

bool TouchScreenWin32::onKey(int key, bool pressed)
{
    if (pressed) {
        switch (key) {
        case KEY_BACK:
            m_keyPresses[KEY_PRESS_BACK] = true;
            break;
        case KEY_MENU:
            m_keyPresses[KEY_PRESS_MENU] = true;
            break;
        case KEY_UP:
            // The partners are the two arrows at right angles to the pressed one, each with its
            // diagonal code: up with left is 4, up with right is 1.
            pressArrow(FK_UP, FK_LEFT, 4, FK_RIGHT, 1);
            break;
        case KEY_DOWN:
            pressArrow(FK_DOWN, FK_LEFT, 3, FK_RIGHT, 2);
            break;
        case KEY_LEFT:
            pressArrow(FK_LEFT, FK_UP, 4, FK_DOWN, 3);
            break;
        case KEY_RIGHT:
            pressArrow(FK_RIGHT, FK_UP, 1, FK_DOWN, 2);
            break;
        case KEY_CONFIRM:
            m_functionKeys[FK_CONFIRM] = m_anyKey = true;
            break;
        case KEY_X:
            m_functionKeys[FK_X] = m_anyKey = true;
            break;
        case KEY_Y:
            m_functionKeys[FK_Y] = true;
            break;
        case KEY_L1:
            m_functionKeys[FK_L1] = true;
            break;
        case KEY_R1:
            m_functionKeys[FK_R1] = true;
            break;
        case KEY_START:
            m_functionKeys[FK_START] = true;
            break;
        case KEY_SELECT:
            m_functionKeys[FK_SELECT] = true;
            break;
        case KEY_GAME_MENU:
            m_functionKeys[FK_GAME_MENU] = true;
            sys::print("  k_pspkey_game_menu: %d  ", m_functionKeys[FK_GAME_MENU] ? 1 : 0);
            break;
        case KEY_227:
            m_functionKeys[FK_KEY227] = true;
            // This key is kept in both arrays. On release the mirror is cleared in its own case
            // and the other flag by the assignment after the switch.
            m_functionKeyMirror[FK_KEY227] = true;
            break;
        default:
            break;
        }
        return false;
    }
    switch (key) {
    case KEY_UP:
    case KEY_DOWN:
    case KEY_LEFT:
    case KEY_RIGHT:
        m_functionKeys[key == KEY_UP     ? FK_UP
                       : key == KEY_DOWN ? FK_DOWN
                       : key == KEY_LEFT ? FK_LEFT
                                         : FK_RIGHT] = false;
        // Releasing one arrow ends the diagonal even if others stay down: after up and right,
        // letting go of right leaves only FK_UP set. The next diagonal needs a new arrow press.
        diagonal = 0;
        break;
    case KEY_START:
        m_functionKeys[FK_START] = false;
        break;
    case KEY_SELECT:
        m_functionKeys[FK_SELECT] = false;
        break;
    case KEY_GAME_MENU:
        m_functionKeys[FK_GAME_MENU] = false;
        break;
    case KEY_227:
        m_functionKeyMirror[FK_KEY227] = false;
        break;
    default:
        break;
    }
    // Every release ends here; back and menu stay set until ClearKeyPresses.
    m_functionKeys[FK_CONFIRM] = m_functionKeys[FK_X] = m_functionKeys[FK_Y] =
        m_functionKeys[FK_KEY227] = false;
    return true;
}
