// A video driver of a chosen kind for material work without graphics, shared by the tests, the
// benchmarks and the fuzz targets: the null driver (null shader manager, the real managers) with
// the globals the driver's init registers (dynamic lights, the scene ambient light, the four fog
// slots), answering with the kind it is given.
#pragma once

#include "talvek/video/CNullDriver.h"
#include "talvek/video/CNullShaderManager.h"

namespace testsupport {

class CMaterialDriver : public talvek::video::CNullDriver {
public:
    explicit CMaterialDriver(talvek::IDevice* device,
                             talvek::video::E_DRIVER_TYPE type = talvek::video::EDT_NULL,
                             std::uint16_t dynamicLights = 8)
        : CNullDriver(device), m_type(type)
    {
        init(dynamicLights, dynamicLights, 0);
    }

    talvek::video::E_DRIVER_TYPE getDriverType() const override { return m_type; }

    talvek::video::CNullShaderManager& shaders() const
    {
        return *static_cast<talvek::video::CNullShaderManager*>(m_shaderManager);
    }

private:
    talvek::video::E_DRIVER_TYPE m_type;
};

}  // namespace testsupport
