// The functions OpenGL ES 2.0 has in its core and OpenGL ES 1.1 only as OES extensions, under
// their core names: X(return type, name, (parameters), (arguments)). Each function-pointer set
// turns the list into static functions of those names.
#pragma once

#include "talvek/video/detail/GLEntryPoints.h"

// An X-macro table that lets several function-pointer sets generate the same wrappers from one
// list of signatures. X is expanded once per row with nothing between the rows, so X itself has to
// produce a complete definition, body included. Parameters and arguments are each wrapped in
// parentheses so that their commas do not split them: the glBindRenderbuffer row still passes four
// macro arguments, the last being (target, renderbuffer), which can follow a function name
// directly to form the call. The buffer mapping functions stand outside the table, in a stateless
// struct that forwards to the OES names.
#define TALVEK_GL_SUFFIXED_ENTRY_POINTS(X)                                                         \
    X(void, glBlendEquation, (GLenum mode), (mode))                                                \
    X(void, glBlendEquationSeparate, (GLenum modeRGB, GLenum modeAlpha), (modeRGB, modeAlpha))     \
    X(void, glBlendFuncSeparate,                                                                   \
      (GLenum sfactorRGB, GLenum dfactorRGB, GLenum sfactorAlpha, GLenum dfactorAlpha),            \
      (sfactorRGB, dfactorRGB, sfactorAlpha, dfactorAlpha))                                        \
    X(GLboolean, glIsRenderbuffer, (GLuint renderbuffer), (renderbuffer))                          \
    X(void, glBindRenderbuffer, (GLenum target, GLuint renderbuffer), (target, renderbuffer))      \
    X(void, glDeleteRenderbuffers, (GLsizei n, const GLuint* renderbuffers), (n, renderbuffers))   \
    X(void, glGenRenderbuffers, (GLsizei n, GLuint * renderbuffers), (n, renderbuffers))           \
    X(void, glRenderbufferStorage,                                                                 \
      (GLenum target, GLenum internalformat, GLsizei width, GLsizei height),                       \
      (target, internalformat, width, height))                                                     \
    X(void, glGetRenderbufferParameteriv, (GLenum target, GLenum pname, GLint * params),           \
      (target, pname, params))                                                                     \
    X(GLboolean, glIsFramebuffer, (GLuint framebuffer), (framebuffer))                             \
    X(void, glBindFramebuffer, (GLenum target, GLuint framebuffer), (target, framebuffer))         \
    X(void, glDeleteFramebuffers, (GLsizei n, const GLuint* framebuffers), (n, framebuffers))      \
    X(void, glGenFramebuffers, (GLsizei n, GLuint * framebuffers), (n, framebuffers))              \
    X(GLenum, glCheckFramebufferStatus, (GLenum target), (target))                                 \
    X(void, glFramebufferRenderbuffer,                                                             \
      (GLenum target, GLenum attachment, GLenum renderbuffertarget, GLuint renderbuffer),          \
      (target, attachment, renderbuffertarget, renderbuffer))                                      \
    X(void, glFramebufferTexture2D,                                                                \
      (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level),           \
      (target, attachment, textarget, texture, level))                                             \
    X(void, glGetFramebufferAttachmentParameteriv,                                                 \
      (GLenum target, GLenum attachment, GLenum pname, GLint * params),                            \
      (target, attachment, pname, params))                                                         \
    X(void, glGenerateMipmap, (GLenum target), (target))

namespace talvek {
namespace video {
namespace detail {

// Buffer mapping is an OES extension on both versions; both sets inherit it.
struct SGLBufferMapping {
    // Maps the buffer bound to target, not one given by name, so the same buffer must be bound
    // again when glUnmapBuffer is called. The result is null when GL cannot map it.
    static void* glMapBuffer(GLenum target, GLenum access)
    {
        // gl() is asked on each call and nothing is kept here. Support for the extension is not
        // tested, so callers must establish it first.
        return gl().glMapBufferOES(target, access);
    }
    // Ends the mapping, after which the pointer from glMapBuffer must not be used. A GL_FALSE
    // result is passed on unchanged: it can mean the contents were lost while mapped and have to
    // be written again.
    static GLboolean glUnmapBuffer(GLenum target) { return gl().glUnmapBufferOES(target); }
};

}  // namespace detail
}  // namespace video
}  // namespace talvek
