// The OpenGL ES tokens and types of both API versions the drivers speak (2.0 and 1.1 with its
// OES extensions), from one place. The functions themselves are reached through GLEntryPoints.h.
#pragma once

#include <GLES/gl.h>
#include <GLES/glext.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
