/*
 * Tracks touches in two separate ways. The OnTouchPad methods act at once on the global variables,
 * which describe one finger on a left pad and one on a right pad. The touchBegan, touchMoved,
 * touchEnded and touchCancelled calls only queue events; update later ages the known points and
 * applies queued events to them through processTouchEvent. The region and point queries read that
 * map, so they see a touch only after an update has taken it.
 */
#include "generic/io/TouchScreen/TouchScreenBase.h"

#include "generic/core/SysLog.h"

int numPointer = 0;
int isTouchPadDown = 0;
int touchPadPosX = 0;
int touchPadPosY = 0;
// The pointer value of the finger holding the left pad, or -1 when there is none; isRightTouchPad
// works the same way.
intptr_t isLeftTouchPad = -1;
int m_bIsUsingTouchPad = 0;
// A press on the right pad sets the previous and current positions alike. OnTouchPadMoved changes
// only the current one, so their difference shows how far the finger has gone.
int m_iPrevPosX = 0;
int m_iPrevPosY = 0;
int m_iCurrentPosX = 0;
int m_iCurrentPosY = 0;
intptr_t isRightTouchPad = -1;
int diagonal = 0;

namespace {
// An x from 360 to 600 belongs to neither pad, though such a finger still counts in numPointer.
constexpr int kLeftPadEnd = 360;
constexpr int kRightPadStart = 600;
}  // namespace

TouchScreenBase::TouchScreenBase() = default;
TouchScreenBase::~TouchScreenBase() = default;

void TouchScreenBase::OnTouchPadDown(int x, int y, void* pointer)
{
    ++numPointer;
    const intptr_t id = reinterpret_cast<intptr_t>(pointer);
    if (x < kLeftPadEnd) {
        isTouchPadDown = 1;
        touchPadPosX = x;
        touchPadPosY = y;
        isLeftTouchPad = id;
        sys::print("on touch pad down %d %d %d ssssssssssssss( <360):", x, y, static_cast<int>(id));
    } else if (x > kRightPadStart) {
        m_bIsUsingTouchPad = 1;
        m_iPrevPosX = m_iCurrentPosX = x;
        m_iPrevPosY = m_iCurrentPosY = y;
        isRightTouchPad = id;
    }
}

void TouchScreenBase::OnTouchPadUp(int, int, void* pointer)
{
    --numPointer;
    const intptr_t id = reinterpret_cast<intptr_t>(pointer);
    // Release is matched by pointer, not by position, so a finger that slid off its pad still lets
    // go of it.
    if (isTouchPadDown && id == isLeftTouchPad) {
        isTouchPadDown = 0;
        isLeftTouchPad = -1;
    }
    if (m_bIsUsingTouchPad && id == isRightTouchPad) {
        m_bIsUsingTouchPad = 0;
        m_iPrevPosX = m_iCurrentPosX = 0;
        m_iPrevPosY = m_iCurrentPosY = 0;
        isRightTouchPad = -1;
    }
}

void TouchScreenBase::OnTouchPadMoved(int x, int y, void* pointer)
{
    intptr_t id = reinterpret_cast<intptr_t>(pointer);
    // With both pads held, the host may report a finger under the other pad's pointer.
    if (numPointer >= 2) {
        if (id == isLeftTouchPad)
            id = isRightTouchPad;
        else if (id == isRightTouchPad)
            id = isLeftTouchPad;
    }
    // A finger that leaves its pad's range keeps the pad held at the last position inside it.
    if (isTouchPadDown && x < kLeftPadEnd && id == isLeftTouchPad) {
        touchPadPosX = x;
        touchPadPosY = y;
    }
    if (m_bIsUsingTouchPad && x > kRightPadStart && id == isRightTouchPad) {
        sys::print("on touch pad move m_bIsUsingTouchPAd %d %d %d:", m_bIsUsingTouchPad, x, y);
        m_iCurrentPosX = x;
        m_iCurrentPosY = y;
    }
}

float TouchScreenBase::GetCursorDisplacementX(bool)
{
    return 0;
}

float TouchScreenBase::GetCursorDisplacementY(bool)
{
    return 0;
}

talvek::core::rect<float> TouchScreenBase::getDimension()
{
    return talvek::core::rect<float>(getLeftBound(), getTopBound(), getRightBound(),
                                     getBottomBound());
}

void TouchScreenBase::getDimension(talvek::core::rect<float>& dimension)
{
    dimension = getDimension();
}

TouchScreenBase::TouchMap::const_iterator TouchScreenBase::GetTouchListBegin() const
{
    return m_points.begin();
}

TouchScreenBase::TouchMap::const_iterator TouchScreenBase::GetTouchListEnd() const
{
    return m_points.end();
}

void TouchScreenBase::queueEvent(int type, const talvek::core::vector2d<short>& position, long id)
{
    // A full queue drops the new event and keeps those already waiting, in their order.
    if (m_queueCount == kQueueSize)
        return;
    m_queue[(m_queueHead + m_queueCount) % kQueueSize] = {type, id, position.X, position.Y};
    ++m_queueCount;
}

void TouchScreenBase::touchBegan(const talvek::core::vector2d<short>& position, long id)
{
    queueEvent(TOUCH_BEGAN, position, id);
}

void TouchScreenBase::touchMoved(const talvek::core::vector2d<short>& position, long id)
{
    queueEvent(TOUCH_MOVED, position, id);
}

void TouchScreenBase::touchEnded(const talvek::core::vector2d<short>& position, long id)
{
    queueEvent(TOUCH_ENDED, position, id);
}

void TouchScreenBase::touchCancelled(const talvek::core::vector2d<short>& position, long id)
{
    queueEvent(TOUCH_CANCELLED, position, id);
}

void TouchScreenBase::processTouchEvent(const _TouchEvent& event)
{
    auto found = m_points.find(event.id);
    if (event.type == TOUCH_BEGAN) {
        // A point outlives its release for a while, so a quick second press with the same id finds
        // it here and raises pressCount beyond 1. primary is decided only on creation, for a point
        // that starts when no other is tracked.
        if (found == m_points.end()) {
            _TouchPointInfo point = {};
            point.id = event.id;
            point.primary = m_points.empty();
            found = m_points.emplace(event.id, point).first;
        }
        _TouchPointInfo& point = found->second;
        ++point.pressCount;
        point.x = point.previousX = point.startX = event.x;
        point.y = point.previousY = point.startY = event.y;
        point.state = TOUCH_BEGAN;
        point.down = true;
        point.held = false;
        point.time = m_now;
        return;
    }
    // Without a known press, a move, release or cancellation has no point to change.
    if (found == m_points.end())
        return;
    _TouchPointInfo& point = found->second;
    // Events carry no time of their own: they are stamped with the time of the update that takes
    // them, so m_now must be set first.
    point.time = m_now;
    point.state = event.type;
    switch (event.type) {
    case TOUCH_ENDED:
        point.previousX = point.x;
        point.previousY = point.y;
        point.x = point.startX = event.x;
        point.y = point.startY = event.y;
        point.down = false;
        break;
    // previousX and previousY are left alone, as update set them before taking events. Moves from
    // 100 to 110 and then 125 within one update thus give a displacement of 25.
    case TOUCH_MOVED:
        point.x = event.x;
        point.y = event.y;
        break;
    case TOUCH_CANCELLED:
        point.previousX = point.startX = point.x;
        point.previousY = point.startY = point.y;
        // The point goes to -100, -100, while the previous and start fields keep its last real
        // position.
        point.x = -100;
        point.y = -100;
        point.down = false;
        break;
    }
}

// Ageing comes before the queue, so the previous position is the one from the end of the last
// update, and a point changed now is not aged until the next call.
void TouchScreenBase::update(int now)
{
    m_now = now;
    for (auto it = m_points.begin(); it != m_points.end();) {
        _TouchPointInfo& point = it->second;
        point.previousX = point.x;
        point.previousY = point.y;
        // Each event renews the time, so a point becomes held after more than kHeldMs without one.
        // The sum is widened so that it cannot overflow an int.
        const bool old = static_cast<long long>(point.time) + kHeldMs < now;
        if (point.down && old)
            point.held = true;
        // A released point stays until it is old, which leaves its final state readable through
        // getTouchPointInfo.
        if (!point.down && old)
            it = m_points.erase(it);
        else
            ++it;
    }
    // A press stops at the next release and a release at the next press; moves and
    // cancellations take their stop from the next event taken.
    int stop = -1;
    // With press, move, release and press queued, the first update takes the press and the move,
    // the second the release, the third the last press. A quick tap is therefore seen as down for
    // at least one update. The stop goes by type alone, so two fingers' presses in a row are taken
    // together.
    while (m_queueCount > 0) {
        const _TouchEvent& next = m_queue[m_queueHead];
        if (next.type == stop)
            break;
        // Copied because the slot is given back to the queue before the event is processed.
        const _TouchEvent event = next;
        m_queueHead = (m_queueHead + 1) % kQueueSize;
        --m_queueCount;
        processTouchEvent(event);
        if (stop == -1 && event.type == TOUCH_BEGAN)
            stop = TOUCH_ENDED;
        else if (stop == -1 && event.type == TOUCH_ENDED)
            stop = TOUCH_BEGAN;
    }
}

void TouchScreenBase::Reset()
{
    m_queueHead = 0;
    m_queueCount = 0;
    m_points.clear();
}

// Unlike Reset, this keeps the queue, so events still waiting are applied by the next update.
void TouchScreenBase::clear()
{
    m_points.clear();
}

void TouchScreenBase::ClearKeyPresses()
{
    for (bool& flag : m_keyPresses)
        flag = false;
}

void TouchScreenBase::ClearFunctionKey()
{
    for (int i = 0; i < FK_COUNT; ++i)
        m_functionKeys[i] = m_functionKeyMirror[i] = false;
}

namespace {
// All four edges count as inside, and a released point never matches.
bool inRegion(const TouchScreenBase::_TouchPointInfo& point, const talvek::core::rect<float>& r)
{
    return point.down && r.UpperLeftCorner.X <= point.x && point.x <= r.LowerRightCorner.X &&
           r.UpperLeftCorner.Y <= point.y && point.y <= r.LowerRightCorner.Y;
}
}  // namespace

bool TouchScreenBase::isRegionPressed(const talvek::core::rect<float>& region) const
{
    return getTouchIDInRegion(region) != -1;
}

// When several points lie in the region, the first in the map's order is returned; -1 stands for
// none.
long TouchScreenBase::getTouchIDInRegion(const talvek::core::rect<float>& region) const
{
    for (const auto& entry : m_points) {
        if (inRegion(entry.second, region))
            return entry.first;
    }
    return -1;
}

bool TouchScreenBase::getTouchPoint(long id, talvek::core::vector2d<short>& position) const
{
    const _TouchPointInfo* point = getTouchPointInfo(id);
    if (!point || !point->down)
        return false;
    position = talvek::core::vector2d<short>(point->x, point->y);
    return true;
}

// Released points are returned too, so callers must check down. The pointer leads into the map and
// must not be kept across update, clear or Reset, which can erase the entry.
const TouchScreenBase::_TouchPointInfo* TouchScreenBase::getTouchPointInfo(long id) const
{
    const auto found = m_points.find(id);
    return found == m_points.end() ? nullptr : &found->second;
}

talvek::core::vector2d<short> TouchScreenBase::getTouchDisplacement(long id) const
{
    const _TouchPointInfo* point = getTouchPointInfo(id);
    if (!point || !point->down)
        return talvek::core::vector2d<short>(0, 0);
    return talvek::core::vector2d<short>(static_cast<short>(point->x - point->previousX),
                                         static_cast<short>(point->y - point->previousY));
}

// Kind 0 accepts either side, 1 the left, 2 the right and 3 the whole width. The point 450, 300
// lies between the sides, so only kind 3 accepts it; x 386 is still left, while x 528 is not yet
// right.
bool TouchScreenBase::IsInTouchPadRect(int x, int y, int kind)
{
    if (y < 120 || y > 480)
        return false;
    const bool left = x >= 0 && x <= 386;
    const bool right = x > 528 && x <= 966;
    switch (kind) {
    case 0:
        return left || right;
    case 1:
        return left;
    case 2:
        return right;
    case 3:
        return x >= 0 && x <= 966;
    default:
        return false;
    }
}

bool TouchScreenBase::IsWithinDeadZoneTouchPad(int x, int y)
{
    return (x < 0 || x > 966) && (y < 0 || y > 480);
}

void TouchScreenBase::PadTouchPadEvent(int x, int y, int kind, void* pointer)
{
    sys::print("pad TOuchpad Event %d %d %d %p", x, y, kind, pointer);
}

void TouchScreenBase::PadMovePadEvent(int, int, void*)
{
    sys::print("pad move pad gain ");
}
