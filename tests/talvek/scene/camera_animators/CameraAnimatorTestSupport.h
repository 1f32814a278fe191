// What the camera animator tests share: a scene manager over a null driver whose cursor control
// is a settable fake, cameras made by the manager's node factory, and the events a device would
// post, sent through the camera the way input reaches its animators.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "../FakeCursorControl.h"
#include "talvek/SEvent.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/scene/ICameraSceneNode.h"
#include "talvek/video/StreamTestSupport.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/scene/SceneDoubles.h"

namespace camanimtest {

using V3 = talvek::core::vector3d<float>;

// The default first-person keys: forward, backward, strafe +side, strafe -side, jump.
constexpr int kDefaultKeys[5] = {38, 40, 37, 39, 74};

inline talvek::SEvent keyEvent(int key, bool down)
{
    talvek::SEvent event{};
    event.EventType = talvek::EET_KEY_INPUT_EVENT;
    event.KeyInput.Key = key;
    event.KeyInput.PressedDown = down;
    return event;
}

inline talvek::SEvent pointerEvent(int what, int x = 0, int y = 0)
{
    talvek::SEvent event{};
    event.EventType = talvek::EET_POINTER_INPUT_EVENT;
    event.PointerInput.X = x;
    event.PointerInput.Y = y;
    event.PointerInput.Event = static_cast<talvek::EPOINTER_INPUT_EVENT>(what);
    return event;
}

// The distance from expected within tolerance x max(1, |expected|): float rounding of a long
// vector shows in its small components too.
inline void expectNear(const V3& actual, const V3& expected, double tolerance,
                       const std::string& what)
{
    const double dx = static_cast<double>(actual.X) - expected.X;
    const double dy = static_cast<double>(actual.Y) - expected.Y;
    const double dz = static_cast<double>(actual.Z) - expected.Z;
    const double length = std::sqrt(static_cast<double>(expected.X) * expected.X +
                                    static_cast<double>(expected.Y) * expected.Y +
                                    static_cast<double>(expected.Z) * expected.Z);
    EXPECT_LE(std::sqrt(dx * dx + dy * dy + dz * dz), tolerance * std::fmax(1.0, length))
        << what << ": (" << actual.X << ", " << actual.Y << ", " << actual.Z << ") expected ("
        << expected.X << ", " << expected.Y << ", " << expected.Z << ")";
}

// Members are public so that tables of cases can script the fixture.
class CameraAnimatorTest : public streamtest::EngineTest {
public:
    // A camera of the manager's factory ("cameraFPS", "cameraMaya", "camera") below the root.
    talvek::scene::ICameraSceneNode* addCamera(const char* typeName)
    {
        talvek::scene::ISceneNode* node = manager->addSceneNode(typeName);
        EXPECT_NE(node, nullptr) << typeName;
        EXPECT_EQ(node ? node->getType() : talvek::scene::ESNT_UNKNOWN, talvek::scene::ESNT_CAMERA);
        return static_cast<talvek::scene::ICameraSceneNode*>(node);
    }

    // One animation step of dtMs, then one frame (which rebuilds the active camera's frustum).
    void frame(float dtMs)
    {
        manager->update(dtMs, false);
        manager->drawAll();
    }

    testsupport::scene::CLoggingDriver driver;
    boost::intrusive_ptr<scenetest::FakeCursorControl> cursor =
        testsupport::adopt(new scenetest::FakeCursorControl());
    boost::intrusive_ptr<talvek::scene::CSceneManager> manager =
        testsupport::adopt(new talvek::scene::CSceneManager(&driver, driver.device.getFileSystem(),
                                                            cursor.get(), nullptr, nullptr));
};

}  // namespace camanimtest
