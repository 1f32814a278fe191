/*
 * Guards the driver's texture and text conversions, so that an absent driver or texture gives an
 * empty result instead of a call through null.
 */
#include "talvek/io/textureText.h"

#include "talvek/video/IVideoDriver.h"

namespace talvek {
namespace io {

core::stringc toString(const boost::intrusive_ptr<video::ITexture>& texture,
                       video::IVideoDriver* driver)
{
    if (!texture || !driver)
        return core::stringc();
    return driver->getTextureText(texture);
}

boost::intrusive_ptr<video::ITexture> fromString(const core::stringc& text,
                                                 video::IVideoDriver* driver)
{
    // Empty text, which toString gives for a missing texture, thus comes back as null.
    if (!driver || text.empty())
        return nullptr;
    return driver->getTextureFromText(text);
}

}  // namespace io
}  // namespace talvek
