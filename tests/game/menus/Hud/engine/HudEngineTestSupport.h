// What the widget engine's tests share: trees built from kit bytes through the engine's builder,
// a touch screen the tests post touches to, and the kit's reader of HUD resources.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "generic/io/BufferStream.h"
#include "generic/io/DataStream.h"
#include "generic/io/TouchScreen/TouchScreenBase.h"
#include "menus/Hud/HudEngine.h"
#include "menus/Hud/HudWidget.h"

namespace hudtest {

// The builder over the bytes; null when they hold no tree. The caller owns the tree.
inline HudWidget* build(HudEngine& engine, std::vector<uint8_t> bytes)
{
    BufferStream buffer(1, static_cast<int>(bytes.size()), bytes.empty() ? nullptr : bytes.data());
    DataStream stream(buffer, DataStream::ENDIAN_LITTLE);
    return engine.CreateAndLoadWidget(stream, nullptr, 0, 0);
}

// The game's touch screen without a host: touches go through its event queue and reach the map
// at the next frame, as the host's do.
class TestTouchScreen : public TouchScreenBase {
public:
    float getLeftBound() override { return 0; }
    float getRightBound() override { return 480; }
    float getTopBound() override { return 0; }
    float getBottomBound() override { return 320; }

    void down(long id, int x, int y) { touchBegan(at(x, y), id); }
    void move(long id, int x, int y) { touchMoved(at(x, y), id); }
    void up(long id, int x, int y) { touchEnded(at(x, y), id); }
    // One frame of the touch screen, `ms` after the last.
    void frame(int ms = 16)
    {
        m_clock += ms;
        update(m_clock);
    }

private:
    static talvek::core::vector2d<short> at(int x, int y)
    {
        return talvek::core::vector2d<short>(static_cast<short>(x), static_cast<short>(y));
    }

    int m_clock = 0;
};

}  // namespace hudtest
