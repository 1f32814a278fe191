// The non-template base of both OpenGL ES drivers (2.0 and 1.1). It holds what the GL drivers
// keep on the CPU side and the slots they add to the driver interface.
//
// Reference counted like every driver; the device owns it. Renderer thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "talvek/core/dimension2d.h"
#include "talvek/video/E_COLOR_FORMAT.h"
#include "talvek/video/IVideoDriver.h"

namespace talvek {
namespace io {
class IReadFile;
}

namespace video {

class CGLTexture;

class CCommonGLDriverBase : public IVideoDriver {
public:
    // ---- Textures -----------------------------------------------------------------------------
    // The texture side: the texture bound to each unit and the GL texture operations that the
    // texture objects and the texture manager call. Every texture made for this driver calls
    // back into it only while the driver lives: the driver's teardown detaches them.

    static constexpr unsigned MAX_TEXTURE_UNITS = 4;

    // Uploads the PVR texture of a "BTEX" file (positioned after its 8 container bytes) into a
    // new GL texture bound to the active unit; updates size, formats, type and mip count. The GL
    // name, 0 on failure.
    virtual std::uint32_t loadPVRTexture(io::IReadFile* file, core::dimension2d<int>& size,
                                         int& internalFormat, int& format, int& dataType,
                                         unsigned& mipCount, unsigned bytesAlreadyRead) = 0;
    // The same for a block-compressed DDS-shaped file (positioned at its start); only the
    // internal format and the mip count are written.
    virtual std::uint32_t loadATCTexture(io::IReadFile* file, core::dimension2d<int>& size,
                                         int& internalFormat, int& format, int& dataType,
                                         unsigned& mipCount, unsigned bytesAlreadyRead) = 0;
    virtual void setActiveTexture(unsigned unit) = 0;
    // Sends the changed sampler settings of the texture bound to the active unit; clears them.
    virtual void updateTextureParameters(CGLTexture* texture) = 0;
    // What a texture keeps an image of this format as: ECF_A8 and the compressed, float and
    // depth formats (13-30) stay, everything else becomes ECF_R8G8B8A8.
    virtual E_COLOR_FORMAT getOptimalTextureColorFormat(E_COLOR_FORMAT format) const;
    // Uploads the texture's image, as a new GL image or as an update of the existing one.
    virtual void copyTexture(CGLTexture* texture, bool newUpload) = 0;
    // Deletes the texture's GL object and clears every unit entry that holds it.
    virtual void deleteTextureObject(CGLTexture* texture) = 0;
    // A new GL texture object, stored as the texture's GL name.
    virtual void generateTextureName(CGLTexture* texture);
    // Binds again, on the active unit, the texture recorded for the last unit (none: 0).
    virtual void rebindLastUnitTexture();

    // The texture recorded for a unit; null for none or a unit out of range.
    CGLTexture* getBoundTexture(unsigned unit) const
    {
        return unit < MAX_TEXTURE_UNITS ? m_boundTextures[unit] : nullptr;
    }
    // The unit textures are uploaded and reloaded on.
    unsigned getLastTextureUnit() const
    {
        return m_textureUnitCount > 0 ? m_textureUnitCount - 1 : 0;
    }

    // Every texture object registers itself while it is attached to this driver.
    void attachTexture(CGLTexture* texture);
    void detachTexture(CGLTexture* texture);
    std::size_t getAttachedTextureCount() const { return m_attachedTextures.size(); }

protected:
    // The driver makes and owns its material renderer, texture and global parameter managers and
    // its default light; the shader manager is owned.
    CCommonGLDriverBase(IDevice* device, IShaderManager* shaderManager);
    // Textures that outlive the driver are detached, so they never call back into it. Their GL
    // objects go with the context.
    ~CCommonGLDriverBase() override;

    // Clears every unit entry that holds the texture.
    void forgetBoundTexture(const CGLTexture* texture);

    // Not owned; cleared when a texture's GL object is deleted.
    CGLTexture* m_boundTextures[MAX_TEXTURE_UNITS] = {nullptr, nullptr, nullptr, nullptr};

private:
    std::vector<CGLTexture*> m_attachedTextures;
    // ---- End of textures ----------------------------------------------------------------------
};

}  // namespace video
}  // namespace talvek
