// The game object until the game class arrives: no states, a clear colour, and a set of small
// textures so that a lost GL context has something to reload. Touches are logged and dropped
// (there is no state to take them); keys reach the touch screen.
#pragma once

#include "generic/core/Application.h"

class StandInGame : public Application {
public:
    static constexpr int kTextureCount = 64;
    static constexpr int kTextureSize = 8;
    // Sky blue.
    static constexpr unsigned kClearColour = 0xFFEBCE87;

    void Init(talvek::IDevice* device) override;
    bool GetClearColor(talvek::video::SColor& colour) override;
    bool onEvent(const talvek::SEvent& event) override;
};
