/*
 * Passes the world matrix to the driver as its world transform, or does nothing without a driver.
 */
#include "talvek/collada/IMesh.h"

#include "talvek/video/IVideoDriver.h"

namespace talvek {
namespace collada {

void IMesh::setTransform(video::IVideoDriver* driver, const core::CMatrix4<float>& world)
{
    if (driver)
        driver->setTransform(video::ETS_WORLD, world);
}

}  // namespace collada
}  // namespace talvek
