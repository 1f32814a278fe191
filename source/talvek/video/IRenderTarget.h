// A surface the driver draws into: the screen, a texture or a render buffer. The driver keeps a
// stack of them and binds the top one. Reference counted (one reference for the creator).
// Renderer thread only.
#pragma once

#include "talvek/IReferenceCounted.h"
#include "talvek/core/dimension2d.h"

namespace talvek {
namespace video {

class IRenderTarget : public IReferenceCounted {
public:
    virtual core::dimension2d<int> getSize() const = 0;
    virtual void bind() = 0;
    virtual void unbind() = 0;
};

}  // namespace video
}  // namespace talvek
