// Scripted key, cursor and button sequences on a real camera in a scene manager: after every
// step the camera's position, target and up vector equal the numpy model in
// camera_animator_model.py, which follows the animators' steps in double precision.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "CameraAnimatorTestSupport.h"
#include "talvek/scene/CSceneNodeAnimatorCameraFPS.h"
#include "talvek/scene/CSceneNodeAnimatorCameraMaya.h"
#include "talvek/video/ReferenceModelTest.h"

namespace {

using namespace talvek;
using namespace camanimtest;
using testsupport::adopt;

// Float steps against a double model: rounding only, over a few dozen operations.
constexpr double kTolerance = 2e-5;

// Joins two fixtures: the engine with its manager and fake cursor comes from the base, the model's
// output from the nested Model. The suite hooks below pass gtest's calls on to Model, so its cases
// are ready before the first test runs.
class CameraAnimatorModel : public CameraAnimatorTest {
protected:
    static void SetUpTestSuite() { Model::SetUpTestSuite(); }
    static void TearDownTestSuite() { Model::TearDownTestSuite(); }

    // Used here for its static members alone. The using declarations make them public, so the
    // outer fixture and the tests can call them.
    struct Model : videotest::ReferenceModelTest<Model> {
        static constexpr const char* kScript =
            "talvek/scene/camera_animators/camera_animator_model.py";
        using videotest::ReferenceModelTest<Model>::SetUpTestSuite;
        using videotest::ReferenceModelTest<Model>::TearDownTestSuite;
        using videotest::ReferenceModelTest<Model>::cases;
        // Gives the inherited test body an empty definition. Model itself runs no test.
        void TestBody() override {}
    };

    // Does not check the stream. A failed read leaves the fail state set, so the callers check
    // once after a group of reads.
    static V3 readVector(std::istream& in)
    {
        V3 v;
        in >> v.X >> v.Y >> v.Z;
        return v;
    }
};

TEST_F(CameraAnimatorModel, FirstPersonScriptsFollowTheModel)
{
    const auto cases = Model::cases("fps");
    // Without the count, an empty list would skip the loop and the test would pass having compared
    // nothing.
    ASSERT_EQ(cases.size(), 4u);
    for (const std::string& line : cases) {
        std::istringstream in(line);
        int id, withCursor, noVertical;
        float rotateSpeed, moveSpeed, jumpSpeed;
        in >> id >> withCursor >> rotateSpeed >> moveSpeed >> jumpSpeed >> noVertical;
        SCOPED_TRACE("script " + std::to_string(id));
        const V3 position = readVector(in);
        const V3 target = readVector(in);
        const V3 up = readVector(in);
        int steps;
        in >> steps;
        ASSERT_FALSE(in.fail());

        scene::ICameraSceneNode* camera = addCamera("camera");
        ASSERT_NE(camera, nullptr);
        camera->setPosition(position);
        camera->setTarget(target);
        camera->setUpVector(up);
        camera->updateAbsolutePosition(false);
        // The fake cursor is shared by all scripts of the test, so it is put back to the middle
        // before the new animator can read the previous script's last position.
        cursor->moveTo(0.5f, 0.5f);
        // A null key map gives the default keys, which is why the events below can be built from
        // kDefaultKeys.
        const auto animator = adopt(new scene::CSceneNodeAnimatorCameraFPS(
            withCursor ? cursor.get() : nullptr, rotateSpeed, moveSpeed, jumpSpeed, nullptr, 0,
            noVertical != 0));
        camera->addAnimator(animator.get());

        // Bits of the actions now pressed. It starts at 0 because each script has a new animator.
        int held = 0;
        for (int step = 0; step < steps; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            float dt, mx, my;
            int keys;
            in >> dt >> mx >> my >> keys;
            const V3 expectedPosition = readVector(in);
            const V3 expectedTarget = readVector(in);
            ASSERT_FALSE(in.fail());
            for (int action = 0; action < 5; ++action) {
                // Sends events only for keys that changed. With held 1 and keys 5 the XOR is 4, so
                // action 2 is pressed and action 0, still down, gets no second event.
                if ((keys ^ held) & (1 << action)) {
                    EXPECT_TRUE(camera->onEvent(
                        keyEvent(kDefaultKeys[action], (keys & (1 << action)) != 0)));
                }
            }
            held = keys;
            // A negative x marks a step without pointer movement. With a cursor the new position
            // is set before the event goes out; without one only the event carries it, cut to
            // whole numbers.
            if (mx >= 0) {
                if (withCursor)
                    cursor->moveTo(mx, my);
                EXPECT_TRUE(
                    camera->onEvent(pointerEvent(6, static_cast<int>(mx), static_cast<int>(my))));
            }
            manager->update(dt, false);
            expectNear(camera->getPosition(), expectedPosition, kTolerance, "position");
            expectNear(camera->getTarget(), expectedTarget, kTolerance, "target");
        }
        // Left in the scene, this camera's animator would run again in later updates and could put
        // the shared cursor back to the centre during another script.
        camera->remove();
    }
}

TEST_F(CameraAnimatorModel, OrbitScriptsFollowTheModel)
{
    const auto cases = Model::cases("maya");
    ASSERT_EQ(cases.size(), 3u);
    for (const std::string& line : cases) {
        std::istringstream in(line);
        int id;
        float rotateSpeed, zoomSpeed, moveSpeed;
        in >> id >> rotateSpeed >> zoomSpeed >> moveSpeed;
        SCOPED_TRACE("script " + std::to_string(id));
        const V3 position = readVector(in);
        const V3 target = readVector(in);
        int steps;
        in >> steps;
        ASSERT_FALSE(in.fail());

        scene::ICameraSceneNode* camera = addCamera("camera");
        ASSERT_NE(camera, nullptr);
        camera->setPosition(position);
        camera->setTarget(target);
        camera->updateAbsolutePosition(false);
        // The frustum the first step sees: the camera as placed.
        manager->drawAll();
        // Has to come before the animator is made, since its constructor takes the starting mouse
        // position from the cursor control.
        cursor->moveTo(0.5f, 0.5f);
        const auto animator = adopt(new scene::CSceneNodeAnimatorCameraMaya(
            cursor.get(), rotateSpeed, zoomSpeed, moveSpeed));
        camera->addAnimator(animator.get());

        int held = 0;
        for (int step = 0; step < steps; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            float mx, my;
            int buttons;
            in >> mx >> my >> buttons;
            const V3 expectedPosition = readVector(in);
            const V3 expectedTarget = readVector(in);
            const V3 expectedUp = readVector(in);
            ASSERT_FALSE(in.fail());
            // The move is sent before the button changes, so a button pressed in this step goes
            // down at the new position.
            cursor->moveTo(mx, my);
            EXPECT_TRUE(camera->onEvent(pointerEvent(6)));
            for (int button = 0; button < 3; ++button) {
                if ((buttons ^ held) & (1 << button)) {
                    const bool down = (buttons & (1 << button)) != 0;
                    // Codes 0 to 2 press a button and 3 to 5 release it: button 1 sends 1 when it
                    // goes down and 4 when it comes up.
                    EXPECT_TRUE(camera->onEvent(pointerEvent(down ? button : button + 3)));
                }
            }
            held = buttons;
            // Draws as well as updates, so the next step sees a frustum built from this step's
            // camera.
            frame(16);
            expectNear(camera->getPosition(), expectedPosition, kTolerance, "position");
            expectNear(camera->getTarget(), expectedTarget, kTolerance, "target");
            expectNear(camera->getUpVector(), expectedUp, kTolerance, "up");
        }
        camera->remove();
    }
}

}  // namespace
