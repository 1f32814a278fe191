// The porting layer's replacements of the game library's GL imports, and the texture decoders'
// upload entries. They run on the renderer thread, with the game's GL context current.
//
// Viewport and scissor cover the whole real surface while the default framebuffer is bound (the
// game asks for its logical 800 x 480); with a framebuffer object bound they pass through, since
// the surface size means nothing there. Compressed uploads never reach GL as such: the data is
// checked against its size, decoded and uploaded as 8-bit RGBA (RGB for PVRTC RGB). Failures log
// one line and upload nothing.
#pragma once

#include <GLES2/gl2.h>
#include <cstddef>
#include <cstdint>

#include "porting/PellamExport.h"

extern "C" {

PELLAM_EXPORT void my_glViewport(GLint x, GLint y, GLsizei width, GLsizei height);
PELLAM_EXPORT void my_glScissor(GLint x, GLint y, GLsizei width, GLsizei height);
PELLAM_EXPORT void my_glTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width,
                                   GLsizei height, GLint border, GLenum format, GLenum type,
                                   const void* pixels);
PELLAM_EXPORT void my_glCompressedTexImage2D(GLenum target, GLint level, GLenum internalformat,
                                             GLsizei width, GLsizei height, GLint border,
                                             GLsizei imageSize, const void* data);

// Decode and upload; they trust the data's size (my_glCompressedTexImage2D checked it). Return 0.
PELLAM_EXPORT int DecompressS3TC(GLenum target, GLint level, GLenum internalformat, GLsizei width,
                                 GLsizei height, GLint border, const void* data);
PELLAM_EXPORT int DecompressATC(GLenum target, GLint level, GLenum internalformat, GLsizei width,
                                GLsizei height, GLint border, const void* data);
PELLAM_EXPORT int DecompressPVRTC(GLenum target, GLint level, GLenum internalformat, GLsizei width,
                                  GLsizei height, GLint border, const void* data);
}

namespace pellam {

// The 16-bit forms of is16BitRendering: rows follow `alignment` (GL_UNPACK_ALIGNMENT) on both
// sides. RGBA 8888 to 4444 (top nibbles, red highest) and RGB 888 to 565.
size_t rowBytes(uint32_t width, uint32_t pixelBytes, uint32_t alignment);
void convertRgbaTo4444(const uint8_t* rgba, uint32_t width, uint32_t height, uint32_t alignment,
                       uint16_t* out);
void convertRgbTo565(const uint8_t* rgb, uint32_t width, uint32_t height, uint32_t alignment,
                     uint16_t* out);

}  // namespace pellam
