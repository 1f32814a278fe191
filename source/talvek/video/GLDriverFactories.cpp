#include "talvek/video/GLDriverFactories.h"

namespace talvek {
namespace video {

// No GL ES driver is built into the engine yet: the device reports that no GL support exists.
IVideoDriver* createOpenGLES2Driver(IDevice*)
{
    return nullptr;
}

IVideoDriver* createOpenGLES1Driver(IDevice*)
{
    return nullptr;
}

}  // namespace video
}  // namespace talvek
