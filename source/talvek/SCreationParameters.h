// The creation record of a device: filled by createDevice, copied whole into the device. Fields
// without a reader carry only their defaults.
#pragma once

#include <cstdint>

#include "talvek/core/dimension2d.h"
#include "talvek/video/EDriverType.h"

namespace talvek {

class IEventReceiver;

// The library version; createDevice passes it as the SDK version.
constexpr const char* TALVEK_SDK_VERSION = "0.1.0.2";

struct SCreationParameters {
    video::E_DRIVER_TYPE driverType = video::EDT_NULL;
    core::dimension2d<int> windowSize;
    std::uint8_t bits = 16;
    std::uint8_t depthBits = 16;
    bool fullscreen = false;
    bool stencilBuffer = false;
    bool vsync = false;
    bool driverFlag = false;
    int reserved0[3] = {0, 0, 0};
    int reserved1 = 0x40000;
    bool reservedFlags[3] = {false, false, false};
    IEventReceiver* eventReceiver = nullptr;
    int reserved2 = 0;
    int reserved3[2] = {-1, -1};
    const char* sdkVersion = TALVEK_SDK_VERSION;
};

}  // namespace talvek
