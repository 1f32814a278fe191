// A cursor control for tests: the relative position is whatever the test (or the code under
// test) last set; the pixel position is the relative one on a window of a chosen size. Counts
// the setPosition calls so a test can see the code put the cursor back.
#pragma once

#include "talvek/core/position2d.h"
#include "talvek/gui/ICursorControl.h"

namespace scenetest {

class FakeCursorControl : public talvek::gui::ICursorControl {
public:
    explicit FakeCursorControl(int width = 640, int height = 480) : m_width(width), m_height(height)
    {
    }

    void setVisible(bool visible) override { m_visible = visible; }
    bool isVisible() const override { return m_visible; }
    void setPosition(const talvek::core::position2d<float>& position) override
    {
        setPosition(position.X, position.Y);
    }
    void setPosition(float x, float y) override
    {
        m_x = x;
        m_y = y;
        ++setPositionCalls;
    }
    void setPosition(const talvek::core::position2d<int>& position) override
    {
        setPosition(position.X, position.Y);
    }
    void setPosition(int x, int y) override
    {
        setPosition(static_cast<float>(x) / m_width, static_cast<float>(y) / m_height);
    }
    talvek::core::position2d<int> getPosition() override
    {
        return talvek::core::position2d<int>(static_cast<int>(m_x * m_width),
                                             static_cast<int>(m_y * m_height));
    }
    talvek::core::position2d<float> getRelativePosition() override
    {
        return talvek::core::position2d<float>(m_x, m_y);
    }
    void setReferenceRect(talvek::core::rect<int>*) override {}

    // Moves the cursor as a user would: not counted as the code's own setPosition.
    void moveTo(float x, float y)
    {
        m_x = x;
        m_y = y;
    }

    int setPositionCalls = 0;

private:
    int m_width;
    int m_height;
    float m_x = 0.5f;
    float m_y = 0.5f;
    bool m_visible = true;
};

}  // namespace scenetest
