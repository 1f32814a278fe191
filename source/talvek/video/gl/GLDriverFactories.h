// The GL ES drivers' factories: a driver with one reference for the device, or null when the
// context does not support the driver.
#pragma once

namespace talvek {
class IDevice;
namespace video {

class IVideoDriver;

IVideoDriver* createOpenGLES2Driver(IDevice* device);
IVideoDriver* createOpenGLES1Driver(IDevice* device);

}  // namespace video
}  // namespace talvek
