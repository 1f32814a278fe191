#include "talvek/video/GLDriverFactories.h"

#include "talvek/video/COpenGLESDriver.h"

namespace talvek {
namespace video {

// No GL ES driver is built into the engine yet: the device reports that no GL support exists.
IVideoDriver* createOpenGLES2Driver(IDevice*)
{
    return nullptr;
}

IVideoDriver* createOpenGLES1Driver(IDevice* device)
{
    // Without a current context GL answers nothing: there is no GL to drive.
    if (!detail::loadGLEntryPoints() || !detail::gl().glGetString(GL_VERSION))
        return nullptr;
    COpenGLESDriver* driver = new (memory::EMH_DEFAULT) COpenGLESDriver(device);
    if (driver->initDriver())
        return driver;
    driver->drop();
    return nullptr;
}

}  // namespace video
}  // namespace talvek
