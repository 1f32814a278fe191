// A texture owned by the texture manager. Textures are always handed out in intrusive pointers,
// so a new one starts with no reference and the first pointer takes it.
//
// Only the reference-counted base is declared so far: the attribute system holds textures
// without looking inside them. The texture's data and operations join it with the texture
// manager.
#pragma once

#include "talvek/IReferenceCounted.h"

namespace talvek {
namespace video {

class ITexture : public IReferenceCounted {
protected:
    ITexture() : IReferenceCounted(0) {}
};

}  // namespace video
}  // namespace talvek
