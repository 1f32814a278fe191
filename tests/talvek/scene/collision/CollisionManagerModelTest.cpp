// Segment hits and the sliding ellipsoid against collision_model.py: 500 random segments through
// 80 triangles, and the sliding cases (rest, walking, a wall met straight and at an angle, falling
// off a ledge, the solid side, embedded spheres, corner and edge hits, a ramp, an ellipsoid), each
// over a plain list, the flat selector and the oct-tree selector of a mesh of the triangles.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "CollisionTestSupport.h"
#include "talvek/scene/COctTreeTriangleSelector.h"
#include "talvek/scene/CSceneCollisionManager.h"
#include "talvek/scene/CTriangleSelector.h"
#include "talvek/video/ReferenceModelTest.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/scene/CollisionMeshBuilder.h"

namespace {

using namespace talvek;
using namespace collisiontest;
using scene::CSceneCollisionManager;
using SelectorPtr = boost::intrusive_ptr<scene::ITriangleSelector>;

const char* const kSelectorKinds[] = {"list", "flat", "oct-tree"};

// Compares "list" and "flat" by name and builds the oct-tree for any other kind, so a new entry in
// kSelectorKinds needs its own branch here.
SelectorPtr selectorOf(const std::string& kind, const std::vector<Triangle>& triangles)
{
    if (kind == "list")
        return testsupport::adopt(new CListSelector(triangles));
    // This handle ends with the function, so a selector has to hold or copy whatever it needs from
    // the mesh later.
    const auto mesh = testsupport::scene::collisionMesh(triangles);
    if (kind == "flat")
        return testsupport::adopt(new scene::CTriangleSelector(mesh, nullptr));
    // Few triangles a cell, so that the small scenes are split too.
    return testsupport::adopt(new scene::COctTreeTriangleSelector(mesh.get(), nullptr, 2));
}

class CollisionModel : public videotest::ReferenceModelTest<CollisionModel> {
public:
    static constexpr const char* kScript = "talvek/scene/collision/collision_model.py";

protected:
    // Reads lines of a name, a triangle count and that many triangles into a map by name. A name
    // that came twice would have its triangles joined in one list.
    static std::map<std::string, std::vector<Triangle>> scenes()
    {
        std::map<std::string, std::vector<Triangle>> found;
        for (const std::string& line : cases("scene")) {
            std::istringstream in(line);
            std::string name;
            int count = 0;
            in >> name >> count;
            std::vector<Triangle>& list = found[name];
            for (int i = 0; i < count; ++i)
                list.push_back(readTriangle(in));
            // An ASSERT would not compile here, since it returns without a value and this function
            // returns a map.
            EXPECT_FALSE(in.fail()) << name;
        }
        return found;
    }

    boost::intrusive_ptr<CSceneCollisionManager> manager =
        testsupport::adopt(new CSceneCollisionManager(nullptr, nullptr));
};

TEST_F(CollisionModel, SegmentsHitTheModelsNearestTriangle)
{
    // Copies the list, because the map returned by scenes() is gone at the end of this statement.
    // A missing name makes at() throw, which fails the test.
    const std::vector<Triangle> triangles = scenes().at("segments");
    const auto segments = cases("segment");
    ASSERT_EQ(segments.size(), 500u);
    for (const char* kind : kSelectorKinds) {
        SCOPED_TRACE(kind);
        const SelectorPtr selector = selectorOf(kind, triangles);
        // Shows that splitting into cells neither loses a triangle nor counts one twice.
        ASSERT_EQ(selector->getTriangleCount(), 80);
        int hits = 0;
        int shadowed = 0;
        for (size_t i = 0; i < segments.size(); ++i) {
            SCOPED_TRACE(segments[i]);
            std::istringstream in(segments[i]);
            const V3 start = readV3(in);
            const V3 end = readV3(in);
            int expectHit = -1;
            in >> expectHit;
            // A value no hit is expected to give, so that a miss which still writes the point is
            // noticed.
            V3 point(-7, -7, -7);
            Triangle triangle;
            const bool hit =
                manager->getCollisionPoint(Line(start, end), selector.get(), point, triangle);
            // Ends the test on a mismatch, because the index and point read further down follow
            // only on lines with a hit.
            ASSERT_EQ(hit, expectHit == 1);
            if (!hit) {
                EXPECT_EQ(point, V3(-7, -7, -7)) << "written without a hit";
                continue;
            }
            ++hits;
            int index = -1;
            in >> index;
            const V3 expected = readV3(in);
            ASSERT_FALSE(in.fail());
            if (std::string(kind) == "oct-tree" && triangle != triangles.at(size_t(index))) {
                // The corner pre-test depends on the order triangles are handed out in: in the
                // tree's order a farther hit may shadow the nearest one, never the other way.
                EXPECT_GT(point.getDistanceFromSQ(start), expected.getDistanceFromSQ(start));
                ++shadowed;
                continue;
            }
            EXPECT_EQ(triangle, triangles.at(static_cast<size_t>(index)));
            expectNear(point, expected, "point");
        }
        // Keeps the comparison from passing on misses alone. The next limit uses whole-number
        // division: 155 hits give 15, so at most 14 may be shadowed.
        EXPECT_GT(hits, 100);
        EXPECT_LT(shadowed, hits / 10);
    }
}

TEST_F(CollisionModel, SlidingEllipsoidsEndWhereTheModelsDo)
{
    const auto all = scenes();
    const auto slides = cases("slide");
    ASSERT_EQ(slides.size(), 20u);
    for (const char* kind : kSelectorKinds) {
        SCOPED_TRACE(kind);
        for (const std::string& line : slides) {
            std::istringstream in(line);
            std::string name;
            std::string sceneName;
            in >> name >> sceneName;
            SCOPED_TRACE(name);
            // Built anew for each slide, since each line names its own scene.
            const SelectorPtr selector = selectorOf(kind, all.at(sceneName));
            const V3 centre = readV3(in);
            const V3 radii = readV3(in);
            const V3 move = readV3(in);
            const V3 gravity = readV3(in);
            float sliding = 0;
            int falling = -1;
            int hasTriangle = -1;
            in >> sliding >> falling >> hasTriangle;
            const V3 expected = readV3(in);
            // Stands for "no triangle reported". When the model touches nothing, the call must
            // leave the caller's triangle exactly as it was.
            const Triangle untouched(V3(9, 9, 9), V3(8, 8, 8), V3(7, 7, 7));
            Triangle expectedTriangle = untouched;
            // The triangle's corners are on the line only when this flag is set; reading them
            // regardless would put the stream in its fail state.
            if (hasTriangle)
                expectedTriangle = readTriangle(in);
            ASSERT_FALSE(in.fail());

            Triangle triangle = untouched;
            // Starts as the opposite of the expected answer, so a call that forgets to write it
            // fails in both cases.
            bool outFalling = !falling;
            const V3 result = manager->getCollisionResultPosition(
                selector.get(), centre, radii, move, triangle, outFalling, sliding, gravity);
            expectNear(result, expected, "centre");
            EXPECT_EQ(outFalling, falling == 1);
            if (hasTriangle)
                expectNear(triangle, expectedTriangle, "triangle");
            else
                EXPECT_EQ(triangle, untouched);
        }
    }
}

}  // namespace
