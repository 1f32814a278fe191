// The world's night: drawn as the night proxy draws a fade, under a state of its own.
#pragma once

#include "Video/NightEffectProxy.h"

class GameNightEffectProxy : public NightEffectProxy {
public:
    using NightEffectProxy::NightEffectProxy;

    EFFECTSTATE getType() const override { return EFFECTSTATE_GAME_NIGHT; }
};
