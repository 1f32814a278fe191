#include "talvek/io/textureText.h"

#include <cassert>

namespace talvek {
namespace io {

core::stringc toString(const boost::intrusive_ptr<video::ITexture>& texture,
                       video::IVideoDriver* driver)
{
    assert(driver == nullptr && "texture text needs the texture manager");
    (void)texture;
    (void)driver;
    return core::stringc();
}

boost::intrusive_ptr<video::ITexture> fromString(const core::stringc& text,
                                                 video::IVideoDriver* driver)
{
    assert(driver == nullptr && "texture text needs the texture manager");
    (void)text;
    (void)driver;
    return nullptr;
}

}  // namespace io
}  // namespace talvek
