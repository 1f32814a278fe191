// The animated mesh node: the frame it shows over time (loops, speeds, one-shot ends with their
// callback), the passes it registers in and the buffers each pass draws, the frame mesh it asks
// for, rendering from identity, its shadow node, the "Mesh" attribute through the mesh cache,
// clones, and nodes without mesh or frames.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "../BuiltInNodeTestSupport.h"
#include "talvek/io/CAttributes.h"
#include "talvek/os/Timer.h"
#include "talvek/scene/CAnimatedMeshSceneNode.h"
#include "talvek/scene/CMesh.h"
#include "talvek/scene/CShadowVolumeSceneNode.h"
#include "talvek/scene/GeometryCreator.h"
#include "talvek/scene/IMeshCache.h"
#include "talvek/scene/SAnimatedMesh.h"
#include "testsupport/TempDir.h"

namespace {

using namespace talvek;
using boost::intrusive_ptr;
using scene::CAnimatedMeshSceneNode;
using scene::CMesh;
using scene::IAnimatedMesh;
using scene::SAnimatedMesh;
using testsupport::adopt;
using testsupport::scene::CallLog;
using MaterialPtr = intrusive_ptr<video::CMaterial>;

// Drives the animated mesh node through its whole use: playback over time, drawing, shadow,
// cloning and attributes. Meshes are built from cubes and record which frames are asked of them,
// so a test can see what the node requested as well as what reached the driver. Time is passed to
// the node explicitly as an offset from a fixed start, and the clock is set to that start before a
// node is made. Two further fixtures build on the first, one with a stencil driver for shadows and
// one with a mesh loader and a cached mesh for the "Mesh" attribute.
constexpr unsigned kMask = 0x60003;
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// A frame no case sets.
constexpr float kNoFrame = -12345;

// Counts its calls and keeps the node of the last.
class CCountingEndCallBack : public scene::IAnimationEndCallBack {
public:
    void onAnimationEnd(scene::IAnimatedMeshSceneNode* node) override
    {
        ++Calls;
        Node = node;
    }
    int Calls = 0;
    // A plain pointer, used for comparison and not to keep the node alive. It stays null until the
    // first call.
    scene::IAnimatedMeshSceneNode* Node = nullptr;
};

// An animated mesh over plain frames that logs the frames asked of it.
class CRecordingAnimatedMesh : public SAnimatedMesh {
public:
    // Logs the request first and then answers it, so a request that gets no mesh is recorded too.
    // An entry reads "frame detail start end", for example "7 255 4 12".
    boost::intrusive_ptr<scene::IMesh> getMesh(int frame, int detailLevel, int startFrameLoop,
                                               int endFrameLoop) override
    {
        Asked.push_back(std::to_string(frame) + " " + std::to_string(detailLevel) + " " +
                        std::to_string(startFrameLoop) + " " + std::to_string(endFrameLoop));
        return NoFrameMeshes
                   ? nullptr
                   : SAnimatedMesh::getMesh(frame, detailLevel, startFrameLoop, endFrameLoop);
    }
    CallLog Asked;
    // Makes single frames come back null while the number of frames stays the same, which is a
    // different case from a mesh without frames.
    bool NoFrameMeshes = false;
};

class AnimatedMeshNode : public nodetest::NodeTest {
protected:
    // Runs before the members of derived fixtures are initialised, so a node held as a member
    // there also starts at kNow.
    AnimatedMeshNode() { os::Timer::setTime(kNow); }

    // A frame of one cube buffer per material.
    intrusive_ptr<CMesh> frameOf(const std::vector<MaterialPtr>& materials, float size = 1)
    {
        const intrusive_ptr<CMesh> mesh(new CMesh());
        // Each material gets a cube of its own, of which only buffer 0 is used. A null material is
        // allowed and still gives a buffer.
        for (const MaterialPtr& m : materials)
            mesh->addMeshBuffer(scene::createCubeMesh(kMask, &driver, size)->getMeshBuffer(0), m,
                                nullptr);
        mesh->recalculateBoundingBox();
        return mesh;
    }

    // `frames` frames, each of one buffer per material, frame i of a cube of size i + 1.
    intrusive_ptr<CRecordingAnimatedMesh>
    meshOf(unsigned frames, const std::vector<MaterialPtr>& materials = {nullptr})
    {
        const intrusive_ptr<CRecordingAnimatedMesh> mesh =
            intrusive_ptr<CRecordingAnimatedMesh>(new CRecordingAnimatedMesh());
        // The growing size gives each frame a different box: frame 0 has a cube of size 1, frame 2
        // one of size 3.
        for (unsigned i = 0; i < frames; ++i)
            mesh->addMesh(frameOf(materials, static_cast<float>(i + 1)));
        mesh->recalculateBoundingBox();
        return mesh;
    }

    // The node has ID 7 and no parent. Its position differs from the origin, so its world
    // transform can be told from the identity once it is updated.
    intrusive_ptr<CAnimatedMeshSceneNode> nodeOf(const intrusive_ptr<IAnimatedMesh>& mesh)
    {
        return adopt(new CAnimatedMeshSceneNode(mesh, 7, {1, 2, 3}, {0, 0, 0, 1}, {1, 1, 1}));
    }

    static constexpr std::uint32_t kNow = 10000;
};

// The frame is the start plus elapsed time times speed, wrapped at the length of the loop. At 25
// frames a second 100 ms are 2.5 frames, so a loop 2..10 shows 4.5 then and is back at 2 after 8 /
// 25 s = 320 ms.
TEST_F(AnimatedMeshNode, FrameFollowsTheTime)
{
    struct Step {
        std::int64_t afterMs;  // after the loop began (kNow, or when the frame was set)
        float frame;
        int endCalls;  // callback calls so far
    };
    // A one-shot reaches its last frame without a call: at 400 ms the count is still 0. From 401
    // ms each further onAnimate calls back again, even for the same time, which is why 1000
    // appears twice with counts 2 and 3.
    const struct {
        const char* name;
        unsigned frames;
        int begin, end;
        float fps;
        bool looping;
        float setFrame;  // kNoFrame: not set
        std::vector<Step> steps;
    } cases[] = {
        // 25 frames a second over 0..10: a 400 ms loop.
        {"loop",
         11,
         0,
         10,
         25,
         true,
         kNoFrame,
         {{0, 0, 0}, {100, 2.5f, 0}, {399, 9.975f, 0}, {400, 0, 0}, {500, 2.5f, 0}}},
        {"ends swapped", 20, 10, 2, 25, true, kNoFrame, {{0, 2, 0}, {100, 4.5f, 0}, {320, 2, 0}}},
        {"end past the frames", 20, 5, 99, 25, true, kNoFrame, {{0, 5, 0}, {560, 5, 0}}},
        {"begin below 0", 20, -4, 3, 25, true, kNoFrame, {{0, 0, 0}, {40, 1, 0}}},
        // Backwards the loop runs from its end.
        {"negative speed", 11, 0, 10, -25, true, kNoFrame, {{0, 10, 0}, {100, 7.5f, 0}}},
        {"set frame", 11, 0, 10, 25, true, 4, {{0, 4, 0}, {100, 6.5f, 0}, {240, 0, 0}}},
        {"set frame past the end", 11, 0, 10, 25, true, 99, {{0, 0, 0}}},
        {"set frame below the start", 20, 5, 10, 25, true, -3, {{0, 5, 0}, {40, 6, 0}}},
        {"set frame NaN", 20, 5, 10, 25, true, kNaN, {{0, 5, 0}}},
        {"one shot",
         11,
         0,
         10,
         25,
         false,
         kNoFrame,
         {{200, 5, 0}, {400, 10, 0}, {401, 10, 1}, {1000, 10, 2}, {1000, 10, 3}}},
        {"one shot backwards",
         11,
         0,
         10,
         -25,
         false,
         kNoFrame,
         {{0, 10, 0}, {200, 5, 0}, {401, 0, 1}, {5000, 0, 2}}},
        // Speed 0, NaN and infinities stand on the start; setting a frame begins now.
        {"speed 0", 11, 2, 10, 0, true, 6, {{0, 2, 0}, {1000, 2, 0}}},
        {"speed NaN", 11, 2, 10, kNaN, true, 6, {{0, 2, 0}, {1000, 2, 0}}},
        {"speed infinite", 11, 2, 10, kInf, false, 6, {{0, 2, 0}, {1000, 2, 0}}},
        {"speed minus infinite", 11, 2, 10, -kInf, true, 6, {{0, 2, 0}}},
        // A loop shorter than a millisecond shows its first frame.
        {"0 ms loop", 2, 0, 1, 2000, true, kNoFrame, {{0, 0, 0}, {7, 0, 0}}},
        {"0 ms loop backwards", 2, 0, 1, -2000, true, kNoFrame, {{0, 1, 0}, {7, 1, 0}}},
        {"single frame", 1, 0, 0, 25, false, kNoFrame, {{0, 0, 0}, {1000, 0, 0}}},
        // The frame time saturates: the frame stays inside the loop.
        {"tiny speed", 11, 0, 10, 1e-40f, true, 5, {{0, 0, 0}, {100000, 0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set back for each case, as the playback of the new node is measured from this time.
        os::Timer::setTime(kNow);
        const intrusive_ptr<CAnimatedMeshSceneNode> node = nodeOf(meshOf(c.frames));
        const intrusive_ptr<CCountingEndCallBack> ends = adopt(new CCountingEndCallBack());
        node->setAnimationEndCallback(ends.get());
        // The settings come before the frame: setFrameLoop puts the node on the start of the loop
        // and would undo a frame set earlier.
        node->setAnimationSpeed(c.fps);
        node->setLoopMode(c.looping);
        EXPECT_TRUE(node->setFrameLoop(c.begin, c.end));
        // NaN differs from the marker as from any number, so the NaN case does set its frame.
        if (c.setFrame != kNoFrame)
            node->setCurrentFrame(c.setFrame);
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.afterMs);
            // Times count from kNow, not from the step before.
            node->onAnimate(static_cast<std::uint32_t>(kNow + step.afterMs));
            EXPECT_NEAR(node->getFrameNr(), step.frame, 1e-4f);
            // Both ends are included, because a one-shot comes to rest exactly on its last frame.
            EXPECT_GE(node->getFrameNr(), node->getStartFrame());
            EXPECT_LE(node->getFrameNr(), node->getEndFrame());
            EXPECT_EQ(ends->Calls, step.endCalls);
        }
        // In cases without a call the stored node is still null and there is nothing to compare.
        if (ends->Calls > 0) {
            EXPECT_EQ(ends->Node, node.get());
        }
    }
}

// The ends are put in order and each is clamped to the frames there are: 30..25 of 20 frames
// becomes 19..19, and -5..-1 becomes 0..0. A mesh without frames gives 0..0 and not a last frame
// of -1.
TEST_F(AnimatedMeshNode, LoopEndsAreClampedToTheFrames)
{
    const struct {
        unsigned frames;
        int begin, end;
        int start, last;
    } cases[] = {
        {20, 10, 2, 2, 10},
        {20, 5, 99, 5, 19},
        {20, -5, -1, 0, 0},
        {20, 30, 25, 19, 19},
        {20, 3, 3, 3, 3},
        {1, 0, 5, 0, 0},
        {0, 2, 9, 0, 0},
        {20, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 0, 19},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.frames) + ": " + std::to_string(c.begin) + ".." +
                     std::to_string(c.end));
        const intrusive_ptr<CAnimatedMeshSceneNode> node = nodeOf(meshOf(c.frames));
        node->setFrameLoop(c.begin, c.end);
        EXPECT_EQ(node->getStartFrame(), c.start);
        EXPECT_EQ(node->getEndFrame(), c.last);
        // Setting a loop also moves the node to the first frame of it.
        EXPECT_EQ(node->getFrameNr(), static_cast<float>(c.start));
    }
}

TEST_F(AnimatedMeshNode, StartsOnTheMeshsWholeLoopAt25FramesASecond)
{
    const intrusive_ptr<CAnimatedMeshSceneNode> node = nodeOf(meshOf(5));
    EXPECT_EQ(node->getStartFrame(), 0);
    EXPECT_EQ(node->getEndFrame(), 4);
    // Set in frames per second but kept per millisecond: 25 / 1000 = 0.025.
    EXPECT_FLOAT_EQ(node->getAnimationSpeed(), 0.025f);
    EXPECT_TRUE(node->getLoopMode());
    EXPECT_EQ(node->getType(), scene::ESNT_ANIMATED_MESH);
    // 80 ms at 0.025 frames per millisecond make frame 2.
    node->onAnimate(kNow + 80);
    EXPECT_FLOAT_EQ(node->getFrameNr(), 2);

    // A null mesh is ignored; another mesh plays all its frames from its start.
    node->setMesh(nullptr);
    EXPECT_TRUE(node->getMesh());
    // Narrows the loop first, so that the jump to 0..8 below can only come from the new mesh.
    node->setFrameLoop(2, 3);
    const intrusive_ptr<IAnimatedMesh> other = meshOf(9);
    node->setMesh(other);
    EXPECT_EQ(node->getMesh(), other);
    EXPECT_EQ(node->getStartFrame(), 0);
    EXPECT_EQ(node->getEndFrame(), 8);
}

TEST_F(AnimatedMeshNode, EachPassDrawsTheBuffersOfItsOwnBlending)
{
    // The check itself is shared; it is handed a function that makes the node to test from a list
    // of materials, here with three frames.
    expectEachPassDrawsTheBuffersOfItsOwnBlending(
        [this](const std::vector<MaterialPtr>& materials) { return nodeOf(meshOf(3, materials)); });
}

TEST_F(AnimatedMeshNode, DrawsTheCurrentFrameOfTheLoop)
{
    const intrusive_ptr<CRecordingAnimatedMesh> mesh = meshOf(20, {material("solid", false)});
    const intrusive_ptr<CAnimatedMeshSceneNode> node = nodeOf(mesh);
    manager->getRootSceneNode()->addChild(node.get());
    node->setFrameLoop(4, 12);
    node->setCurrentFrame(7.75f);
    // Drops whatever was asked during the setup, so that the log holds the request of render()
    // alone.
    mesh->Asked.clear();
    node->render(nullptr);
    // The frame truncated, at full detail, with the loop.
    EXPECT_EQ(mesh->Asked, CallLog{"7 255 4 12"});
    // The world transform stays set on the driver after drawing, which lets the test read it back.
    EXPECT_EQ(driver.getTransform(video::ETS_WORLD), node->getAbsoluteTransformation());
}

TEST_F(AnimatedMeshNode, RendersFromIdentityWhenAsked)
{
    const intrusive_ptr<CAnimatedMeshSceneNode> node = nodeOf(meshOf(2, {nullptr}));
    manager->getRootSceneNode()->addChild(node.get());
    node->updateAbsolutePosition(false);
    // Without this the loop below would prove nothing: if the node sat at the identity, both
    // settings would expect the same matrix.
    ASSERT_NE(node->getAbsoluteTransformation(), core::CMatrix4<float>());
    for (const bool identity : {false, true}) {
        SCOPED_TRACE(identity);
        node->setRenderFromIdentity(identity);
        EXPECT_EQ(drawFrame().size(), 1u);
        EXPECT_EQ(driver.getTransform(video::ETS_WORLD),
                  identity ? core::CMatrix4<float>() : node->getAbsoluteTransformation());
    }
}

TEST_F(AnimatedMeshNode, WithoutMeshFramesOrFrameMeshShowsNothing)
{
    const intrusive_ptr<SAnimatedMesh> noFrames(new SAnimatedMesh());
    const struct {
        const char* name;
        intrusive_ptr<IAnimatedMesh> mesh;
    } cases[] = {{"no mesh", nullptr}, {"no frames", noFrames}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const intrusive_ptr<CAnimatedMeshSceneNode> node = nodeOf(c.mesh);
        manager->getRootSceneNode()->addChild(node.get());
        EXPECT_TRUE(drawFrame().empty());
        // The node does not enter any pass, which is more than drawing nothing in one.
        EXPECT_EQ(registrations, 0);
        EXPECT_EQ(node->getMaterialCount(), 0u);
        EXPECT_EQ(node->getMaterial(0), nullptr);
        EXPECT_EQ(node->getStartFrame(), 0);
        EXPECT_EQ(node->getEndFrame(), 0);
        node->onAnimate(kNow + 1234);
        EXPECT_EQ(node->getFrameNr(), 0);
        // With no mesh to take a box from, the node reports a single point at the origin.
        EXPECT_EQ(node->getBoundingBox().MinEdge, core::vector3d<float>(0, 0, 0));
        EXPECT_EQ(node->getBoundingBox().MaxEdge, core::vector3d<float>(0, 0, 0));
        // The false takes over the reference that clone() returns; adding another would keep the
        // copy alive for good.
        const intrusive_ptr<CAnimatedMeshSceneNode> copy(
            static_cast<CAnimatedMeshSceneNode*>(node->clone()), false);
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->getMesh(), c.mesh);
        // Takes the node out of the scene, so the next case draws its own node alone.
        node->remove();
    }
}

TEST_F(AnimatedMeshNode, AFrameWithoutMeshDrawsNothing)
{
    const intrusive_ptr<CRecordingAnimatedMesh> mesh = meshOf(3, {material("solid", false)});
    mesh->NoFrameMeshes = true;
    const intrusive_ptr<CAnimatedMeshSceneNode> node = nodeOf(mesh);
    manager->getRootSceneNode()->addChild(node.get());
    EXPECT_TRUE(drawFrame().empty());
    // The node registers although the frame has no mesh; the null is met while drawing, where it
    // has to be skipped.
    EXPECT_EQ(registrations, 1);
    mesh->NoFrameMeshes = false;
    // The same node draws again as soon as the frame has a mesh, so an empty frame leaves nothing
    // behind.
    EXPECT_EQ(drawFrame().size(), 1u);
}

TEST_F(AnimatedMeshNode, MaterialsAndBoxComeFromTheMesh)
{
    const MaterialPtr opaque = material("opaque", false);
    const intrusive_ptr<CRecordingAnimatedMesh> mesh = meshOf(2, {opaque, nullptr});
    // A box that does not fit the cubes, so it cannot be mistaken for one the node worked out
    // itself.
    mesh->setBoundingBox({-3, -2, -1, 1, 2, 3});
    const intrusive_ptr<CAnimatedMeshSceneNode> node = nodeOf(mesh);
    EXPECT_EQ(node->getMaterialCount(), 2u);
    EXPECT_EQ(node->getMaterial(0), opaque);
    EXPECT_EQ(node->getMaterial(1), nullptr);
    // Index 1 holds a null material and index 2 lies past the end. Both answer null; the count is
    // what tells them apart.
    EXPECT_EQ(node->getMaterial(2), nullptr);
    // Compares addresses: the node hands out the mesh's own box, so a later change to the mesh
    // shows through it.
    EXPECT_EQ(&node->getBoundingBox(), &mesh->getBoundingBox());
}

TEST_F(AnimatedMeshNode, FactoryMakesItWithoutMesh)
{
    scene::ISceneNode* made = manager->addSceneNode("animatedMesh");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getType(), scene::ESNT_ANIMATED_MESH);
    EXPECT_EQ(made->getParent(), manager->getRootSceneNode());
    // A node made by type name starts without a mesh and gets one later through setMesh or its
    // attributes.
    EXPECT_EQ(static_cast<CAnimatedMeshSceneNode*>(made)->getMesh(), nullptr);
    EXPECT_EQ(made->getID(), -1);
}

TEST_F(AnimatedMeshNode, CloneCopiesThePlaybackAndSharesCallbackAndShadow)
{
    const intrusive_ptr<CRecordingAnimatedMesh> mesh = meshOf(12);
    const intrusive_ptr<CAnimatedMeshSceneNode> node = nodeOf(mesh);
    const intrusive_ptr<CCountingEndCallBack> ends = adopt(new CCountingEndCallBack());
    node->setAnimationEndCallback(ends.get());
    // Negative, so playback runs from frame 6 down to 3, at 0.05 frames per millisecond: 60 ms in
    // all.
    node->setAnimationSpeed(-50);
    node->setLoopMode(false);
    node->setRenderFromIdentity(true);
    node->setFrameLoop(3, 9);
    node->setCurrentFrame(6);
    node->setRotation({0, 0.6f, 0, 0.8f});
    node->setScale({2, 2, 2});
    // Taken before cloning, so that the check below measures only the reference the copy adds.
    const int callbackRefs = ends->getReferenceCount();

    // Moves the clock between the setup and the clone. A copy that began at the current time would
    // lag 777 ms behind its original.
    os::Timer::setTime(kNow + 777);
    const intrusive_ptr<CAnimatedMeshSceneNode> copy(
        static_cast<CAnimatedMeshSceneNode*>(node->clone()), false);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->getReferenceCount(), 1);
    EXPECT_EQ(copy->getMesh(), mesh);
    EXPECT_EQ(copy->getID(), 7);
    EXPECT_EQ(copy->getPosition(), node->getPosition());
    EXPECT_EQ(copy->getRotation(), node->getRotation());
    EXPECT_EQ(copy->getScale(), node->getScale());
    EXPECT_EQ(copy->getStartFrame(), 3);
    EXPECT_EQ(copy->getEndFrame(), 9);
    EXPECT_EQ(copy->getFrameNr(), 6);
    EXPECT_FLOAT_EQ(copy->getAnimationSpeed(), -0.05f);
    EXPECT_FALSE(copy->getLoopMode());
    EXPECT_EQ(ends->getReferenceCount(), callbackRefs + 1);
    // The begin time is copied: both show the same frame at any time.
    for (const std::uint32_t t : {kNow, kNow + 20, kNow + 100, kNow + 400}) {
        // At 20 ms both are still under way, on frame 5. At 100 and 400 ms both are past the end
        // of their 60 ms and call the shared callback.
        node->onAnimate(t);
        copy->onAnimate(t);
        EXPECT_EQ(copy->getFrameNr(), node->getFrameNr()) << t;
    }
    EXPECT_GT(ends->Calls, 0);
    // The copy is animated second in each round, so it is the last to call.
    EXPECT_EQ(ends->Node, copy.get());
}

TEST_F(AnimatedMeshNode, EndCallbackIsHeldAndReplaced)
{
    const intrusive_ptr<CAnimatedMeshSceneNode> node = nodeOf(meshOf(3));
    const intrusive_ptr<CCountingEndCallBack> first = adopt(new CCountingEndCallBack());
    const intrusive_ptr<CCountingEndCallBack> second = adopt(new CCountingEndCallBack());
    node->setAnimationEndCallback(first.get());
    // One reference is the test's own, the other the node's.
    EXPECT_EQ(first->getReferenceCount(), 2);
    node->setAnimationEndCallback(second.get());
    EXPECT_EQ(first->getReferenceCount(), 1);
    EXPECT_EQ(second->getReferenceCount(), 2);
    node->setAnimationEndCallback(nullptr);
    EXPECT_EQ(second->getReferenceCount(), 1);
    node->setLoopMode(false);
    // Far past the end of a one-shot of 2 / 0.025 = 80 ms. With the callback cleared nothing may
    // be called, neither of the two set before.
    node->onAnimate(kNow + 100000);
    EXPECT_EQ(first->Calls + second->Calls, 0);
}

// A driver with a stencil buffer, and a manager over it.
class CStencilDriver : public nodetest::CPassDriver {
public:
    explicit CStencilDriver(bool stencil)
    {
        // Sets or clears the bit outright, so the result does not depend on what the base driver
        // starts with.
        if (stencil)
            m_featureBits |= 0x8;
        else
            m_featureBits &= ~0x8u;
    }
};

class AnimatedMeshShadow : public AnimatedMeshNode {
protected:
    // Uses the mesh member as it stands at the time of the call, so a test wanting another mesh
    // must assign it first.
    intrusive_ptr<CAnimatedMeshSceneNode> nodeIn(scene::CSceneManager* in)
    {
        const intrusive_ptr<CAnimatedMeshSceneNode> node = nodeOf(mesh);
        in->getRootSceneNode()->addChild(node.get());
        return node;
    }

    // Declared before the manager that takes its address, so it is also destroyed after it.
    CStencilDriver stencilDriver{true};
    intrusive_ptr<scene::CSceneManager> stencilManager = adopt(new scene::CSceneManager(
        &stencilDriver, device.getFileSystem(), nullptr, nullptr, nullptr));
    intrusive_ptr<CRecordingAnimatedMesh> mesh = meshOf(4, {material("solid", false)});
};

TEST_F(AnimatedMeshShadow, NeedsAStencilBuffer)
{
    CStencilDriver plain(false);
    const intrusive_ptr<scene::CSceneManager> plainManager =
        adopt(new scene::CSceneManager(&plain, device.getFileSystem(), nullptr, nullptr, nullptr));
    const intrusive_ptr<CAnimatedMeshSceneNode> node = nodeIn(plainManager.get());
    EXPECT_EQ(node->addShadowVolumeSceneNode(nullptr, 1, true, 1000), nullptr);
    // A refused shadow must not leave a half-made child behind.
    EXPECT_TRUE(node->getChildren().empty());
    // Nor without a scene manager.
    const intrusive_ptr<CAnimatedMeshSceneNode> loose = nodeOf(mesh);
    EXPECT_EQ(loose->addShadowVolumeSceneNode(nullptr, 1, true, 1000), nullptr);
}

TEST_F(AnimatedMeshShadow, KeepsItsArgumentsAndIsAChild)
{
    const intrusive_ptr<scene::IMesh> own = frameOf({nullptr});
    const struct {
        const char* name;
        intrusive_ptr<const scene::IMesh> given;
        bool zfail;
        scene::E_SHADOW_VOLUME_TYPE type;
    } cases[] = {
        {"own mesh, z-fail", nullptr, true, scene::ESVT_DYNAMIC_ZFAIL},
        {"given mesh, z-pass", own, false, scene::ESVT_DYNAMIC_ZPASS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const intrusive_ptr<CAnimatedMeshSceneNode> node = nodeIn(stencilManager.get());
        auto* shadow = static_cast<scene::CShadowVolumeSceneNode*>(
            node->addShadowVolumeSceneNode(c.given, 42, c.zfail, 5000));
        ASSERT_NE(shadow, nullptr);
        EXPECT_EQ(shadow->getType(), scene::ESNT_SHADOW_VOLUME);
        EXPECT_EQ(shadow->getID(), 42);
        EXPECT_EQ(shadow->getShadowType(), c.type);
        EXPECT_EQ(shadow->getInfinity(), 5000);
        EXPECT_EQ(shadow->getDriver(), &stencilDriver);
        // Without a mesh of its own the shadow uses the node's animated mesh. The cast gives both
        // branches one pointer type and makes this a comparison of addresses.
        EXPECT_EQ(shadow->getShadowMesh().get(),
                  c.given ? c.given.get() : static_cast<const scene::IMesh*>(mesh.get()));
        EXPECT_EQ(shadow->getParent(), node.get());
        EXPECT_EQ(node->getShadow(), shadow);
        // The link's and the children's.
        EXPECT_EQ(shadow->getReferenceCount(), 2);
        node->remove();
    }
}

TEST_F(AnimatedMeshShadow, ASecondIsRefusedWithAWarning)
{
    const intrusive_ptr<CAnimatedMeshSceneNode> node = nodeIn(stencilManager.get());
    scene::IShadowVolumeSceneNode* first = node->addShadowVolumeSceneNode(nullptr, 1, true, 10);
    ASSERT_NE(first, nullptr);
    log.clear();
    EXPECT_EQ(node->addShadowVolumeSceneNode(nullptr, 2, false, 10), nullptr);
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.texts()[0], "This node already has a shadow.");
    // The refused call changes nothing: the first shadow stays, both as the link and as the only
    // child.
    EXPECT_EQ(node->getShadow(), first);
    EXPECT_EQ(node->getChildren().size(), 1u);
}

TEST_F(AnimatedMeshShadow, UpdatesOncePerRegistration)
{
    const MaterialPtr blend = material("blend", true);
    // Replaces the fixture's mesh before the node is made. One solid and one blending buffer put
    // the node into two passes.
    mesh = meshOf(2, {material("solid2", false), blend});
    const intrusive_ptr<CAnimatedMeshSceneNode> node = nodeIn(stencilManager.get());
    auto* shadow = static_cast<scene::CShadowVolumeSceneNode*>(
        node->addShadowVolumeSceneNode(nullptr, 1, true, 10));
    ASSERT_NE(shadow, nullptr);
    // Two passes a frame, one update.
    for (unsigned frame = 1; frame <= 3; ++frame) {
        // The driver goes on collecting draws, so each frame has to start from an empty list.
        stencilDriver.draws.clear();
        stencilManager->drawAll();
        EXPECT_EQ(stencilDriver.draws.size(), 2u);
        // The count equals the number of frames drawn, 1, 2, 3. An update in each pass would give
        // 2, 4, 6.
        EXPECT_EQ(shadow->getUpdateCount(), frame);
    }
}

TEST_F(AnimatedMeshShadow, RemovingItUnlinksItEverywhere)
{
    const intrusive_ptr<CAnimatedMeshSceneNode> node = nodeIn(stencilManager.get());
    // Holds a reference of its own, so the shadow can still be inspected after it has left the
    // node. With the node's link and its list of children that makes 3.
    const intrusive_ptr<scene::IShadowVolumeSceneNode> shadow(
        node->addShadowVolumeSceneNode(nullptr, 1, true, 10));
    ASSERT_TRUE(shadow);
    EXPECT_EQ(shadow->getReferenceCount(), 3);
    // Must clear both the link and the place among the children. If the link stayed, the node
    // would refuse another shadow.
    shadow->remove();
    EXPECT_EQ(node->getShadow(), nullptr);
    EXPECT_TRUE(node->getChildren().empty());
    EXPECT_EQ(shadow->getParent(), nullptr);
    EXPECT_EQ(shadow->getReferenceCount(), 1);
    // Another may follow.
    EXPECT_NE(node->addShadowVolumeSceneNode(nullptr, 2, true, 10), nullptr);
    // Other children go the usual way.
    const intrusive_ptr<CAnimatedMeshSceneNode> child = nodeOf(mesh);
    node->addChild(child.get());
    EXPECT_TRUE(node->removeChild(child.get()));
    // The second try finds no such child and says so. The shadow is still linked afterwards, so
    // removing an ordinary child does not touch it.
    EXPECT_FALSE(node->removeChild(child.get()));
    EXPECT_NE(node->getShadow(), nullptr);
}

TEST_F(AnimatedMeshShadow, ACloneSharesItWithoutCopyingIt)
{
    const intrusive_ptr<CAnimatedMeshSceneNode> node = nodeIn(stencilManager.get());
    auto* shadow = static_cast<scene::CShadowVolumeSceneNode*>(
        node->addShadowVolumeSceneNode(nullptr, 1, true, 10));
    ASSERT_NE(shadow, nullptr);
    const intrusive_ptr<CAnimatedMeshSceneNode> copy(
        static_cast<CAnimatedMeshSceneNode*>(node->clone()), false);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->getShadow(), shadow);
    // The original's link, the original's children and the copy's link.
    EXPECT_EQ(shadow->getReferenceCount(), 3);
    // The shadow node makes no clone of itself: the copy has no children.
    EXPECT_TRUE(copy->getChildren().empty());
    EXPECT_EQ(shadow->getParent(), node.get());
}

// Holds one mesh in the cache and one that only the loader can supply, so a test can tell a lookup
// from a load. The members depend on each other in the order they are declared: the loader needs
// its log and its mesh, and the node needs the cached mesh.
class AnimatedMeshAttribute : public AnimatedMeshNode {
protected:
    AnimatedMeshAttribute()
    {
        manager->addExternalMeshLoader(loader.get());
        manager->getMeshCache()->addMesh("cached.test", cached);
        manager->getRootSceneNode()->addChild(node.get());
    }

    // Starts from the node's own attributes and replaces just the mesh name, so reading the result
    // back leaves the other settings as they were.
    intrusive_ptr<io::CAttributes> attributesNaming(const std::string& name)
    {
        const intrusive_ptr<io::CAttributes> attributes = adopt(new io::CAttributes());
        node->serializeAttributes(attributes.get(), nullptr);
        attributes->setAttribute("Mesh", name.c_str());
        return attributes;
    }

    testsupport::TempDir dir;
    CallLog loads;
    intrusive_ptr<CRecordingAnimatedMesh> cached = meshOf(3);
    intrusive_ptr<CRecordingAnimatedMesh> fromFile = meshOf(6);
    intrusive_ptr<testsupport::scene::CTestLoader> loader =
        adopt(new testsupport::scene::CTestLoader(&loads, "loader", ".test", fromFile));
    intrusive_ptr<CAnimatedMeshSceneNode> node = nodeOf(cached);
};

TEST_F(AnimatedMeshAttribute, WritesNameLoopingAndSpeedAsStored)
{
    node->setLoopMode(false);
    node->setAnimationSpeed(30);
    const intrusive_ptr<io::CAttributes> attributes = adopt(new io::CAttributes());
    node->serializeAttributes(attributes.get(), nullptr);
    EXPECT_EQ(attributes->getString("Mesh"), "cached.test");
    EXPECT_FALSE(attributes->getBool("Looping"));
    // Written as stored, without converting back: 30 frames a second appear as 30 / 1000 = 0.03.
    EXPECT_FLOAT_EQ(attributes->getFloat("FramesPerSecond"), 0.03f);
    EXPECT_EQ(attributes->getInt("Id"), 7);

    // Read back as stored: frames per millisecond.
    const intrusive_ptr<CAnimatedMeshSceneNode> other = nodeOf(meshOf(2));
    // The mesh name is resolved through the manager's cache, which a node outside a scene cannot
    // reach.
    manager->getRootSceneNode()->addChild(other.get());
    other->deserializeAttributes(attributes.get(), nullptr);
    EXPECT_FALSE(other->getLoopMode());
    EXPECT_FLOAT_EQ(other->getAnimationSpeed(), 0.03f);
    EXPECT_EQ(other->getMesh(), cached);
    // The node began with 2 frames, so an end of 2 shows that it took over all 3 frames of the
    // cached mesh.
    EXPECT_EQ(other->getEndFrame(), 2);
    other->remove();

    node->setMesh(meshOf(2));
    const intrusive_ptr<io::CAttributes> uncached = adopt(new io::CAttributes());
    node->serializeAttributes(uncached.get(), nullptr);
    // The new mesh is not in the cache, so there is no name to write.
    EXPECT_EQ(uncached->getString("Mesh"), "");
}

TEST_F(AnimatedMeshAttribute, TheCurrentNameLoadsNothing)
{
    const intrusive_ptr<io::CAttributes> attributes = attributesNaming("cached.test");
    // A changed ID proves that the remaining attributes are still read when the mesh stays the
    // same.
    attributes->setAttribute("Id", 11);
    node->deserializeAttributes(attributes.get(), nullptr);
    EXPECT_TRUE(loads.empty());
    EXPECT_EQ(node->getMesh(), cached);
    EXPECT_EQ(node->getID(), 11);
}

TEST_F(AnimatedMeshAttribute, AnotherNameLoadsThatMeshWithAllItsFrames)
{
    const std::string path = dir.write("other.test", "mesh");
    // A loop of a single frame, so the full range 0..5 below can only come from taking on the new
    // mesh.
    node->setFrameLoop(1, 1);
    node->deserializeAttributes(attributesNaming(path).get(), nullptr);
    EXPECT_EQ(loads.size(), 2u);
    EXPECT_EQ(node->getMesh(), fromFile);
    EXPECT_EQ(node->getStartFrame(), 0);
    EXPECT_EQ(node->getEndFrame(), 5);

    // A name that loads nothing keeps the mesh.
    log.clear();
    node->deserializeAttributes(attributesNaming(dir.file("missing.test")).get(), nullptr);
    EXPECT_EQ(node->getMesh(), fromFile);
    // The failure is reported once and the node keeps what it was showing.
    EXPECT_EQ(log.records().size(), 1u);
}

TEST_F(AnimatedMeshAttribute, HostileSpeedsAreKeptAndPlayAsStill)
{
    for (const float speed : {kNaN, kInf, -kInf, 0.0f, 3e38f, -3e38f}) {
        SCOPED_TRACE(speed);
        const intrusive_ptr<io::CAttributes> attributes = attributesNaming("cached.test");
        attributes->setAttribute("FramesPerSecond", speed);
        node->deserializeAttributes(attributes.get(), nullptr);
        node->setCurrentFrame(1.5f);
        // Time 0 lies before the start of playback and the last value is the highest the clock can
        // show, so the unsigned difference is tried at both extremes.
        for (const std::uint32_t t : {0u, kNow, kNow + 1, 0xFFFFFFFFu}) {
            node->onAnimate(t);
            // NaN fails every ordered comparison, so these two checks also rule out a NaN frame.
            EXPECT_GE(node->getFrameNr(), 0);
            EXPECT_LE(node->getFrameNr(), 2);
        }
        // Drawing turns the frame into an index, so one drawn buffer shows that it still names a
        // frame of the mesh.
        EXPECT_EQ(drawFrame().size(), 1u);
    }
}

}  // namespace
