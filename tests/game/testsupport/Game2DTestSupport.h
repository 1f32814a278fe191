// What the game's 2D tests share: a screen of a given size in pixels on Mesa's GL ES 2.0 driver
// (or on the null driver, for tests that only measure), an application on its device, and a data
// root in a temporary folder holding the default effects of the built-in materials, the files a
// test adds and their index (data/Res.array), read by the resource manager. When the screen goes,
// everything process-wide it set is set back: the resource manager is destroyed, the sprite
// texture table forgotten, the data root and the application instance are the previous ones
// again.
//
// Use REQUIRE_GAME_2D in a test: it skips the test only when no EGL display can be had (and
// fails it when TALVEK_REQUIRE_GL is set, as the test script does), and fails it when the screen
// cannot be made. Objects that hold textures, materials or resource blocks must die before it:
// declare them after it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "databuild/DefaultEffects.h"
#include "databuild/ResArray.h"
#include "generic/anim/ASprite.h"
#include "generic/core/Application.h"
#include "generic/res/FileManager.h"
#include "talvek/AppPath.h"
#include "talvek/IDevice.h"
#include "talvek/video/EDriverType.h"
#include "talvek/video/IVideoDriver.h"
#include "talvek/video/SColor.h"
#include "testsupport/GlesContext.h"
#include "testsupport/LogCapture.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"
#include "testsupport/talvek/Adopt.h"

namespace game2dtest {

enum class Driver { Gles2, Null };

// The shell with none of the game's parts, as the game class would start it.
class TestApplication : public Application {};

class Screen {
public:
    // The files are written below the data root with their index before the resource manager
    // reads it.
    explicit Screen(int width = 800, int height = 480, Driver driver = Driver::Gles2,
                    const std::vector<databuild::RootFile>& files = {})
        : m_width(width), m_height(height), m_driver(driver)
    {
        std::memcpy(m_previousRoot, m_gAppPath, sizeof m_previousRoot);
        if (m_driver == Driver::Gles2) {
            testsupport::GlesContextOptions gl;
            gl.version = testsupport::GlesVersion::ES2;
            gl.width = m_width;
            gl.height = m_height;
            m_context.emplace(gl);
            if (m_context->status() != testsupport::GlesContext::Status::Ready) {
                m_error = "no GL ES 2.0 context: " + m_context->error();
                return;
            }
        }
        std::snprintf(m_gAppPath, sizeof m_gAppPath, "%s/", m_root.path().c_str());
        if (!databuild::writeDefaultEffects(m_root.path(), m_error))
            return;
        const talvek::video::E_DRIVER_TYPE type =
            m_driver == Driver::Gles2 ? talvek::video::EDT_OGLES_BEST : talvek::video::EDT_NULL;
        m_device = testsupport::adopt(
            talvek::createDevice(type, talvek::core::dimension2d<int>(m_width, m_height), 16, false,
                                 false, false, nullptr));
        const talvek::video::E_DRIVER_TYPE expected =
            m_driver == Driver::Gles2 ? talvek::video::EDT_OGLES2 : talvek::video::EDT_NULL;
        if (!m_device || !m_device->getVideoDriver() ||
            m_device->getVideoDriver()->getDriverType() != expected) {
            m_error = "no device of driver type " + std::to_string(expected);
            return;
        }
        m_previousApplication = Application::s_instance;
        m_application = std::make_unique<TestApplication>();
        m_application->InitWin32(m_device.get(), 0, nullptr);
        if (!index(files))
            return;
        m_ready = true;
        log.clear();
    }
    ~Screen()
    {
        FileManager::Destroy();
        ASprite::ForgetTextureTable();
        if (m_application) {
            m_application.reset();
            Application::s_instance = m_previousApplication;
        }
        m_device.reset();
        std::memcpy(m_gAppPath, m_previousRoot, sizeof m_gAppPath);
    }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // No EGL display on this machine (the test may skip).
    bool noDisplay() const
    {
        return m_context && m_context->status() == testsupport::GlesContext::Status::NoDisplay;
    }
    bool ready() const { return m_ready; }
    const std::string& error() const { return m_error; }

    int width() const { return m_width; }
    int height() const { return m_height; }
    // The data root, without a trailing '/'.
    const std::string& root() const { return m_root.path(); }
    const testsupport::TempDir& folder() const { return m_root; }

    // Writes the files and a new index of them, and makes the resource manager anew from it.
    // False (with the reason in error()) when the kit cannot write them.
    bool index(const std::vector<databuild::RootFile>& files)
    {
        m_index = databuild::writeDataRoot(m_root.path(), files, false);
        if (!m_index.ok) {
            m_error = "the data root: " + m_index.error;
            return false;
        }
        reloadIndex();
        return true;
    }
    // The resource manager made anew from the index in the root now (after a test wrote the
    // root itself, e.g. with databuild::writeFontRoot). The sprite texture table stays what the
    // process read first, as in the game; a test that changes it forgets it itself.
    void reloadIndex()
    {
        FileManager::Destroy();
        FileManager::Init();
    }
    // The index index() wrote last: ids by dvd name.
    const databuild::ResArray& resources() const { return m_index; }

    talvek::IDevice& device() const { return *m_device; }
    talvek::video::IVideoDriver& driver() const { return *m_device->getVideoDriver(); }
    Application& application() const { return *m_application; }
    // Null on the null driver.
    testsupport::GlesContext* context() { return m_context ? &*m_context : nullptr; }

    // Clears the screen to the colour and runs the draws inside a 2D scene.
    template <class Draw> void frame(talvek::video::SColor clear, Draw draw)
    {
        talvek::video::IVideoDriver& video = driver();
        video.setClearColor(clear);
        video.clearBuffers(3);
        video.beginScene();
        video.beginScene2D();
        draw();
        video.endScene2D();
        video.endScene();
    }

    // The pixel at screen (x, y), y down as the 2D driver counts it, as 0xRRGGBBAA (0 on the
    // null driver).
    std::uint32_t pixel(int x, int y) const
    {
        return m_context ? m_context->pixel(x, m_height - 1 - y) : 0;
    }
    // The whole screen as RGBA bytes, the top row first (empty on the null driver).
    std::vector<std::uint8_t> pixels() const
    {
        if (!m_context)
            return {};
        const std::vector<std::uint8_t> bottomUp = m_context->readPixels();
        std::vector<std::uint8_t> topDown(bottomUp.size());
        const std::size_t row = std::size_t(m_width) * 4;
        for (int y = 0; y < m_height; ++y)
            std::memcpy(&topDown[std::size_t(y) * row],
                        &bottomUp[std::size_t(m_height - 1 - y) * row], row);
        return topDown;
    }

    // Lines logged since the screen was ready.
    testsupport::LogCapture log;

private:
    int m_width;
    int m_height;
    Driver m_driver;
    std::optional<testsupport::GlesContext> m_context;
    testsupport::TempDir m_root;
    char m_previousRoot[talvek::APP_PATH_SIZE];
    boost::intrusive_ptr<talvek::IDevice> m_device;
    Application* m_previousApplication = nullptr;
    std::unique_ptr<TestApplication> m_application;
    databuild::ResArray m_index;
    std::string m_error;
    bool m_ready = false;
};

// Each channel of two 0xRRGGBBAA pixels within the tolerance.
inline bool near(std::uint32_t a, std::uint32_t b, int tolerance)
{
    for (int shift = 0; shift < 32; shift += 8) {
        const int d = int(a >> shift & 0xFF) - int(b >> shift & 0xFF);
        if (d > tolerance || d < -tolerance)
            return false;
    }
    return true;
}

inline std::string hex(std::uint32_t pixel)
{
    return testsupport::hexOf(pixel);
}

}  // namespace game2dtest

#define REQUIRE_GAME_2D(var, ...)                                                                  \
    game2dtest::Screen var{__VA_ARGS__};                                                           \
    if (var.noDisplay()) {                                                                         \
        if (testsupport::glRequired())                                                             \
            FAIL() << "GL is required but no EGL display: " << var.error();                        \
        GTEST_SKIP() << "no EGL display: " << var.error();                                         \
    }                                                                                              \
    ASSERT_TRUE(var.ready()) << var.error()
