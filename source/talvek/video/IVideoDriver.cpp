#include "talvek/video/IVideoDriver.h"

namespace talvek {
namespace video {

void IVideoDriver::onShaderDestroyed(IShader* shader)
{
    if (m_currentShader == shader)
        m_currentShader = nullptr;
}

}  // namespace video
}  // namespace talvek
