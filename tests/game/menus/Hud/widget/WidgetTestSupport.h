// What the widget tests share: widget trees written by the kit and built by the real widget
// engine, the real touch screen fed with host touches as the app layer posts them (pixels of an
// 800 x 480 screen), and a sprite of the kit with known anim lengths.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "databuild/HudRes.h"
#include "databuild/Sprite.h"
#include "game/testsupport/Game2DTestSupport.h"
#include "generic/anim/ASprite.h"
#include "generic/io/BufferStream.h"
#include "generic/io/DataStream.h"
#include "generic/io/TouchScreen/TouchScreenWin32.h"
#include "menus/Hud/HudEngine.h"
#include "menus/Hud/HudStructs.h"
#include "menus/Hud/HudWidget.h"
#include "menus/Hud/MenuGlobals.h"
#include "talvek/SEvent.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

namespace widgettest {

constexpr int kSprite = 10;
constexpr int kTexture = 11;
// The same sprite under the name screens wider than 800 pixels load.
constexpr int kSprite2x = 12;
// The quadrant sprite's anims (0 "cycle", 100 units; 1 "still", 5 units), a third of 10 units and
// five more of 5 units, so that the highlight anim 7 exists.
constexpr int kCycleAnim = 0;
constexpr int kStillAnim = 1;
constexpr int kTenAnim = 2;
constexpr int kAnimCount = 8;
// The first frame of the quadrant sprite is 32 x 32 pixels.
constexpr int kFramePixels = 32;

inline std::vector<databuild::RootFile> spriteRoot()
{
    databuild::Sprite sprite = databuild::quadrantSprite();
    sprite.anims.push_back({"ten", 10, {{0, 4, 0, 0, 0}, {1, 6, 0, 0, 0}}});
    for (int i = 3; i < kAnimCount; ++i)
        sprite.anims.push_back({"five" + std::to_string(i), 5, {{0, 5, 0, 0, 0}}});
    const std::vector<uint8_t> bytes = databuild::buildSprite(sprite);
    const testsupport::TempDir staging;
    const std::string png = staging.file("widget.png");
    EXPECT_TRUE(databuild::writeQuadrantTexture(png));
    const std::vector<uint8_t> table =
        databuild::buildSpriteTextureTable({kSprite, kSprite2x}, {kTexture, kTexture});
    return {{{"data/sprites/widget.sprite", kSprite, std::nullopt},
             std::string(bytes.begin(), bytes.end())},
            {{"data/sprites/widget_2x.sprite", kSprite2x, std::nullopt},
             std::string(bytes.begin(), bytes.end())},
            {{"data/sprites/widget.png", kTexture, std::nullopt}, testsupport::readFile(png)},
            {{"data/sprite_textures.bin", ASprite::TEXTURE_TABLE_RESOURCE, std::nullopt},
             std::string(table.begin(), table.end())}};
}

// A plain widget (code 0) of the kit, touchable, visible and active, centred at (x, y) with a
// touch zone of w x h, no sprite and rest anim 0 without looping.
inline databuild::HudNode plainNode(const std::string& name, int x, int y, int w, int h)
{
    databuild::HudNode node;
    node.common.name = name;
    node.common.x = x;
    node.common.y = y;
    node.common.width = w;
    node.common.height = h;
    node.common.defaultLoop = 0;
    return node;
}

// A root that is never hit (zone 0 x 0, not touchable) holding the children.
inline databuild::HudNode rootNode(std::vector<databuild::HudNode> children,
                                   const std::string& name = "root")
{
    databuild::HudNode root = plainNode(name, 0, 0, 0, 0);
    root.common.touchable = 0;
    root.children = std::move(children);
    return root;
}

// The screen's owner as the application is to it on a phone: host pixels of an 800 x 480
// screen, so that touches are scaled as the game scales them; never paused, not turned.
class Owner : public ITouchScreenOwner {
public:
    Owner(int width, int height) : m_width(width), m_height(height) {}
    bool IsPaused() const override { return false; }
    int GetOrientation() const override { return 0; }
    int GetViewPortWidth() const override { return m_width; }
    int GetViewPortHeight() const override { return m_height; }
    void SetCursor(float, float) override {}

private:
    int m_width;
    int m_height;
};

// An engine over its own touch screen, with one tree of the kit pushed.
class Rig {
public:
    static constexpr int kHostWidth = 800;
    static constexpr int kHostHeight = 480;

    Rig() : m_owner(kHostWidth, kHostHeight), m_screen(&m_owner)
    {
        ResetMenuGlobals();
        m_engine.SetTouchScreen(&m_screen);
    }

    // Builds the tree through the engine's factory; false when it builds nothing.
    bool push(const databuild::HudNode& root)
    {
        std::vector<uint8_t> bytes = databuild::writeHudNode(root);
        BufferStream buffer(1, static_cast<int>(bytes.size()), bytes.data());
        DataStream stream(buffer, DataStream::ENDIAN_LITTLE);
        HudWidget* tree = m_engine.CreateAndLoadWidget(stream, nullptr, 0, 0);
        return tree && m_engine.Push(tree, false) != 0;
    }

    // The widget of the descriptor alone (no engine, no children), as the factory loads it.
    static std::unique_ptr<HudWidget> load(const databuild::HudNode& node)
    {
        databuild::HudNode alone = node;
        alone.children.clear();
        std::vector<uint8_t> bytes = databuild::writeHudNode(alone);
        BufferStream buffer(1, static_cast<int>(bytes.size()), bytes.data());
        DataStream stream(buffer, DataStream::ENDIAN_LITTLE);
        Structs::HudWidgetPure descriptor;
        if (!descriptor.Read(stream))
            return nullptr;
        std::unique_ptr<HudWidget> widget(new HudWidget(alone.common.typeCode, nullptr));
        widget->Load(descriptor);
        return widget;
    }

    HudWidget* find(const char* name) const { return m_engine.FindWidgetByName(name); }

    // A host touch, as the app layer posts it: 1 down, 2 move, 0 up, in host pixels.
    void touch(int action, int x, int y, int pointer)
    {
        talvek::SEvent event;
        event.EventType = talvek::EET_POINTER_INPUT_EVENT;
        const talvek::EPOINTER_INPUT_EVENT kind = action == 1   ? talvek::EPIE_PRESSED
                                                  : action == 2 ? talvek::EPIE_MOVED
                                                                : talvek::EPIE_RELEASED;
        event.PointerInput = {pointer, x, y, kind};
        m_screen.onEvent(event);
    }

    // One frame: the touch screen takes its events, then the engine updates.
    void frame(int dt)
    {
        m_now += dt;
        m_screen.update(m_now);
        m_engine.Update(dt);
    }

    HudEngine& engine() { return m_engine; }
    TouchScreenWin32& screen() { return m_screen; }

private:
    Owner m_owner;
    TouchScreenWin32 m_screen;
    HudEngine m_engine;
    int m_now = 0;
};

}  // namespace widgettest
