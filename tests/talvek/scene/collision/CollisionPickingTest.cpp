// Picking scene nodes by their bounding boxes along a ray, a camera's line of sight and a screen
// position: the nearest box wins, id masks and the debug flag decide which nodes are tested (their
// subtrees are still searched), hidden and non-invertible nodes hide their subtrees.
#include <gtest/gtest.h>

#include "talvek/scene/CCameraSceneNode.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/scene/CameraTestSupport.h"
#include "talvek/scene/ISceneCollisionManager.h"
#include "talvek/video/StreamTestSupport.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/scene/SceneDoubles.h"

namespace {

using namespace talvek;
using namespace cameratest;
using boost::intrusive_ptr;
using testsupport::adopt;
using testsupport::scene::CTestNode;
using Line = core::line3d<float>;

class CollisionPicking : public streamtest::EngineTest {
protected:
    CollisionPicking()
    {
        driver.pushRenderTarget(adopt(new CSizedRenderTarget(800, 480)));
        driver.setViewport(core::rect<int>(0, 0, 800, 480));
        collision = manager->getSceneCollisionManager();
    }

    // A unit-box node at z on the z axis (in its parent's space), held by its parent.
    CTestNode* node(int id, float z, scene::ISceneNode* parent = nullptr)
    {
        CTestNode* n = new CTestNode(nullptr, "box");
        n->setID(id);
        n->setPosition(0, 0, z);
        (parent ? parent : manager->getRootSceneNode())->addChild(n);
        n->drop();
        manager->getRootSceneNode()->updateAbsolutePosition(true);
        return n;
    }

    scene::ISceneNode* pick(int mask, bool noDebug = false)
    {
        return collision->getSceneNodeFromRayBB(Line(V3(0, 0, 0), V3(0, 0, 1000)), mask, noDebug,
                                                nullptr);
    }

    CCameraDriver driver;
    intrusive_ptr<scene::CSceneManager> manager = adopt(new scene::CSceneManager(
        &driver, driver.device.getFileSystem(), nullptr, nullptr, nullptr));
    scene::ISceneCollisionManager* collision = nullptr;
};

TEST_F(CollisionPicking, TheNearestBoxOnTheRayWins)
{
    node(1, 300);
    CTestNode* nearest = node(1, 100);
    node(1, 200);
    node(1, 2000);  // beyond the ray's end
    CTestNode* aside = node(1, 50);
    aside->setPosition(10, 0, 50);
    manager->getRootSceneNode()->updateAbsolutePosition(true);
    EXPECT_EQ(pick(0), nearest);
    EXPECT_EQ(collision->getSceneNodeFromRayBB(Line(V3(0, 0, 0), V3(0, 0, 10)), 0, false, nullptr),
              nullptr);
}

TEST_F(CollisionPicking, MasksAndTheDebugFlagChooseTheTestedNodesNotTheSearchedOnes)
{
    CTestNode* one = node(1, 100);
    CTestNode* two = node(2, 200);
    CTestNode* below = node(4, 300, one);  // at z 400 in the world
    EXPECT_EQ(pick(0), one);
    EXPECT_EQ(pick(2), two);
    EXPECT_EQ(pick(4), below) << "the subtree of an untested node is still searched";
    EXPECT_EQ(pick(6), two);
    EXPECT_EQ(pick(8), nullptr);
    one->setIsDebugObject(true);
    EXPECT_EQ(pick(0, false), one);
    EXPECT_EQ(pick(0, true), two);
    EXPECT_EQ(pick(4, true), below);
}

TEST_F(CollisionPicking, HiddenAndSingularNodesHideTheirSubtrees)
{
    CTestNode* hidden = node(1, 100);
    node(1, 50, hidden);
    CTestNode* flat = node(1, 200);
    node(1, 50, flat);
    CTestNode* far = node(1, 600);
    hidden->setVisible(false);
    flat->setScale(V3(0, 0, 0));
    manager->getRootSceneNode()->updateAbsolutePosition(true);
    EXPECT_EQ(pick(0), far);
}

TEST_F(CollisionPicking, ACameraPicksAlongItsLineOfSightAndTheScreenThroughTheActiveCamera)
{
    CTestNode* ahead = node(1, 100);
    CTestNode* behind = node(2, -100);
    intrusive_ptr<scene::CCameraSceneNode> camera =
        adopt(new scene::CCameraSceneNode(-1, V3(0, 0, 0), V3(0, 0, 10), false));
    // Id 0 shares no bit with a mask: the camera's own box is not picked.
    camera->setID(0);
    manager->getRootSceneNode()->addChild(camera.get());
    manager->getRootSceneNode()->updateAbsolutePosition(true);
    EXPECT_EQ(collision->getSceneNodeFromCameraBB(nullptr, 0, false), nullptr);
    EXPECT_EQ(collision->getSceneNodeFromCameraBB(camera.get(), 3, false), ahead);
    camera->setTarget(V3(0, 0, -10));
    EXPECT_EQ(collision->getSceneNodeFromCameraBB(camera.get(), 3, false), behind);

    EXPECT_EQ(
        collision->getSceneNodeFromScreenCoordinatesBB(core::position2d<int>(400, 240), 3, false),
        nullptr)
        << "no active camera";
    camera->setTarget(V3(0, 0, 10));
    manager->setActiveCamera(camera.get());
    camera->onRegisterSceneNode();
    EXPECT_EQ(
        collision->getSceneNodeFromScreenCoordinatesBB(core::position2d<int>(400, 240), 3, false),
        ahead);
    EXPECT_EQ(collision->getSceneNodeFromScreenCoordinatesBB(core::position2d<int>(5, 5), 3, false),
              nullptr);
}

}  // namespace
