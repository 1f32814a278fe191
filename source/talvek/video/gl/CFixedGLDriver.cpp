#include "talvek/video/gl/CFixedGLDriver.h"

#include "talvek/core/ProcessBufferHeap.h"

namespace talvek {
namespace video {
namespace detail {

boost::intrusive_ptr<ITexture> getTextureParameter(const unsigned char* values,
                                                   const SShaderParameterDef& def,
                                                   IVideoDriver* driver)
{
    ITexture* texture;
    std::memcpy(&texture, values + def.Index, sizeof(texture));
    if (texture)
        return boost::intrusive_ptr<ITexture>(texture);
    CTextureManager* textures = driver ? driver->getTextureManager() : nullptr;
    return textures ? textures->getMissingTexturePlaceHolder() : nullptr;
}

void* SScopedProcessArray::reset(unsigned bytes)
{
    release();
    // The heap hands out no empty blocks: an empty draw still gets a valid one.
    m_data = core::allocProcessBuffer(int(bytes > 0 ? bytes : 16));
    return m_data;
}

void SScopedProcessArray::release()
{
    if (m_data)
        core::releaseProcessBuffer(m_data);
    m_data = nullptr;
}

}  // namespace detail
}  // namespace video
}  // namespace talvek
