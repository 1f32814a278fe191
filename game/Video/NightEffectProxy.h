// Fades the screen to or from black while chosen game objects stay visible. Modes: 0 fades the
// scene to black, 1 fades it back from black, 2 lets the chosen objects emerge from a black
// screen, 3 is idle (only the overlay, at the last alpha). The effect manager starts a fade by
// setting the mode, the duration, the elapsed time, the auto-pop flag and the alpha, and names the
// objects that stay visible by their game object ids; ids of objects the world does not have
// (or any id while the gameplay has no world) are passed over.
//
// update advances the fade: alpha = elapsed x 255 / duration (at most 255; a duration of 0 or
// less gives the end at once), turned around in modes 1 and 2. Once the elapsed time has passed
// the duration the auto-pop flag is set; only a fade from black (mode 1) then asks to be popped.
//
// The device is not owned and must outlive the proxy. Renderer thread only.
#pragma once

#include <vector>

#include "Video/IEffectProxy.h"
#include "Video/ScreenOverlay.h"

namespace talvek {
class IDevice;
namespace scene {
class ISceneNode;
}
}  // namespace talvek

class NightEffectProxy : public IEffectProxy {
public:
    enum Mode { FADE_TO_BLACK = 0, FADE_FROM_BLACK = 1, EMERGE_FROM_BLACK = 2, IDLE = 3 };
    static constexpr int kDefaultDuration = 3000;

    explicit NightEffectProxy(talvek::IDevice* device);

    void render() override;
    // Empties the visible list, elapsed 0, idle.
    void reinit() override;
    EFFECTSTATE getType() const override { return EFFECTSTATE_NIGHT; }
    void update(int ms) override;
    bool canAutoPop() const override { return m_mode == FADE_FROM_BLACK && m_autoPop; }

    void AddVisibleObject(int id) { m_visible.push_back(id); }
    const std::vector<int>& GetVisibleObjects() const { return m_visible; }
    int GetMode() const { return m_mode; }
    void SetMode(int mode) { m_mode = mode; }
    int GetDuration() const { return m_duration; }
    void SetDuration(int ms) { m_duration = ms; }
    int GetElapsed() const { return m_elapsed; }
    void SetElapsed(int ms) { m_elapsed = ms; }
    bool GetAutoPop() const { return m_autoPop; }
    void SetAutoPop(bool on) { m_autoPop = on; }
    int GetAlpha() const { return m_alpha; }
    void SetAlpha(int alpha) { m_alpha = alpha; }

private:
    // The scene node of a listed object, or null.
    talvek::scene::ISceneNode* visibleNode(int id) const;
    void drawVisibleObjects();

    talvek::IDevice* m_device;
    ScreenOverlay m_overlay;
    std::vector<int> m_visible;
    int m_elapsed = 0;
    int m_duration = kDefaultDuration;
    int m_mode = IDLE;
    bool m_autoPop = true;
    int m_alpha = 0;
};
