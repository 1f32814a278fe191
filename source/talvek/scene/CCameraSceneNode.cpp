/*
 * Keeps a camera's projection and view matrices inside its view frustum and passes them to the
 * driver when rendered. Changes to the lens values rebuild the projection at once, while position,
 * target and up vector reach the view matrix only at registration, which then refreshes the
 * frustum. Each write to a matrix is followed by setTransformState, and the frustum is taken from
 * the combined view-projection matrix after that. All matrices are laid out for row vectors, with
 * the translation in elements 12 to 14.
 */
#include "talvek/scene/CCameraSceneNode.h"

#include <cmath>

#include "talvek/io/IAttributes.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/scene/ISceneNodeAnimator.h"
#include "talvek/video/IVideoDriver.h"

namespace talvek {
namespace scene {

namespace {

constexpr float DEFAULT_ASPECT = 1.3333334f;

// All sixteen elements 0, the identity flag cleared.
core::CMatrix4<float> zeroMatrix()
{
    core::CMatrix4<float> m(core::EM4CONST_NOTHING);
    float* elements = m.pointer();
    for (int i = 0; i < 16; ++i)
        elements[i] = 0;
    return m;
}

// The angle is in radians and must lie strictly between 0 and pi for a positive, finite scale; pi
// / 2 gives 1.
float cotangentOfHalf(float fovy)
{
    return static_cast<float>(1.0 / std::tan(static_cast<double>(fovy) / 2.0));
}

// The direction must already have unit length; up is normalized in its own copy. The outer
// absolute difference also catches opposite vectors, whose dot product is -1.
bool isParallel(const core::vector3d<float>& direction, core::vector3d<float> up)
{
    return std::fabs(std::fabs(direction.dotProduct(up.normalize())) - 1.0f) <= 0.000001f;
}

// An up vector along the view direction gives no x axis: it is tilted towards x, or towards y
// where the view itself runs along x.
core::vector3d<float> nudgedUp(const core::vector3d<float>& direction, core::vector3d<float> up)
{
    if (!isParallel(direction, up))
        return up;
    core::vector3d<float> nudged = up;
    // With view and up both (0, 1, 0) the result is (0.5, 1, 0). With both (1, 0, 0) the first
    // tilt, (1.5, 0, 0), is still parallel, so (1, 0.5, 0) is used. The result need not have unit
    // length, because the look-at matrix normalizes its x axis.
    nudged.X += 0.5f;
    if (isParallel(direction, nudged)) {
        nudged = up;
        nudged.Y += 0.5f;
    }
    return nudged;
}

}  // namespace

core::CMatrix4<float> buildProjectionMatrixOrtho(float w, float h, float n, float f)
{
    core::CMatrix4<float> m = zeroMatrix();
    m[0] = 2 / w;
    m[5] = 2 / h;
    // Maps depth n to 0 and f to 1, so the two must differ: with n = 1 and f = 101 the terms are
    // 0.01 and -0.01, and depth 101 gives 1.01 - 0.01 = 1.
    m[10] = 1 / (f - n);
    m[14] = n / (n - f);
    m[15] = 1;
    return m;
}

core::CMatrix4<float> buildProjectionMatrixPerspectiveFov(float fovy, float aspect, float n,
                                                          float f)
{
    const float s = cotangentOfHalf(fovy);
    core::CMatrix4<float> m = zeroMatrix();
    m[0] = s / aspect;
    m[5] = s;
    m[10] = f / (f - n);
    // Copies the view depth into w, so the later division by w makes distant things smaller. With
    // n = 1 and f = 101, depth 1 gives 0 and depth 101 gives (102.01 - 1.01) / 101 = 1.
    m[11] = 1;
    m[14] = -n * f / (f - n);
    return m;
}

core::CMatrix4<float> buildProjectionMatrixPerspectiveFovInfinity(float fovy, float aspect, float n)
{
    const float s = cotangentOfHalf(fovy);
    core::CMatrix4<float> m = zeroMatrix();
    m[0] = s / aspect;
    m[5] = s;
    // The limit of the finite form as f grows: f / (f - n) tends to 1 and the offset to -n. With n
    // = 1, depth 1 gives 0 and depth 100 gives 0.99, approaching 1 without reaching it.
    m[10] = 1;
    m[11] = 1;
    m[14] = -n;
    return m;
}

core::CMatrix4<float> buildCameraLookAtMatrix(const core::vector3d<float>& position,
                                              const core::vector3d<float>& target,
                                              const core::vector3d<float>& up)
{
    // The target must differ from the position and up must not run along the view, or an axis has
    // no length; onRegisterSceneNode ensures both before calling.
    core::vector3d<float> z = target - position;
    z.normalize();
    core::vector3d<float> x = z.crossProduct(up);
    x.normalize();
    // x and z are perpendicular unit vectors, so y has unit length without normalizing.
    const core::vector3d<float> y = x.crossProduct(z);
    core::CMatrix4<float> m = zeroMatrix();
    m[0] = x.X;
    m[4] = x.Y;
    m[8] = x.Z;
    m[1] = y.X;
    m[5] = y.Y;
    m[9] = y.Z;
    m[2] = z.X;
    m[6] = z.Y;
    m[10] = z.Z;
    // These terms move the camera position to the origin. From (0, 0, -10) looking at the origin,
    // z is (0, 0, 1) and element 14 is 10, so the target lies at depth 10.
    m[12] = -x.dotProduct(position);
    m[13] = -y.dotProduct(position);
    m[14] = -z.dotProduct(position);
    m[15] = 1;
    return m;
}

CCameraSceneNode::CCameraSceneNode(int id, const core::vector3d<float>& position,
                                   const core::vector3d<float>& lookat, bool farToInfinity)
    : ICameraSceneNode(id, position, core::vector3d<float>(0, 0, 0),
                       core::vector3d<float>(1, 1, 1)),
      m_target(lookat), m_farToInfinity(farToInfinity)
{
    recalculateProjectionMatrix();
    setAutomaticCulling(EAC_OFF);
}

void CCameraSceneNode::setProjectionMatrix(const core::CMatrix4<float>& projection,
                                           bool isOrthogonal)
{
    m_isOrthogonal = isOrthogonal;
    // Stored as given, without the driver's orientation applied. It lasts until the next
    // recalculateProjectionMatrix, which any lens setter, a scene manager change or
    // deserialization triggers.
    m_viewArea.Matrices[SViewFrustum::M_PROJECTION] = projection;
    m_viewArea.setTransformState(ETS_PROJECTION);
}

const core::CMatrix4<float>& CCameraSceneNode::getProjectionMatrix() const
{
    return m_viewArea.Matrices[SViewFrustum::M_PROJECTION];
}

const core::CMatrix4<float>& CCameraSceneNode::getViewMatrix() const
{
    return m_viewArea.Matrices[SViewFrustum::M_VIEW];
}

bool CCameraSceneNode::onEvent(const SEvent& event)
{
    if (!m_inputReceiverEnabled)
        return false;
    // Animators are asked in list order, and the first one to consume the event ends the search.
    for (ISceneNodeAnimator* animator : getAnimators()) {
        if (animator->isEventReceiverEnabled() && animator->onEvent(event))
            return true;
    }
    return false;
}

void CCameraSceneNode::setNearValue(float value)
{
    m_zNear = value;
    recalculateProjectionMatrix();
}

void CCameraSceneNode::setFarValue(float value)
{
    m_zFar = value;
    recalculateProjectionMatrix();
}

void CCameraSceneNode::setAspectRatio(float aspect)
{
    m_aspect = aspect;
    recalculateProjectionMatrix();
}

void CCameraSceneNode::setFOV(float fovy)
{
    m_fovy = fovy;
    recalculateProjectionMatrix();
}

void CCameraSceneNode::setFarToInifinity(bool infinite)
{
    m_farToInfinity = infinite;
    recalculateProjectionMatrix();
}

void CCameraSceneNode::setMAG(float mag)
{
    // Only the orthographic projection uses this value; in perspective mode it is stored without
    // changing the matrix.
    m_mag = mag;
    recalculateProjectionMatrix();
}

void CCameraSceneNode::recalculateProjectionMatrix()
{
    core::CMatrix4<float>& projection = m_viewArea.Matrices[SViewFrustum::M_PROJECTION];
    // m_mag is half the visible height: 5 with aspect 2 shows an area 20 wide and 10 high. This
    // case is tested first, so an infinite far plane has no effect on it.
    if (isOrthogonal())
        projection = buildProjectionMatrixOrtho(2 * m_mag * m_aspect, 2 * m_mag, m_zNear, m_zFar);
    else if (m_farToInfinity)
        projection = buildProjectionMatrixPerspectiveFovInfinity(m_fovy, m_aspect, m_zNear);
    else
        projection = buildProjectionMatrixPerspectiveFov(m_fovy, m_aspect, m_zNear, m_zFar);
    CSceneManager* manager = getSceneManager();
    // The orientation is applied in place, which works because the matrix was built afresh just
    // above; reusing an adjusted one would apply it twice.
    if (video::IVideoDriver* driver = manager ? manager->getRenderDriver() : nullptr)
        video::IVideoDriver::Orientation3DProjectionTransform(projection.pointer(),
                                                              driver->getOrientation3D());
    m_viewArea.setTransformState(ETS_PROJECTION);
}

bool CCameraSceneNode::onRegisterSceneNode()
{
    CSceneManager* manager = getSceneManager();
    const core::vector3d<float> position = getAbsolutePosition();
    core::vector3d<float> direction = m_target - position;
    // Looking at its own position the camera has no axes: it keeps the last view it had.
    if (direction.getLengthSQ() != 0) {
        // nudgedUp compares by dot product and needs unit length here.
        direction.normalize();
        core::vector3d<float> up = m_upVector;
        up.normalize();
        core::CMatrix4<float>& view = m_viewArea.Matrices[SViewFrustum::M_VIEW];
        view = buildCameraLookAtMatrix(position, m_target, nudgedUp(direction, up));
        if (video::IVideoDriver* driver = manager ? manager->getRenderDriver() : nullptr)
            video::IVideoDriver::Orientation3DViewTransform(view.pointer(),
                                                            driver->getOrientation3D());
        m_viewArea.setTransformState(ETS_VIEW);
        // Must follow the view update, or the frustum would still describe the previous view.
        recalculateViewArea();
    }
    // Every camera refreshes its view above, but only the active one is queued to send its
    // matrices to the driver.
    if (manager && manager->getActiveCamera() == this)
        manager->registerNodeForRendering(this, nullptr, nullptr, ESNRP_CAMERA, nullptr,
                                          CSceneManager::NODE_LAYER);
    return true;
}

void CCameraSceneNode::recalculateViewArea()
{
    m_viewArea.CameraPosition = getAbsolutePosition();
    m_viewArea.setFrom(m_viewArea.Matrices[SViewFrustum::M_VIEW_PROJECTION]);
}

void CCameraSceneNode::render(void* renderData)
{
    (void)renderData;
    CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager ? manager->getRenderDriver() : nullptr;
    if (!driver)
        return;
    driver->setTransform(video::ETS_PROJECTION, getProjectionMatrix());
    driver->setTransform(video::ETS_VIEW, getViewMatrix());
}

void CCameraSceneNode::remove()
{
    // Held across both steps: either may release the last other reference.
    grab();
    CSceneManager* manager = getSceneManager();
    // The manager must not keep a removed camera as its active one.
    if (manager && manager->getActiveCamera() == this)
        manager->setActiveCamera(nullptr);
    ISceneNode::remove();
    drop();
}

float CCameraSceneNode::renderTargetAspect() const
{
    CSceneManager* manager = getSceneManager();
    const video::IVideoDriver* driver = manager ? manager->getRenderDriver() : nullptr;
    if (!driver || !driver->getCurrentRenderTarget())
        return DEFAULT_ASPECT;
    const core::dimension2d<int> size = driver->getCurrentRenderTarget()->getSize();
    // An empty target would give a zero or undefined ratio, which the projection divides by.
    if (size.Width <= 0 || size.Height <= 0)
        return DEFAULT_ASPECT;
    // The casts keep the fraction: 1280 x 720 gives about 1.78, where integer division would give
    // 1.
    return static_cast<float>(size.Width) / static_cast<float>(size.Height);
}

void CCameraSceneNode::onChangedSceneManager()
{
    // Both the aspect and the driver's orientation are reached through the manager, so a new one
    // calls for a new projection.
    m_aspect = renderTargetAspect();
    recalculateProjectionMatrix();
    recalculateViewArea();
}

void CCameraSceneNode::serializeAttributes(io::IAttributes* out,
                                           io::SAttributeReadWriteOptions* options) const
{
    ISceneNode::serializeAttributes(out, options);
    if (!out)
        return;
    out->addVector3d("Target", m_target);
    out->addVector3d("UpVector", m_upVector);
    out->addFloat("Fovy", m_fovy);
    out->addFloat("Aspect", m_aspect);
    out->addFloat("ZNear", m_zNear);
    out->addFloat("ZFar", m_zFar);
}

void CCameraSceneNode::deserializeAttributes(io::IAttributes* in,
                                             io::SAttributeReadWriteOptions* options)
{
    ISceneNode::deserializeAttributes(in, options);
    if (!in)
        return;
    if (in->existsAttribute("Target"))
        m_target = in->getVector3d("Target");
    if (in->existsAttribute("UpVector"))
        m_upVector = in->getVector3d("UpVector");
    if (in->existsAttribute("Fovy"))
        m_fovy = in->getFloat("Fovy");
    // The aspect follows the current render target; the written "Aspect" value is not read back.
    m_aspect = renderTargetAspect();
    if (in->existsAttribute("ZNear"))
        m_zNear = in->getFloat("ZNear");
    if (in->existsAttribute("ZFar"))
        m_zFar = in->getFloat("ZFar");
    // The fields are assigned directly instead of through their setters, so one rebuild covers
    // them all. A new target or up vector shows in the view matrix at the next registration.
    recalculateProjectionMatrix();
    recalculateViewArea();
}

}  // namespace scene
}  // namespace talvek
