// The camera node: its projections against glm's (finite, orthographic, infinite), the aspect
// taken from the render target once attached, the screen orientations, the view matrix against
// glm's left-handed look-at (x mirrored), the up nudge, a target at the camera's own position,
// registration of the active camera only, render order, events through the animators, removal of
// the active camera, late frustum refresh, attributes, and hostile values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "CameraTestSupport.h"
#include "talvek/io/CAttributes.h"
#include "talvek/scene/CCameraSceneNode.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/video/StreamTestSupport.h"
#include "testsupport/talvek/Adopt.h"

namespace {

using namespace talvek;
using namespace cameratest;
using boost::intrusive_ptr;
using scene::CCameraSceneNode;
using scene::SViewFrustum;
using testsupport::adopt;

// NaN compares false with everything, itself included, so it slips past range checks written as a
// plain comparison.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// 72 degrees in radians. This and the aspect are compared with EXPECT_EQ, so the literals must
// round to exactly the floats the camera stores.
constexpr float kDefaultFov = 1.2566371f;
constexpr float kDefaultAspect = 1.3333334f;

class CameraSceneNode : public streamtest::EngineTest {
protected:
    intrusive_ptr<CCameraSceneNode> camera(const V3& position = V3(0, 0, 0),
                                           const V3& target = V3(0, 0, 100),
                                           bool farToInfinity = false)
    {
        // The camera stays outside a tree and has no scene manager, so it cannot ask a driver for
        // a render target or an orientation.
        return adopt(new CCameraSceneNode(-1, position, target, farToInfinity));
    }

    // A camera in the manager's tree.
    intrusive_ptr<CCameraSceneNode> attached(const V3& position = V3(0, 0, 0),
                                             const V3& target = V3(0, 0, 100))
    {
        intrusive_ptr<CCameraSceneNode> node = camera(position, target);
        // The tree takes its own reference next to the returned one, so a test can go on using the
        // camera after remove().
        manager->getRootSceneNode()->addChild(node.get());
        return node;
    }

    void pushTarget(int width, int height)
    {
        // Targets stack up in the driver. A test that pushes one per case has to pop it again, or
        // later cases would run over a growing stack.
        driver.pushRenderTarget(adopt(new CSizedRenderTarget(width, height)));
    }

    // Declared before the manager, which is given its address: members are destroyed in reverse
    // order, so the driver is still there while the manager goes.
    CCameraDriver driver;
    intrusive_ptr<scene::CSceneManager> manager = adopt(new scene::CSceneManager(
        &driver, driver.device.getFileSystem(), nullptr, nullptr, nullptr));
};

glm::mat4 glmLookAt(const V3& position, const V3& target, const V3& up)
{
    return glm::lookAtLH(toGlm(position), toGlm(target), toGlm(up));
}

// The engine's look-at: glm's y and z rows and translations, x and its translation negated.
Matrix mirroredLookAt(const V3& position, const V3& target, const V3& up)
{
    // Elements 0, 4, 8 and 12 are the x row in column-major storage. Negating the row, translation
    // included, mirrors x in view space and leaves y and z alone.
    Matrix m = fromGlm(glmLookAt(position, target, up));
    for (int i : {0, 4, 8, 12})
        m[i] = -m[i];
    return m;
}

struct SPerspectiveCase {
    float fovy, aspect, zNear, zFar;
};

// Beyond the defaults these cover a very small near distance, a wide picture with a far range, and
// a tall picture with a wide angle whose near and far lie just 1 apart.
const SPerspectiveCase kPerspectiveCases[] = {
    {kDefaultFov, kDefaultAspect, 1, 3000},
    {1.0f, 1.0f, 0.1f, 100},
    {0.5f, 16.0f / 9.0f, 2, 50000},
    {2.5f, 0.5f, 10, 11},
};

TEST_F(CameraSceneNode, PerspectiveProjectionIsGlms)
{
    for (const SPerspectiveCase& c : kPerspectiveCases) {
        SCOPED_TRACE(c.fovy);
        intrusive_ptr<CCameraSceneNode> node = camera();
        // The projection is read after the setters without an explicit recalculation, so they have
        // to keep it current themselves.
        node->setFOV(c.fovy);
        node->setAspectRatio(c.aspect);
        node->setNearValue(c.zNear);
        node->setFarValue(c.zFar);
        expectMatrixNear(node->getProjectionMatrix(),
                         fromGlm(glm::perspectiveLH_ZO(c.fovy, c.aspect, c.zNear, c.zFar)));
        // The elements are written over a matrix that may have been an identity. A flag left set
        // would make code relying on it skip the multiplication.
        EXPECT_FALSE(node->getProjectionMatrix().getIdentityFlag());
    }
}

TEST_F(CameraSceneNode, OrthographicProjectionIsGlmsOverTwiceMag)
{
    struct {
        float mag, aspect, zNear, zFar;
    } cases[] = {{1, kDefaultAspect, 1, 3000}, {10, 2, -5, 5}, {0.25f, 0.75f, 0.5f, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mag);
        intrusive_ptr<CCameraSceneNode> node = camera();
        // The second argument switches the camera to orthographic; the identity passed with it is
        // replaced as soon as a setter rebuilds the projection.
        node->setProjectionMatrix(Matrix(), true);
        node->setAspectRatio(c.aspect);
        node->setNearValue(c.zNear);
        node->setFarValue(c.zFar);
        node->setMAG(c.mag);
        // Mag is half the height of the view: 10 at aspect 2 shows 40 by 20 units. The same case
        // has its near plane at -5, which is valid without a perspective division.
        const float halfWidth = c.mag * c.aspect;
        expectMatrixNear(
            node->getProjectionMatrix(),
            fromGlm(glm::orthoLH_ZO(-halfWidth, halfWidth, -c.mag, c.mag, c.zNear, c.zFar)));
        EXPECT_FALSE(node->getProjectionMatrix().getIdentityFlag());
    }
}

TEST_F(CameraSceneNode, OrthographicMagStartsAtOne)
{
    intrusive_ptr<CCameraSceneNode> node = camera();
    node->setProjectionMatrix(Matrix(), true);
    // A projection that was set stays as given until something rebuilds it, and no setter runs
    // here, so the rebuild is asked for directly.
    node->recalculateProjectionMatrix();
    expectMatrixNear(
        node->getProjectionMatrix(),
        fromGlm(glm::orthoLH_ZO(-kDefaultAspect, kDefaultAspect, -1.0f, 1.0f, 1.0f, 3000.0f)));
}

TEST_F(CameraSceneNode, InfiniteProjectionIsGlmsExceptItsNearTerm)
{
    for (const SPerspectiveCase& c : kPerspectiveCases) {
        SCOPED_TRACE(c.fovy);
        // The camera is infinite from construction, and the setters after it must keep it so. The
        // far value plays no part and is not set.
        intrusive_ptr<CCameraSceneNode> node = camera(V3(0, 0, 0), V3(0, 0, 100), true);
        node->setFOV(c.fovy);
        node->setAspectRatio(c.aspect);
        node->setNearValue(c.zNear);
        const Matrix expected = fromGlm(glm::infinitePerspectiveLH(c.fovy, c.aspect, c.zNear));
        const Matrix& actual = node->getProjectionMatrix();
        // These are the x and y scales, the depth factor and the element that copies z into w; the
        // translation term is left out because it differs on purpose.
        for (int i : {0, 5, 10, 11})
            EXPECT_NEAR(actual[i], expected[i], 2e-6f * std::max(1.0f, std::fabs(expected[i])))
                << "element " << i;
        // glm's is the -1..1 depth range's -2n; the engine's depth runs 0..1.
        EXPECT_FLOAT_EQ(actual[14], -c.zNear);
        // With 0 here, w is z alone and the depth is (z - near) / z. For near 2 that is 0 at z 2,
        // 0.99 at z 200, and it approaches 1 without reaching it.
        EXPECT_EQ(actual[15], 0.0f);
        EXPECT_TRUE(node->getFarToInifinity());
    }
}

TEST_F(CameraSceneNode, SwitchingFarToInfinityRebuildsTheProjection)
{
    intrusive_ptr<CCameraSceneNode> node = camera();
    node->setFarToInifinity(true);
    // An exact 1 marks the infinite form. The finite one has far / (far - near), here 3000 / 2999.
    EXPECT_EQ(node->getProjectionMatrix()[10], 1.0f);
    node->setFarToInifinity(false);
    expectMatrixNear(node->getProjectionMatrix(),
                     fromGlm(glm::perspectiveLH_ZO(kDefaultFov, kDefaultAspect, 1.0f, 3000.0f)));
}

TEST_F(CameraSceneNode, DefaultsHoldUntilAttachedThenAspectIsTheRenderTargets)
{
    // A width or height of zero or below falls back to 4:3. Dividing anyway would give zero,
    // infinity or, for -4 by 2, a negative aspect that mirrors the picture.
    struct {
        int width, height;
        float aspect;
    } cases[] = {{800, 480, 800.0f / 480.0f},
                 {480, 800, 0.6f},
                 {0, 480, kDefaultAspect},
                 {640, 0, kDefaultAspect},
                 {-4, 2, kDefaultAspect}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        // The target is in place before the camera exists, so the default aspect checked below
        // proves that construction does not look at it; attaching to the tree does.
        pushTarget(c.width, c.height);
        intrusive_ptr<CCameraSceneNode> node = camera();
        EXPECT_EQ(node->getFOV(), kDefaultFov);
        EXPECT_EQ(node->getAspectRatio(), kDefaultAspect);
        EXPECT_EQ(node->getNearValue(), 1.0f);
        EXPECT_EQ(node->getFarValue(), 3000.0f);
        EXPECT_FALSE(node->isOrthogonal());
        EXPECT_TRUE(node->isInputReceiverEnabled());
        EXPECT_EQ(node->getUpVector(), V3(0, 1, 0));
        EXPECT_EQ(node->getTarget(), V3(0, 0, 100));
        EXPECT_EQ(node->getType(), scene::ESNT_CAMERA);
        EXPECT_EQ(node->getAutomaticCulling(), scene::EAC_OFF);
        expectMatrixNear(
            node->getProjectionMatrix(),
            fromGlm(glm::perspectiveLH_ZO(kDefaultFov, kDefaultAspect, 1.0f, 3000.0f)));
        manager->getRootSceneNode()->addChild(node.get());
        EXPECT_EQ(node->getAspectRatio(), c.aspect);
        expectMatrixNear(node->getProjectionMatrix(),
                         fromGlm(glm::perspectiveLH_ZO(kDefaultFov, c.aspect, 1.0f, 3000.0f)));
        // Camera and target both go before the next case, so each one starts from an empty tree
        // and its own target.
        node->remove();
        driver.popRenderTarget();
    }
}

TEST_F(CameraSceneNode, TheNullDriversEmptyTargetGivesFourThirds)
{
    // No target is pushed here, so the aspect comes from what the driver offers by itself.
    intrusive_ptr<CCameraSceneNode> node = attached();
    EXPECT_EQ(node->getAspectRatio(), kDefaultAspect);
}

TEST_F(CameraSceneNode, OrientationsAdaptBothMatricesThroughTheDriver)
{
    const V3 position(3, 4, -20);
    const V3 target(1, 0, 10);
    pushTarget(800, 480);
    for (int o = 0; o < 4; ++o) {
        SCOPED_TRACE(o);
        // The orientation has to be set before the camera is attached, as attaching rebuilds the
        // projection and registering builds the view.
        driver.orientation = static_cast<video::E_ORTHO_ORIENTATION>(o);
        intrusive_ptr<CCameraSceneNode> node = attached(position, target);
        node->onRegisterSceneNode();
        Matrix projection =
            fromGlm(glm::perspectiveLH_ZO(kDefaultFov, 800.0f / 480, 1.0f, 3000.0f));
        // The expected matrices go through the same static transforms as the driver's. The
        // comparison therefore shows that the camera applies them to the right matrices, not that
        // the transforms are correct.
        video::IVideoDriver::Orientation3DProjectionTransform(projection.pointer(),
                                                              driver.orientation);
        Matrix view = mirroredLookAt(position, target, V3(0, 1, 0));
        video::IVideoDriver::Orientation3DViewTransform(view.pointer(), driver.orientation);
        expectMatrixNear(node->getProjectionMatrix(), projection);
        expectMatrixNear(node->getViewMatrix(), view);
        // Quarter turns swap the axes: the projection's x and y scales trade their ratio.
        if (o % 2 == 1) {
            EXPECT_NEAR(node->getProjectionMatrix()[0] / node->getProjectionMatrix()[5],
                        480.0f / 800.0f, 1e-5f);
        }
        node->remove();
    }
}

struct SViewCase {
    V3 position, target, up;
};

// The third case has z as its up axis, and the last an up vector of length 5, whose length must
// not reach the matrix.
const SViewCase kViewCases[] = {
    {{0, 0, 0}, {0, 0, 100}, {0, 1, 0}},
    {{3, 4, -20}, {1, 0, 10}, {0, 1, 0}},
    {{-50, 10, 7}, {20, -30, 2}, {0, 0, 1}},
    {{1, 1, 1}, {2, 2, 2}, {0, 5, 0}},
};

TEST_F(CameraSceneNode, ViewIsTheLeftHandedLookAtWithXMirrored)
{
    for (const SViewCase& c : kViewCases) {
        SCOPED_TRACE(c.position.X);
        intrusive_ptr<CCameraSceneNode> node = camera(c.position, c.target);
        node->setUpVector(c.up);
        // The view is built from the absolute position. This camera belongs to no tree that would
        // update it, so the test does it by hand before registering.
        node->updateAbsolutePosition(false);
        // Registering is what builds the view matrix, and it does so without a scene manager too.
        node->onRegisterSceneNode();
        const Matrix& view = node->getViewMatrix();
        expectMatrixNear(view, mirroredLookAt(c.position, c.target, c.up));
        EXPECT_FALSE(view.getIdentityFlag());
        // The builder alone gives the same.
        expectMatrixNear(scene::buildCameraLookAtMatrix(c.position, c.target, c.up),
                         mirroredLookAt(c.position, c.target, c.up));
    }
}

TEST_F(CameraSceneNode, UpAlongTheViewIsNudged)
{
    // With up parallel to the view their cross product is zero and the x axis undefined. The nudge
    // adds a part across the view: for a view along y, (0.5, 1, 0) leaves x as the usable
    // direction. Only directions count, so up vectors of length 2 and 3 give the same result as
    // unit ones.
    struct {
        const char* name;
        V3 target, up, nudged;
    } cases[] = {
        {"along y", {0, 10, 0}, {0, 1, 0}, {0.5f, 1, 0}},
        {"against y", {0, -10, 0}, {0, 3, 0}, {0.5f, 1, 0}},
        // Tilting towards x changes nothing for a view along x: towards y instead.
        {"along x", {10, 0, 0}, {1, 0, 0}, {1, 0.5f, 0}},
        {"against x", {-10, 0, 0}, {2, 0, 0}, {1, 0.5f, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        intrusive_ptr<CCameraSceneNode> node = camera(V3(0, 0, 0), c.target);
        node->setUpVector(c.up);
        node->onRegisterSceneNode();
        expectMatrixNear(node->getViewMatrix(), mirroredLookAt(V3(0, 0, 0), c.target, c.nudged));
        // The nudge is used for the matrix alone. Storing it would tilt the camera for good once
        // the view turns away from the up vector.
        EXPECT_EQ(node->getUpVector(), c.up);
    }
}

TEST_F(CameraSceneNode, ATargetAtTheCameraKeepsTheLastViewAndFrustum)
{
    intrusive_ptr<CCameraSceneNode> node = attached(V3(5, 0, 0));
    // A first registration with a proper target provides the view and frustum that must survive
    // the second.
    node->onRegisterSceneNode();
    // View and frustum are copied by value, because the camera hands out its own objects and the
    // next registration could change them.
    const Matrix view = node->getViewMatrix();
    const SViewFrustum frustum = *node->getViewFrustum();
    // The direction to the target now has length zero, so no view can be derived from it.
    node->setTarget(V3(5, 0, 0));
    node->onRegisterSceneNode();
    EXPECT_EQ(node->getViewMatrix(), view);
    for (int p = 0; p < SViewFrustum::VF_PLANE_COUNT; ++p) {
        EXPECT_EQ(node->getViewFrustum()->Planes[p].Normal, frustum.Planes[p].Normal);
        EXPECT_EQ(node->getViewFrustum()->Planes[p].D, frustum.Planes[p].D);
    }
    // The node's bounding box is the one of its frustum, so it has to stay along with the planes.
    EXPECT_EQ(node->getBoundingBox().MinEdge, frustum.BoundingBox.MinEdge);
    EXPECT_EQ(node->getBoundingBox().MaxEdge, frustum.BoundingBox.MaxEdge);
}

TEST_F(CameraSceneNode, RegistrationBuildsTheFrustumFromViewAndProjection)
{
    intrusive_ptr<CCameraSceneNode> node = attached(V3(1, 2, 3), V3(4, 2, 50));
    node->onRegisterSceneNode();
    const SViewFrustum* frustum = node->getViewFrustum();
    // Built from glm without the mirror, which is applied to the product below. That is
    // equivalent, because this projection's x row just scales x, so negating x before or after it
    // is the same.
    const glm::mat4 vp = glm::perspectiveLH_ZO(kDefaultFov, kDefaultAspect, 1.0f, 3000.0f) *
                         glmLookAt(V3(1, 2, 3), V3(4, 2, 50), V3(0, 1, 0));
    SViewFrustum expected;
    expected.CameraPosition = V3(1, 2, 3);
    Matrix mirrored = fromGlm(vp);
    // The mirrored x axis flips the projected x: the left and right planes trade places.
    for (int i : {0, 4, 8, 12})
        mirrored[i] = -mirrored[i];
    expectMatrixNear(frustum->Matrices[SViewFrustum::M_VIEW_PROJECTION], mirrored);
    expected.setFrom(mirrored);
    for (int p = 0; p < SViewFrustum::VF_PLANE_COUNT; ++p) {
        SCOPED_TRACE(p);
        EXPECT_NEAR(frustum->Planes[p].Normal.X, expected.Planes[p].Normal.X, 1e-5f);
        EXPECT_NEAR(frustum->Planes[p].Normal.Y, expected.Planes[p].Normal.Y, 1e-5f);
        EXPECT_NEAR(frustum->Planes[p].Normal.Z, expected.Planes[p].Normal.Z, 1e-5f);
        // The distance gets a wider tolerance than the unit normals: the far plane lies about 3000
        // away, where float steps are far larger than near 1.
        EXPECT_NEAR(frustum->Planes[p].D, expected.Planes[p].D, 1e-2f);
    }
    EXPECT_EQ(frustum->CameraPosition, V3(1, 2, 3));
    Matrix inverse;
    ASSERT_TRUE(node->getViewMatrix().getInverse(inverse));
    expectMatrixNear(frustum->Matrices[SViewFrustum::M_VIEW_INVERSE], inverse);
}

TEST_F(CameraSceneNode, OnlyTheActiveCameraRegistersAndRendersProjectionThenView)
{
    intrusive_ptr<CCameraSceneNode> active = attached(V3(0, 0, -10), V3(0, 0, 0));
    intrusive_ptr<CCameraSceneNode> other = attached(V3(7, 0, 0), V3(0, 0, 0));
    manager->setActiveCamera(active.get());
    // Cleared after the cameras are attached, so the list holds the transforms of this one frame.
    driver.transforms.clear();
    manager->drawAll();
    // The inactive camera built its matrices in the walk.
    expectMatrixNear(other->getViewMatrix(), mirroredLookAt(V3(7, 0, 0), V3(0, 0, 0), V3(0, 1, 0)));
    // A projection directly followed by a view is the trace a camera leaves when it renders.
    // Finding exactly one such pair means the inactive camera did not render.
    std::vector<int> cameraTransforms;
    // Written as i + 1 < size, since size - 1 would wrap around on an empty list.
    for (size_t i = 0; i + 1 < driver.transforms.size(); ++i) {
        if (driver.transforms[i] == video::ETS_PROJECTION &&
            driver.transforms[i + 1] == video::ETS_VIEW)
            cameraTransforms.push_back(static_cast<int>(i));
    }
    EXPECT_EQ(cameraTransforms.size(), 1u);
    // The matrices left in the driver must be those of the active camera, which a count of pairs
    // alone would not show.
    EXPECT_EQ(driver.getTransform(video::ETS_VIEW), active->getViewMatrix());
    EXPECT_EQ(driver.getTransform(video::ETS_PROJECTION), active->getProjectionMatrix());
}

TEST_F(CameraSceneNode, ActiveCameraRegistersOnceAFrame)
{
    intrusive_ptr<CCameraSceneNode> node = attached();
    manager->setActiveCamera(node.get());
    // True reports that the manager accepted the entry. The direct call below then asks for the
    // same node and pass without a new frame in between.
    EXPECT_TRUE(node->onRegisterSceneNode());
    // A second registration in the same frame is refused by the manager.
    EXPECT_FALSE(
        manager->registerNodeForRendering(node.get(), nullptr, nullptr, scene::ESNRP_CAMERA));
}

TEST_F(CameraSceneNode, RenderSetsProjectionThenView)
{
    intrusive_ptr<CCameraSceneNode> node = attached(V3(1, 2, 3));
    // Rendering passes on the matrices that registration built, so registration has to come first.
    node->onRegisterSceneNode();
    driver.transforms.clear();
    node->render(nullptr);
    EXPECT_EQ(driver.transforms, (std::vector<int>{video::ETS_PROJECTION, video::ETS_VIEW}));
    EXPECT_EQ(driver.getTransform(video::ETS_VIEW), node->getViewMatrix());
    EXPECT_EQ(driver.getTransform(video::ETS_PROJECTION), node->getProjectionMatrix());
    // Without a manager there is no driver to tell.
    intrusive_ptr<CCameraSceneNode> loose = camera();
    // Cleared again so that the empty list below speaks for the loose camera alone.
    driver.transforms.clear();
    loose->render(nullptr);
    EXPECT_TRUE(driver.transforms.empty());
}

// Takes events when enabled and answers as told.
class CEventAnimator : public testsupport::scene::CTestAnimator {
public:
    // The log is borrowed from the test and not owned; it must be there whenever an event can
    // arrive.
    CEventAnimator(std::vector<int>* log, int label, bool enabled, bool takes)
        : m_log(log), m_label(label), m_enabled(enabled), m_takes(takes)
    {
    }
    bool isEventReceiverEnabled() const override { return m_enabled; }
    bool onEvent(const SEvent&) override
    {
        // Logged before answering, so an animator that declines the event still shows that it was
        // asked.
        m_log->push_back(m_label);
        return m_takes;
    }

private:
    std::vector<int>* m_log;
    int m_label;
    bool m_enabled;
    bool m_takes;
};

TEST_F(CameraSceneNode, EventsGoToEnabledAnimatorsUntilOneTakesThem)
{
    intrusive_ptr<CCameraSceneNode> node = camera();
    std::vector<int> log;
    // The four cover each outcome: 1 is asked and declines, 2 is disabled and skipped although it
    // would take the event, 3 takes it, and 4 is not reached. The log is therefore 1, 3.
    const struct {
        int label;
        bool enabled, takes;
    } animators[] = {{1, true, false}, {2, false, true}, {3, true, true}, {4, true, true}};
    for (const auto& a : animators)
        node->addAnimator(adopt(new CEventAnimator(&log, a.label, a.enabled, a.takes)).get());
    SEvent event{};
    EXPECT_TRUE(node->onEvent(event));
    EXPECT_EQ(log, (std::vector<int>{1, 3}));
    log.clear();
    // The camera's own switch comes before the animators: with it off not even the enabled ones
    // are asked.
    node->setInputReceiverEnabled(false);
    EXPECT_FALSE(node->isInputReceiverEnabled());
    EXPECT_FALSE(node->onEvent(event));
    EXPECT_TRUE(log.empty());
    intrusive_ptr<CCameraSceneNode> bare = camera();
    // Without animators nobody takes the event, so the answer is false even though input is
    // enabled.
    EXPECT_FALSE(bare->onEvent(event));
}

TEST_F(CameraSceneNode, RemovingTheActiveCameraClearsIt)
{
    intrusive_ptr<CCameraSceneNode> node = attached();
    intrusive_ptr<CCameraSceneNode> other = attached();
    manager->setActiveCamera(node.get());
    // Removing a camera that is not the active one must leave the active one in place.
    other->remove();
    EXPECT_EQ(manager->getActiveCamera(), node.get());
    node->remove();
    EXPECT_EQ(manager->getActiveCamera(), nullptr);
    EXPECT_EQ(node->getParent(), nullptr);
}

TEST_F(CameraSceneNode, RemovingAnActiveCameraHeldByNoOneElseIsSafe)
{
    // A raw pointer on purpose: a smart pointer held by the test would keep the node alive and
    // hide the case.
    CCameraSceneNode* node = new CCameraSceneNode(-1, V3(0, 0, 0), V3(0, 0, 1), false);
    manager->getRootSceneNode()->addChild(node);
    manager->setActiveCamera(node);
    // This gives up the creation reference, so what keeps the node alive is held by the scene. The
    // removal may release the last reference while it is still running, and the node must not be
    // touched afterwards.
    node->drop();
    node->remove();
    EXPECT_EQ(manager->getActiveCamera(), nullptr);
}

TEST_F(CameraSceneNode, ASetProjectionReachesThePlanesAtTheNextRegistration)
{
    intrusive_ptr<CCameraSceneNode> node = attached();
    node->onRegisterSceneNode();
    // A copy, so that the planes from before the new projection can be compared after it is set.
    const SViewFrustum before = *node->getViewFrustum();
    const Matrix ortho = fromGlm(glm::orthoLH_ZO(-10.0f, 10.0f, -5.0f, 5.0f, 1.0f, 50.0f));
    node->setProjectionMatrix(ortho, true);
    EXPECT_TRUE(node->isOrthogonal());
    // The matrix is stored exactly as given; it is not rebuilt from the field of view, aspect and
    // distances.
    EXPECT_EQ(node->getProjectionMatrix(), ortho);
    // The planes stay as they were until the next registration, so culling between the two would
    // still use the old projection.
    for (int p = 0; p < SViewFrustum::VF_PLANE_COUNT; ++p)
        EXPECT_EQ(node->getViewFrustum()->Planes[p].D, before.Planes[p].D);
    node->onRegisterSceneNode();
    // The view is the identity's mirror: the far plane lies at z 50, the top at y 5.
    EXPECT_NEAR(node->getViewFrustum()->Planes[SViewFrustum::VF_FAR].D, -50.0f, 1e-4f);
    // Points on a plane satisfy normal · p + D = 0. With the normals pointing outwards, a top at y
    // 5 gives D = -5 and a far plane at z 50 gives D = -50.
    EXPECT_NEAR(node->getViewFrustum()->Planes[SViewFrustum::VF_TOP].D, -5.0f, 1e-4f);
}

TEST_F(CameraSceneNode, AttributesRoundTripWithoutAspect)
{
    pushTarget(300, 200);
    intrusive_ptr<CCameraSceneNode> source = attached(V3(1, 2, 3), V3(4, 5, 6));
    source->setName("eye");
    source->setUpVector(V3(0, 0, 1));
    source->setFOV(0.8f);
    // Set after attaching, because attaching replaces the aspect with the target's 300 / 200 =
    // 1.5.
    source->setAspectRatio(3.0f);
    source->setNearValue(0.5f);
    source->setFarValue(900);
    auto attributes = adopt(new io::CAttributes());
    source->serializeAttributes(attributes.get(), nullptr);
    for (const char* name : {"Name", "Target", "UpVector", "Fovy", "Aspect", "ZNear", "ZFar"})
        EXPECT_TRUE(attributes->existsAttribute(name)) << name;
    // The aspect is written out with its current value, 3, even though reading it back does not
    // restore it.
    EXPECT_EQ(attributes->getFloat("Aspect"), 3.0f);

    // The copy is attached to the same target and so has aspect 1.5 already. Keeping that through
    // the read lets a stored camera fit whatever screen it is loaded on.
    intrusive_ptr<CCameraSceneNode> copy = attached();
    copy->deserializeAttributes(attributes.get(), nullptr);
    EXPECT_STREQ(copy->getName(), "eye");
    EXPECT_EQ(copy->getPosition(), V3(1, 2, 3));
    EXPECT_EQ(copy->getTarget(), V3(4, 5, 6));
    EXPECT_EQ(copy->getUpVector(), V3(0, 0, 1));
    EXPECT_EQ(copy->getFOV(), 0.8f);
    EXPECT_EQ(copy->getAspectRatio(), 1.5f);
    EXPECT_EQ(copy->getNearValue(), 0.5f);
    EXPECT_EQ(copy->getFarValue(), 900.0f);
    // The projection has to be rebuilt from the values read; setting the fields alone would leave
    // the old matrix.
    expectMatrixNear(copy->getProjectionMatrix(),
                     fromGlm(glm::perspectiveLH_ZO(0.8f, 1.5f, 0.5f, 900.0f)));
}

TEST_F(CameraSceneNode, AbsentAttributesKeepTheirFields)
{
    intrusive_ptr<CCameraSceneNode> node = attached(V3(0, 0, 0), V3(9, 8, 7));
    // The values differ from the defaults, so a read that fell back to defaults for absent names
    // would show.
    node->setUpVector(V3(1, 0, 0));
    node->setFOV(0.7f);
    node->setNearValue(3);
    node->setFarValue(30);
    auto empty = adopt(new io::CAttributes());
    node->deserializeAttributes(empty.get(), nullptr);
    // Null attributes are accepted and change nothing, the same as an empty set.
    node->deserializeAttributes(nullptr, nullptr);
    EXPECT_EQ(node->getTarget(), V3(9, 8, 7));
    EXPECT_EQ(node->getUpVector(), V3(1, 0, 0));
    EXPECT_EQ(node->getFOV(), 0.7f);
    EXPECT_EQ(node->getNearValue(), 3.0f);
    EXPECT_EQ(node->getFarValue(), 30.0f);
}

TEST_F(CameraSceneNode, HostileValuesGiveNoCrash)
{
    // Each row breaks a different step: an angle of 0 has no finite scale, equal near and far make
    // the depth range zero, and NaN spreads through whatever is computed from it.
    struct {
        const char* name;
        float fovy, zNear, zFar;
        V3 position;
    } cases[] = {
        {"fov 0", 0, 1, 3000, {0, 0, 0}},
        {"near = far", kDefaultFov, 10, 10, {0, 0, 0}},
        {"NaN position", kDefaultFov, 1, 3000, {kNaN, 0, kNaN}},
        {"NaN fov", kNaN, 1, 3000, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        intrusive_ptr<CCameraSceneNode> node = attached(c.position);
        // As the active camera it goes through the whole frame, with matrices, frustum,
        // registration and rendering.
        manager->setActiveCamera(node.get());
        node->setFOV(c.fovy);
        node->setNearValue(c.zNear);
        node->setFarValue(c.zFar);
        manager->drawAll();
        // The answer is ignored, as none is meaningful for such planes; the call just has to
        // return.
        node->getViewFrustum()->intersects(core::aabbox3d<float>(-1, -1, -1, 1, 1, 1));
        // Removing the camera also clears it as the active one, so the next case does not start
        // with these values in the scene.
        node->remove();
    }
}

}  // namespace
