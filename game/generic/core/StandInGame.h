// The game object until the game class arrives: no states, a clear colour, and a set of small
// textures so that a lost GL context has something to reload. The textures are loaded from one
// picture of the data root under names of their own, so that the texture manager can read each
// again after a context loss; without the picture there are none. Touches are logged and
// dropped (there is no state to take them); keys reach the touch screen.
#pragma once

#include "generic/core/Application.h"

class StandInGame : public Application {
public:
    static constexpr int kTextureCount = 64;
    // Relative to the data root, as the engine's file system takes names.
    static constexpr const char* kTextureFile = "data/StandInTexture.tga";
    // Sky blue.
    static constexpr unsigned kClearColour = 0xFFEBCE87;

    void Init(talvek::IDevice* device) override;
    bool GetClearColor(talvek::video::SColor& colour) override;
    bool onEvent(const talvek::SEvent& event) override;
};
