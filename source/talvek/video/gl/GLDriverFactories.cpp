#include "talvek/video/gl/GLDriverFactories.h"

#include "talvek/TalvekAlloc.h"
#include "talvek/video/gl/COpenGLES2Driver.h"
#include "talvek/video/gl/COpenGLESDriver.h"
#include "talvek/video/gl/detail/GLEntryPoints.h"

namespace talvek {
namespace video {

IVideoDriver* createOpenGLES2Driver(IDevice* device)
{
    // Without the entry points no GL can be asked what it supports.
    if (!detail::loadGLEntryPoints())
        return nullptr;
    COpenGLES2Driver* driver = new (memory::EMH_DEFAULT) COpenGLES2Driver(device);
    if (!driver->initDriver()) {
        driver->drop();
        return nullptr;
    }
    return driver;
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
