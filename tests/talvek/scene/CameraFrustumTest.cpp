// The view frustum: planes and the far-corner box against the numpy model in frustum_model.py,
// the matrix products of each transformation state against glm, and a table of boxes for both
// intersection tests.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "CameraTestSupport.h"
#include "talvek/scene/SViewFrustum.h"
#include "talvek/video/ReferenceModelTest.h"

namespace {

using namespace talvek;
using namespace cameratest;
using scene::SViewFrustum;
using Box = core::aabbox3d<float>;

// The class passes itself to its base as the template argument, which gives the base access to
// kScript without a virtual call.
class FrustumModel : public videotest::ReferenceModelTest<FrustumModel> {
public:
    static constexpr const char* kScript = "talvek/scene/frustum_model.py";
};

void expectNear(float actual, double expected, const std::string& what)
{
    // The tolerance is absolute up to 1 and relative beyond: an expected 0.5 may be off by 2e-5,
    // an expected 3000 by 0.06. Plane distances grow with the scene, and float precision shrinks
    // with them.
    EXPECT_NEAR(actual, expected, 2e-5 * std::max(1.0, std::fabs(expected))) << what;
}

TEST_F(FrustumModel, PlanesAndFarCornerBoxAreTheModels)
{
    const auto cases = FrustumModel::cases("frustum");
    // The count is pinned so that a model printing nothing fails here and does not pass through an
    // empty loop.
    ASSERT_EQ(cases.size(), 6u);
    for (const std::string& line : cases) {
        // The reads follow the order of the model's output: id, 16 matrix elements, camera
        // position, four numbers per plane, then the box as minimum and maximum. A change to
        // either side needs the same change in the other.
        std::istringstream in(line);
        int id;
        in >> id;
        SCOPED_TRACE(id);
        Matrix m(core::EM4CONST_NOTHING);
        for (int i = 0; i < 16; ++i)
            in >> m[i];
        // The camera position has to be in place before setFrom, because the box is built around
        // it as well as the far corners.
        SViewFrustum frustum;
        in >> frustum.CameraPosition.X >> frustum.CameraPosition.Y >> frustum.CameraPosition.Z;
        frustum.setFrom(m);
        for (int p = 0; p < SViewFrustum::VF_PLANE_COUNT; ++p) {
            double n[4];
            in >> n[0] >> n[1] >> n[2] >> n[3];
            const std::string plane = "plane " + std::to_string(p);
            expectNear(frustum.Planes[p].Normal.X, n[0], plane + " x");
            expectNear(frustum.Planes[p].Normal.Y, n[1], plane + " y");
            expectNear(frustum.Planes[p].Normal.Z, n[2], plane + " z");
            expectNear(frustum.Planes[p].D, n[3], plane + " d");
        }
        double box[6];
        for (double& v : box)
            in >> v;
        // A failed read leaves the stream failed, so this one check after the last number covers
        // the whole line.
        ASSERT_FALSE(in.fail());
        expectNear(frustum.BoundingBox.MinEdge.X, box[0], "min x");
        expectNear(frustum.BoundingBox.MinEdge.Y, box[1], "min y");
        expectNear(frustum.BoundingBox.MinEdge.Z, box[2], "min z");
        expectNear(frustum.BoundingBox.MaxEdge.X, box[3], "max x");
        expectNear(frustum.BoundingBox.MaxEdge.Y, box[4], "max y");
        expectNear(frustum.BoundingBox.MaxEdge.Z, box[5], "max z");
    }
}

TEST(ViewFrustum, StartsWithUpPlanesTheUnitBoxAndIdentities)
{
    const SViewFrustum frustum;
    EXPECT_EQ(frustum.CameraPosition, V3(0, 0, 0));
    // The default planes are placeholders with a valid unit normal; they describe no frustum until
    // setFrom has run.
    for (const auto& plane : frustum.Planes) {
        EXPECT_EQ(plane.Normal, V3(0, 1, 0));
        EXPECT_EQ(plane.D, 0.0f);
    }
    EXPECT_EQ(frustum.BoundingBox.MinEdge, V3(-1, -1, -1));
    EXPECT_EQ(frustum.BoundingBox.MaxEdge, V3(1, 1, 1));
    for (const Matrix& m : frustum.Matrices)
        EXPECT_TRUE(m.isIdentity());
}

TEST(ViewFrustum, ADegenerateMatrixLeavesNoNaN)
{
    SViewFrustum frustum;
    frustum.CameraPosition = V3(1, 2, 3);
    // From a zero matrix each plane gets a normal of length zero, and normalising it without a
    // guard would divide 0 by 0.
    Matrix zero(core::EM4CONST_NOTHING);
    for (int i = 0; i < 16; ++i)
        zero[i] = 0;
    frustum.setFrom(zero);
    for (const auto& plane : frustum.Planes) {
        EXPECT_FALSE(std::isnan(plane.Normal.X) || std::isnan(plane.Normal.Y) ||
                     std::isnan(plane.Normal.Z) || std::isnan(plane.D));
    }
    // No far corners can be computed, so the box shrinks to the camera position and does not keep
    // its initial -1 to 1.
    EXPECT_EQ(frustum.BoundingBox.MinEdge, V3(1, 2, 3));
    EXPECT_EQ(frustum.BoundingBox.MaxEdge, V3(1, 2, 3));
}

TEST(ViewFrustum, AFarPlaneAtInfinityKeepsTheBoxAtTheCamera)
{
    // The infinite projection's far plane has a zero normal: no far corners exist.
    SViewFrustum frustum;
    frustum.CameraPosition = V3(4, 5, 6);
    Matrix infinite = fromGlm(glm::infinitePerspectiveLH(1.0f, 1.0f, 1.0f));
    // This puts the near term into the 0..1 depth range. The depth row is then (0, 0, 1, -1) and
    // the w row (0, 0, 1, 0), so the far plane, w minus depth, is (0, 0, 0, 1): a normal of
    // exactly zero.
    infinite[14] = -1;
    frustum.setFrom(infinite);
    EXPECT_EQ(frustum.BoundingBox.MinEdge, V3(4, 5, 6));
    EXPECT_EQ(frustum.BoundingBox.MaxEdge, V3(4, 5, 6));
}

TEST(ViewFrustum, TransformStatesMakeTheirProducts)
{
    SViewFrustum frustum;
    const glm::mat4 view =
        glm::lookAtLH(glm::vec3(3, 4, 5), glm::vec3(0, 0, 0), glm::vec3(0, 1, 0));
    const glm::mat4 projection = glm::perspectiveLH_ZO(1.0f, 1.5f, 1.0f, 200.0f);
    // A translation with uneven scaling does not commute with the other matrices, so a product
    // taken in the wrong order shows.
    const glm::mat4 world =
        glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(1, -2, 3)), glm::vec3(2, 3, 4));
    // Writing the matrices triggers nothing. The products are formed by setTransformState, and
    // only those belonging to the given state.
    frustum.Matrices[SViewFrustum::M_VIEW] = fromGlm(view);
    frustum.Matrices[SViewFrustum::M_PROJECTION] = fromGlm(projection);
    frustum.Matrices[SViewFrustum::M_WORLD] = fromGlm(world);

    // Neither the projection state nor an unknown one changes anything.
    for (int state : {2, 3, 7}) {
        frustum.setTransformState(static_cast<scene::E_TRANSFORMATION_STATE>(state));
        for (int i : {SViewFrustum::M_VIEW_PROJECTION, SViewFrustum::M_VIEW_INVERSE,
                      SViewFrustum::M_VIEW_PROJECTION_WORLD})
            EXPECT_TRUE(frustum.Matrices[i].isIdentity()) << state;
    }

    // The world state multiplies with the stored view-projection and does not refresh it from the
    // view and projection set above.
    frustum.setTransformState(scene::ETS_WORLD);
    // The view-projection is still the identity: the world matrix alone.
    expectMatrixNear(frustum.Matrices[SViewFrustum::M_VIEW_PROJECTION_WORLD], fromGlm(world));

    frustum.setTransformState(scene::ETS_VIEW);
    expectMatrixNear(frustum.Matrices[SViewFrustum::M_VIEW_PROJECTION], fromGlm(projection * view));
    expectMatrixNear(frustum.Matrices[SViewFrustum::M_VIEW_INVERSE], fromGlm(glm::inverse(view)));
    // The view state renewed the view-projection but left the product with the world stale, so the
    // world state has to follow it.
    frustum.setTransformState(scene::ETS_WORLD);
    expectMatrixNear(frustum.Matrices[SViewFrustum::M_VIEW_PROJECTION_WORLD],
                     fromGlm(projection * view * world));
}

// A camera at the origin looking along +z, 90 degrees wide and high, near 1, far 100: the side
// planes are x = ±z and y = ±z.
SViewFrustum squareFrustum()
{
    SViewFrustum frustum;
    frustum.Matrices[SViewFrustum::M_VIEW] =
        fromGlm(glm::lookAtLH(glm::vec3(0, 0, 0), glm::vec3(0, 0, 1), glm::vec3(0, 1, 0)));
    frustum.Matrices[SViewFrustum::M_PROJECTION] =
        fromGlm(glm::perspectiveLH_ZO(glm::half_pi<float>(), 1.0f, 1.0f, 100.0f));
    // The order matters: this call forms the view-projection that setFrom reads on the next line,
    // which would otherwise still be the identity.
    frustum.setTransformState(scene::ETS_VIEW);
    frustum.setFrom(frustum.Matrices[SViewFrustum::M_VIEW_PROJECTION]);
    return frustum;
}

TEST(ViewFrustum, BoxTable)
{
    // At depth z the sides lie at plus and minus z. The box across the left plane covers x -12 to
    // -9 at z up to 11, so part of it is inside; the one ending at x -20 is wholly outside. Behind
    // the camera at z -9 the left plane asks for x >= 9, which a box ending at x 1 misses.
    struct {
        const char* name;
        Box box;
        bool intersects, withoutBoxTest3;
    } cases[] = {
        {"inside", {-1, -1, 9, 1, 1, 11}, true, true},
        {"across the near plane", {-0.5f, -0.5f, 0, 0.5f, 0.5f, 2}, true, true},
        {"across the far plane", {-1, -1, 99, 1, 1, 101}, true, true},
        {"across the left plane", {-12, -1, 9, -9, 1, 11}, true, true},
        {"around the whole frustum", {-500, -500, -500, 500, 500, 500}, true, true},
        {"beyond the far plane", {-1, -1, 150, 1, 1, 160}, false, false},
        {"left of it", {-30, -1, 9, -20, 1, 11}, false, false},
        {"right of it", {20, -1, 9, 30, 1, 11}, false, false},
        // Only the side, far and box tests see these: the three-plane test passes them.
        {"above the top plane", {-1, 20, 9, 1, 30, 11}, false, true},
        {"below the bottom plane", {-1, -30, 9, 1, -20, 11}, false, true},
        {"before the near plane", {-0.1f, -0.1f, 0.2f, 0.1f, 0.1f, 0.5f}, false, true},
        // Inside the side planes' mirror image behind the camera.
        {"behind the camera", {-1, -1, -11, 1, 1, -9}, false, false},
        {"a point inside", {0, 0, 50, 0, 0, 50}, true, true},
    };
    // One frustum serves all rows, as both tests are const. The box around everything has no
    // corner inside it, so testing corners for containment would not be enough.
    const SViewFrustum frustum = squareFrustum();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(frustum.intersects(c.box), c.intersects);
        EXPECT_EQ(frustum.intersectsWithoutBoxTest3(c.box), c.withoutBoxTest3);
    }
}

TEST(ViewFrustum, TheBoxTestAloneRejectsWhatThePlanesWouldPass)
{
    SViewFrustum frustum = squareFrustum();
    // A box the planes accept but the stored bounding box does not reach.
    frustum.BoundingBox = Box(-1, -1, 0, 1, 1, 5);
    // The box starts at z 9 and the stored one ends at z 5, so the full test stops there, while
    // the three-plane test does not look at the stored box.
    EXPECT_FALSE(frustum.intersects(Box(-1, -1, 9, 1, 1, 11)));
    EXPECT_TRUE(frustum.intersectsWithoutBoxTest3(Box(-1, -1, 9, 1, 1, 11)));
}

}  // namespace
