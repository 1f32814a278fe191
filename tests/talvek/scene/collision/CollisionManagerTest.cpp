// The collision manager's behaviour case by case: missing selectors and zero radii change
// nothing, the solid side of a floor and the normal of what stopped the fall, the query box of a
// pass, the segment test's strict ends, ties and corner pre-test, the quadratic's roots, and
// hostile numbers (NaN, infinities, 1e30) in every input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "CollisionTestSupport.h"
#include "talvek/scene/CSceneCollisionManager.h"
#include "testsupport/talvek/Adopt.h"

namespace {

using namespace talvek;
using namespace collisiontest;
using scene::CSceneCollisionManager;

// The fixture's tests run a real CSceneCollisionManager against a few hand-placed triangles held
// in a CListSelector, then check the returned position or hit point, the hit triangle and the
// falling flag. slide() passes the members triangle and falling as output arguments, so their
// values carry over from one call to the next; a test that looks for a missing write has to reset
// them first. The quadratic solver is tested apart from the fixture, through a static function.
// These two constants feed the tables of bad input.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Two triangles over [-100, 100]² at height y whose front, (B - A) x (C - A), faces up.
std::vector<Triangle> floorAt(float y)
{
    // The two triangles meet on the diagonal x + z = 0, and the first covers the side where x + z
    // is negative. Expected hits depend on this: x 3.5, z -7 sums to -3.5 and lies in the first
    // triangle, x 1, z 1 lies in the second.
    return {Triangle(V3(-100, y, -100), V3(-100, y, 100), V3(100, y, -100)),
            Triangle(V3(100, y, 100), V3(100, y, -100), V3(-100, y, 100))};
}

std::vector<Triangle> flipped(std::vector<Triangle> list)
{
    // Exchanging two corners negates (B - A) x (C - A), so the same surface faces the other way.
    // The list is taken by value, which leaves the caller's triangles as they were.
    for (Triangle& t : list)
        std::swap(t.pointB, t.pointC);
    return list;
}

bool isFinite(const V3& v)
{
    // One NaN or infinite component is enough to make the whole vector unusable.
    return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z);
}

class CollisionManager : public ::testing::Test {
protected:
    // Wraps the long call so that a test names just its inputs; the outcome is the return value
    // plus whatever the manager writes to triangle and falling.
    V3 slide(CListSelector& selector, const V3& centre, const V3& radii, const V3& move,
             const V3& gravity, float sliding = 0)
    {
        return manager->getCollisionResultPosition(&selector, centre, radii, move, triangle,
                                                   falling, sliding, gravity);
    }

    // Both constructor arguments are null because the geometry of these tests comes in through the
    // selector argument of each call.
    boost::intrusive_ptr<CSceneCollisionManager> manager =
        testsupport::adopt(new CSceneCollisionManager(nullptr, nullptr));
    // A marker that equals no triangle in the lists used here, so a triangle still equal to it
    // after a call was not written. It must stay declared before triangle, which is initialised
    // from it.
    const Triangle untouched{V3(9, 9, 9), V3(8, 8, 8), V3(7, 7, 7)};
    Triangle triangle = untouched;
    // Starts as true so that a false after a call proves the flag was written.
    bool falling = true;
};

TEST_F(CollisionManager, WithoutSelectorOrWithAZeroRadiusNothingMovesOrIsWritten)
{
    CListSelector selector(floorAt(0));
    // Both starting values are tried, since a stray write of either constant would go unnoticed if
    // the flag already held it.
    for (bool before : {false, true}) {
        falling = before;
        EXPECT_EQ(manager->getCollisionResultPosition(nullptr, V3(1, 2, 3), V3(1, 1, 1),
                                                      V3(5, 0, 0), triangle, falling, 0,
                                                      V3(0, -5, 0)),
                  V3(1, 2, 3));
        // A single zero component has to be enough to refuse the move, so each axis is zeroed
        // alone before all three together.
        for (const V3& radii : {V3(0, 1, 1), V3(1, 0, 1), V3(1, 1, 0), V3(0, 0, 0)}) {
            EXPECT_EQ(slide(selector, V3(1, 2, 3), radii, V3(5, 0, 0), V3(0, -5, 0)), V3(1, 2, 3));
        }
        EXPECT_EQ(falling, before);
        EXPECT_EQ(triangle, untouched);
    }
    // The refusal comes before the geometry is looked at: the selector was not asked for a single
    // box.
    EXPECT_EQ(selector.boxQueries, 0);
    V3 point(4, 4, 4);
    EXPECT_FALSE(
        manager->getCollisionPoint(Line(V3(0, 5, 0), V3(0, -5, 0)), nullptr, point, triangle));
    EXPECT_EQ(point, V3(4, 4, 4));
    EXPECT_EQ(triangle, untouched);
}

TEST_F(CollisionManager, AFloorHoldsFromItsFrontAndTheOutTriangleFacesUp)
{
    CListSelector holding(floorAt(0));
    // Gravity alone would carry the centre from y 20 to -10. The vertical radius is 15, so the
    // ellipsoid touches the floor at y 0 when its centre reaches 15.
    const V3 rest = slide(holding, V3(3, 20, -7), V3(10, 15, 10), V3(0.5f, 0, 0), V3(0, -30, 0));
    EXPECT_NEAR(rest.Y, 15.0f, 1e-4f);
    EXPECT_FALSE(falling);
    // The slope test of whoever stands there reads the normal of the plane that stopped the fall.
    EXPECT_NEAR(frontNormal(triangle).Y, 1.0f, 1e-6f);
    // The resting point near x 3.5, z -7 is on the first triangle's side of the diagonal.
    EXPECT_EQ(triangle, holding.triangles[0]);

    CListSelector underside(flipped(floorAt(0)));
    // The first slide wrote the floor triangle here; without the reset the last check of this test
    // could not tell a new write from the old one.
    triangle = untouched;
    const V3 through =
        slide(underside, V3(3, 20, -7), V3(10, 15, 10), V3(0.5f, 0, 0), V3(0, -30, 0));
    EXPECT_TRUE(falling);
    expectNear(through, V3(3.5f, -10, -7), "centre + movement + gravity");
    EXPECT_EQ(triangle, untouched);
}

TEST_F(CollisionManager, WithoutGravityNothingFallsAndTheTriangleIsTheMovementsLastHit)
{
    std::vector<Triangle> list = floorAt(0);
    // A wall at x = 50 facing -x.
    list.push_back(Triangle(V3(50, 0, -100), V3(50, 0, 100), V3(50, 100, -100)));
    CListSelector selector(list);
    // The full move would end at x 60, beyond the wall. With radius 2 the centre stops at 50 - 2 =
    // 48, while the floor 20 units below stays out of reach.
    const V3 end = slide(selector, V3(40, 20, 0), V3(2, 2, 2), V3(20, 0, 0), V3(0, 0, 0));
    EXPECT_FALSE(falling);
    EXPECT_NEAR(end.X, 48.0f, 1e-4f);
    EXPECT_EQ(triangle, list[2]);
    EXPECT_NEAR(frontNormal(triangle).X, -1.0f, 1e-6f);

    triangle = untouched;
    // Set back to true because the previous slide cleared it; the false expected below has to come
    // from this call.
    falling = true;
    EXPECT_EQ(slide(selector, V3(0, 20, 0), V3(2, 2, 2), V3(5, 0, 0), V3(0, 0, 0)), V3(5, 20, 0));
    EXPECT_FALSE(falling);
    EXPECT_EQ(triangle, untouched) << "nothing was hit";
}

TEST_F(CollisionManager, APassAsksForItsWholeSweepGrownByTheRadii)
{
    CListSelector selector(floorAt(-50));
    slide(selector, V3(10, 20, 30), V3(1, 2, 3), V3(-4, 5, 6), V3(0, 0, 0));
    // One query in total: with zero gravity there is no second pass to ask for triangles.
    EXPECT_EQ(selector.boxQueries, 1);
    // The centre travels from (10, 20, 30) to (6, 25, 36). The lower corner is the smaller
    // coordinate on each axis minus the radii, (6 - 1, 20 - 2, 30 - 3), and the upper one the
    // larger plus the radii, (10 + 1, 25 + 2, 36 + 3).
    EXPECT_EQ(selector.lastBox, Box(5, 18, 27, 11, 27, 39));
    slide(selector, V3(10, 20, 30), V3(1, 2, 3), V3(0, 0, 0), V3(0, -7, 0));
    // The selector remembers its latest query, here the fall from y 20 to 13: 13 - 2 = 11 below
    // and 20 + 2 = 22 above.
    EXPECT_EQ(selector.lastBox, Box(9, 11, 27, 11, 22, 33)) << "the gravity pass's own sweep";
}

TEST_F(CollisionManager, SegmentsEndingOnASurfaceMissAndTiesKeepTheFirstTriangle)
{
    CListSelector selector(floorAt(0));
    V3 point;
    // The end point lies exactly on the floor, then the start point does; neither counts as a hit.
    // The third segment passes through the same spot and does.
    EXPECT_FALSE(
        manager->getCollisionPoint(Line(V3(1, 5, 1), V3(1, 0, 1)), &selector, point, triangle));
    EXPECT_FALSE(
        manager->getCollisionPoint(Line(V3(1, 0, 1), V3(1, -5, 1)), &selector, point, triangle));
    ASSERT_TRUE(
        manager->getCollisionPoint(Line(V3(1, 5, 1), V3(1, -5, 1)), &selector, point, triangle));
    EXPECT_EQ(point, V3(1, 0, 1));

    // Both triangles lie in the plane y 0 and contain x -10, z -10, so the two hits are equally
    // far away. A later triangle has to be strictly nearer to replace the first.
    std::vector<Triangle> twice = {floorAt(0)[0],
                                   Triangle(V3(-50, 0, -50), V3(-50, 0, 50), V3(50, 0, -50))};
    CListSelector overlapping(twice);
    ASSERT_TRUE(manager->getCollisionPoint(Line(V3(-10, 5, -10), V3(-10, -5, -10)), &overlapping,
                                           point, triangle));
    EXPECT_EQ(triangle, twice[0]);
}

TEST_F(CollisionManager, ABigTriangleWhoseCornersAreAllFartherThanTheBestHitIsNotTested)
{
    // A small far triangle first, then a huge near one: the near one's corners lie beyond the
    // first hit, so its nearer interior is never tried.
    const std::vector<Triangle> list = {
        Triangle(V3(-1, -10, -1), V3(-1, -10, 1), V3(1, -10, -1)),
        Triangle(V3(-1000, -2, -1000), V3(-1000, -2, 1000), V3(1000, -2, -1000))};
    CListSelector selector(list);
    V3 point;
    // The small triangle is hit at distance 10. The big one would be hit at distance 2, but its
    // nearest corner is about 1413 away, so it is dropped by its corners alone.
    ASSERT_TRUE(manager->getCollisionPoint(Line(V3(-0.5f, 0, -0.5f), V3(-0.5f, -20, -0.5f)),
                                           &selector, point, triangle));
    EXPECT_EQ(triangle, list[0]);
    EXPECT_EQ(point, V3(-0.5f, -10, -0.5f));
    // With the big triangle first there is no earlier hit to measure its corners against, so it is
    // tested and wins at distance 2. The result therefore depends on the order of the list.
    CListSelector reversed({list[1], list[0]});
    ASSERT_TRUE(manager->getCollisionPoint(Line(V3(-0.5f, 0, -0.5f), V3(-0.5f, -20, -0.5f)),
                                           &reversed, point, triangle));
    EXPECT_EQ(triangle, list[1]);
    EXPECT_EQ(point, V3(-0.5f, -2, -0.5f));
}

TEST(CollisionManagerRoots, TheLowestRootLiesStrictlyBetweenZeroAndTheLimit)
{
    struct SCase {
        // Coefficients of a r² + b r + c and the upper limit. A root equal to the limit is
        // refused, as is a root of 0: r² - 0.5 r has the roots 0 and 0.5 and yields 0.5. With a =
        // 0 nothing is found, even though r - 0.5 = 0 has a solution.
        float a, b, c, maxR;
        bool found;
        float root;
    };
    // (r - 0.25)(r - 0.5) = r² - 0.75 r + 0.125, and friends.
    const SCase cases[] = {
        {1, -0.75f, 0.125f, 1, true, 0.25f},
        {1, -0.75f, 0.125f, 0.3f, true, 0.25f},
        {1, -0.75f, 0.125f, 0.25f, false, 0},
        {1, -0.75f, 0.125f, 0.2f, false, 0},
        {1, -0.25f, -0.125f, 1, true, 0.5f},
        {1, 0, -0.25f, 1, true, 0.5f},
        {1, -0.5f, 0, 1, true, 0.5f},
        {1, 0, 1, 1, false, 0},
        {0, 1, -0.5f, 1, false, 0},
        {-1, 0.75f, -0.125f, 1, true, 0.25f},
        {kNaN, 1, 1, 1, false, 0},
        {1, kInf, 0, 1, false, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.c << " " << c.maxR);
        float root = -1;
        EXPECT_EQ(CSceneCollisionManager::getLowestRoot(c.a, c.b, c.c, c.maxR, &root), c.found);
        // The output is compared just for the cases that find a root; what it holds otherwise is
        // left open.
        if (c.found) {
            EXPECT_FLOAT_EQ(root, c.root);
        }
    }
}

TEST_F(CollisionManager, HostileNumbersNeverLeaveTheCallerWithAnUnusablePosition)
{
    std::vector<Triangle> list = floorAt(0);
    list.push_back(Triangle(V3(50, 0, -100), V3(50, 0, 100), V3(50, 100, -100)));
    CListSelector selector(list);
    const V3 centre(10, 5, 0);
    const V3 radii(2, 2, 2);
    const V3 move(3, 0, 1);
    const V3 gravity(0, -10, 0);
    struct SCase {
        const char* what;
        V3 centre, radii, move, gravity;
        float sliding;
        bool refused;  // the centre comes back unchanged with nothing written
    };
    const SCase cases[] = {
        {"NaN centre", V3(kNaN, 5, 0), radii, move, gravity, 0, true},
        {"infinite centre", V3(10, kInf, 0), radii, move, gravity, 0, true},
        {"NaN radius", centre, V3(2, kNaN, 2), move, gravity, 0, true},
        {"infinite radius", centre, V3(kInf, 2, 2), move, gravity, 0, true},
        {"NaN move", centre, radii, V3(3, kNaN, 1), gravity, 0, true},
        {"infinite move", centre, radii, V3(-kInf, 0, 0), gravity, 0, true},
        {"NaN gravity", centre, radii, move, V3(0, kNaN, 0), 0, true},
        {"NaN sliding speed", centre, radii, move, gravity, kNaN, true},
        {"1e30 centre", V3(1e30f, 5, 0), radii, move, gravity, 0, false},
        {"1e30 radii", centre, V3(1e30f, 1e30f, 1e30f), move, gravity, 0, false},
        {"1e-30 radii", centre, V3(1e-30f, 1e-30f, 1e-30f), move, gravity, 0, false},
        {"negative radii", centre, V3(-2, -2, -2), move, gravity, 0, false},
        {"1e30 move", centre, radii, V3(1e30f, 0, 1e30f), gravity, 0, false},
        {"1e30 gravity", centre, radii, move, V3(0, -1e30f, 0), 0, false},
        {"1e30 sliding speed", centre, radii, move, gravity, 1e30f, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Both outputs are reset for each row, otherwise a hit from an earlier row would look like
        // a write by a refused one.
        triangle = untouched;
        falling = true;
        const V3 result = slide(selector, c.centre, c.radii, c.move, c.gravity, c.sliding);
        if (c.refused) {
            // NaN compares unequal to itself, so a centre that is not finite passes without a
            // comparison. For those rows the untouched flag and triangle below carry the check.
            EXPECT_TRUE(result == c.centre || !isFinite(c.centre));
            EXPECT_TRUE(falling);
            EXPECT_EQ(triangle, untouched);
        } else {
            // Huge, tiny and negative values are accepted, and where the ellipsoid ends up is left
            // open as long as the position is finite.
            EXPECT_TRUE(isFinite(result)) << result.X << " " << result.Y << " " << result.Z;
        }
    }

    // Squaring 1e30 overflows a float, so the length of the last two segments cannot be held as a
    // squared float. Hit or miss are both allowed: a hit must give a finite point, a miss must
    // leave the point alone.
    for (const Line& line : {Line(V3(kNaN, 5, 0), V3(0, -5, 0)), Line(V3(0, kInf, 0), V3(0, -5, 0)),
                             Line(V3(0, 1e30f, 0), V3(0, -1e30f, 0)),
                             Line(V3(1e30f, 5, 1e30f), V3(-1e30f, -5, -1e30f))}) {
        V3 point(4, 4, 4);
        if (manager->getCollisionPoint(line, &selector, point, triangle))
            EXPECT_TRUE(isFinite(point));
        else
            EXPECT_EQ(point, V3(4, 4, 4));
    }
}

// Claims more triangles written than the array it was given holds.
class COverclaimingSelector : public CListSelector {
public:
    using CListSelector::CListSelector;
    void getTriangles(Triangle* out, int arraySize, int& outCount, const Box& box,
                      const Matrix* transform) const override
    {
        // The real triangles are written within arraySize first; then the count alone is
        // falsified. getTriangleCount still reports the true size of the list.
        CListSelector::getTriangles(out, arraySize, outCount, box, transform);
        outCount = 1000;
    }
};

TEST_F(CollisionManager, ASelectorClaimingMoreThanItsArrayHoldsIsReadOnlyWithinIt)
{
    COverclaimingSelector selector(floorAt(0));
    V3 point;
    ASSERT_TRUE(
        manager->getCollisionPoint(Line(V3(1, 5, 1), V3(1, -5, 1)), &selector, point, triangle));
    EXPECT_EQ(point, V3(1, 0, 1));
    // The fall from y 5 by 10 is stopped at y 2, the radius above the floor, just as with an
    // honest count.
    const V3 rest = slide(selector, V3(3, 5, -7), V3(2, 2, 2), V3(0, 0, 0), V3(0, -10, 0));
    EXPECT_NEAR(rest.Y, 2.0f, 1e-4f);
    EXPECT_FALSE(falling);
}

}  // namespace
