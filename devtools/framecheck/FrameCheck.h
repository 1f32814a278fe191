// What the headless frame programs check of a frame before they save it.
#pragma once

#include <boost/intrusive_ptr.hpp>

namespace talvek::video {
class CImage;
class IVideoDriver;
}  // namespace talvek::video

namespace framecheck {

// Every pixel equals the first.
bool isFlat(const talvek::video::CImage& image);

// The frame drawn into the pbuffer; null, with a line on stderr that starts with the program's
// name, on a GL error, without a screenshot or when the frame is flat.
boost::intrusive_ptr<talvek::video::CImage> takeFrame(talvek::video::IVideoDriver& driver,
                                                      const char* program);

}  // namespace framecheck
