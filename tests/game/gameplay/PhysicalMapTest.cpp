// The floors of a world map on the kit's floors: a floor for each Collada mesh node of a floor
// model, its box and oct-tree selector, the nearest-floor and segment queries over overlapping
// floors, the slots and the removals, and the floors' bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "databuild/GameScenes.h"
#include "game/testsupport/Game2DTestSupport.h"
#include "gameplay/PhysicalMap.h"
#include "gameplay/objects/SceneObject.h"
#include "talvek/collada/CMeshSceneNode.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/scene/IMeshSceneNode.h"
#include "testsupport/LogCapture.h"

namespace {

// The signature and header chunk of a PNG: a picture, not a scene.
constexpr char kPngStart[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0";

using vector3df = talvek::core::vector3d<float>;
using triangle3df = talvek::core::triangle3d<float>;

// floorFiles() registers a resource under each of these ids but kMissingId, so a test can ask for
// any of them by number.
constexpr int kReversedFloorId = 4200;
constexpr int kEmptyFloorId = 4201;
constexpr int kManyFloorsId = 4202;
constexpr int kFlatFloorId = 4203;
constexpr int kPictureId = 4204;
constexpr int kDegenerateFloorId = 4205;
constexpr int kMissingId = 4299;  // in no index

// Counts captured texts, not occurrences: a text that holds the fragment twice adds one.
size_t linesWith(const testsupport::LogCapture& log, const char* fragment)
{
    size_t count = 0;
    for (const std::string& text : log.texts())
        if (text.find(fragment) != std::string::npos)
            ++count;
    return count;
}

// The normal of the plane that stopped a fall: up on any floor that holds.
vector3df normalOf(const triangle3df& t)
{
    // The cross product follows the corner order, so turning a triangle round flips the sign of
    // its normal. Corners (0,0,0), (0,0,10), (10,0,10) give (0,100,0), which is up.
    vector3df n = (t.pointB - t.pointA).crossProduct(t.pointC - t.pointA);
    return n.normalize();
}

// The corners run from (x0, z0) along z first and then along x. By normalOf's rule the first three
// have a normal pointing up when x0 < x1 and z0 < z1, so callers pass the smaller edge first.
databuild::FloorQuad square(float x0, float z0, float x1, float z1, float y)
{
    return {{{x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}}};
}

// 31 mesh nodes: one more than the map has slots.
databuild::bdae::Document manyFloors()
{
    databuild::bdae::Document d = databuild::floorScene("tile0", {square(0, 0, 10, 10, 0)});
    // This is a reference into the document, so the pushes below change d itself. Each tile is a
    // copy of node 0 made before its push, so growth of the vector cannot disturb it.
    std::vector<databuild::bdae::Node>& nodes = d.visualScenes[0].nodes;
    for (int i = 1; i < 31; ++i) {
        databuild::bdae::Node tile = nodes[0];
        tile.id = tile.name = "tile" + std::to_string(i);
        // The tiles are 10 wide and start 20 apart, so a gap of 10 keeps their squares from
        // touching; the last one, tile30, starts at x = 600.
        tile.position = {float(20 * i), 0, 0};
        nodes.push_back(tile);
    }
    return d;
}

std::vector<databuild::RootFile> floorFiles()
{
    // The world's own scenes come first and the odd ones are added behind them, so one file set
    // serves both the normal and the bad-input tests.
    std::vector<databuild::RootFile> files = databuild::worldSceneFiles();
    const auto add = [&](int id, const char* name, const databuild::bdae::Document& document) {
        files.push_back(databuild::sceneFile(id, name, document));
    };
    // The ground quad of the first floor, written the other way round.
    add(kReversedFloorId, "data/scenes/reversed.bdae",
        databuild::floorScene("reversed", {square(-100, -100, 100, 100, 0)}, true));
    add(kFlatFloorId, "data/scenes/flat.bdae",
        databuild::floorScene("flat", {square(-100, -100, 100, 100, 0)}));
    // A floor model of no mesh node: its one node holds nothing.
    databuild::bdae::Document empty = databuild::floorScene("empty", {});
    // The geometry and the node's instance of it go together, while the node itself stays. The
    // file is still a readable scene, just one without a mesh node.
    empty.geometries.clear();
    empty.visualScenes[0].nodes[0].instances.clear();
    add(kEmptyFloorId, "data/scenes/empty.bdae", empty);
    add(kManyFloorsId, "data/scenes/many.bdae", manyFloors());
    // Zero-area triangles only: a point, and three corners on a line.
    add(kDegenerateFloorId, "data/scenes/degenerate.bdae",
        databuild::floorScene("degenerate",
                              {{{{5, 0, 5}, {5, 0, 5}, {5, 0, 5}, {5, 0, 5}}},
                               {{{-100, 0, 0}, {0, 0, 0}, {100, 0, 0}, {50, 0, 0}}}}));
    databuild::RootFile picture;
    picture.entry.dvdName = "data/scenes/picture.bdae";
    picture.entry.id = kPictureId;
    // The array holds zero bytes in its middle, so its length is passed explicitly; a plain C
    // string would end at the first of them. The 1 taken off is the literal's own terminator.
    picture.content = std::string(kPngStart, sizeof kPngStart - 1);
    files.push_back(picture);
    return files;
}

// GoogleTest builds a new fixture for each test, so every test has its own screen and files. The
// maps are locals of the test bodies and are therefore destroyed before the screen whose scene
// manager they were given.
class PhysicalMapTest : public ::testing::Test {
protected:
    // A fatal assertion in SetUp keeps the test body from running, so no test asks a screen that
    // failed to start for its scene manager.
    void SetUp() override { ASSERT_TRUE(screen.ready()) << screen.error(); }

    talvek::scene::CSceneManager* sceneManager() const { return screen.device().getSceneManager(); }

    game2dtest::Screen screen{800, 480, game2dtest::Driver::Null, floorFiles()};
};

// Two models of one mesh node each go in as world 0 and fill slots 0 and 1 in the order of the id
// list. The test then looks at what a floor keeps: its name, world, node, selector and box.
TEST_F(PhysicalMapTest, EachMeshNodeOfTheFloorModelBecomesAFloorWithItsBoxAndSelector)
{
    PhysicalMap map(sceneManager());
    const int res[] = {databuild::kFloorSceneId, databuild::kFloor2SceneId};
    map.Add(2, res, 0);
    EXPECT_EQ(map.GetModelCount(0), 2);
    EXPECT_EQ(map.GetFloorCount(0), 2);
    const PhysicalMap::Floor* floor = map.GetFloor(0);
    ASSERT_NE(floor, nullptr);
    EXPECT_STREQ(floor->GetName(), databuild::kFloorNodeName);
    EXPECT_EQ(floor->GetWorldId(), 0);
    ASSERT_NE(floor->GetNode(), nullptr);
    EXPECT_EQ(floor->GetNode()->getType(), talvek::collada::ESNT_COLLADA_MESH);
    EXPECT_NE(floor->GetNode()->getTriangleSelector(), nullptr);
    const float h = databuild::kFloorHalfSize;
    EXPECT_EQ(floor->GetBox().MinEdge, vector3df(-h, 0, -h));
    // The box spans the whole mesh, ramp included, so its top is the ramp's height although the
    // ground lies at 0.
    EXPECT_EQ(floor->GetBox().MaxEdge, vector3df(h, databuild::kRampHeight, h));
    ASSERT_NE(map.GetFloor(1), nullptr);
    EXPECT_STREQ(map.GetFloor(1)->GetName(), databuild::kFloor2NodeName);
    EXPECT_EQ(
        map.GetFloor(1)->GetBox().MinEdge,
        vector3df(databuild::kFloor2X0, databuild::kFloor2Height, -databuild::kFloor2HalfDepth));
    // Slot 2 is in range but empty, while -1 and 30 lie just outside the slots 0 to 29. All three
    // give null, so a caller can probe any index.
    EXPECT_EQ(map.GetFloor(2), nullptr);
    EXPECT_EQ(map.GetFloor(-1), nullptr);
    EXPECT_EQ(map.GetFloor(30), nullptr);
    // The models stay out of the scene.
    ASSERT_NE(map.GetModel(0), nullptr);
    EXPECT_EQ(map.GetModel(0)->GetRootNode()->getParent(), nullptr);
}

// Feeds each answer's position back in as the next start, the way a falling body is moved frame by
// frame. The centre goes from 100 to 70 to 40, and from there the ground must hold it against a
// further pull of 30 per frame.
TEST_F(PhysicalMapTest, ADroppedEllipsoidRestsOnTheFloorWhoseNormalPointsUp)
{
    PhysicalMap map(sceneManager());
    const int res[] = {databuild::kFloorSceneId};
    map.Add(1, res, 0);
    const vector3df radii(40, 40, 40);
    vector3df position(0, 100, 0);
    PhysicalMap::FloorCollision hit;
    for (int frame = 0; frame < 10; ++frame) {
        hit = map.CollideFloor(position, radii, vector3df(0, 0, 0), vector3df(0, -30, 0));
        // Checked in every frame, because a step without a floor would give a position that must
        // not be carried on.
        ASSERT_EQ(hit.floor, 0);
        position = hit.position;
    }
    // The position is the ellipsoid's centre, so at rest it is one radius above the ground at 0.
    // The tolerance allows for a small gap kept at contact.
    EXPECT_NEAR(position.Y, radii.Y, 0.5f);
    EXPECT_NEAR(position.X, 0, 1e-3f);
    EXPECT_NEAR(position.Z, 0, 1e-3f);
    EXPECT_FALSE(hit.falling);
    EXPECT_GT(normalOf(hit.triangle).Y, 0.999f);
}

// The kit writes its floors the holding way: the same square the other way round lets the
// ellipsoid fall through.
TEST_F(PhysicalMapTest, OnlyTheKitsWindingHoldsADroppedEllipsoid)
{
    const struct {
        int res;
        bool holds;
    } cases[] = {{kFlatFloorId, true}, {kReversedFloorId, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.res);
        PhysicalMap map(sceneManager());
        // The address of the one id serves as a list of length 1.
        map.Add(1, &c.res, 0);
        const PhysicalMap::FloorCollision hit = map.CollideFloor(
            vector3df(0, 60, 0), vector3df(40, 40, 40), vector3df(0, 0, 0), vector3df(0, -50, 0));
        // The floor is named in both cases: being over its box is enough for an answer, whether or
        // not its triangles stop the fall. Callers must read falling to tell the two apart.
        ASSERT_EQ(hit.floor, 0);
        if (c.holds) {
            EXPECT_NEAR(hit.position.Y, 40, 0.5f);
            EXPECT_FALSE(hit.falling);
        } else {
            // Nothing stopped the step, so the centre made the full move: 60 - 50 = 10.
            EXPECT_NEAR(hit.position.Y, 10, 1e-3f);
            EXPECT_TRUE(hit.falling);
        }
    }
}

// The two queries settle an overlap differently. The ellipsoid query picks the nearer floor, while
// the segment query lets the floor in the later slot answer, so slot order matters to the second.
TEST_F(PhysicalMapTest, OnTheBorderOfTwoFloorsCollideKeepsTheNearerAndThePointTheLaterFloor)
{
    PhysicalMap map(sceneManager());
    const int res[] = {databuild::kFloorSceneId, databuild::kFloor2SceneId};
    map.Add(2, res, 0);
    // x = kFloor2X0 is the second floor's border and inside the first.
    const float x = databuild::kFloor2X0;
    // An unhindered fall would end at 50 - 200 = -150; the first floor holds the centre at its
    // radius, 40.
    const PhysicalMap::FloorCollision hit = map.CollideFloor(
        vector3df(x, 50, 0), vector3df(40, 40, 40), vector3df(0, 0, 0), vector3df(0, -200, 0));
    EXPECT_EQ(hit.floor, 0);
    EXPECT_NEAR(hit.position.Y, 40, 0.5f);

    const PhysicalMap::FloorPointCollision point =
        map.CollideFloorPoint(vector3df(x, 500, 0), vector3df(x, -500, 0));
    EXPECT_EQ(point.floor, 1);
    EXPECT_NEAR(point.point.Y, databuild::kFloor2Height, 1e-3f);
    // Beyond the first floor only the second answers.
    const float beyond = databuild::kFloorHalfSize + 100;
    EXPECT_EQ(map.CollideFloorPoint(vector3df(beyond, 500, 0), vector3df(beyond, -500, 0)).floor,
              1);
    const PhysicalMap::FloorCollision second = map.CollideFloor(
        vector3df(beyond, 0, 0), vector3df(40, 40, 40), vector3df(0, 0, 0), vector3df(0, -200, 0));
    EXPECT_EQ(second.floor, 1);
    EXPECT_NEAR(second.position.Y, databuild::kFloor2Height + 40, 0.5f);
    // Over the first floor the segment hits it alone.
    const PhysicalMap::FloorPointCollision first =
        map.CollideFloorPoint(vector3df(0, 500, 0), vector3df(0, -500, 0));
    EXPECT_EQ(first.floor, 0);
    EXPECT_NEAR(first.point.Y, 0, 1e-3f);
    EXPECT_GT(normalOf(first.triangle).Y, 0.999f);
}

// The ramp's face leans towards -z, far steeper than the ground.
TEST_F(PhysicalMapTest, TheRampsTriangleFacesUpAndTowardsItsFoot)
{
    PhysicalMap map(sceneManager());
    const int res[] = {databuild::kFloorSceneId};
    map.Add(1, res, 0);
    const float x = (databuild::kRampX0 + databuild::kRampX1) / 2;
    const float z = (databuild::kRampZ0 + databuild::kRampZ1) / 2;
    const PhysicalMap::FloorPointCollision hit =
        map.CollideFloorPoint(vector3df(x, 1000, z), vector3df(x, -1000, z));
    ASSERT_EQ(hit.floor, 0);
    EXPECT_NEAR(hit.point.Y, databuild::kRampHeight / 2, 1e-2f);
    const vector3df n = normalOf(hit.triangle);
    const float run = databuild::kRampZ1 - databuild::kRampZ0;
    const float rise = databuild::kRampHeight;
    // A slope climbing rise over run along +z has the normal (0, run, -rise) divided by its
    // length. With run and rise equal, Y would be about 0.707; a flat floor gives 1.
    EXPECT_NEAR(n.Y, run / std::sqrt(run * run + rise * rise), 1e-4f);
    EXPECT_LT(n.Z, 0);
    EXPECT_NEAR(n.X, 0, 1e-6f);
}

// Separates two kinds of bad input. A centre outside the box gets no floor at all, while a centre
// inside it with unusable radii, move or gravity still gets the floor but no movement.
TEST_F(PhysicalMapTest, OutsideEveryBoxOrOnNonFiniteInputNoFloorAnswers)
{
    PhysicalMap map(sceneManager());
    const int res[] = {databuild::kFloorSceneId};
    map.Add(1, res, 0);
    const float nan = std::nanf("");
    const float inf = INFINITY;
    const vector3df radii(40, 40, 40), gravity(0, -50, 0), still(0, 0, 0);
    const vector3df outside[] = {{5000, 100, 0}, {0, 100, -2001}, {nan, 100, 0}, {0, 0, nan},
                                 {inf, 0, 0},    {-inf, 0, 0},    {1e30f, 0, 0}};
    for (const vector3df& p : outside) {
        SCOPED_TRACE(testing::Message() << p.X << " " << p.Y << " " << p.Z);
        const PhysicalMap::FloorCollision hit = map.CollideFloor(p, radii, still, gravity);
        EXPECT_EQ(hit.floor, -1);
        // Without a floor the position is the zero vector, not the starting point, so a caller
        // must check floor before it takes the position over.
        EXPECT_EQ(hit.position, vector3df(0, 0, 0));
        EXPECT_FALSE(hit.falling);
        EXPECT_EQ(map.CollideFloorPoint(p, p + vector3df(0, -1000, 0)).floor, -1);
    }
    // Inside the box, input that cannot be moved with leaves the centre where it was.
    const vector3df at(0, 100, 0);
    // Each row spoils one input and keeps the others good: a zero, NaN or infinite radius, a
    // non-finite move, or an infinite gravity.
    const struct {
        vector3df radii, move, gravity;
    } unmovable[] = {{{0, 0, 0}, still, gravity},     {{40, 0, 40}, still, gravity},
                     {{nan, 40, 40}, still, gravity}, {radii, {inf, 0, 0}, gravity},
                     {radii, {nan, 0, 0}, gravity},   {radii, still, {0, -inf, 0}},
                     {{inf, 40, 40}, still, gravity}};
    for (const auto& c : unmovable) {
        const PhysicalMap::FloorCollision hit = map.CollideFloor(at, c.radii, c.move, c.gravity);
        EXPECT_EQ(hit.floor, 0);
        EXPECT_EQ(hit.position, at);
        EXPECT_FALSE(hit.falling);
    }
    // A huge move stays finite.
    const PhysicalMap::FloorCollision far =
        map.CollideFloor(at, radii, vector3df(1e30f, 0, 0), gravity);
    EXPECT_TRUE(std::isfinite(far.position.X) && std::isfinite(far.position.Y));
}

// Model slots and floor slots run out separately, and each limit is reached in turn: first by one
// model with 31 nodes, then by 31 models with one node each.
TEST_F(PhysicalMapTest, ThirtySlotsKeepTheFirstFloorsAndTheRestIsLeftOutWithALine)
{
    PhysicalMap map(sceneManager());
    testsupport::LogCapture log;
    map.Add(1, &kManyFloorsId, 3);
    EXPECT_EQ(map.GetModelCount(3), 1);
    EXPECT_EQ(map.GetFloorCount(3), PhysicalMap::kMaxFloors);
    // One tile of the 31 is refused, so there is one line.
    EXPECT_EQ(linesWith(log, "no free floor slot"), 1u);
    // The tiles come in walk order: the first 30.
    for (int i = 0; i < PhysicalMap::kMaxFloors; ++i)
        EXPECT_EQ(std::string(map.GetFloor(i)->GetName()), "tile" + std::to_string(i));
    // No floor slot left: the model is kept, its floor is not.
    map.Add(1, &kFlatFloorId, 4);
    EXPECT_EQ(map.GetModelCount(4), 1);
    EXPECT_EQ(map.GetFloorCount(4), 0);
    // 30 models fill the model slots.
    map.Remove(3);
    map.Remove(4);
    std::vector<int> many(31, databuild::kFloor2SceneId);
    log.clear();
    map.Add(31, many.data(), 5);
    EXPECT_EQ(map.GetModelCount(5), PhysicalMap::kMaxModels);
    EXPECT_EQ(map.GetFloorCount(5), PhysicalMap::kMaxFloors);
    EXPECT_EQ(linesWith(log, "no free model slot"), 1u);
}

// Remove(world) drops the models and floors of one world, while RemoveFloor(name) drops a floor
// and leaves its model loaded. The test mixes the two over three worlds.
TEST_F(PhysicalMapTest, RemovalsFreeTheirWorldsFloorsOrTheNamedFloorOnly)
{
    PhysicalMap map(sceneManager());
    const int first[] = {databuild::kFloorSceneId};
    const int second[] = {databuild::kFloor2SceneId};
    map.Add(1, first, 0);
    map.Add(1, second, 1);
    // Taken before the removal, because GetFloor(0) is null afterwards. The node belongs to the
    // model, which stays, so it can still be looked at.
    talvek::scene::IMeshSceneNode* node = map.GetFloor(0)->GetNode();
    EXPECT_FALSE(map.RemoveFloor("nothing"));
    EXPECT_FALSE(map.RemoveFloor(nullptr));
    EXPECT_TRUE(map.RemoveFloor(databuild::kFloorNodeName));
    EXPECT_EQ(map.GetFloor(0), nullptr);
    // The model stays, and its node no longer collides.
    EXPECT_EQ(map.GetModelCount(0), 1);
    EXPECT_EQ(node->getTriangleSelector(), nullptr);
    // World 1's floor is still in slot 1, but the origin is outside its box, so nothing answers
    // here.
    EXPECT_EQ(map.CollideFloor(vector3df(0, 100, 0), vector3df(40, 40, 40), vector3df(0, 0, 0),
                               vector3df(0, -50, 0))
                  .floor,
              -1);
    // A freed slot is taken again first.
    map.Add(1, first, 2);
    // Slot 0 is empty and slot 1 taken, so the new floor goes into the gap and not behind the last
    // floor.
    ASSERT_NE(map.GetFloor(0), nullptr);
    EXPECT_EQ(map.GetFloor(0)->GetWorldId(), 2);
    // World 0 has a model but no floor left; removing it must not touch the floors of worlds 1 and
    // 2.
    map.Remove(0);
    EXPECT_EQ(map.GetModelCount(0), 0);
    EXPECT_EQ(map.GetFloorCount(1), 1);
    EXPECT_EQ(map.GetFloorCount(2), 1);
    map.Remove(2);
    map.Remove(1);
    for (int i = 0; i < PhysicalMap::kMaxFloors; ++i)
        EXPECT_EQ(map.GetFloor(i), nullptr);
}

TEST_F(PhysicalMapTest, ModelsWithoutFloorsGiveNoneAndBreakNothing)
{
    PhysicalMap map(sceneManager());
    testsupport::LogCapture log;
    // In order: a negative id, an id in no index, a file that is not a scene, a scene without a
    // mesh node, and a mesh without area.
    const int res[] = {-1, kMissingId, kPictureId, kEmptyFloorId, kDegenerateFloorId};
    map.Add(5, res, 0);
    map.Add(0, res, 0);
    map.Add(-3, res, 0);
    map.Add(2, nullptr, 0);
    // Every id of the first call takes a model slot, even where nothing could be loaded. The three
    // other calls, with a count of 0, a negative count or no list, add nothing.
    EXPECT_EQ(map.GetModelCount(0), 5);
    // Only the degenerate model has a mesh node; its triangles hold nothing.
    EXPECT_EQ(map.GetFloorCount(0), 1);
    const PhysicalMap::FloorCollision hit = map.CollideFloor(
        vector3df(5, 100, 0), vector3df(40, 40, 40), vector3df(0, 0, 0), vector3df(0, -50, 0));
    // Either answer is allowed, no floor or a floor that does not hold; what must not happen is a
    // body resting on triangles without area.
    EXPECT_TRUE(hit.floor == -1 || hit.falling);
    EXPECT_EQ(map.CollideFloorPoint(vector3df(5, 100, 5), vector3df(5, -100, 5)).floor, -1);
    EXPECT_GE(linesWith(log, "SceneObject::LoadSharedResFile: "), 3u);
}

// Needs no screen: the floor is built from null pointers alone, and each call must still give a
// defined answer.
TEST(PhysicalMapNoScene, WithoutASceneManagerFloorsAnswerNothing)
{
    PhysicalMap::Floor floor(nullptr, 0, nullptr);
    EXPECT_STREQ(floor.GetName(), "");
    EXPECT_EQ(floor.GetBox().MinEdge, vector3df(-1, -1, -1));
    vector3df out;
    bool falling = false;
    triangle3df triangle;
    floor.Collide(vector3df(1, 2, 3), vector3df(1, 1, 1), vector3df(0, 0, 0), vector3df(0, -1, 0),
                  out, falling, triangle);
    // Collide writes the start position out, so a caller that takes the result over stays where it
    // was.
    EXPECT_EQ(out, vector3df(1, 2, 3));
    EXPECT_FALSE(floor.CollidePoint(vector3df(0, 1, 0), vector3df(0, -1, 0), out, triangle));
}

}  // namespace
