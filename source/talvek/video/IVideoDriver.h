// The abstract base of every video driver. Declared so far only as far as shaders and shader
// managers use it: the device it belongs to and the notice of a shader's end. Reference counted;
// the device owns it. Renderer thread only.
#pragma once

#include "talvek/IReferenceCounted.h"

namespace talvek {

class IDevice;

namespace video {

class IShader;

class IVideoDriver : public IReferenceCounted {
public:
    // Not owned: the device outlives its driver.
    IDevice* getDevice() const { return m_device; }

    // Forgets the shader if it is the current one; every shader calls it from its destructor.
    virtual void onShaderDestroyed(IShader* shader);

protected:
    explicit IVideoDriver(IDevice* device) : m_device(device) {}

    IDevice* m_device;
    // Set by the concrete drivers to the shader they made current.
    IShader* m_currentShader = nullptr;
};

}  // namespace video
}  // namespace talvek
