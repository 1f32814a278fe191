// Screen positions to rays and world points to screen positions through a real camera node on
// the null driver's 800 x 480 view port, at the four screen orientations; orthographic cameras,
// the points the projection treats specially, and the cases without a camera or a view port.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "talvek/scene/CCameraSceneNode.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/scene/CameraTestSupport.h"
#include "talvek/scene/ISceneCollisionManager.h"
#include "talvek/scene/SViewFrustum.h"
#include "talvek/video/StreamTestSupport.h"
#include "testsupport/talvek/Adopt.h"

namespace {

using namespace talvek;
using namespace cameratest;
using boost::intrusive_ptr;
using scene::CCameraSceneNode;
using testsupport::adopt;
using Pos = core::position2d<int>;
using Line = core::line3d<float>;

// Sends pixels out as rays and projects points on those rays back, expecting the starting pixel
// again, and pins down the fixed answers given when no projection is possible. The fixture sets up
// an 800 x 480 view port once, and activeCamera() then attaches a camera, makes it the active one
// and builds its matrices. The orientation has to be set on the driver before that call, since the
// matrices are built for the value it holds then. Tests that loop over the orientations remove
// their camera at the end of each round, so the next round starts with its own.
class CollisionScreen : public streamtest::EngineTest {
protected:
    CollisionScreen()
    {
        driver.pushRenderTarget(adopt(new CSizedRenderTarget(800, 480)));
        driver.setViewport(core::rect<int>(0, 0, 800, 480));
        collision = manager->getSceneCollisionManager();
    }

    // The active camera, its matrices and frustum built for the driver's orientation.
    intrusive_ptr<CCameraSceneNode> activeCamera(const V3& position, const V3& target)
    {
        intrusive_ptr<CCameraSceneNode> node =
            adopt(new CCameraSceneNode(-1, position, target, false));
        manager->getRootSceneNode()->addChild(node.get());
        manager->setActiveCamera(node.get());
        // Builds the matrices and the frustum from the driver's current orientation. Without this
        // call the camera would be active but not yet ready for the projections the tests ask for.
        node->onRegisterSceneNode();
        return node;
    }

    // Screen positions spread over the whole view port in the given orientation.
    std::vector<Pos> screenGrid() const
    {
        std::vector<Pos> grid;
        // Nine columns by seven rows, 63 positions. x runs from 3 to 3 + 8 * 99 = 795 and y from 2
        // to 2 + 6 * 79 = 476, so the grid reaches close to every edge of 800 x 480 without
        // touching one.
        for (int ix = 0; ix <= 8; ++ix)
            for (int iy = 0; iy <= 6; ++iy) {
                int x = 3 + ix * 99;
                int y = 2 + iy * 79;
                // Rewrites x and y in place from the unrotated layout to the position on the
                // turned screen, which is what the collision manager takes as input.
                driver.Orientation3D_Internal2ScreenPos(x, y);
                grid.emplace_back(x, y);
            }
        return grid;
    }

    // The way back ends in whole pixels after float arithmetic, so rounding may move a coordinate
    // by one; a wrong axis or sign at some orientation would be off by far more on most of the
    // grid.
    static void expectWithinAPixel(const Pos& actual, const Pos& expected)
    {
        EXPECT_LE(std::abs(actual.X - expected.X), 1) << actual.X << " for " << expected.X;
        EXPECT_LE(std::abs(actual.Y - expected.Y), 1) << actual.Y << " for " << expected.Y;
    }

    // Declared before the manager, which keeps its address: members are destroyed in reverse
    // order, so the driver outlives the manager.
    CCameraDriver driver;
    intrusive_ptr<scene::CSceneManager> manager = adopt(new scene::CSceneManager(
        &driver, driver.device.getFileSystem(), nullptr, nullptr, nullptr));
    scene::ISceneCollisionManager* collision = nullptr;
};

TEST_F(CollisionScreen, RaysProjectBackOntoTheirPixelAtEveryOrientation)
{
    for (int o = 0; o < 4; ++o) {
        SCOPED_TRACE(o);
        // Must precede activeCamera(), which builds the matrices for this orientation.
        driver.orientation = static_cast<video::E_ORTHO_ORIENTATION>(o);
        intrusive_ptr<CCameraSceneNode> camera = activeCamera(V3(3, 40, -200), V3(10, 0, 50));
        for (const Pos& pixel : screenGrid()) {
            SCOPED_TRACE(testing::Message() << pixel.X << "," << pixel.Y);
            // A null camera stands for the active one. The second projection below names the
            // camera explicitly, and both ways have to agree.
            const Line ray = collision->getRayFromScreenCoordinates(pixel, nullptr);
            EXPECT_EQ(ray.start, V3(3, 40, -200)) << "a perspective ray starts at the camera";
            expectWithinAPixel(collision->getScreenCoordinatesFrom3DPosition(ray.end, nullptr),
                               pixel);
            // A point a quarter of the way along has to land on the same pixel as the end, which
            // shows that the whole ray lies under the pixel and not just its far end.
            const V3 middle = ray.start + (ray.end - ray.start) * 0.25f;
            expectWithinAPixel(collision->getScreenCoordinatesFrom3DPosition(middle, camera.get()),
                               pixel);
        }
        // Detaches the camera from the root node before the next orientation attaches another.
        camera->remove();
    }
}

TEST_F(CollisionScreen, OrthographicRaysStartOnTheCameraPlaneUnderTheirPixel)
{
    for (int o = 0; o < 4; ++o) {
        SCOPED_TRACE(o);
        driver.orientation = static_cast<video::E_ORTHO_ORIENTATION>(o);
        intrusive_ptr<CCameraSceneNode> camera = activeCamera(V3(0, 0, -100), V3(0, 0, 0));
        // The volume is 800 by 480 units wide and high, one unit for each pixel, with depths from
        // 1 to 500.
        Matrix ortho = fromGlm(glm::orthoLH_ZO(-400.0f, 400.0f, -240.0f, 240.0f, 1.0f, 500.0f));
        // A matrix set by hand has not been turned for the screen yet, so the test applies the
        // orientation itself before handing it over.
        video::IVideoDriver::Orientation3DProjectionTransform(ortho.pointer(), driver.orientation);
        camera->setProjectionMatrix(ortho, true);
        // activeCamera() has already built the frustum from the default projection; registering
        // again rebuilds it from the orthographic one.
        camera->onRegisterSceneNode();
        for (const Pos& pixel : screenGrid()) {
            SCOPED_TRACE(testing::Message() << pixel.X << "," << pixel.Y);
            const Line ray = collision->getRayFromScreenCoordinates(pixel, camera.get());
            // The starting points differ from pixel to pixel but share the camera's depth, z -100,
            // instead of meeting in the camera's position.
            EXPECT_NEAR(ray.start.Z, -100.0f, 1e-3f);
            EXPECT_NEAR((ray.end - ray.start).normalize().Z, 1.0f, 1e-5f) << "parallel rays";
            const V3 inside = ray.start + (ray.end - ray.start) * 0.5f;
            expectWithinAPixel(collision->getScreenCoordinatesFrom3DPosition(inside, nullptr),
                               pixel);
        }
        camera->remove();
    }
}

TEST_F(CollisionScreen, TheCentrePixelLooksAlongTheCameraAndTheCornerAtTheFarCorner)
{
    intrusive_ptr<CCameraSceneNode> camera = activeCamera(V3(0, 0, 0), V3(0, 0, 100));
    // Divisions in float: a pixel inside the screen maps inside the far plane, not to its corner.
    const Line centre = collision->getRayFromScreenCoordinates(Pos(400, 240), nullptr);
    const V3 direction = (centre.end - centre.start).normalize();
    EXPECT_NEAR(direction.X, 0.0f, 1e-5f);
    EXPECT_NEAR(direction.Y, 0.0f, 1e-5f);
    // The ray ends on the far plane, and as this camera sits at the origin looking along +z, the
    // end's z is the far distance itself.
    EXPECT_NEAR(centre.end.Z, camera->getFarValue(), 0.5f);
    const Line corner = collision->getRayFromScreenCoordinates(Pos(0, 0), nullptr);
    const scene::SViewFrustum& f = *camera->getViewFrustum();
    V3 farLeftUp;
    // The far corner is where the far, top and left planes meet. The test stops here if they do
    // not, because the comparisons below would read a point that was not computed.
    ASSERT_TRUE(f.Planes[scene::SViewFrustum::VF_FAR].getIntersectionWithPlanes(
        f.Planes[scene::SViewFrustum::VF_TOP], f.Planes[scene::SViewFrustum::VF_LEFT], farLeftUp));
    EXPECT_NEAR(corner.end.X, farLeftUp.X, 0.5f);
    EXPECT_NEAR(corner.end.Y, farLeftUp.Y, 0.5f);
    EXPECT_NEAR(corner.end.Z, farLeftUp.Z, 0.5f);
    // The far plane's upper left corner lies up and to the left on the screen.
    EXPECT_GT(farLeftUp.Y, 0.0f);
}

TEST_F(CollisionScreen, PointsBehindOnAndWithoutTheCamera)
{
    // These two checks need to run before activeCamera(). A missing camera is answered with
    // (-1000, -1000), which differs from the (-10000, -10000) given for a point behind the camera.
    EXPECT_EQ(collision->getScreenCoordinatesFrom3DPosition(V3(0, 0, 10), nullptr),
              Pos(-1000, -1000));
    EXPECT_EQ(collision->getRayFromScreenCoordinates(Pos(400, 240), nullptr),
              Line(V3(0, 0, 0), V3(0, 0, 0)));
    intrusive_ptr<CCameraSceneNode> camera = activeCamera(V3(5, 6, 7), V3(5, 6, 100));
    // The camera stands at z 7 looking towards z 100, so z -50 is 57 units behind it.
    EXPECT_EQ(collision->getScreenCoordinatesFrom3DPosition(V3(5, 6, -50), nullptr),
              Pos(-10000, -10000));
    // On the camera plane w is 0 and divides by 1: the camera's own position is the centre.
    EXPECT_EQ(collision->getScreenCoordinatesFrom3DPosition(V3(5, 6, 7), nullptr), Pos(400, 240));
    // Next to the camera plane the position is far off screen, but still a number.
    const Pos near = collision->getScreenCoordinatesFrom3DPosition(V3(1e6f, 6, 7.0001f), nullptr);
    // The point is 1e6 to the side and about 0.0001 in front, a ratio near 1e10. The exact pixel
    // has no meaning at that size, so the test asks for a large magnitude and nothing more.
    EXPECT_GT(std::abs(near.X), 100000);
}

TEST_F(CollisionScreen, ExtremeScreenPositionsStillGiveRaysAtEveryOrientation)
{
    for (int o = 0; o < 4; ++o) {
        SCOPED_TRACE(o);
        driver.orientation = static_cast<video::E_ORTHO_ORIENTATION>(o);
        intrusive_ptr<CCameraSceneNode> camera = activeCamera(V3(0, 0, 0), V3(0, 0, 100));
        // Integer arithmetic on these positions would overflow: 800 minus the smallest int, for
        // example, does not fit an int.
        for (const Pos& pixel :
             {Pos(std::numeric_limits<int>::min(), 0), Pos(0, std::numeric_limits<int>::max()),
              Pos(std::numeric_limits<int>::max(), std::numeric_limits<int>::min())}) {
            const Line ray = collision->getRayFromScreenCoordinates(pixel, nullptr);
            EXPECT_EQ(ray.start, V3(0, 0, 0));
            // Where such a ray points is left open; its end has to be finite.
            EXPECT_TRUE(std::isfinite(ray.end.X) && std::isfinite(ray.end.Y) &&
                        std::isfinite(ray.end.Z));
        }
        camera->remove();
    }
}

TEST_F(CollisionScreen, AViewPortWithoutWidthOrHeightGivesTheZeroSegment)
{
    intrusive_ptr<CCameraSceneNode> camera = activeCamera(V3(0, 0, 0), V3(0, 0, 100));
    const Line zero(V3(0, 0, 0), V3(0, 0, 0));
    // Width and height are each set to zero alone, as each would be a divisor of its own. The
    // active camera is present, so the zero segment comes from the view port and not from a
    // missing camera.
    driver.setViewport(core::rect<int>(0, 0, 0, 480));
    EXPECT_EQ(collision->getRayFromScreenCoordinates(Pos(10, 10), nullptr), zero);
    driver.setViewport(core::rect<int>(0, 0, 800, 0));
    EXPECT_EQ(collision->getRayFromScreenCoordinates(Pos(10, 10), nullptr), zero);
    // The view port still has no height here, so picking gets no usable ray and finds no node,
    // although mask 0 would accept any id.
    EXPECT_EQ(collision->getSceneNodeFromScreenCoordinatesBB(Pos(10, 10), 0, false), nullptr);
}

}  // namespace
