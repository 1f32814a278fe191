// The built-in camera: a perspective (finite or infinite far plane) or orthographic projection,
// a view matrix looking from its absolute position at Target, and the frustum the scene manager
// culls against. Every registration walk rebuilds the view matrix and frustum; only the
// manager's active camera registers for the camera pass, where it hands both matrices to the
// driver. Both matrices go through the driver's screen-orientation adaptation.
//
// Created with one reference for the creator. Renderer thread only.
#pragma once

#include "talvek/scene/ICameraSceneNode.h"

namespace talvek {
namespace scene {

// Projection and view builders; every element not written is 0, the identity flag is cleared.
// Orthographic view of width w and height h between the planes n and f.
core::CMatrix4<float> buildProjectionMatrixOrtho(float w, float h, float n, float f);
core::CMatrix4<float> buildProjectionMatrixPerspectiveFov(float fovy, float aspect, float n,
                                                          float f);
// The far plane at infinity.
core::CMatrix4<float> buildProjectionMatrixPerspectiveFovInfinity(float fovy, float aspect,
                                                                  float n);
// The x axis is view × up (the opposite of the usual left-handed look-at's); stored scenes and
// the game's cameras rely on it.
core::CMatrix4<float> buildCameraLookAtMatrix(const core::vector3d<float>& position,
                                              const core::vector3d<float>& target,
                                              const core::vector3d<float>& up);

class CCameraSceneNode : public ICameraSceneNode {
public:
    CCameraSceneNode(int id, const core::vector3d<float>& position,
                     const core::vector3d<float>& lookat, bool farToInfinity);

    // The base attributes, then "Target", "UpVector", "Fovy", "Aspect", "ZNear" and "ZFar".
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    // The attributes present replace their fields; "Aspect" is not read, it comes from the
    // render target.
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

    // Rebuilds the view matrix and frustum; registers in the camera pass when active.
    bool onRegisterSceneNode() override;
    // Projection, then view, to the manager's driver.
    void render(void* renderData) override;
    const core::aabbox3d<float>& getBoundingBox() const override { return m_viewArea.BoundingBox; }
    E_SCENE_NODE_TYPE getType() const override { return ESNT_CAMERA; }
    // The active camera leaves the manager first.
    void remove() override;
    // Aspect from the manager's render target, then projection and frustum.
    void onChangedSceneManager() override;

    // Stored as given; the frustum follows at the next registration.
    void setProjectionMatrix(const core::CMatrix4<float>& projection, bool isOrthogonal) override;
    const core::CMatrix4<float>& getProjectionMatrix() const override;
    const core::CMatrix4<float>& getViewMatrix() const override;
    // Offered to the event-receiving animators in order until one takes it.
    bool onEvent(const SEvent& event) override;
    void setTarget(const core::vector3d<float>& target) override { m_target = target; }
    const core::vector3d<float>& getTarget() const override { return m_target; }
    void setUpVector(const core::vector3d<float>& up) override { m_upVector = up; }
    const core::vector3d<float>& getUpVector() const override { return m_upVector; }
    float getNearValue() const override { return m_zNear; }
    float getFarValue() const override { return m_zFar; }
    float getAspectRatio() const override { return m_aspect; }
    float getFOV() const override { return m_fovy; }
    bool getFarToInifinity() override { return m_farToInfinity; }
    // The setters of projection values rebuild the projection.
    void setNearValue(float value) override;
    void setFarValue(float value) override;
    void setAspectRatio(float aspect) override;
    void setFOV(float fovy) override;
    void setFarToInifinity(bool infinite) override;
    const SViewFrustum* getViewFrustum() const override { return &m_viewArea; }
    void setInputReceiverEnabled(bool enabled) override { m_inputReceiverEnabled = enabled; }
    bool isInputReceiverEnabled() const override { return m_inputReceiverEnabled; }

    // Half the height of the orthographic view.
    virtual void setMAG(float mag);
    virtual void recalculateProjectionMatrix();

private:
    // Frustum planes and box from the current matrices at the absolute position.
    void recalculateViewArea();
    // Width / height of the manager's render target; 4/3 without one or for an empty one.
    float renderTargetAspect() const;

    core::vector3d<float> m_target;
    core::vector3d<float> m_upVector{0, 1, 0};
    float m_mag = 1.0f;
    float m_fovy = 1.2566371f;
    float m_aspect = 1.3333334f;
    float m_zNear = 1.0f;
    float m_zFar = 3000.0f;
    bool m_farToInfinity;
    SViewFrustum m_viewArea;
    bool m_inputReceiverEnabled = true;
};

}  // namespace scene
}  // namespace talvek
