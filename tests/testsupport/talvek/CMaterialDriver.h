// A video driver of a chosen kind for material work without graphics, shared by the tests, the
// benchmarks and the fuzz targets: the null shader manager, the real global parameter and
// material renderer managers, the globals the driver's init registers (dynamic lights, the scene
// ambient light, the four fog slots), and no buffers.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "talvek/TalvekAlloc.h"
#include "talvek/video/CNullShaderManager.h"
#include "talvek/video/IVideoDriver.h"

namespace testsupport {

class CMaterialDriver : public talvek::video::IVideoDriver {
public:
    explicit CMaterialDriver(talvek::IDevice* device,
                             talvek::video::E_DRIVER_TYPE type = talvek::video::EDT_NULL,
                             std::uint16_t dynamicLights = 8)
        : IVideoDriver(device, new (talvek::memory::EMH_DEFAULT) talvek::video::CNullShaderManager),
          m_type(type)
    {
        init(dynamicLights, dynamicLights, 0);
    }

    talvek::video::E_DRIVER_TYPE getDriverType() const override { return m_type; }
    // Material work never asks for buffers.
    boost::intrusive_ptr<talvek::video::IBuffer> createBuffer(talvek::video::E_BUFFER_TYPE,
                                                              talvek::video::E_BUFFER_USAGE,
                                                              unsigned, void*, bool) override
    {
        return nullptr;
    }

    talvek::video::CNullShaderManager& shaders() const
    {
        return *static_cast<talvek::video::CNullShaderManager*>(m_shaderManager);
    }

private:
    talvek::video::E_DRIVER_TYPE m_type;
};

}  // namespace testsupport
