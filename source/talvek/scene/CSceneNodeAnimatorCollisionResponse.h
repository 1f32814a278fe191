// The collision-response animator (ISceneNodeAnimatorCollisionResponse) over the scene manager's
// collision manager. Its gravity is kept per millisecond; the constructor and the clone take it
// per second. Without a world it does nothing.
#pragma once

#include "talvek/core/triangle3d.h"
#include "talvek/scene/ISceneNodeAnimatorCollisionResponse.h"

namespace talvek {
namespace scene {

class CSceneManager;

// Works on differences between frames, so the node, its last position and the last time belong
// together; setNode changes them as one. The public setters for radius, gravity, translation and
// sliding speed take effect at the next animateNode.
class CSceneNodeAnimatorCollisionResponse : public ISceneNodeAnimatorCollisionResponse {
public:
    // The world is held when given, the manager and the node are not.
    CSceneNodeAnimatorCollisionResponse(CSceneManager* manager, ITriangleSelector* world,
                                        ISceneNode* node,
                                        const core::vector3d<float>& ellipsoidRadius,
                                        const core::vector3d<float>& gravityPerSecond,
                                        const core::vector3d<float>& ellipsoidTranslation,
                                        float slidingSpeed);
    ~CSceneNodeAnimatorCollisionResponse() override;

    void animateNode(ISceneNode* node, unsigned timeMs) override;
    ISceneNodeAnimator* createClone() override;
    E_SCENE_NODE_ANIMATOR_TYPE getType() const override { return ESNAT_COLLISION_RESPONSE; }
    // "Radius", "Gravity" (per millisecond), "Translation", "AnimateCameraTarget".
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

    // Result of the latest collision query. It keeps its value in frames where neither movement
    // nor gravity calls for a query.
    bool isFalling() const override { return m_falling; }
    void setEllipsoidRadius(const core::vector3d<float>& radius) override { m_radius = radius; }
    core::vector3d<float> getEllipsoidRadius() const override { return m_radius; }
    // Per millisecond and stored as given: a constructor gravity of -10 corresponds to -0.01 here.
    void setGravity(const core::vector3d<float>& gravity) override { m_gravity = gravity; }
    core::vector3d<float> getGravity() const override { return m_gravity; }
    void setEllipsoidTranslation(const core::vector3d<float>& translation) override
    {
        m_translation = translation;
    }
    core::vector3d<float> getEllipsoidTranslation() const override { return m_translation; }
    // Null releases the held world and stops the animation until another is set.
    void setWorld(ITriangleSelector* world) override;
    // Adds no reference for the caller.
    ITriangleSelector* getWorld() const override { return m_world; }
    // The node is not grabbed, so it must outlive its use here or be replaced, with null if need
    // be.
    void setNode(ISceneNode* node) override;
    ISceneNode* getNode() const override { return m_node; }
    void setSlidingSpeed(float speed) override { m_slidingSpeed = speed; }
    float getSlidingSpeed() const override { return m_slidingSpeed; }

    bool getAnimateCameraTarget() const { return m_animateCameraTarget; }
    void setAnimateCameraTarget(bool animate) { m_animateCameraTarget = animate; }

private:
    // The node's own position, without m_translation, which is applied only around the collision
    // query.
    core::vector3d<float> m_lastPosition;
    core::vector3d<float> m_radius;
    core::vector3d<float> m_gravity;
    core::vector3d<float> m_translation;
    // One reference is held while this is not null.
    ITriangleSelector* m_world = nullptr;
    ISceneNode* m_node = nullptr;
    CSceneManager* m_manager;
    unsigned m_lastTime = 0;
    // Has a meaning only while m_falling is set.
    unsigned m_fallStartTime = 0;
    bool m_falling = false;
    // Noted by setNode; it guards the cast to ICameraSceneNode in animateNode.
    bool m_isCamera = false;
    // When set, the camera's target follows the correction made by collision and gravity, so the
    // viewing direction is kept.
    bool m_animateCameraTarget = true;
    core::triangle3d<float> m_refTriangle;
    float m_slidingSpeed;
};

}  // namespace scene
}  // namespace talvek
