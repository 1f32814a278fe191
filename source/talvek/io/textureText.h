// A texture's text form in attributes: the file it was read from, a semicolon and its registry
// name ("<null>" stands for an unknown file). Reading a text back asks the driver's texture
// manager for the texture of that name, else loads the file.
//
// Both need the driver's texture manager. Without a driver (or texture) a texture has empty
// text and every text gives null. The video driver is only declared so far, so only these
// driver-less rules can occur; the lookups join with the texture manager.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "talvek/core/stringc.h"
#include "talvek/video/ITexture.h"

namespace talvek {
namespace video {
class IVideoDriver;
}

namespace io {

core::stringc toString(const boost::intrusive_ptr<video::ITexture>& texture,
                       video::IVideoDriver* driver);

boost::intrusive_ptr<video::ITexture> fromString(const core::stringc& text,
                                                 video::IVideoDriver* driver);

}  // namespace io
}  // namespace talvek
