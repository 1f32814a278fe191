// The abstract base of every video driver. Declared so far only as far as shaders, shader
// managers and the vertex data use it: the device it belongs to, the notice of a shader's end and
// the making of buffers. Reference counted; the device owns it. Renderer thread only.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "talvek/IReferenceCounted.h"
#include "talvek/video/IBuffer.h"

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

    // A buffer of this driver's class over `data` (null: none yet), owning it when asked; null
    // when it cannot be made.
    virtual boost::intrusive_ptr<IBuffer> createBuffer(E_BUFFER_TYPE type, E_BUFFER_USAGE usage,
                                                       unsigned size, void* data,
                                                       bool takeOwnership) = 0;

protected:
    explicit IVideoDriver(IDevice* device) : m_device(device) {}

    IDevice* m_device;
    // Set by the concrete drivers to the shader they made current.
    IShader* m_currentShader = nullptr;
};

}  // namespace video
}  // namespace talvek
