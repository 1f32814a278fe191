// The built-in orbiting camera animator. Button 0 orbits the camera about its target, button 2
// pans the target, buttons 0 and 2 together (or button 1) zoom; a drag shows while the button is
// held and is kept when it is released. The cursor control gives the mouse position.
//
// Holds one reference on the cursor control. Created with one reference for the creator.
// Renderer thread only.
#pragma once

#include "talvek/core/vector3d.h"
#include "talvek/scene/ISceneNodeAnimatorCameraMaya.h"

namespace talvek {
namespace gui {
class ICursorControl;
}

namespace scene {

class ICameraSceneNode;
class ISceneNode;

class CSceneNodeAnimatorCameraMaya : public ISceneNodeAnimatorCameraMaya {
public:
    CSceneNodeAnimatorCameraMaya(gui::ICursorControl* cursorControl, float rotateSpeed,
                                 float zoomSpeed, float moveSpeed);
    ~CSceneNodeAnimatorCameraMaya() override;

    // Does nothing unless the node is a camera.
    void animateNode(ISceneNode* node, unsigned timeMs) override;
    ISceneNodeAnimator* createClone() override;
    bool isEventReceiverEnabled() const override { return true; }
    // Pointer events only: buttons and moves are used, wheel events (7, 8) are not.
    bool onEvent(const SEvent& event) override;
    E_SCENE_NODE_ANIMATOR_TYPE getType() const override { return ESNAT_CAMERA_MAYA; }
    // The orbit starts from the node's position at this moment.
    void onBind(ISceneNode* node) override;

    float getMoveSpeed() const override { return m_moveSpeed; }
    void setMoveSpeed(float moveSpeed) override { m_moveSpeed = moveSpeed; }
    float getRotateSpeed() const override { return m_rotateSpeed; }
    void setRotateSpeed(float rotateSpeed) override { m_rotateSpeed = rotateSpeed; }
    float getZoomSpeed() const override { return m_zoomSpeed; }
    void setZoomSpeed(float zoomSpeed) override { m_zoomSpeed = zoomSpeed; }

    // The state tests read back.
    bool isButtonDown(int button) const { return button >= 0 && button < 3 && m_mouseKeys[button]; }
    float getCurrentZoom() const { return m_currentZoom; }
    float getMouseX() const { return m_mouseX; }
    float getMouseY() const { return m_mouseY; }

private:
    gui::ICursorControl* m_cursorControl;
    core::vector3d<float> m_position;
    bool m_mouseKeys[3] = {};
    bool m_zooming = false;
    bool m_rotating = false;
    bool m_translating = false;
    float m_rotateSpeed;
    float m_zoomSpeed;
    float m_moveSpeed;
    float m_rotateStartX = 0;
    float m_rotateStartY = 0;
    float m_zoomStartX = 0;
    float m_zoomStartY = 0;
    float m_translateStartX = 0;
    float m_translateStartY = 0;
    float m_currentZoom = 70.0f;
    float m_rotX = 0;
    float m_rotY = 0;
    core::vector3d<float> m_target;
    core::vector3d<float> m_oldTarget;
    ISceneNode* m_oldCamera = nullptr;
    float m_mouseX = 0.5f;
    float m_mouseY = 0.5f;
};

}  // namespace scene
}  // namespace talvek
