// The device of this platform. The host owns the window and the GL surface, so the window
// operations only report; the driver is the null driver (type 0) or the best GL ES driver
// (type 1: 2.0, else 1.1). Renderer thread only.
#pragma once

#include <vector>

#include "talvek/IDevice.h"
#include "talvek/gui/ICursorControl.h"

namespace talvek {

class CAndroidDevice : public IDevice {
public:
    explicit CAndroidDevice(const SCreationParameters& parameters);

    // The driver re-sends what a lost context dropped (the application calls this once the
    // textures are back).
    void reinitDriver() override;
    void yield() override;
    // With pauseTimer, a running timer is stopped for the sleep.
    void sleep(unsigned ms, bool pauseTimer) override;
    void setWindowCaption(const char16_t*) override {}
    bool isWindowActive() const override { return m_focused && !m_minimized; }
    bool isWindowFocused() const override { return m_focused; }
    bool isWindowMinimized() const override { return m_minimized; }
    void closeDevice() override { m_closeRequested = true; }
    void setResizeAble(bool) override {}
    // Ticks the timer.
    bool runImpl() override;

    unsigned getWidth() const { return m_width; }
    unsigned getHeight() const { return m_height; }

    class CCursorControl : public gui::ICursorControl {
    public:
        explicit CCursorControl(CAndroidDevice* device);

        void setVisible(bool visible) override { m_visible = visible; }
        bool isVisible() const override { return m_visible; }
        void setPosition(const core::position2d<float>& position) override;
        void setPosition(float x, float y) override;
        void setPosition(const core::position2d<int>& position) override;
        void setPosition(int x, int y) override;
        core::position2d<int> getPosition() override { return m_position; }
        core::position2d<float> getRelativePosition() override;
        // Heights and widths that are zero or odd grow by one.
        void setReferenceRect(core::rect<int>* rect) override;

        bool isNullDriver() const { return m_nullDriver; }
        bool usesReferenceRect() const { return m_useReferenceRect; }
        const core::rect<int>& getReferenceRect() const { return m_referenceRect; }

    private:
        CAndroidDevice* m_device;
        core::position2d<int> m_position;
        core::rect<int> m_referenceRect;
        bool m_visible = true;
        bool m_nullDriver;
        bool m_useReferenceRect = false;
    };

private:
    bool createWindow() { return true; }
    void createKeyMap() {}
    void createDriver();

    unsigned m_width;
    unsigned m_height;
    bool m_closeRequested = false;
    bool m_focused = false;
    bool m_minimized = false;
    // Key codes of the host, never filled here.
    std::vector<std::uint64_t> m_keyMap;
};

}  // namespace talvek
