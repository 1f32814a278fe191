/*
 * Takes a drawn frame through three gates, the GL error state, the screenshot and a comparison of
 * its pixels, and hands the image over only when it passes them all.
 */
#include "framecheck/FrameCheck.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "talvek/video/IVideoDriver.h"
#include "talvek/video/gl/detail/GLEntryPoints.h"
#include "talvek/video/image/CImage.h"

namespace framecheck {

using talvek::video::CImage;

bool isFlat(const CImage& image)
{
    const auto* pixels = static_cast<const std::uint8_t*>(image.getData());
    const int bytes = image.getBytesPerPixel();
    const talvek::core::dimension2d<int> size = image.getDimension();
    // Rows advance by the pitch, so padding at a row's end is not compared: with pitch 3200 and 4
    // bytes a pixel, (2, 1) lies at byte 3208. An image without pixels counts as flat.
    for (int y = 0; y < size.Height; ++y)
        for (int x = 0; x < size.Width; ++x)
            if (std::memcmp(pixels, pixels + y * image.getPitch() + x * bytes, bytes) != 0)
                return false;
    return true;
}

boost::intrusive_ptr<CImage> takeFrame(talvek::video::IVideoDriver& driver, const char* program)
{
    // Read before the screenshot, so that an error reported here comes from earlier GL calls;
    // reading it also clears the flag.
    const GLenum glError = talvek::video::detail::gl().glGetError();
    if (glError != GL_NO_ERROR) {
        std::fprintf(stderr, "%s: GL error 0x%04X\n", program, glError);
        return nullptr;
    }
    boost::intrusive_ptr<CImage> shot = driver.createScreenShot();
    if (!shot)
        std::fprintf(stderr, "%s: no screenshot\n", program);
    else if (isFlat(*shot))
        std::fprintf(stderr, "%s: the frame is flat\n", program);
    else
        return shot;
    return nullptr;
}

}  // namespace framecheck
