// Reads a texture back through the GL ES context of a test: the texture is drawn nearest-filtered
// onto a framebuffer object of its size, then read with glReadPixels. GL ES has no other way to
// see what a driver made of an upload (Mesa decodes compressed textures itself, for one).
#pragma once

#include <GLES2/gl2.h>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace portingtest {

// The texture's level 0 as RGBA bytes, rows in upload order; empty (with a GL error pending or a
// failed draw) when the draw could not be made. The context must be current.
std::vector<uint8_t> readTexture(GLuint texture, int width, int height);

}  // namespace portingtest
