// A texture's text form in attributes: the file it was read from, a semicolon and its registry
// name ("<null>" stands for an unknown file). Reading a text back gives the texture registered
// under that name, else the one loaded from that file.
//
// Both go through the driver's texture manager, reached through the driver's virtuals (io sits
// below the video library). Without a driver (or texture) a texture has empty text, and without
// a driver (or with empty text) every text gives null.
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
