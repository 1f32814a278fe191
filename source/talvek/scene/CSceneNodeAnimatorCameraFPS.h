// The built-in first-person camera animator. Keys set action states that move the camera by
// time elapsed; cursor offsets from the centre turn it, and the cursor is put back to the centre
// after each turn. Without a cursor control, mouse-move events give the cursor position from
// their pixels on a 640 x 480 window.
//
// Holds one reference on the cursor control. Created with one reference for the creator.
// Renderer thread only.
#pragma once

#include <vector>

#include "talvek/core/vector3d.h"
#include "talvek/scene/ISceneNodeAnimatorCameraFPS.h"

namespace talvek {
namespace gui {
class ICursorControl;
}

namespace scene {

class CSceneNodeAnimatorCameraFPS : public ISceneNodeAnimatorCameraFPS {
public:
    // moveSpeed in units per second (kept per millisecond), jumpSpeed in units per
    // millisecond. Without a key map (or with size 0) the arrow keys move and strafe and key 74
    // jumps. The key map is copied, and kept as given for clones.
    CSceneNodeAnimatorCameraFPS(gui::ICursorControl* cursorControl, float rotateSpeed,
                                float moveSpeed, float jumpSpeed, SKeyMap* keyMap,
                                unsigned keyMapSize, bool noVerticalMovement);
    ~CSceneNodeAnimatorCameraFPS() override;

    // Does nothing unless the node is a camera.
    void animateNode(ISceneNode* node, unsigned timeMs) override;
    ISceneNodeAnimator* createClone() override;
    bool isEventReceiverEnabled() const override { return true; }
    // Pointer moves and mapped keys are used; everything else is not.
    bool onEvent(const SEvent& event) override;
    E_SCENE_NODE_ANIMATOR_TYPE getType() const override { return ESNAT_CAMERA_FPS; }

    float getMoveSpeed() const override { return m_moveSpeed; }
    void setMoveSpeed(float moveSpeed) override { m_moveSpeed = moveSpeed; }
    float getRotateSpeed() const override { return m_rotateSpeed; }
    void setRotateSpeed(float rotateSpeed) override { m_rotateSpeed = rotateSpeed; }
    void setKeyMap(const SKeyMap* map, unsigned count) override;
    void setVerticalMovement(bool allow) override { m_noVerticalMovement = !allow; }

    enum { ACTION_COUNT = 6 };

    // The state tests read back.
    const std::vector<SKeyMap>& getKeyMap() const { return m_keyMap; }
    bool isKeyDown(int action) const
    {
        return action >= 0 && action < ACTION_COUNT && m_keyStates[action];
    }
    float getJumpSpeed() const { return m_jumpSpeed; }
    bool hasVerticalMovement() const { return !m_noVerticalMovement; }
    const core::vector3d<float>& getTargetVector() const { return m_targetVector; }

private:
    gui::ICursorControl* m_cursorControl;
    float m_maxVerticalAngle = 88.0f;
    float m_moveSpeed;
    float m_rotateSpeed;
    float m_jumpSpeed;
    unsigned m_lastAnimationTime = 0;
    bool m_firstUpdate = true;
    core::vector3d<float> m_targetVector{0, 0, 100};
    std::vector<SKeyMap> m_keyMap;
    float m_centerCursorX = 0.5f;
    float m_centerCursorY = 0.5f;
    float m_cursorX = 0.5f;
    float m_cursorY = 0.5f;
    bool m_keyStates[ACTION_COUNT] = {};
    bool m_noVerticalMovement;
    // The constructor's map as given (unknown actions too), so a clone starts as this one did
    // without depending on the caller's array.
    std::vector<SKeyMap> m_keyMapSource;
};

}  // namespace scene
}  // namespace talvek
