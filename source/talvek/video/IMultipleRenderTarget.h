// Render targets that are assembled from parts: up to four colour attachments plus depth and
// stencil, each a texture level or a render buffer, all of one size. A render buffer is a GL
// surface that is only rendered into. Reference counted (one reference for the creator).
// Renderer thread only.
#pragma once

#include "talvek/video/E_COLOR_FORMAT.h"
#include "talvek/video/IRenderTarget.h"

namespace talvek {
namespace video {

class ITexture;

class IRenderBuffer : public IRenderTarget {
public:
    virtual E_COLOR_FORMAT getPixelFormat() const = 0;
};

class IMultipleRenderTarget : public IRenderTarget {
public:
    enum E_ATTACHMENT_TYPE { EAT_COLOR = 0, EAT_DEPTH = 1, EAT_STENCIL = 2 };

    // The colour format of the first colour attachment; ECF_UNKNOWN for none.
    virtual E_COLOR_FORMAT getPixelFormat() const = 0;
    // False, attaching nothing, for a part whose size, format or slot does not fit.
    virtual bool addTarget(E_ATTACHMENT_TYPE type, IRenderBuffer* buffer) = 0;
    virtual bool addTarget(E_ATTACHMENT_TYPE type, ITexture* texture, unsigned mipLevel) = 0;
    // Colour attachment `index` (the last one moves into its slot), or the depth or stencil
    // part.
    virtual bool removeTarget(E_ATTACHMENT_TYPE type, unsigned index) = 0;
};

}  // namespace video
}  // namespace talvek
