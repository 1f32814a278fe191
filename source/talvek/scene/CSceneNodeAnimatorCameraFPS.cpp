/*
 * Steers a camera from pointer and key input. Input and motion are split: events only record the
 * cursor position and which actions are held, and the per-frame call turns that state into a new
 * position and target. The view direction is not stored as angles here; each frame derives it from
 * the camera's current target, turns it, moves the position and writes both back. With a cursor
 * control the pointer is put back to the middle after each turn, so its offset from there is the
 * turn for the next frame.
 */
#include "talvek/scene/CSceneNodeAnimatorCameraFPS.h"

#include "talvek/TalvekAlloc.h"
#include "talvek/core/CMatrix4.h"
#include "talvek/gui/ICursorControl.h"
#include "talvek/scene/ICameraSceneNode.h"

namespace talvek {
namespace scene {

namespace {

// Host key codes of the arrow keys and the jump key.
const SKeyMap DefaultKeyMap[] = {{0, 38}, {1, 40}, {2, 37}, {3, 39}, {4, 74}};
constexpr int MAPPED_ACTIONS = 5;
constexpr int POINTER_MOVED = 6;
constexpr float TO_RADIANS = static_cast<float>(core::DEGTORAD64);

}  // namespace

// Move speed comes in units per second and is kept per millisecond, so 500 becomes 0.5 and a 16 ms
// frame moves 8 units. The jump speed is multiplied by milliseconds as given.
CSceneNodeAnimatorCameraFPS::CSceneNodeAnimatorCameraFPS(gui::ICursorControl* cursorControl,
                                                         float rotateSpeed, float moveSpeed,
                                                         float jumpSpeed, SKeyMap* keyMap,
                                                         unsigned keyMapSize,
                                                         bool noVerticalMovement)
    : m_cursorControl(cursorControl), m_moveSpeed(moveSpeed / 1000.0f), m_rotateSpeed(rotateSpeed),
      m_jumpSpeed(jumpSpeed), m_noVerticalMovement(noVerticalMovement)
{
    if (keyMap)
        m_keyMapSource.assign(keyMap, keyMap + keyMapSize);
    if (m_cursorControl) {
        m_cursorControl->grab();
        // Until the first update takes it again, the centre is where the cursor is now, so an
        // event-free first frame does not turn the camera.
        const core::position2d<float> at = m_cursorControl->getRelativePosition();
        m_centerCursorX = m_cursorX = at.X;
        m_centerCursorY = m_cursorY = at.Y;
    }
    if (keyMap && keyMapSize)
        setKeyMap(keyMap, keyMapSize);
    else
        setKeyMap(DefaultKeyMap, sizeof(DefaultKeyMap) / sizeof(DefaultKeyMap[0]));
}

CSceneNodeAnimatorCameraFPS::~CSceneNodeAnimatorCameraFPS()
{
    if (m_cursorControl)
        m_cursorControl->drop();
}

// Replaces the whole map; null leaves no key mapped. Actions outside 0 to 4 are dropped because
// the action later indexes the key states.
void CSceneNodeAnimatorCameraFPS::setKeyMap(const SKeyMap* map, unsigned count)
{
    m_keyMap.clear();
    if (!map)
        return;
    for (unsigned i = 0; i < count; ++i) {
        if (map[i].Action >= 0 && map[i].Action < MAPPED_ACTIONS)
            m_keyMap.push_back(map[i]);
    }
}

bool CSceneNodeAnimatorCameraFPS::onEvent(const SEvent& event)
{
    switch (event.EventType) {
    case EET_POINTER_INPUT_EVENT:
        if (event.PointerInput.Event != POINTER_MOVED)
            return false;
        if (m_cursorControl) {
            const core::position2d<float> at = m_cursorControl->getRelativePosition();
            m_cursorX = at.X;
            m_cursorY = at.Y;
        } else {
            // Without a cursor control, pixels are scaled as if the window were 640 by 480: X 320
            // gives 0.5 and X 480 gives 0.75.
            m_cursorX = (static_cast<float>(event.PointerInput.X) - 320.0f) / 640.0f + 0.5f;
            m_cursorY = (static_cast<float>(event.PointerInput.Y) - 240.0f) / 480.0f + 0.5f;
        }
        return true;
    case EET_KEY_INPUT_EVENT:
        // The first matching entry wins, so a key listed for two actions drives only the earlier
        // one.
        for (const SKeyMap& entry : m_keyMap) {
            if (entry.KeyCode == event.KeyInput.Key) {
                m_keyStates[entry.Action] = event.KeyInput.PressedDown;
                return true;
            }
        }
        return false;
    default:
        return false;
    }
}

void CSceneNodeAnimatorCameraFPS::animateNode(ISceneNode* node, unsigned timeMs)
{
    // The type check is what makes the cast below valid.
    if (!node || node->getType() != ESNT_CAMERA)
        return;
    ICameraSceneNode* camera = static_cast<ICameraSceneNode*>(node);

    float dt = 0;
    if (m_firstUpdate) {
        if (m_cursorControl) {
            const core::position2d<float> at = m_cursorControl->getRelativePosition();
            m_centerCursorX = m_cursorX = at.X;
            m_centerCursorY = m_cursorY = at.Y;
        }
        m_firstUpdate = false;
    } else {
        // The difference modulo 2^32 keeps a clock that wraps giving the step since the last
        // call; one that runs backwards (a difference past 2^31) moves nothing rather than
        // throwing the camera billions of units away.
        const unsigned elapsed = timeMs - m_lastAnimationTime;
        // With a last time of 0xFFFFFFF0 and a new time of 0x10, the step is 32 ms.
        dt = elapsed < 0x80000000u ? static_cast<float>(elapsed) : 0.0f;
    }
    m_lastAnimationTime = timeMs;

    core::vector3d<float> pos = camera->getPosition();
    core::vector3d<float> rotation =
        (camera->getTarget() - camera->getAbsolutePosition()).getHorizontalAngle();

    // Without a cursor control the turn runs on every call, so a pointer resting off the middle
    // keeps the camera turning.
    const bool turn =
        !m_cursorControl || m_cursorX != m_centerCursorX || m_cursorY != m_centerCursorY;
    if (turn) {
        rotation.Y += (0.5f - m_cursorX) * m_rotateSpeed;
        rotation.X -= (0.5f - m_cursorY) * m_rotateSpeed;
        const float m = m_maxVerticalAngle;
        // Pitch is in degrees from 0 to 360, with looking the other way vertically near 360. For a
        // limit of 88, a pitch of 100 becomes 88 and one of 200 becomes 272.
        if (rotation.X > m * 2 && rotation.X < 360.0f - m)
            rotation.X = 360.0f - m;
        else if (rotation.X > m && rotation.X < 360.0f - m)
            rotation.X = m;
        if (m_cursorControl) {
            m_cursorControl->setPosition(0.5f, 0.5f);
            // The position is read back, not assumed to be 0.5, so a cursor that lands slightly
            // off is not taken for movement next frame.
            const core::position2d<float> at = m_cursorControl->getRelativePosition();
            m_centerCursorX = m_cursorX = at.X;
            m_centerCursorY = m_cursorY = at.Y;
        } else {
            m_centerCursorX = m_cursorX;
            m_centerCursorY = m_cursorY;
        }
    }

    core::CMatrix4<float> matrix;
    matrix.setRotationRadians(
        core::vector3d<float>(rotation.X * TO_RADIANS, rotation.Y * TO_RADIANS, 0));
    core::vector3d<float> target(0, 0, 100);
    matrix.transformVect(target);

    core::vector3d<float> moveDirection = target;
    // Using yaw alone keeps the walking speed the same and level however far the camera looks up
    // or down.
    if (m_noVerticalMovement) {
        core::CMatrix4<float> yaw;
        yaw.setRotationRadians(core::vector3d<float>(0, rotation.Y * TO_RADIANS, 0));
        moveDirection.set(0, 0, 100);
        yaw.transformVect(moveDirection);
    }
    moveDirection.normalize();

    const float step = dt * m_moveSpeed;
    if (m_keyStates[0])
        pos += moveDirection * step;
    if (m_keyStates[1])
        pos -= moveDirection * step;

    const core::vector3d<float>& up = camera->getUpVector();
    // The sideways direction is perpendicular to both up and the view; action 2 moves along it and
    // action 3 against it.
    core::vector3d<float> side = up.crossProduct(target);
    if (m_noVerticalMovement)
        side.Y = 0;
    side.normalize();
    if (m_keyStates[2])
        pos += side * step;
    if (m_keyStates[3])
        pos -= side * step;

    if (m_keyStates[4])
        pos += up * (dt * m_jumpSpeed);

    camera->setPosition(pos);
    m_targetVector = target;
    // Moving the target along with the position keeps the view direction, which the next call
    // reads back from the camera.
    camera->setTarget(pos + target);
}

ISceneNodeAnimator* CSceneNodeAnimatorCameraFPS::createClone()
{
    // The constructor divides the move speed by 1000, so it is scaled back up here. An empty key
    // map source is passed as null, which gives the copy the default keys.
    CSceneNodeAnimatorCameraFPS* copy = new (memory::EMH_DEFAULT) CSceneNodeAnimatorCameraFPS(
        m_cursorControl, m_rotateSpeed, m_moveSpeed * 1000.0f, m_jumpSpeed,
        m_keyMapSource.empty() ? nullptr : m_keyMapSource.data(),
        static_cast<unsigned>(m_keyMapSource.size()), m_noVerticalMovement);
    return copy;
}

}  // namespace scene
}  // namespace talvek
