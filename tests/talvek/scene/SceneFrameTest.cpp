// The scene manager's frame as call logs of a logging null driver: the walk, the pass order, the
// light cap, the sort orders, the sky box's depth range, the shadow mask and quad, the camera
// registered once, the statistics, the deletion queue, culling over a frustum table, the clock,
// compiling, and a second frame of an unchanged scene that allocates nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "talvek/os/Timer.h"
#include "talvek/scene/CBatchMesh.h"
#include "talvek/scene/CBatchSceneNode.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/scene/IShadowVolumeSceneNode.h"
#include "talvek/video/CBatchDriver.h"
#include "talvek/video/StreamTestSupport.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/scene/SceneDoubles.h"

namespace {

using namespace talvek;
using namespace talvek::scene;
using boost::intrusive_ptr;
using testsupport::adopt;
using testsupport::scene::CallLog;
using testsupport::scene::CLoggingDriver;
using testsupport::scene::CTestAnimator;
using testsupport::scene::CTestCamera;
using testsupport::scene::CTestNode;
using V3 = core::vector3d<float>;

// Draws whole frames with a driver that logs what it is asked to do, and compares that log with
// the expected calls. The helpers add and addCamera put nodes in the tree, which then owns them,
// and frame() clears the log, draws and returns what was logged. During a frame the manager walks
// the tree, the nodes register themselves in passes, and the passes are then sorted and rendered
// in turn. Tests that look at one pass cut its entries out of the log by position, so they depend
// on what is logged before and after it.
class SceneFrame : public streamtest::EngineTest {
protected:
    explicit SceneFrame(unsigned short lights = 8) : driver(lights) {}

    // A node under parent (null: the root) registering in pass, logging its name into the
    // driver's log when rendered.
    CTestNode* add(const char* name, E_SCENE_NODE_RENDER_PASS pass, ISceneNode* parent = nullptr,
                   V3 position = V3(0, 0, 0))
    {
        // A new node carries its creator's reference. addChild takes one for the tree and drop()
        // gives up the first, so the returned pointer is good only while the node stays in the
        // tree.
        auto* node = new CTestNode(&driver.calls, name, pass);
        node->setPosition(position);
        (parent ? parent : manager->getRootSceneNode())->addChild(node);
        node->drop();
        // frame() draws without an update, so the absolute position is brought up to date here for
        // the sorting and culling that use it.
        node->updateAbsolutePosition(false);
        return node;
    }
    CTestCamera* addCamera(V3 position = V3(0, 0, 0))
    {
        auto* camera = new CTestCamera(&driver.calls);
        camera->setPosition(position);
        manager->getRootSceneNode()->addChild(camera);
        camera->drop();
        camera->updateAbsolutePosition(false);
        // Makes the camera both a child of the root and the active camera, so the manager meets it
        // twice in a frame.
        manager->setActiveCamera(camera);
        return camera;
    }
    // Returns a copy, which a test may cut down freely and which the next frame does not clear.
    CallLog frame()
    {
        driver.calls.clear();
        manager->drawAll();
        return driver.calls;
    }
    // Reads one of the frame statistics, which the manager publishes among its parameters.
    int parameter(const char* name) { return manager->getParameters().getInt(name); }

    // Declared before the manager, which is built from its address and file system, and so
    // destroyed after it.
    CLoggingDriver driver;
    intrusive_ptr<CSceneManager> manager =
        adopt(new CSceneManager(&driver, driver.device.getFileSystem(), nullptr, nullptr, nullptr));
};

// Same scene, but with a driver that takes two lights, few enough for the cap to show with three.
class SceneFrameTwoLights : public SceneFrame {
protected:
    SceneFrameTwoLights() : SceneFrame(2) {}
};

TEST_F(SceneFrame, PassesRunInTheirOrderAroundTheirDriverState)
{
    // A static member, shared by all tests in this program, so it is set to null again further
    // down.
    IShadowVolumeSceneNode::Material = driver.makeMaterial("shadowQuad", false);
    IShadowVolumeSceneNode::TechniqueDraw = 0;
    // The nodes are added in an order unlike that of the passes, so the order in the log can only
    // come from the passes.
    add("glass", ESNRP_TRANSPARENT);
    add("shadow", ESNRP_SHADOW);
    add("sky", ESNRP_SKY_BOX);
    add("solid", ESNRP_SOLID);
    add("light", ESNRP_LIGHT);
    addCamera();
    manager->setShadowColor(video::SColor(1, 2, 3, 4));

    // Depth range calls stand around the sky and colour mask calls around the shadow. The quad is
    // drawn once the mask is back on, and before the glass, so the transparent pass goes over the
    // shadowed picture.
    EXPECT_EQ(frame(), (CallLog{"option 0x80 off", "camera", "light", "solid",
                                "depthRange 0.999998987 0.999998987", "sky", "depthRange 0.25 0.75",
                                "colorMask 0000", "shadow", "colorMask 1111", "draw shadowQuad 0",
                                "glass"}));
    // The quad takes the colour set now, not one remembered from an earlier frame.
    EXPECT_EQ(driver.firstColor, video::SColor(1, 2, 3, 4).color);
    // A second colour shows whether the quad is filled anew each frame. firstColor is what the
    // driver saw in the latest one.
    manager->setShadowColor(video::SColor(9, 8, 7, 6));
    frame();
    EXPECT_EQ(driver.firstColor, video::SColor(9, 8, 7, 6).color);
    EXPECT_EQ(manager->getSceneNodeRenderPass(), ESNRP_NONE);
    IShadowVolumeSceneNode::Material = nullptr;

    // The parameter is read at every frame, so setting it between two frames turns the first log
    // entry from off to on.
    manager->getParameters().addBool("Allow_ZWrite_On_Transparent", true);
    EXPECT_EQ(frame().front(), "option 0x80 on");
}

TEST_F(SceneFrame, EachNodeRendersInThePassItRegisteredFor)
{
    const E_SCENE_NODE_RENDER_PASS passes[] = {ESNRP_LIGHT,  ESNRP_SKY_BOX,     ESNRP_SOLID,
                                               ESNRP_SHADOW, ESNRP_TRANSPARENT, ESNRP_CAMERA};
    std::vector<std::pair<E_SCENE_NODE_RENDER_PASS, E_SCENE_NODE_RENDER_PASS>> seen;
    for (E_SCENE_NODE_RENDER_PASS pass : passes) {
        CTestNode* node = add("n", pass);
        // pass is captured by value because the loop variable is gone by the time the node
        // renders. The rest outlives the frame and is captured by reference.
        node->OnRender = [&, pass](CTestNode&) {
            seen.emplace_back(pass, manager->getSceneNodeRenderPass());
        };
    }
    // Has no material, and with nothing to call transparent the automatic choice is the solid
    // pass.
    CTestNode* automatic = add("auto", ESNRP_AUTOMATIC);
    automatic->OnRender = [&](CTestNode&) {
        seen.emplace_back(ESNRP_AUTOMATIC, manager->getSceneNodeRenderPass());
    };
    frame();
    for (const auto& s : seen) {
        const E_SCENE_NODE_RENDER_PASS expected =
            s.first == ESNRP_AUTOMATIC ? ESNRP_SOLID : s.first;
        EXPECT_EQ(s.second, expected) << s.first;
    }
    // Six listed passes and the automatic node. Without this count a node that did not render
    // would go unnoticed, since the loop checks just those that did.
    EXPECT_EQ(seen.size(), 7u);
}

TEST_F(SceneFrame, AutomaticPassSortsByTheMaterialsBlending)
{
    // Added first but expected last, so the blending and not the order of adding decides.
    CTestNode* glass = add("glass", ESNRP_AUTOMATIC);
    glass->Material = driver.makeMaterial("glassMaterial", true);
    CTestNode* stone = add("stone", ESNRP_AUTOMATIC);
    stone->Material = driver.makeMaterial("stoneMaterial", false);
    add("plain", ESNRP_AUTOMATIC);
    // Solids (a null material first), then the transparent one.
    EXPECT_EQ(frame(),
              (CallLog{"option 0x80 off", "plain", "stone", "depthRange 0.999998987 0.999998987",
                       "depthRange 0.25 0.75", "colorMask 0000", "colorMask 1111", "glass"}));
}

TEST_F(SceneFrame, WalkSkipsInvisibleAndRefusingNodesWithTheirChildren)
{
    CTestNode* hidden = add("hidden", ESNRP_SOLID);
    add("underHidden", ESNRP_SOLID, hidden);
    hidden->setVisible(false);
    CTestNode* closed = add("closed", ESNRP_SOLID);
    closed->EnterChildren = false;
    add("underClosed", ESNRP_SOLID, closed);
    CTestNode* open = add("open", ESNRP_SOLID);
    CTestNode* child = add("child", ESNRP_SOLID, open);
    frame();
    // An invisible node is not even asked to register, and neither is its child.
    EXPECT_EQ(hidden->Registrations, 0);
    // Refusing to let the walk enter its children does not keep the node itself from registering.
    EXPECT_EQ(closed->Registrations, 1);
    EXPECT_EQ(child->Registrations, 1);
    // The three registrations are closed, open and child.
    EXPECT_EQ(parameter("calls"), 3);

    // A start node's siblings stay out, and a list of starts draws each subtree.
    driver.calls.clear();
    // Starts at the child itself, so its parent's count stays at 1.
    manager->drawAll(child);
    EXPECT_EQ(open->Registrations, 1);
    EXPECT_EQ(child->Registrations, 2);
    // Both listed nodes register once more: child goes from 2 to 3 and closed from 1 to 2.
    manager->drawAll(SceneNodeVector{child, closed});
    EXPECT_EQ(child->Registrations, 3);
    EXPECT_EQ(closed->Registrations, 2);
    EXPECT_EQ(open->Registrations, 1);
}

TEST_F(SceneFrameTwoLights, OnlyTheNearestLightsTheDriverTakesRender)
{
    addCamera();
    add("far", ESNRP_LIGHT, nullptr, V3(0, 0, 30));
    add("near", ESNRP_LIGHT, nullptr, V3(0, 0, 5));
    // Farther away than "far", but its large box brings it nearer.
    CTestNode* big = add("big", ESNRP_LIGHT, nullptr, V3(0, 0, 40));
    // At z 40 the box spans z 20 to 60, so its near side is closer than "far" at 30. With room for
    // two lights, "far" is the one left out.
    big->Box = {-20, -20, -20, 20, 20, 20};
    CallLog calls = frame();
    // Keeps the option, the camera and the two light entries; what the later passes log does not
    // matter here.
    calls.resize(4);
    EXPECT_EQ(calls, (CallLog{"option 0x80 off", "camera", "big", "near"}));
}

TEST_F(SceneFrame, SolidEntriesGoByLayerThenMaterialThenFrontToBack)
{
    addCamera();
    const auto stone = driver.makeMaterial("stone", false);
    const auto wood = driver.makeMaterial("wood", false);
    const struct {
        const char* Name;
        float Z;
        int Layer;
        bool Stone;
        int VertexCount;
    } nodes[] = {{"stoneFar", 50, 0, true, 1},       {"stoneNear", 10, 0, true, 1},
                 {"stoneNearHeavy", 10, 0, true, 9}, {"stoneNearLight", 10, 0, true, 0},
                 {"woodNear", 5, 0, false, 1},       {"upper", 90, 2, true, 1}};
    // The nodes at z 10 share layer and material and differ only in vertex count, which isolates
    // the last step of the sort.
    for (const auto& n : nodes) {
        CTestNode* node = add(n.Name, ESNRP_SOLID, nullptr, V3(0, 0, n.Z));
        node->Layer = n.Layer;
        node->Material = n.Stone ? stone : wood;
        node->VertexCount = n.VertexCount;
    }
    CallLog calls = frame();
    // Removes the option and camera entries, so the six solid nodes stand at the front.
    calls.erase(calls.begin(), calls.begin() + 2);
    calls.resize(6);
    // The order of the two materials comes from their operator< and is not fixed by the test, so
    // the expected list is built to fit either outcome.
    const bool stoneFirst = *stone < *wood;
    // Within one material z 10 goes before z 50, and the three at z 10 follow their vertex counts
    // 0, 1 and 9.
    CallLog stones{"stoneNearLight", "stoneNear", "stoneNearHeavy", "stoneFar"};
    // Layer 2 goes before layer 0 although the node is the farthest, at z 90: the layer outranks
    // material and distance.
    CallLog expected{"upper"};
    if (!stoneFirst)
        expected.push_back("woodNear");
    expected.insert(expected.end(), stones.begin(), stones.end());
    if (stoneFirst)
        expected.push_back("woodNear");
    EXPECT_EQ(calls, expected);
}

TEST_F(SceneFrame, SolidEntriesWithoutMaterialsGoFirstByAddress)
{
    const auto stone = driver.makeMaterial("stone", false);
    CTestNode* textured = add("textured", ESNRP_SOLID);
    textured->Material = stone;
    CTestNode* a = add("a", ESNRP_SOLID);
    CTestNode* b = add("b", ESNRP_SOLID);
    CallLog calls = frame();
    // Nothing but the address separates these two, and the allocator decides which is lower, so
    // the expected order is picked at run time.
    const CallLog expected = a < b ? CallLog{"a", "b", "textured"} : CallLog{"b", "a", "textured"};
    // Skips the option entry. There is no camera in this scene, so the solids follow it directly.
    EXPECT_EQ(CallLog(calls.begin() + 1, calls.begin() + 4), expected);
}

TEST_F(SceneFrame, TransparentEntriesGoBackToFrontAndTheCameraOffsetPushesBack)
{
    addCamera();
    add("near", ESNRP_TRANSPARENT, nullptr, V3(0, 0, 5));
    add("far", ESNRP_TRANSPARENT, nullptr, V3(0, 0, 20));
    CTestNode* pushed = add("pushed", ESNRP_TRANSPARENT, nullptr, V3(0, 0, 2));
    // The node stands nearest of its layer at z 2, but the offset of 1000 makes it sort as farther
    // than "far" at 20.
    pushed->setCameraOffset(1000);
    CTestNode* upper = add("upper", ESNRP_TRANSPARENT, nullptr, V3(0, 0, 1));
    // The nearest node of the four, yet it is drawn first, because the layer counts before the
    // distance.
    upper->setRenderingLayer(1);
    CallLog calls = frame();
    // The transparent pass is the last of the frame, so its four entries end the log.
    EXPECT_EQ(CallLog(calls.end() - 4, calls.end()), (CallLog{"upper", "pushed", "far", "near"}));
}

TEST_F(SceneFrame, AnActiveCameraInTheTreeRegistersOnceAndTheSecondCountsAsCulled)
{
    CTestCamera* camera = addCamera(V3(1, 2, 3));
    add("solid", ESNRP_SOLID);
    CallLog calls = frame();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "camera"), 1);
    // Registered once as the active camera and once when the walk reaches it. The second attempt
    // is refused, which keeps it from rendering twice.
    EXPECT_EQ(camera->Registrations, 2);
    // Two attempts by the camera and one by the solid node. The refused one is also the single
    // entry under "culled".
    EXPECT_EQ(parameter("calls"), 3);
    EXPECT_EQ(parameter("culled"), 1);
    EXPECT_EQ(parameter("drawn"), 0);
    EXPECT_EQ(manager->getCameraWorldPosition(), V3(1, 2, 3));
    // Published per frame, zeroed after.
    manager->setActiveCamera(nullptr);
    // With no active camera the node registers through the walk alone, so nothing is refused and
    // "culled" is back at 0. The camera position falls back to the origin.
    frame();
    EXPECT_EQ(parameter("culled"), 0);
    EXPECT_EQ(manager->getCameraWorldPosition(), V3(0, 0, 0));
}

TEST_F(SceneFrame, PassNumbersOutsideTheKnownOnesAndNullsAreHandled)
{
    CTestNode* node = add("n", ESNRP_NONE);
    // ESNRP_NONE is no pass to register in, and a null node is refused even with a valid pass.
    EXPECT_FALSE(manager->registerNodeForRendering(node, nullptr, nullptr, ESNRP_NONE));
    EXPECT_FALSE(manager->registerNodeForRendering(nullptr, nullptr, nullptr, ESNRP_SOLID));
    // Past 7 a pass acts as the camera pass: once per node.
    EXPECT_TRUE(manager->registerNodeForRendering(node, nullptr, nullptr,
                                                  static_cast<E_SCENE_NODE_RENDER_PASS>(8)));
    // 255 lands in the same list as 8, where the node already is, so it is refused as a repeat.
    EXPECT_FALSE(manager->registerNodeForRendering(node, nullptr, nullptr,
                                                   static_cast<E_SCENE_NODE_RENDER_PASS>(255)));
    CTestNode* other = add("other", ESNRP_NONE);
    // -1 ends up in the same list as well. Another node is used, since the first would be refused
    // whatever the number.
    EXPECT_TRUE(manager->registerNodeForRendering(other, nullptr, nullptr,
                                                  static_cast<E_SCENE_NODE_RENDER_PASS>(-1)));
    // Called directly, because drawAll would walk the tree and register the nodes by itself.
    manager->renderLists(&driver);
    EXPECT_EQ(CallLog(driver.calls.begin(), driver.calls.begin() + 2), (CallLog{"n", "other"}));
    // The setter returns the pass it replaces. renderLists leaves it at the transparent pass, the
    // last one it ran, and the next call puts it back to none.
    EXPECT_EQ(manager->setSceneNodeRenderPass(ESNRP_SOLID), ESNRP_TRANSPARENT);
    EXPECT_EQ(manager->setSceneNodeRenderPass(ESNRP_NONE), ESNRP_SOLID);
}

TEST_F(SceneFrame, ShadowCountsModulo256DecideTheSortAndTheQuad)
{
    // The entry count is taken modulo 256, so 256 acts as 0 and 257 as 1. The quad needs a count
    // other than 0 and the sort a count above 1, though the nodes themselves still render.
    const struct {
        int Entries;
        bool Quad;
        bool Sorted;
    } cases[] = {{0, false, false},
                 {1, true, false},
                 {2, true, true},
                 {256, false, false},
                 {257, true, false}};
    // Pointers into one array have a defined order, which the sort by render data needs. The
    // highest index used is 257.
    std::vector<int> data(300);
    IShadowVolumeSceneNode::Material = driver.makeMaterial("shadowQuad", false);
    IShadowVolumeSceneNode::TechniqueDraw = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Entries);
        // Takes out the nodes of the case before, so the shadow list holds exactly this case's
        // entries.
        manager->clear();
        // Registered in falling render-data order: only a sort reverses it.
        for (int i = 0; i < c.Entries; ++i) {
            CTestNode* node = add(std::to_string(i).c_str(), ESNRP_SHADOW);
            // With two entries, node 0 gets element 2 and node 1 gets element 1, so sorting by
            // address puts node 1 first.
            node->RenderData = &data[static_cast<std::size_t>(c.Entries - i)];
        }
        CallLog calls = frame();
        const bool quad = std::find(calls.begin(), calls.end(), "draw shadowQuad 0") != calls.end();
        EXPECT_EQ(quad, c.Quad);
        // Fewer than two entries have no order to check.
        if (c.Entries >= 2) {
            // The colour mask goes off right before the shadow pass, so the next entry is the
            // first shadow node rendered.
            const auto first = std::find(calls.begin(), calls.end(), "colorMask 0000") + 1;
            EXPECT_EQ(*first, c.Sorted ? std::to_string(c.Entries - 1) : "0");
        }
    }
    // Without the shadow material the volumes drew nothing: no zone either.
    IShadowVolumeSceneNode::Material = nullptr;
    manager->clear();
    add("shadow", ESNRP_SHADOW);
    const CallLog calls = frame();
    // Counts the entries that begin with "draw ", whatever material they name, so a quad drawn
    // with another material would be noticed too.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& call) { return call.rfind("draw ", 0) == 0; }),
              0);
}

TEST_F(SceneFrame, CurrentAndNextEntriesFollowTheList)
{
    CTestNode* a = add("a", ESNRP_SKY_BOX);
    CTestNode* b = add("b", ESNRP_SKY_BOX);
    int one = 1;
    b->RenderData = &one;
    std::vector<std::pair<ISceneNode*, ISceneNode*>> seen;
    void* nextData = nullptr;
    // Has to ask from inside the rendering of a node, since the current and next entries exist
    // only while a list is being rendered.
    const auto record = [&](CTestNode&) {
        seen.emplace_back(manager->getCurrentRenderedNode(nullptr, nullptr),
                          manager->getNextRenderedNode(&nextData, nullptr));
    };
    a->OnRender = record;
    b->OnRender = record;
    frame();
    ASSERT_EQ(seen.size(), 2u);
    using Pair = std::pair<ISceneNode*, ISceneNode*>;
    EXPECT_EQ(seen[0], Pair(a, b));
    // The last entry has no successor, so next is null and does not run on into another pass.
    EXPECT_EQ(seen[1], Pair(b, nullptr));
    int layer = -5;
    // Outside rendering there is no current node. The layer is still written, as the change from
    // -5 to 0 shows.
    EXPECT_EQ(manager->getCurrentRenderedNode(nullptr, &layer), nullptr);
    EXPECT_EQ(layer, 0);
}

TEST_F(SceneFrame, ANodeQueuedDuringUpdateGoesAfterTheNextRendering)
{
    CTestNode* doomed = add("doomed", ESNRP_SOLID);
    auto animator = adopt(new CTestAnimator());
    // Queues the node while the update is still visiting it. Removing it on the spot would take it
    // away from under that walk.
    animator->OnAnimate = [&](ISceneNode* node, unsigned) { manager->addToDeletionQueue(node); };
    doomed->addAnimator(animator.get());
    manager->addToDeletionQueue(nullptr);
    manager->update(10, false);
    // Still in the tree after the update; the queue is emptied by the frame that follows.
    EXPECT_EQ(doomed->getParent(), manager->getRootSceneNode());
    CallLog calls = frame();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "doomed"), calls.end());
    // The node is gone by now, so the doomed pointer must not be used from here on.
    EXPECT_TRUE(manager->getRootSceneNode()->getChildren().empty());
    // Only the local reference remains, so the removed node released its animator.
    EXPECT_EQ(animator->getReferenceCount(), 1);
}

TEST_F(SceneFrame, CullingModesOverAFrustumTable)
{
    addCamera();
    // The camera sees |x|, |y| <= 10 and 1 <= z <= 100; its frustum box is z 0 to 100.
    const struct {
        const char* Where;
        V3 Position;
    } places[] = {{"inside", {0, 0, 50}},
                  {"nearSlab", {0, 0, -0.5f}},  // box z -1.5..0.5: in the frustum box only
                  {"above", {0, 30, 50}},
                  {"beyond", {0, 0, 300}},
                  {"straddlingFar", {0, 0, 100.5f}}};
    // The columns of Culled follow the order of places. The mode numbers 3 and 4 cull at none of
    // the five places.
    const struct {
        E_CULLING_TYPE Mode;
        bool Culled[5];
    } modes[] = {{EAC_OFF, {false, false, false, false, false}},
                 {EAC_BOX, {false, false, true, true, false}},
                 {EAC_FRUSTUM_BOX, {false, true, true, true, false}},
                 {EAC_FRUSTUM_BOX_3, {false, false, true, true, false}},
                 {static_cast<E_CULLING_TYPE>(3), {false, false, false, false, false}},
                 {static_cast<E_CULLING_TYPE>(4), {false, false, false, false, false}}};
    for (const auto& m : modes) {
        for (int p = 0; p < 5; ++p) {
            // Removes the node of the round before. The camera set at the start still counts as
            // the active one, or nothing would be culled.
            manager->clear();
            CTestNode* node = add(places[p].Where, ESNRP_SOLID, nullptr, places[p].Position);
            node->setAutomaticCulling(m.Mode);
            // One unit each way in y and z. At z 100.5 the box spans 99.5 to 101.5 and so crosses
            // the far end at 100, which keeps it visible in all modes.
            node->Box = {-0.5f, -1, -1, 0.5f, 1, 1};
            frame();
            // A culled node is not asked to register at all, so zero registrations stand for
            // culled.
            EXPECT_EQ(node->Registrations == 0, m.Culled[p])
                << "mode " << m.Mode << " " << places[p].Where;
            EXPECT_EQ(manager->isCulled(node), m.Culled[p]);
            manager->setCullingEnabled(false);
            EXPECT_FALSE(manager->isCulled(node));
            frame();
            // A node that was visible before has registered twice by now and a culled one once,
            // hence at least 1.
            EXPECT_GE(node->Registrations, 1);
            manager->setCullingEnabled(true);
        }
    }
    const core::aabbox3d<float> above(-1, 29, 49, 1, 31, 51);
    EXPECT_TRUE(manager->isCulled(above, EAC_BOX));
    EXPECT_TRUE(manager->isCulled(above, EAC_FRUSTUM_BOX));
    // For a bare box this mode culls nothing, although a node at the same place was culled under
    // it above.
    EXPECT_FALSE(manager->isCulled(above, EAC_FRUSTUM_BOX_3));
    manager->setCullingEnabled(false);
    // The switch covers nodes only. A bare box is still tested while culling is off.
    EXPECT_TRUE(manager->isCulled(above, EAC_BOX));
    manager->setActiveCamera(nullptr);
    // Without a camera there is no view to test against, so nothing counts as culled.
    EXPECT_FALSE(manager->isCulled(above, EAC_BOX));
}

TEST_F(SceneFrame, UpdateAccumulatesTheClockOrTakesTheTimers)
{
    CTestNode* node = add("n", ESNRP_SOLID);
    auto animator = adopt(new CTestAnimator());
    unsigned last = 12345;
    animator->OnAnimate = [&](ISceneNode*, unsigned t) { last = t; };
    node->addAnimator(animator.get());

    manager->update(10.75f, false);
    EXPECT_EQ(last, 10u);
    // The clock keeps its fraction: 10.75 + 0.5 = 11.25, handed on as 11. Cutting to whole numbers
    // at each step would give 10.
    manager->update(0.5f, false);
    EXPECT_EQ(last, 11u);
    // 11.25 + 3 = 14.25 gives 14. With true the animator receives the time but its OnAnimate
    // callback does not run, so last stays at 11.
    manager->update(3, true);
    EXPECT_EQ(animator->LastTime, 14u);
    EXPECT_EQ(last, 11u);

    os::Timer::setTime(5000);
    manager->update(CSceneManager::TIME_FROM_TIMER, false);
    // The timer keeps running after setTime, so the value is compared with a tolerance and a lower
    // limit rather than exactly.
    EXPECT_NEAR(last, static_cast<double>(os::Timer::getTime()), 1000);
    EXPECT_GE(last, 5000u);

    // Converting a negative, NaN or too large float to unsigned is undefined in C++, so the
    // manager has to limit the value first: to 0 for the first two and to the largest unsigned for
    // infinity.
    const struct {
        float Time;
        unsigned Expected;
    } hostile[] = {
        {-1e30f, 0u}, {std::numeric_limits<float>::quiet_NaN(), 0u}, {HUGE_VALF, 0xFFFFFFFFu}};
    for (const auto& h : hostile) {
        // The clock adds up, and NaN or infinity would stay in it, so each value gets a manager of
        // its own.
        auto fresh = adopt(
            new CSceneManager(&driver, driver.device.getFileSystem(), nullptr, nullptr, nullptr));
        CTestNode* n = new CTestNode(nullptr, "n");
        fresh->getRootSceneNode()->addChild(n);
        n->drop();
        auto a = adopt(new CTestAnimator());
        a->OnAnimate = [&](ISceneNode*, unsigned t) { last = t; };
        n->addAnimator(a.get());
        fresh->update(h.Time, false);
        EXPECT_EQ(last, h.Expected) << h.Time;
    }
}

TEST_F(SceneFrame, CompileRendersIntoTheBatchDriverAndRestores)
{
    addCamera();
    // At y 500 with box culling the node would drop out of a normal frame, so its rendering below
    // shows that compile leaves culling out.
    CTestNode* glass = add("glass", ESNRP_TRANSPARENT, nullptr, V3(0, 500, 0));
    glass->setAutomaticCulling(EAC_BOX);
    bool compilingWhileRendered = false;
    video::IVideoDriver* drawnWith = nullptr;
    // Both values hold only while the compile runs, so they have to be noted from inside the
    // node's render call.
    glass->OnRender = [&](CTestNode&) {
        compilingWhileRendered = manager->isCompiling();
        drawnWith = manager->getRenderDriver();
    };
    driver.calls.clear();
    // The cast picks the overload that takes one start node, as a bare null would not say which is
    // meant. A null start compiles from the root, which is how glass is reached.
    auto batch = adopt(
        manager->compile(static_cast<ISceneNode*>(nullptr), nullptr, true, nullptr, V3(1, 2, 3)));
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(batch->getType(), ESNT_BATCH);
    EXPECT_EQ(batch->getID(), -1);
    // The test nodes draw nothing: no batch.
    EXPECT_EQ(batch->getBatchMesh()->getBatchCount(), 0u);
    // Set up: the empty mesh sorted to no solid batch.
    EXPECT_EQ(batch->getSolidBatchCount(), 0);
    // Out of view and transparent, yet compiled among the solids with culling off.
    EXPECT_TRUE(compilingWhileRendered);
    // During the compile the render driver is the batch driver. Afterwards the logging driver has
    // to be back, or later frames would go into the batch.
    EXPECT_EQ(drawnWith, manager->getBatchDriver());
    EXPECT_FALSE(manager->isCompiling());
    EXPECT_EQ(manager->getRenderDriver(), &driver);
    EXPECT_EQ(manager->getBatchDriver()->getCellSize(), V3(1, 2, 3));
    EXPECT_EQ(manager->getBatchDriver()->getSegmentCallback(), nullptr);
    EXPECT_EQ(manager->getBatchDriver()->getEndOfBatchCallback(), nullptr);
    // Its append buffer lives only during the compile.
    EXPECT_EQ(manager->getBatchDriver()->getCurrentBatchBuffer(), nullptr);
    // The batch driver's state changes are not the video driver's.
    EXPECT_EQ(std::count(driver.calls.begin(), driver.calls.end(), "glass"), 1);

    // Given an existing batch node, compile refills and returns that same node, so the result is
    // kept as a plain pointer and takes no second ownership.
    CBatchSceneNode* again =
        manager->compile(SceneNodeVector{glass}, batch.get(), false, nullptr, V3(0, 0, 0));
    EXPECT_EQ(again, batch.get());
    EXPECT_EQ(batch->getSolidBatchCount(), 0);
    EXPECT_EQ(batch->getMaterialCount(), 0u);
}

TEST_F(SceneFrame, ASecondFrameOfAnUnchangedSceneAllocatesNothing)
{
    addCamera();
    const auto stone = driver.makeMaterial("stone", false);
    // Forty nodes over five passes put eight in each, and every other node has a material, so the
    // sorts have both equal and differing keys to work on.
    for (int i = 0; i < 40; ++i) {
        const E_SCENE_NODE_RENDER_PASS passes[] = {ESNRP_SOLID, ESNRP_TRANSPARENT, ESNRP_LIGHT,
                                                   ESNRP_SKY_BOX, ESNRP_SHADOW};
        CTestNode* node = add("n", passes[i % 5], nullptr, V3(0, 0, static_cast<float>(i)));
        node->Material = i % 2 ? stone : nullptr;
        // Without a log the nodes write no names, so the test's own strings do not enter the
        // count.
        node->Log = nullptr;
    }
    manager->update(16, false);
    // The first frame may allocate while its lists grow to the size of the scene. The counting
    // starts after it, so the second frame has to manage with that storage.
    manager->drawAll();
    testsupport::TalvekAllocScope second;
    manager->update(16, false);
    manager->drawAll();
    EXPECT_EQ(second.allocationsSince(), 0);
}

}  // namespace
