// A HUD resource from any bytes, driven for ten frames: the first 30 bytes are ten frames of one
// touch event each (kind and finger in the low five bits of the first byte, then x and y,
// reaching past the HUD's edges on every side) and, in its top three bits, a key held that
// frame; the rest is the tree. It is built through the engine's builder, pushed,
// updated ten times with the touches arriving through the touch screen, rendered, and popped.
// The touch slots hold only fingers that are down and each at most once; a tree that builds is
// on the stack until popped.
#include <cstdint>
#include <set>
#include <vector>

#include "FuzzCheck.h"
#include "generic/io/BufferStream.h"
#include "generic/io/DataStream.h"
#include "generic/io/TouchScreen/TouchScreenBase.h"
#include "menus/Hud/HudEngine.h"
#include "menus/Hud/HudWidget.h"

using fuzzsupport::check;

namespace {

constexpr size_t kFrames = 10;
constexpr size_t kControlBytes = 3 * kFrames;

class FuzzTouchScreen : public TouchScreenBase {
public:
    float getLeftBound() override { return 0; }
    float getRightBound() override { return 480; }
    float getTopBound() override { return 0; }
    float getBottomBound() override { return 320; }

    // Holds one of the function keys and one of the one-shot key presses for the frame.
    void holdKey(int key)
    {
        ClearFunctionKey();
        m_functionKeys[key % FK_COUNT] = true;
        m_functionKeyMirror[key % FK_COUNT] = true;
        m_keyPresses[key % KEY_PRESS_COUNT] = true;
        m_anyKey = true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint8_t control[kControlBytes] = {};
    const size_t controlSize = size < kControlBytes ? size : kControlBytes;
    for (size_t k = 0; k < controlSize; ++k)
        control[k] = data[k];
    std::vector<uint8_t> tree(data + controlSize, data + size);

    FuzzTouchScreen touches;
    HudEngine engine;
    engine.SetTouchScreen(&touches);
    BufferStream buffer(1, static_cast<int>(tree.size()), tree.empty() ? nullptr : tree.data());
    DataStream stream(buffer, DataStream::ENDIAN_LITTLE);
    HudWidget* root = engine.CreateAndLoadWidget(stream, nullptr, 0, 0);
    if (!root)
        return 0;
    check(engine.Push(root, false) == 1);

    for (size_t frame = 0; frame < kFrames; ++frame) {
        const uint8_t kind = control[3 * frame];
        const long id = (kind >> 2) & 7;
        const talvek::core::vector2d<short> at(
            static_cast<short>(control[3 * frame + 1] * 2 - 16),
            static_cast<short>(control[3 * frame + 2] * 3 / 2 - 16));
        switch (kind & 3) {
        case 1:
            touches.touchBegan(at, id);
            break;
        case 2:
            touches.touchMoved(at, id);
            break;
        case 3:
            touches.touchEnded(at, id);
            break;
        default:
            break;
        }
        if (kind >> 5)
            touches.holdKey((kind >> 5) - 1 + static_cast<int>(frame));
        touches.update(static_cast<int>(16 * (frame + 1)));
        engine.Update(16);
        std::set<int> held;
        for (int slot = 0; slot < HudEngine::kTouchSlots; ++slot) {
            const int slotId = engine.GetSlotTouchId(slot);
            if (slotId == -1)
                continue;
            check(held.insert(slotId).second);
        }
        engine.Render();
    }
    engine.PopAll();
    check(engine.IsEmpty());
    return 0;
}
