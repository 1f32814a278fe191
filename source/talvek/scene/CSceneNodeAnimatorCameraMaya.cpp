/*
 * Moves a camera around a target according to mouse drags. onEvent only records button states and
 * the cursor position; animateNode reads them each frame, works out zoom, pan and orbit, and
 * writes the result to the camera. A drag keeps its start point and a flag: while it lasts, the
 * change is worked out afresh from the stored value, and the first frame after the release adds it
 * to that value. Zoom comes first because its flag holds back the other two.
 */
#include "talvek/scene/CSceneNodeAnimatorCameraMaya.h"

#include "talvek/TalvekAlloc.h"
#include "talvek/gui/ICursorControl.h"
#include "talvek/scene/ICameraSceneNode.h"
#include "talvek/scene/SViewFrustum.h"

namespace talvek {
namespace scene {

namespace {

// Shortest distance shown while a zoom drag is under way. The release branch in animateNode
// compares with 0 instead.
constexpr float MIN_ZOOM = 0.1f;

}  // namespace

CSceneNodeAnimatorCameraMaya::CSceneNodeAnimatorCameraMaya(gui::ICursorControl* cursorControl,
                                                           float rotateSpeed, float zoomSpeed,
                                                           float moveSpeed)
    : m_cursorControl(cursorControl), m_rotateSpeed(rotateSpeed), m_zoomSpeed(zoomSpeed),
      m_moveSpeed(moveSpeed)
{
    // Reading the position now lets a press before the first move start from the real cursor
    // place. Without a control the position stays at 0.5, 0.5, as move events then change nothing,
    // and no drag covers any distance.
    if (m_cursorControl) {
        m_cursorControl->grab();
        const core::position2d<float> at = m_cursorControl->getRelativePosition();
        m_mouseX = at.X;
        m_mouseY = at.Y;
    }
}

CSceneNodeAnimatorCameraMaya::~CSceneNodeAnimatorCameraMaya()
{
    if (m_cursorControl)
        m_cursorControl->drop();
}

void CSceneNodeAnimatorCameraMaya::onBind(ISceneNode* node)
{
    // The first frame's side vectors use the camera position before the orbit has placed it.
    if (node)
        m_position = node->getPosition();
}

bool CSceneNodeAnimatorCameraMaya::onEvent(const SEvent& event)
{
    if (event.EventType != EET_POINTER_INPUT_EVENT)
        return false;
    // Pointer buttons 0, 1, 2 are the orbit, pan and zoom states 0, 2, 1.
    switch (static_cast<int>(event.PointerInput.Event)) {
    case 0:
        m_mouseKeys[0] = true;
        break;
    case 1:
        m_mouseKeys[2] = true;
        break;
    case 2:
        m_mouseKeys[1] = true;
        break;
    // Codes 3, 4 and 5 release what 0, 1 and 2 pressed, with the same swap of states 1 and 2.
    case 3:
        m_mouseKeys[0] = false;
        break;
    case 4:
        m_mouseKeys[2] = false;
        break;
    case 5:
        m_mouseKeys[1] = false;
        break;
    case 6:
        if (m_cursorControl) {
            const core::position2d<float> at = m_cursorControl->getRelativePosition();
            m_mouseX = at.X;
            m_mouseY = at.Y;
        }
        break;
    case 7:
    case 8:
        return false;
    default:
        break;
    }
    return true;
}

void CSceneNodeAnimatorCameraMaya::animateNode(ISceneNode* node, unsigned timeMs)
{
    (void)timeMs;
    if (!node || node->getType() != ESNT_CAMERA)
        return;
    ICameraSceneNode* camera = static_cast<ICameraSceneNode*>(node);

    // The pan works from m_oldTarget, which is read from the camera only when the node changes. A
    // target set on the same camera by other code affects this frame's side vectors and is then
    // overwritten.
    if (node != m_oldCamera) {
        m_oldTarget = camera->getTarget();
        m_oldCamera = node;
    }
    m_target = camera->getTarget();

    // The far bottom edge of the view, from left to right corner; a frustum whose planes do not
    // meet (never registered, far plane at infinity) leaves the corners at the origin.
    const SViewFrustum* frustum = camera->getViewFrustum();
    core::vector3d<float> farLeftDown;
    core::vector3d<float> farRightDown;
    if (frustum) {
        const core::plane3d<float>& far = frustum->Planes[SViewFrustum::VF_FAR];
        const core::plane3d<float>& bottom = frustum->Planes[SViewFrustum::VF_BOTTOM];
        if (!far.getIntersectionWithPlanes(bottom, frustum->Planes[SViewFrustum::VF_LEFT],
                                           farLeftDown))
            farLeftDown.set(0, 0, 0);
        if (!far.getIntersectionWithPlanes(bottom, frustum->Planes[SViewFrustum::VF_RIGHT],
                                           farRightDown))
            farRightDown.set(0, 0, 0);
    }

    float newZoom = m_currentZoom;
    if ((m_mouseKeys[0] && m_mouseKeys[2]) || m_mouseKeys[1]) {
        // The first frame of a drag only notes where it began, so the view does not jump.
        if (!m_zooming) {
            m_zoomStartX = m_mouseX;
            m_zoomStartY = m_mouseY;
            m_zooming = true;
        } else {
            // Moving right brings the camera closer: from zoom 70 at speed 200, a drag from 0.5 to
            // 0.6 gives 70 - 20 = 50. m_currentZoom stays at 70 until the release.
            newZoom = m_currentZoom + (m_zoomStartX - m_mouseX) * m_zoomSpeed;
            if (newZoom < MIN_ZOOM)
                newZoom = MIN_ZOOM;
        }
    } else if (m_zooming) {
        const float old = m_currentZoom;
        m_currentZoom = m_currentZoom + (m_zoomStartX - m_mouseX) * m_zoomSpeed;
        newZoom = m_currentZoom;
        // A drag that ends below 0 is dropped and the zoom from before it comes back: 70 with a
        // change of -80 returns to 70.
        if (newZoom < 0)
            newZoom = m_currentZoom = old;
        m_zooming = false;
    }

    const core::vector3d<float>& up = camera->getUpVector();
    // m_position is still last frame's result here, or the node's position from onBind on the
    // first frame.
    const core::vector3d<float> toCamera = m_position - m_target;
    const core::vector3d<float> farEdge = farLeftDown - farRightDown;
    core::vector3d<float> sideX = up.crossProduct(toCamera);
    sideX.normalize();
    // Swapping the direction when the up vector points down flips the sign of sideY.
    core::vector3d<float> sideY =
        up.Y > 0 ? toCamera.crossProduct(farEdge) : (m_target - m_position).crossProduct(farEdge);
    sideY.normalize();

    core::vector3d<float> translate = m_oldTarget;
    // If a zoom begins during a pan, this test fails and the branch below stores the pan made so
    // far. Once the zoom ends with button 2 still held, a new pan starts from the current mouse
    // position.
    if (m_mouseKeys[2] && !m_zooming) {
        if (!m_translating) {
            m_translateStartX = m_mouseX;
            m_translateStartY = m_mouseY;
            m_translating = true;
        } else {
            translate += sideX * ((m_translateStartX - m_mouseX) * m_moveSpeed) +
                         sideY * ((m_translateStartY - m_mouseY) * m_moveSpeed);
        }
    } else if (m_translating) {
        translate += sideX * ((m_translateStartX - m_mouseX) * m_moveSpeed) +
                     sideY * ((m_translateStartY - m_mouseY) * m_moveSpeed);
        m_oldTarget = translate;
        m_translating = false;
    }

    float newRotX = m_rotX;
    float newRotY = m_rotY;
    // Orbiting gives way to a zoom in the same manner as the pan.
    if (m_mouseKeys[0] && !m_zooming) {
        if (!m_rotating) {
            m_rotateStartX = m_mouseX;
            m_rotateStartY = m_mouseY;
            m_rotating = true;
        } else {
            // Degrees: at speed 100, a drag from 0.5 to 0.4 adds about 10.
            newRotX = m_rotX + (m_rotateStartX - m_mouseX) * m_rotateSpeed;
            newRotY = m_rotY + (m_rotateStartY - m_mouseY) * m_rotateSpeed;
        }
    } else if (m_rotating) {
        m_rotX = m_rotX + (m_rotateStartX - m_mouseX) * m_rotateSpeed;
        m_rotY = m_rotY + (m_rotateStartY - m_mouseY) * m_rotateSpeed;
        newRotX = m_rotX;
        newRotY = m_rotY;
        m_rotating = false;
    }

    m_target = translate;
    // The offset starts along x, so zoom 70 with no rotation puts the camera at the target plus
    // (70, 0, 0). Both turns go around the target and keep that distance.
    m_position = translate + core::vector3d<float>(newZoom, 0, 0);
    m_position.rotateXZBy(newRotY, translate);
    m_position.rotateXYBy(newRotX, translate);

    core::vector3d<float> newUp(0, 1, 0);
    newUp.rotateXZBy(-newRotY);
    newUp.rotateXYBy(newRotX + 180.0f);

    camera->setPosition(m_position);
    camera->setTarget(m_target);
    camera->setUpVector(newUp);
}

ISceneNodeAnimator* CSceneNodeAnimatorCameraMaya::createClone()
{
    // The clone shares the cursor control, on which its constructor takes a reference of its own.
    // Only the speeds are passed on; zoom, rotation and drags start at their defaults.
    return new (memory::EMH_DEFAULT)
        CSceneNodeAnimatorCameraMaya(m_cursorControl, m_rotateSpeed, m_zoomSpeed, m_moveSpeed);
}

}  // namespace scene
}  // namespace talvek
