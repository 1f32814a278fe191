// The input state the HUD and the game read once per frame: touch points by host pointer id
// (480 x 320 units), filled from a queue of touch events; hardware key flags; and the two
// physical touch pads of phones with slide-out game controls. The application owns it; renderer
// thread only. A full queue drops the event.
#pragma once

#include <cstdint>
#include <map>

#include "talvek/core/rect.h"
#include "talvek/core/vector2d.h"

// The touch pads, in the host's pad coordinates (pointers are the host's handles, -1 for none).
extern int numPointer;
extern int isTouchPadDown;
extern int touchPadPosX;
extern int touchPadPosY;
extern intptr_t isLeftTouchPad;
extern int m_bIsUsingTouchPad;
extern int m_iPrevPosX;
extern int m_iPrevPosY;
extern int m_iCurrentPosX;
extern int m_iCurrentPosY;
extern intptr_t isRightTouchPad;
// Key-pad diagonal: 0 none, 1 up-right, 2 down-right, 3 down-left, 4 up-left.
extern int diagonal;

class TouchScreenBase {
public:
    struct _TouchPointInfo {
        long id;
        short x, y;
        // The position at the start of this frame.
        short previousX, previousY;
        // Where the touch began (while down), or where it ended (after its release).
        short startX, startY;
        // The kind of the last event taken for it (TouchEventType; TOUCH_MOVED after a move).
        int state;
        int time;
        bool down;
        // Down without change for more than 300 ms.
        bool held;
        int pressCount;
        // The map was empty when this pointer began.
        bool primary;
    };
    enum TouchEventType { TOUCH_BEGAN = 0, TOUCH_ENDED = 1, TOUCH_MOVED = 2, TOUCH_CANCELLED = 3 };
    struct _TouchEvent {
        int type;
        long id;
        short x, y;
    };
    using TouchMap = std::map<long, _TouchPointInfo>;

    static constexpr int kQueueSize = 256;
    static constexpr int kHeldMs = 300;
    // Key-press flags.
    enum { KEY_PRESS_BACK = 0, KEY_PRESS_MENU = 1, KEY_PRESS_COUNT = 4 };
    // Function keys, by index into the second array (the first array's FK_KEY227 mirrors it).
    enum {
        FK_UP = 0,
        FK_DOWN,
        FK_LEFT,
        FK_RIGHT,
        FK_GAME_MENU,
        FK_SELECT,
        FK_START,
        FK_Y,
        FK_X,
        FK_KEY227,
        FK_CONFIRM,
        FK_L1,
        FK_R1,
        FK_COUNT
    };

    TouchScreenBase();
    virtual void OnTouchPadDown(int x, int y, void* pointer);
    virtual void OnTouchPadUp(int x, int y, void* pointer);
    virtual void OnTouchPadMoved(int x, int y, void* pointer);
    virtual ~TouchScreenBase();
    virtual float GetCursorDisplacementX(bool reset);
    virtual float GetCursorDisplacementY(bool reset);
    virtual float getLeftBound() = 0;
    virtual float getRightBound() = 0;
    virtual float getTopBound() = 0;
    virtual float getBottomBound() = 0;
    virtual talvek::core::rect<float> getDimension();
    virtual void getDimension(talvek::core::rect<float>& dimension);
    virtual TouchMap::const_iterator GetTouchListBegin() const;
    virtual TouchMap::const_iterator GetTouchListEnd() const;
    virtual void touchBegan(const talvek::core::vector2d<short>& position, long id);
    virtual void touchMoved(const talvek::core::vector2d<short>& position, long id);
    virtual void touchEnded(const talvek::core::vector2d<short>& position, long id);
    virtual void touchCancelled(const talvek::core::vector2d<short>& position, long id);
    // Edges included; points that are up do not count.
    virtual bool isRegionPressed(const talvek::core::rect<float>& region) const;
    // The first such point in id order, -1 when none.
    virtual long getTouchIDInRegion(const talvek::core::rect<float>& region) const;
    // False when the point does not exist or is up.
    virtual bool getTouchPoint(long id, talvek::core::vector2d<short>& position) const;
    // Null when the point does not exist (down or not).
    virtual const _TouchPointInfo* getTouchPointInfo(long id) const;
    // (0, 0) when the point does not exist or is up.
    virtual talvek::core::vector2d<short> getTouchDisplacement(long id) const;

    // Once per frame: ages the points and takes queued events up to the first one of the
    // opposite kind, so that a tap in one frame is seen pressed and then released.
    void update(int now);
    // Empties the queue and the touch map.
    void Reset();
    // Empties the touch map.
    void clear();
    void ClearKeyPresses();
    void ClearFunctionKey();

    int QueuedEvents() const { return m_queueCount; }
    bool GetKeyPress(int index) const { return m_keyPresses[index]; }
    bool GetFunctionKey(int index) const { return m_functionKeys[index]; }
    // Readers that consume a key clear it (or set it, for tests and injected keys).
    void SetKeyPress(int index, bool value) { m_keyPresses[index] = value; }
    void SetFunctionKey(int index, bool value) { m_functionKeys[index] = value; }
    bool GetFunctionKeyMirror(int index) const { return m_functionKeyMirror[index]; }
    void SetFunctionKeyMirror(int index, bool value) { m_functionKeyMirror[index] = value; }
    bool IsAnyKey() const { return m_anyKey; }

    // Pad areas (host pad coordinates, y from 120 to 480): kind 0 either pad, 1 the left one,
    // 2 the right one, 3 the whole width.
    static bool IsInTouchPadRect(int x, int y, int kind);
    static bool IsWithinDeadZoneTouchPad(int x, int y);
    static void PadTouchPadEvent(int x, int y, int kind, void* pointer);
    static void PadMovePadEvent(int x, int y, void* pointer);

protected:
    void queueEvent(int type, const talvek::core::vector2d<short>& position, long id);
    void processTouchEvent(const _TouchEvent& event);

    int m_now = 0;
    TouchMap m_points;
    _TouchEvent m_queue[kQueueSize] = {};
    int m_queueHead = 0;
    int m_queueCount = 0;
    bool m_keyPresses[KEY_PRESS_COUNT] = {};
    bool m_anyKey = false;
    bool m_functionKeyMirror[FK_COUNT] = {};
    bool m_functionKeys[FK_COUNT] = {};
};
