// The collision-response animator on the scene manager's real collision manager, over oct-tree
// selectors of geometry-creator meshes: a node falls onto a plane and rests there (raised by the
// ellipsoid's translation), slides along a cube's wall, a camera's target moves with it; the
// fall's growing gravity step by step; no query while nothing moves; the first step on another
// node; attributes and clone; hostile times and values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "AnimatorTestSupport.h"
#include "talvek/scene/CCameraSceneNode.h"
#include "talvek/scene/COctTreeTriangleSelector.h"
#include "talvek/scene/CSceneNodeAnimatorCollisionResponse.h"
#include "talvek/scene/GeometryCreator.h"
#include "talvek/video/SColor.h"

namespace {

using namespace talvek;
using namespace animtest;
using scene::CSceneNodeAnimatorCollisionResponse;
using ResponsePtr = boost::intrusive_ptr<CSceneNodeAnimatorCollisionResponse>;
using SelectorPtr = boost::intrusive_ptr<scene::ITriangleSelector>;
using Triangle = core::triangle3d<float>;
using Box = core::aabbox3d<float>;
using Line = core::line3d<float>;
using Matrix = core::CMatrix4<float>;

constexpr unsigned kMask = 0x60003;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A real selector that counts the queries asked of it.
class CCountingSelector : public scene::ITriangleSelector {
public:
    explicit CCountingSelector(const SelectorPtr& inner) : m_inner(inner) {}

    int getTriangleCount() const override { return m_inner->getTriangleCount(); }
    void getTriangles(Triangle* out, int size, int& count, const Matrix* transform) const override
    {
        ++queries;
        m_inner->getTriangles(out, size, count, transform);
    }
    void getTriangles(Triangle* out, int size, int& count, const Box& box,
                      const Matrix* transform) const override
    {
        ++queries;
        m_inner->getTriangles(out, size, count, box, transform);
    }
    void getTriangles(Triangle* out, int size, int& count, const Line& line,
                      const Matrix* transform) const override
    {
        ++queries;
        m_inner->getTriangles(out, size, count, line, transform);
    }

    mutable int queries = 0;

private:
    SelectorPtr m_inner;
};

class CollisionResponse : public AnimatorTest {
protected:
    // Selectors hand out the corners of a mesh's triangles reversed, and the collision manager
    // takes the side their order makes the front as solid: the geometry creator's meshes are
    // solid from the side their normals point away from. So a floor is the creator's plane
    // turned over, and walls are the inside of its cube.

    // The plane y = height, 2000 units wide, solid from above, as an oct-tree in world space.
    boost::intrusive_ptr<CCountingSelector> floorAt(float height)
    {
        const auto mesh =
            scene::createPlaneMesh(kMask, &driver, 2000, video::SColor(255, 255, 255, 255));
        EXPECT_TRUE(mesh);
        scene::ISceneNode* place = addNode(V3(0, height, 0));
        place->setRotation(Quaternion(1, 0, 0, 0));
        place->updateAbsolutePosition(false);
        return wrap(new scene::COctTreeTriangleSelector(mesh.get(), place, 2));
    }

    // A room: the cube of edges 200 centred on `centre`, solid from inside.
    boost::intrusive_ptr<CCountingSelector> roomAt(const V3& centre)
    {
        const auto mesh = scene::createCubeMesh(kMask, &driver, 200);
        EXPECT_TRUE(mesh);
        scene::ISceneNode* place = addNode(centre);
        place->updateAbsolutePosition(false);
        return wrap(new scene::COctTreeTriangleSelector(mesh.get(), place, 2));
    }

    static boost::intrusive_ptr<CCountingSelector> wrap(scene::ITriangleSelector* selector)
    {
        const SelectorPtr inner = testsupport::adopt(selector);
        return testsupport::adopt(new CCountingSelector(inner));
    }

    // An animator made at `time` on the node, ellipsoid (30, 60, 30), as the factory makes it
    // but for the world and gravity.
    ResponsePtr respond(scene::ITriangleSelector* world, scene::ISceneNode* node,
                        const V3& gravityPerSecond, std::uint32_t time,
                        const V3& translation = V3(0, 0, 0))
    {
        setTime(time);
        ResponsePtr animator = testsupport::adopt(new CSceneNodeAnimatorCollisionResponse(
            manager.get(), world, node, V3(30, 60, 30), gravityPerSecond, translation, 0.0005f));
        node->addAnimator(animator.get());
        return animator;
    }
};

TEST_F(CollisionResponse, ANodeFallsOntoAPlaneAndRestsAboveIt)
{
    const struct {
        V3 translation;
        float rest;
    } rows[] = {{V3(0, 0, 0), 60}, {V3(0, 20, 0), 80}, {V3(0, -25, 0), 35}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.translation.Y);
        const auto floor = floorAt(0);
        scene::ISceneNode* node = addNode(V3(5, 400, -7));
        const ResponsePtr animator =
            respond(floor.get(), node, V3(0, -100, 0), 1000, row.translation);
        float lowest = 400;
        unsigned time = 1000;
        for (int step = 0; step < 100; ++step) {
            time += 20;
            animator->animateNode(node, time);
            lowest = std::fmin(lowest, node->getPosition().Y);
        }
        EXPECT_FALSE(animator->isFalling());
        EXPECT_NEAR(node->getPosition().Y, row.rest, 0.05f);
        EXPECT_GE(lowest, row.rest - 0.05f) << "passed into the plane";
        EXPECT_NEAR(node->getPosition().X, 5, 1e-3f);
        EXPECT_NEAR(node->getPosition().Z, -7, 1e-3f);
        // At rest it stays.
        const V3 rest = node->getPosition();
        for (int step = 0; step < 20; ++step)
            animator->animateNode(node, time += 20);
        EXPECT_TRUE(nearV3(node->getPosition(), rest, 1e-3f));
        node->remove();
    }
}

TEST_F(CollisionResponse, FallingGravityGrowsWithTheTimeFallenAndTheStep)
{
    // Nothing below for a long way: every step falls freely by its gravity. At (0, -10, 0) a
    // second, 20 ms steps: first the plain pull, then gravity x (ms fallen x 20).
    const auto floor = floorAt(-1e6f);
    scene::ISceneNode* node = addNode(V3(0, 0, 0));
    const ResponsePtr animator = respond(floor.get(), node, V3(0, -10, 0), 5000);
    EXPECT_TRUE(nearV3(animator->getGravity(), V3(0, -0.01f, 0), 1e-6f));
    const float drops[] = {-0.01f, -4, -8, -12, -16, -20};
    unsigned time = 5000;
    for (float drop : drops) {
        const float before = node->getPosition().Y;
        animator->animateNode(node, time += 20);
        EXPECT_NEAR(node->getPosition().Y - before, drop, 1e-3f) << "at " << time;
        EXPECT_TRUE(animator->isFalling());
    }
    // A longer step pulls harder: 120 ms fallen x 40 ms.
    const float before = node->getPosition().Y;
    animator->animateNode(node, time += 40);
    EXPECT_NEAR(node->getPosition().Y - before, -0.01f * 140 * 40, 1e-2f);
}

TEST_F(CollisionResponse, ANodeAtRestWithoutGravityAsksNothing)
{
    const auto floor = floorAt(0);
    scene::ISceneNode* node = addNode(V3(0, 60, 0));
    const ResponsePtr animator = respond(floor.get(), node, V3(0, 0, 0), 0);
    for (unsigned time = 10; time <= 1000; time += 10)
        animator->animateNode(node, time);
    EXPECT_EQ(floor->queries, 0);
    EXPECT_EQ(node->getPosition(), V3(0, 60, 0));
    // Moved, it asks.
    node->setPosition(V3(10, 60, 0));
    animator->animateNode(node, 1010);
    EXPECT_GT(floor->queries, 0);
    EXPECT_TRUE(nearV3(node->getPosition(), V3(10, 60, 0), 1e-3f));
}

TEST_F(CollisionResponse, ANodeSlidesAlongAWall)
{
    // The room's wall x = 100; the ellipsoid's x radius is 30, so its centre stops at x = 70.
    const auto room = roomAt(V3(0, 0, 0));
    scene::ISceneNode* node = addNode(V3(0, 0, -90));
    const ResponsePtr animator = respond(room.get(), node, V3(0, 0, 0), 0);
    unsigned time = 0;
    for (int step = 0; step < 15; ++step) {
        node->setPosition(node->getPosition() + V3(10, 0, 10));
        animator->animateNode(node, time += 20);
        EXPECT_LE(node->getPosition().X, 70.01f) << "step " << step;
    }
    EXPECT_NEAR(node->getPosition().X, 70, 0.05f);
    // Along the wall the node went on, held back only by the slide.
    EXPECT_GT(node->getPosition().Z, 40);
    EXPECT_LT(node->getPosition().Z, 60.01f);
    EXPECT_NEAR(node->getPosition().Y, 0, 1e-3f);
    EXPECT_GT(room->queries, 0);
}

TEST_F(CollisionResponse, ACameraKeepsLookingTheSameWayAsItIsMoved)
{
    const auto floor = floorAt(0);
    auto* camera = new scene::CCameraSceneNode(-1, V3(3, 300, 4), V3(3, 250, 104), false);
    manager->getRootSceneNode()->addChild(camera);
    camera->drop();
    const V3 look = camera->getTarget() - camera->getPosition();
    const ResponsePtr animator = respond(floor.get(), camera, V3(0, -100, 0), 0);
    unsigned time = 0;
    for (int step = 0; step < 60; ++step) {
        animator->animateNode(camera, time += 20);
        EXPECT_TRUE(nearV3(camera->getTarget() - camera->getPosition(), look, 1e-4f));
    }
    EXPECT_NEAR(camera->getPosition().Y, 60, 0.05f);
    // Moved by the game, the target is the game's business; only the collision's own part moves
    // it.
    camera->setPosition(camera->getPosition() + V3(0, -100, 0));
    const V3 target = camera->getTarget();
    animator->animateNode(camera, time += 20);
    EXPECT_NEAR(camera->getPosition().Y, 60, 0.05f);
    EXPECT_TRUE(nearV3(camera->getTarget(), target + V3(0, 100, 0), 0.05f));

    // Without the flag, the target stays.
    animator->setAnimateCameraTarget(false);
    camera->setPosition(camera->getPosition() + V3(0, -100, 0));
    animator->animateNode(camera, time += 20);
    EXPECT_NEAR(camera->getPosition().Y, 60, 0.05f);
    EXPECT_TRUE(nearV3(camera->getTarget(), target + V3(0, 100, 0), 0.05f));
}

TEST_F(CollisionResponse, AnotherNodeIsOnlyRecordedOnItsFirstStep)
{
    const auto floor = floorAt(0);
    scene::ISceneNode* first = addNode(V3(0, 60, 0));
    scene::ISceneNode* second = addNode(V3(0, 500, 0));
    const ResponsePtr animator = respond(floor.get(), first, V3(0, -100, 0), 0);
    EXPECT_EQ(animator->getNode(), first);
    setTime(100);
    animator->animateNode(second, 120);
    EXPECT_EQ(animator->getNode(), second);
    EXPECT_EQ(second->getPosition(), V3(0, 500, 0));
    EXPECT_EQ(floor->queries, 0);
    animator->animateNode(second, 140);
    EXPECT_LT(second->getPosition().Y, 500);
    EXPECT_GT(floor->queries, 0);
}

TEST_F(CollisionResponse, WorldIsHeldAndReplacingItStopsTheFall)
{
    const auto floor = floorAt(-1e6f);
    const int held = floor->getReferenceCount();
    scene::ISceneNode* node = addNode(V3(0, 0, 0));
    ResponsePtr animator = respond(floor.get(), node, V3(0, -100, 0), 0);
    EXPECT_EQ(floor->getReferenceCount(), held + 1);
    EXPECT_EQ(animator->getWorld(), floor.get());
    animator->animateNode(node, 20);
    animator->animateNode(node, 40);
    EXPECT_TRUE(animator->isFalling());
    const auto other = floorAt(0);
    animator->setWorld(other.get());
    EXPECT_FALSE(animator->isFalling());
    EXPECT_EQ(floor->getReferenceCount(), held);
    // Without a world nothing happens.
    animator->setWorld(nullptr);
    EXPECT_EQ(other->getReferenceCount(), held);
    const V3 before = node->getPosition();
    animator->animateNode(node, 60);
    EXPECT_EQ(node->getPosition(), before);
}

TEST_F(CollisionResponse, AttributesAndCloneKeepTheSettings)
{
    const auto floor = floorAt(0);
    scene::ISceneNode* node = addNode();
    const ResponsePtr animator = respond(floor.get(), node, V3(0, -100, 0), 0, V3(1, 2, 3));
    EXPECT_EQ(animator->getType(), scene::ESNAT_COLLISION_RESPONSE);
    EXPECT_EQ(describe(*attributesOf(*animator)),
              "Radius=30, 60, 30;Gravity=0, -0.1, 0;Translation=1, 2, 3;AnimateCameraTarget=true;");
    // Restored without conversion.
    ResponsePtr other = testsupport::adopt(new CSceneNodeAnimatorCollisionResponse(
        manager.get(), nullptr, nullptr, V3(1, 1, 1), V3(0, 0, 0), V3(0, 0, 0), 0));
    const AttributesPtr in = attributesOf(*animator);
    in->setAttribute("AnimateCameraTarget", false);
    other->deserializeAttributes(in.get(), nullptr);
    EXPECT_EQ(other->getEllipsoidRadius(), V3(30, 60, 30));
    EXPECT_EQ(other->getGravity(), V3(0, -0.1f, 0));
    EXPECT_EQ(other->getEllipsoidTranslation(), V3(1, 2, 3));
    EXPECT_FALSE(other->getAnimateCameraTarget());
    // setGravity stores per millisecond as given; the clone reports the same gravity.
    animator->setGravity(V3(0, -0.25f, 0.5f));
    EXPECT_EQ(animator->getGravity(), V3(0, -0.25f, 0.5f));
    const AnimatorPtr clone = testsupport::adopt(animator->createClone());
    const auto& copy = static_cast<const CSceneNodeAnimatorCollisionResponse&>(*clone);
    EXPECT_TRUE(nearV3(copy.getGravity(), V3(0, -0.25f, 0.5f), 1e-6f));
    EXPECT_EQ(copy.getWorld(), floor.get());
    EXPECT_EQ(copy.getNode(), node);
    EXPECT_EQ(copy.getEllipsoidRadius(), V3(30, 60, 30));
    EXPECT_EQ(copy.getEllipsoidTranslation(), V3(1, 2, 3));
    EXPECT_EQ(copy.getSlidingSpeed(), 0.0005f);
}

TEST_F(CollisionResponse, HostileTimesAndValuesNeverPassThePlane)
{
    const struct {
        const char* what;
        V3 radius;
        V3 gravity;
        std::vector<std::uint32_t> times;
    } rows[] = {
        {"time backwards", V3(30, 60, 30), V3(0, -100, 0), {20, 40, 60, 10, 5, 80}},
        {"clock wrap", V3(30, 60, 30), V3(0, -100, 0), {0xFFFFFFF0u, 0xFFFFFFFFu, 12, 40, 90}},
        {"NaN gravity", V3(30, 60, 30), V3(kNaN, -100, 0), {20, 40, 60}},
        {"infinite gravity", V3(30, 60, 30), V3(0, -kInf, 0), {20, 40, 60}},
        {"zero radius", V3(30, 0, 30), V3(0, -100, 0), {20, 40, 60}},
        {"NaN radius", V3(kNaN, 60, 30), V3(0, -100, 0), {20, 40, 60}},
        {"huge gravity", V3(30, 60, 30), V3(0, -3e38f, 0), {20, 40, 60, 4000000000u}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto floor = floorAt(0);
        scene::ISceneNode* node = addNode(V3(0, 100, 0));
        const ResponsePtr animator = respond(floor.get(), node, V3(0, 0, 0), row.times[0] - 20);
        animator->setEllipsoidRadius(row.radius);
        animator->setGravity(row.gravity * 0.001f);
        for (std::uint32_t time : row.times) {
            animator->animateNode(node, time);
            const V3 p = node->getPosition();
            EXPECT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y) && std::isfinite(p.Z));
            EXPECT_GE(p.Y, 59.9f) << "at " << time;
        }
        node->remove();
    }
}

}  // namespace
