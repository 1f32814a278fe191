// HUD trees on a kit data root, driven frame by frame: a widget engine (its own, or the HUD
// facade's once `drive` is given the facade) over a real touch screen whose owner has a 480 x 320
// viewport, so that a pointer event's pixels are HUD units. Touches are posted as the app layer
// posts them (engine pointer events), then each frame updates the touch screen and then the
// facade or the engine, in the order of the game's frame.
//
// One at a time per process (it sets the data root, as LevelRoot does).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "databuild/HudRes.h"
#include "databuild/StateGraph.h"
#include "game/testsupport/LevelFixture.h"
#include "generic/io/TouchScreen/TouchScreenWin32.h"
#include "menus/Hud/Hud.h"
#include "menus/Hud/HudEngine.h"
#include "menus/Hud/HudWidget.h"
#include "talvek/SEvent.h"

namespace hudtest {

// A node of the code with a name, a centre, a size (touch zone alike) and no sprite.
inline databuild::HudNode widgetNode(int code, const std::string& name, int x, int y, int width,
                                     int height)
{
    databuild::HudNode node;
    node.common.typeCode = code;
    node.common.name = name;
    node.common.x = x;
    node.common.y = y;
    node.common.width = width;
    node.common.height = height;
    return node;
}

// The pad fields of codes 2, 3 and 5.
inline std::vector<databuild::HudValue> padTail(const std::string& knob, int maxRadius,
                                                int deadRadius)
{
    return {databuild::HudValue::s(knob), databuild::HudValue::i(maxRadius),
            databuild::HudValue::i(deadRadius)};
}

inline databuild::RootFile hudResource(int id, const databuild::HudNode& root)
{
    databuild::HudResource resource;
    resource.root = root;
    return gameplaytest::resource(id, databuild::writeHudResource(resource));
}

// A widget graph state: its name, its instruction (id and parameter) and its transitions, each
// a condition id and the target state.
struct ScriptState {
    std::string name;
    int instruction = -1;
    int parameter = 0;
    std::vector<std::pair<int, int>> transitions;
};

inline databuild::RootFile widgetGraph(int id, const std::vector<ScriptState>& states)
{
    databuild::StateGraph graph;
    for (const ScriptState& state : states) {
        databuild::GraphState record;
        record.type = databuild::kHudWidgetStateType;
        record.name = state.name;
        for (const std::pair<int, int>& transition : state.transitions)
            record.lists.push_back({{transition.first, transition.second}, {}});
        record.tail = databuild::hudStateTail(state.parameter, state.instruction);
        graph.states.push_back(record);
    }
    return gameplaytest::resource(id, databuild::writeStateGraph(graph));
}

class ViewportOwner : public ITouchScreenOwner {
public:
    bool IsPaused() const override { return false; }
    int GetOrientation() const override { return 0; }
    int GetViewPortWidth() const override { return 480; }
    int GetViewPortHeight() const override { return 320; }
    void SetCursor(float, float) override {}
};

class HudFrames {
public:
    // Frames on a data root of their own, of no level (write() gives it its files).
    HudFrames() { engine.SetTouchScreen(&touch); }
    ~HudFrames() { engine.PopAll(); }

    // Frames update the facade (whose engine reads this touch screen) instead of the own engine.
    void drive(Hud& hud)
    {
        facade = &hud;
        if (hud.GetEngine())
            hud.GetEngine()->SetTouchScreen(&touch);
    }
    HudFrames(const HudFrames&) = delete;
    HudFrames& operator=(const HudFrames&) = delete;

    // Writes the files as the data root (the resource manager made anew).
    bool write(const std::vector<databuild::RootFile>& files) { return root.writeOnly(files); }

    // The pointer events of the app layer: 1 press, 2 move, 0 release.
    void down(int pointer, int x, int y) { post(pointer, x, y, talvek::EPIE_PRESSED); }
    void move(int pointer, int x, int y) { post(pointer, x, y, talvek::EPIE_MOVED); }
    void up(int pointer, int x, int y) { post(pointer, x, y, talvek::EPIE_RELEASED); }

    // One frame of dt ms: the touch screen takes its events, then the engine updates.
    void frame(int dt)
    {
        now += dt;
        touch.update(now);
        if (facade)
            facade->Update(dt);
        else
            engine.Update(dt);
    }
    void frames(int count, int dt)
    {
        for (int i = 0; i < count; ++i)
            frame(dt);
    }

    // In the current tree of the driven engine.
    HudWidget* find(const char* name) const
    {
        const HudEngine* driven = facade && facade->GetEngine() ? facade->GetEngine() : &engine;
        return driven->FindWidgetByName(name);
    }

    gameplaytest::LevelRoot root{databuild::Level{}};
    ViewportOwner owner;
    TouchScreenWin32 touch{&owner};
    HudEngine engine;
    Hud* facade = nullptr;
    int now = 1000;

private:
    void post(int pointer, int x, int y, talvek::EPOINTER_INPUT_EVENT kind)
    {
        talvek::SEvent event;
        event.EventType = talvek::EET_POINTER_INPUT_EVENT;
        event.PointerInput = {pointer, x, y, kind};
        touch.onEvent(event);
    }
};

}  // namespace hudtest
