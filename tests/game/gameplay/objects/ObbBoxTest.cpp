// The oriented box against a numpy model of it (obb_model.py): corners, side planes, height range
// and the local box, for single placements and for boxes placed again (which only widen); and
// the box a loaded object builds around itself; and how the debug drawing shows both.
#include "gameplay/objects/obbbox.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "game/gameplay/objects/ObjectTestSupport.h"
#include "gameplay/WorldManager.h"
#include "gameplay/objects/GameObject.h"
#include "testsupport/LogCapture.h"
#include "testsupport/Tools.h"

namespace {

// The script that modelAnswers runs; it takes one input line a case and its answers come back in
// the order of the lines.
constexpr const char* kModel = "game/gameplay/objects/obb_model.py";

// One call of CreateOBBbox: the position, the yaw in radians, and the three values of its last
// argument.
struct Placement {
    float x, y, z, yaw, hx, hy, hz;
};

std::string caseLine(const std::vector<Placement>& placements)
{
    std::ostringstream line;
    // Nine significant digits carry a float through text unchanged, so the model starts from the
    // very values the box is given.
    line.precision(9);
    for (const Placement& p : placements)
        line << p.x << ' ' << p.y << ' ' << p.z << ' ' << p.yaw << ' ' << p.hx << ' ' << p.hy << ' '
             << p.hz << ' ';
    // Seven numbers a placement, all on one line: a box placed twice reaches the model as one case
    // of 14 numbers.
    return line.str();
}

// The box's values in the model's answer order.
std::vector<float> valuesOf(const obbbox& box)
{
    std::vector<float> values;
    for (const auto& corner : box.m_edges)
        values.insert(values.end(), {corner.X, corner.Y, corner.Z});
    for (const auto& plane : box.m_planes)
        values.insert(values.end(), {plane.Normal.X, plane.Normal.Y, plane.Normal.Z, plane.D});
    // The heights and the local box come after all corners and planes. expectModel pairs the
    // values by index alone, so a change of order here needs the same change in the model.
    values.insert(values.end(), {box.m_minHeight, box.m_maxHeight, box.m_min.X, box.m_min.Y,
                                 box.m_min.Z, box.m_max.X, box.m_max.Y, box.m_max.Z});
    return values;
}

void expectModel(const std::vector<float>& actual, const std::vector<std::string>& model,
                 float tolerance)
{
    // The sizes are compared first because the loop reads the model's strings at the indices of
    // the actual values. A failure leaves only this helper, and the calling test goes on.
    ASSERT_EQ(actual.size(), model.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], std::stof(model[i]), tolerance) << "value " << i;
}

TEST(ObbBox, CornersPlanesAndHeightsMatchTheModel)
{
    const std::vector<std::vector<Placement>> cases = {
        {{0, 0, 0, 0, 2, 3, 4}},
        {{10, 20, 30, 0.7853982f, 5, 1, 2}},
        {{-100, 5, 40, 3.1415927f, 40, 40, 40}},
        {{0, 0, 0, -1.2f, 0.5f, 0.25f, 0.5f}},  // inside the starting box: nothing widens
        {{7, -3, 2, 2.5f, 1, 6, -3}},           // a negative scale gives a negative extent
        // Placed again: the local box keeps its widest extents, the heights their range.
        {{0, 0, 0, 0, 5, 2, 1}, {0, 100, 0, 1.0f, 1, 8, 3}},
        {{0, 50, 0, 0.3f, 4, 4, 4}, {20, -50, 10, -0.3f, 2, 2, 2}, {0, 0, 0, 0, 1, 1, 9}},
    };
    std::vector<std::string> lines;
    for (const auto& c : cases)
        lines.push_back(caseLine(c));
    const auto answers = testsupport::modelAnswers(kModel, lines);
    // The loop below indexes the answers by case, so a model that printed too few lines must stop
    // the test here.
    ASSERT_EQ(answers.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        // A new box for each case: CreateOBBbox keeps earlier extents, so a shared one would carry
        // the widening of one case into the next.
        obbbox box;
        for (const Placement& p : cases[i])
            box.CreateOBBbox({p.x, p.y, p.z}, {0, p.yaw, 0}, {p.hx, p.hy, p.hz});
        // The tolerance comes to 0.02 and is absolute, the same for unit normals as for
        // coordinates around 100.
        expectModel(valuesOf(box), answers[i], 2e-4f * 100);
    }
}

TEST(ObbBox, InsidePointsAreBehindAllFourPlanes)
{
    obbbox box;
    box.CreateOBBbox({50, 0, -20}, {0, 0.6f, 0}, {10, 5, 3});
    // This is the position the box was created at, its centre. Negative distances to all planes
    // mean that their normals point outwards.
    const talvek::core::vector3d<float> inside(50, 0, -20);
    for (const auto& plane : box.m_planes)
        EXPECT_LT(plane.getDistanceTo(inside), 0);
    // Rotation about x and z plays no part.
    obbbox tilted;
    // The position, scale and yaw are those of the first box. The corners are compared exactly, so
    // the other two angles must not enter the arithmetic at all.
    tilted.CreateOBBbox({50, 0, -20}, {1.0f, 0.6f, 2.0f}, {10, 5, 3});
    for (int i = 0; i < obbbox::kCornerCount; ++i)
        EXPECT_EQ(tilted.m_edges[i], box.m_edges[i]);
}

TEST(ObbBox, AnObjectBuildsItsBoxFromRadiusAndScaleAroundItsPosition)
{
    WorldManager world;
    testsupport::LogCapture quiet;
    databuild::records::Basic kit = objecttest::basic(0, 4);
    kit.radius = 20;
    kit.scale = {100, 50, 200};  // scale (1, 2, 0.5)
    kit.rotation = {0, 90, 0};
    kit.position = {300, 10, -40};
    GameObject object(0, nullptr, world, 0);
    object.Load(objecttest::readRecord<Structs::GameObjectBasic>(kit));
    // The placement worked out by hand from the record: the radius 20 times the scale (1, 2, 0.5)
    // gives 20, 40 and 10, and 90 degrees are 1.5707964 radians.
    const auto answers =
        testsupport::modelAnswers(kModel, {caseLine({{300, 10, -40, 1.5707964f, 20, 40, 10}})});
    ASSERT_EQ(answers.size(), 1u);
    expectModel(valuesOf(object.GetOBB()), answers[0], 1e-2f);
}

TEST(ObbBox, DebugDrawingShowsTheOrientedBoxOrTheVolumeWithItsFacing)
{
    WorldManager world;
    testsupport::LogCapture quiet;
    // The volume is drawn under an identity transform in world coordinates: position (1, 2, 3) and
    // radius 5 give -4 -3 -2 to 6 7 8. The oriented box moves the transform to the position and
    // draws -5 to 5 around it. The facing line runs 100 along z, from 3 to 103.
    const struct {
        const char* what;
        int orientedBox;
        int flags;
        std::vector<std::string> calls;
    } cases[] = {
        {"the oriented box in cyan with its own transform",
         1,
         0,
         {"world 1 2 3 1 -0", "box 0,255,255,255 -5 -5 -5 5 5 5"}},
        {"the volume in red, the facing in green",
         0,
         0,
         {"world 0 0 0 1 0", "box 255,0,0,255 -4 -3 -2 6 7 8", "line 0,255,0,255 1 2 3 1 2 103"}},
        {"an invulnerable object's volume in blue",
         0,
         0x80000,
         {"world 0 0 0 1 0", "box 0,0,255,255 -4 -3 -2 6 7 8", "line 0,255,0,255 1 2 3 1 2 103"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        databuild::records::Basic kit = objecttest::basic(0, 4);
        kit.radius = 5;
        kit.position = {1, 2, 3};
        kit.orientedBox = c.orientedBox;
        kit.flags = c.flags;
        GameObject object(0, nullptr, world, 0);
        object.Load(objecttest::readRecord<Structs::GameObjectBasic>(kit));
        // The false makes the pointer take over the reference the recorder starts with instead of
        // adding one. Each case has its own recorder, so no earlier drawing is in its calls.
        auto driver =
            boost::intrusive_ptr<objecttest::DrawRecorder>(new objecttest::DrawRecorder, false);
        object.drawDebugBox(*driver);
        EXPECT_EQ(driver->calls, c.calls);
    }
}

}  // namespace
