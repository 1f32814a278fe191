// What the scene-object tests share: a screen on Mesa's GL ES 2.0 or 1.1 driver (800 x 480) with
// an application on its device that counts its loading-screen refreshes, a data root holding the
// default effects, the special effects ("CustomEffect.bdae"), the kit's scene-object scenes and
// whatever a test adds, indexed and read by the resource manager; the effect manager made on the
// device. A camera can be put into the scene; frame() draws the scene manager's tree.
//
// When the screen goes, everything process-wide it set is set back. Objects holding scene nodes
// or materials must die before it: declare them after it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Video/EffectManager.h"
#include "databuild/DefaultEffects.h"
#include "databuild/GameScenes.h"
#include "databuild/ResArray.h"
#include "generic/core/Application.h"
#include "generic/res/FileManager.h"
#include "talvek/AppPath.h"
#include "talvek/IDevice.h"
#include "talvek/scene/CCameraSceneNode.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/video/IVideoDriver.h"
#include "talvek/video/SColor.h"
#include "testsupport/GlesContext.h"
#include "testsupport/LogCapture.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"
#include "testsupport/talvek/Adopt.h"

namespace scenetest {

using testsupport::GlesVersion;

constexpr int kWidth = 800;
constexpr int kHeight = 480;

// Counts its loading-screen refreshes and notes at each whether the driver builds mip-maps.
class CountingApplication : public Application {
public:
    void _LoadingRefreshCallback() override
    {
        ++refreshes;
        if (GetDevice() && GetDevice()->getVideoDriver() &&
            GetDevice()->getVideoDriver()->getOption(talvek::video::EDO_MIPMAPS))
            ++refreshesWithMipMaps;
    }
    int refreshes = 0;
    int refreshesWithMipMaps = 0;
};

inline const char* versionName(GlesVersion version)
{
    return version == GlesVersion::ES2 ? "ES2" : "ES1";
}

class SceneScreen {
public:
    explicit SceneScreen(GlesVersion version, const std::vector<databuild::RootFile>& extra = {})
        : m_version(version)
    {
        std::memcpy(m_previousRoot, m_gAppPath, sizeof m_previousRoot);
        testsupport::GlesContextOptions gl;
        gl.version = version;
        gl.width = kWidth;
        gl.height = kHeight;
        m_context.emplace(gl);
        if (m_context->status() != testsupport::GlesContext::Status::Ready) {
            m_error = "no GL ES context: " + m_context->error();
            return;
        }
        std::snprintf(m_gAppPath, sizeof m_gAppPath, "%s/", m_root.path().c_str());
        if (!databuild::writeDefaultEffects(m_root.path(), m_error) ||
            !databuild::writeCustomEffects(m_root.path(), m_error))
            return;
        m_device = testsupport::adopt(talvek::createDevice(
            talvek::video::EDT_OGLES_BEST, talvek::core::dimension2d<int>(kWidth, kHeight), 16,
            false, false, false, nullptr));
        const talvek::video::E_DRIVER_TYPE expected =
            version == GlesVersion::ES2 ? talvek::video::EDT_OGLES2 : talvek::video::EDT_OGLES1;
        if (!m_device || !m_device->getVideoDriver() ||
            m_device->getVideoDriver()->getDriverType() != expected) {
            m_error = "no device of driver type " + std::to_string(expected);
            return;
        }
        m_previousApplication = Application::s_instance;
        m_application = std::make_unique<CountingApplication>();
        m_application->InitWin32(m_device.get(), 0, nullptr);
        std::vector<databuild::RootFile> files = databuild::sceneObjectFiles();
        files.insert(files.end(), extra.begin(), extra.end());
        m_index = databuild::writeDataRoot(m_root.path(), files, false);
        if (!m_index.ok) {
            m_error = "the data root: " + m_index.error;
            return;
        }
        FileManager::Destroy();
        FileManager::Init();
        EffectManager::DestroyInstance();
        EffectManager::GetInstance(m_device.get())->InitSpecialEffectMateiral();
        m_ready = true;
        log.clear();
    }
    ~SceneScreen()
    {
        if (m_camera) {
            m_camera->remove();
            m_camera.reset();
        }
        EffectManager::DestroyInstance();
        FileManager::Destroy();
        if (m_application) {
            m_application.reset();
            Application::s_instance = m_previousApplication;
        }
        m_device.reset();
        std::memcpy(m_gAppPath, m_previousRoot, sizeof m_gAppPath);
    }
    SceneScreen(const SceneScreen&) = delete;
    SceneScreen& operator=(const SceneScreen&) = delete;

    bool noDisplay() const
    {
        return m_context && m_context->status() == testsupport::GlesContext::Status::NoDisplay;
    }
    bool ready() const { return m_ready; }
    const std::string& error() const { return m_error; }
    GlesVersion version() const { return m_version; }
    const std::string& root() const { return m_root.path(); }

    talvek::IDevice& device() const { return *m_device; }
    talvek::video::IVideoDriver& driver() const { return *m_device->getVideoDriver(); }
    talvek::scene::CSceneManager& scenes() const { return *m_device->getSceneManager(); }
    CountingApplication& application() const { return *m_application; }

    // The active camera at `position` looking at `target` (made on first use).
    talvek::scene::CCameraSceneNode& camera(const talvek::core::vector3d<float>& position,
                                            const talvek::core::vector3d<float>& target)
    {
        if (!m_camera) {
            m_camera = testsupport::adopt(
                new talvek::scene::CCameraSceneNode(-1, position, target, false));
            scenes().getRootSceneNode()->addChild(m_camera.get());
            scenes().setActiveCamera(m_camera.get());
        }
        m_camera->setPosition(position);
        m_camera->setTarget(target);
        m_camera->updateAbsolutePosition(false);
        return *m_camera;
    }

    // One frame of the scene manager's tree on a clear colour.
    void frame(talvek::video::SColor clear = talvek::video::SColor(255, 0, 0, 0))
    {
        talvek::video::IVideoDriver& video = driver();
        video.setClearColor(clear);
        video.clearBuffers(3);
        video.beginScene();
        scenes().drawAll();
        video.endScene();
    }
    // The pixel at screen (x, y), y down, as 0xRRGGBBAA.
    std::uint32_t pixel(int x, int y) const { return m_context->pixel(x, kHeight - 1 - y); }

    testsupport::LogCapture log;

private:
    GlesVersion m_version;
    std::optional<testsupport::GlesContext> m_context;
    testsupport::TempDir m_root;
    char m_previousRoot[talvek::APP_PATH_SIZE];
    boost::intrusive_ptr<talvek::IDevice> m_device;
    Application* m_previousApplication = nullptr;
    std::unique_ptr<CountingApplication> m_application;
    boost::intrusive_ptr<talvek::scene::CCameraSceneNode> m_camera;
    databuild::ResArray m_index;
    std::string m_error;
    bool m_ready = false;
};

// RGB of a pixel within the tolerance of a colour.
inline bool nearRgb(std::uint32_t pixel, const std::array<uint8_t, 4>& rgba, int tolerance = 2)
{
    for (int c = 0; c < 3; ++c) {
        const int d = int(pixel >> (24 - 8 * c) & 0xFF) - int(rgba[c]);
        if (d > tolerance || d < -tolerance)
            return false;
    }
    return true;
}

inline std::string hex(std::uint32_t pixel)
{
    return testsupport::hexOf(pixel);
}

}  // namespace scenetest

#define REQUIRE_SCENE_SCREEN(var, ...)                                                             \
    scenetest::SceneScreen var{__VA_ARGS__};                                                       \
    if (var.noDisplay()) {                                                                         \
        if (testsupport::glRequired())                                                             \
            FAIL() << "GL is required but no EGL display: " << var.error();                        \
        GTEST_SKIP() << "no EGL display: " << var.error();                                         \
    }                                                                                              \
    ASSERT_TRUE(var.ready()) << var.error()
