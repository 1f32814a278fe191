/*
 * Instantiates the programmable driver template for the GLSL handler and clears the driver's
 * dependent data on destruction.
 */
#include "talvek/video/gl/COpenGLES2Driver.h"

namespace talvek {
namespace video {

template class CProgrammableGLDriver<CGLSLShaderHandler>;

COpenGLES2Driver::COpenGLES2Driver(IDevice* device) : CProgrammableGLDriver(device) {}

COpenGLES2Driver::~COpenGLES2Driver()
{
    clearImplementationDependentData();
}

}  // namespace video
}  // namespace talvek
