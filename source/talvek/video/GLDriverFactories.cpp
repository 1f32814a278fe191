#include "talvek/video/GLDriverFactories.h"

#include "talvek/TalvekAlloc.h"
#include "talvek/video/COpenGLES2Driver.h"
#include "talvek/video/detail/GLEntryPoints.h"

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

// No OpenGL ES 1.1 driver is built into the engine yet.
IVideoDriver* createOpenGLES1Driver(IDevice*)
{
    return nullptr;
}

}  // namespace video
}  // namespace talvek
