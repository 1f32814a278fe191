// The frame's 3D picture as the scene manager draws it, unchanged; then, while the gameplay has
// a world, the world's debug boxes. Nothing to update, never popped. The device is not owned;
// without a scene manager nothing is drawn. Renderer thread only.
#pragma once

#include "Video/IEffectProxy.h"

namespace talvek {
class IDevice;
}

class DefaultEffectProxy : public IEffectProxy {
public:
    explicit DefaultEffectProxy(talvek::IDevice* device) : m_device(device) {}

    void render() override;
    void reinit() override {}
    EFFECTSTATE getType() const override { return EFFECTSTATE_DEFAULT; }
    void update(int) override {}
    bool canAutoPop() const override { return false; }

private:
    talvek::IDevice* m_device;
};
