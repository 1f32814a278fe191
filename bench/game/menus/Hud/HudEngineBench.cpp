// The widget engine's frame over a kit tree of 200 widgets with four fingers down, against a
// plain loop of the same rectangle tests (the floor the hit tests cannot go under); and building
// the tree from its bytes against reading the same bytes as ints.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "databuild/HudRes.h"
#include "generic/io/BufferStream.h"
#include "generic/io/DataStream.h"
#include "generic/io/TouchScreen/TouchScreenBase.h"
#include "menus/Hud/HudEngine.h"
#include "menus/Hud/HudWidget.h"

namespace {

using namespace databuild;

constexpr int kGroups = 8;
constexpr int kPerGroup = 24;  // with the groups and the root: 201 widgets

class BenchTouchScreen : public TouchScreenBase {
public:
    float getLeftBound() override { return 0; }
    float getRightBound() override { return 480; }
    float getTopBound() override { return 0; }
    float getBottomBound() override { return 320; }
};

struct Rect {
    float x0, y0, x1, y1;
};

// Buttons of 20 x 20 on a grid over the screen, in groups at the origin.
HudNode benchTree(std::vector<Rect>& rects)
{
    HudNode plain = hudSampleNode(0, "root");
    plain.common.touchable = 0;
    plain.common.x = plain.common.y = 0;
    plain.common.scriptIds.clear();
    plain.common.scriptParameters.clear();
    HudNode root = plain;
    for (int g = 0; g < kGroups; ++g) {
        HudNode group = plain;
        group.common.name = "group" + std::to_string(g);
        for (int k = 0; k < kPerGroup; ++k) {
            const int index = g * kPerGroup + k;
            HudNode button = plain;
            button.common.name = "button" + std::to_string(index);
            button.common.touchable = 1;
            button.common.width = button.common.height = 20;
            button.common.x = 20 + (index % 16) * 28;
            button.common.y = 20 + (index / 16) * 24;
            rects.push_back({button.common.x - 10.f, button.common.y - 10.f, button.common.x + 10.f,
                             button.common.y + 10.f});
            group.children.push_back(button);
        }
        root.children.push_back(group);
    }
    return root;
}

const short kFingers[4][2] = {{20, 20}, {104, 44}, {300, 140}, {460, 300}};

void BM_HudEngineUpdate(benchmark::State& state)
{
    std::vector<Rect> rects;
    std::vector<uint8_t> bytes = writeHudNode(benchTree(rects));
    BenchTouchScreen touches;
    HudEngine engine;
    engine.SetTouchScreen(&touches);
    BufferStream buffer(1, static_cast<int>(bytes.size()), bytes.data());
    DataStream stream(buffer, DataStream::ENDIAN_LITTLE);
    engine.Push(engine.CreateAndLoadWidget(stream, nullptr, 0, 0), false);
    for (long id = 0; id < 4; ++id)
        touches.touchBegan(talvek::core::vector2d<short>(kFingers[id][0], kFingers[id][1]), id);
    touches.update(16);
    for (auto _ : state) {
        engine.Update(16);
        benchmark::DoNotOptimize(engine.GetSlotWidget(0));
    }
}
BENCHMARK(BM_HudEngineUpdate);

// The hit tests of the frame alone: the four fingers against the top tree.
void BM_HudEngineCollide(benchmark::State& state)
{
    std::vector<Rect> rects;
    std::vector<uint8_t> bytes = writeHudNode(benchTree(rects));
    HudEngine engine;
    BufferStream buffer(1, static_cast<int>(bytes.size()), bytes.data());
    DataStream stream(buffer, DataStream::ENDIAN_LITTLE);
    engine.Push(engine.CreateAndLoadWidget(stream, nullptr, 0, 0), false);
    for (auto _ : state) {
        for (const auto& finger : kFingers)
            benchmark::DoNotOptimize(engine.CollideCursor(finger[0], finger[1], false));
    }
}
BENCHMARK(BM_HudEngineCollide);

// The floor of both the frame and its hit tests: the same rectangles tested in a plain loop,
// the last one hit winning.
void plainRectangleTests(benchmark::State& state)
{
    std::vector<Rect> rects;
    benchTree(rects);
    for (auto _ : state) {
        for (const auto& finger : kFingers) {
            const float x = finger[0], y = finger[1];
            int hit = -1;
            for (size_t k = 0; k < rects.size(); ++k) {
                const Rect& r = rects[k];
                if (x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1)
                    hit = static_cast<int>(k);
            }
            benchmark::DoNotOptimize(hit);
        }
    }
}
void BM_HudEngineUpdate_floor_rectloop(benchmark::State& state)
{
    plainRectangleTests(state);
}
BENCHMARK(BM_HudEngineUpdate_floor_rectloop);

void BM_HudEngineCollide_floor_rectloop(benchmark::State& state)
{
    plainRectangleTests(state);
}
BENCHMARK(BM_HudEngineCollide_floor_rectloop);

void BM_HudEngineBuild(benchmark::State& state)
{
    std::vector<Rect> rects;
    std::vector<uint8_t> bytes = writeHudNode(benchTree(rects));
    HudEngine engine;
    for (auto _ : state) {
        BufferStream buffer(1, static_cast<int>(bytes.size()), bytes.data());
        DataStream stream(buffer, DataStream::ENDIAN_LITTLE);
        HudWidget* tree = engine.CreateAndLoadWidget(stream, nullptr, 0, 0);
        benchmark::DoNotOptimize(tree);
        delete tree;
    }
}
BENCHMARK(BM_HudEngineBuild);

void BM_HudEngineBuild_floor_readint(benchmark::State& state)
{
    std::vector<Rect> rects;
    std::vector<uint8_t> bytes = writeHudNode(benchTree(rects));
    for (auto _ : state) {
        BufferStream buffer(1, static_cast<int>(bytes.size()), bytes.data());
        DataStream stream(buffer, DataStream::ENDIAN_LITTLE);
        int sum = 0;
        for (size_t k = 0; k < bytes.size() / 4; ++k)
            sum += stream.ReadInt();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_HudEngineBuild_floor_readint);

}  // namespace
