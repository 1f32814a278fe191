// The functions OpenGL ES 2.0 has in its core and OpenGL ES 1.1 only as OES extensions, under
// their core names, each followed by SUFFIX (empty: the ES 2.0 names; OES: the ES 1.1 ones):
// X(return type, name, (parameters), (arguments)). The entry-point table takes both forms; each
// function-pointer set turns the list into static functions of the core names.
#pragma once

// Lists the shared GL functions once as an X-macro: the user passes a macro X, and the list
// expands it once for each function. SUFFIX is pasted onto the name, so glBindFramebuffer becomes
// glBindFramebufferOES with OES and stays as it is with an empty argument. Parameters and
// arguments travel in parentheses, so their commas do not split X's four arguments; the second
// group repeats the parameter names in order, ready for a forwarding call. Nothing stands between
// entries, so X must bring its own semicolon or comma. An entry added here reaches each expansion,
// with either suffix.
#define TALVEK_GL_SUFFIXED_ENTRY_POINTS(X, SUFFIX)                                                 \
    X(void, glBlendEquation##SUFFIX, (GLenum mode), (mode))                                        \
    X(void, glBlendEquationSeparate##SUFFIX, (GLenum modeRGB, GLenum modeAlpha),                   \
      (modeRGB, modeAlpha))                                                                        \
    X(void, glBlendFuncSeparate##SUFFIX,                                                           \
      (GLenum sfactorRGB, GLenum dfactorRGB, GLenum sfactorAlpha, GLenum dfactorAlpha),            \
      (sfactorRGB, dfactorRGB, sfactorAlpha, dfactorAlpha))                                        \
    X(GLboolean, glIsRenderbuffer##SUFFIX, (GLuint renderbuffer), (renderbuffer))                  \
    X(void, glBindRenderbuffer##SUFFIX, (GLenum target, GLuint renderbuffer),                      \
      (target, renderbuffer))                                                                      \
    X(void, glDeleteRenderbuffers##SUFFIX, (GLsizei n, const GLuint* renderbuffers),               \
      (n, renderbuffers))                                                                          \
    X(void, glGenRenderbuffers##SUFFIX, (GLsizei n, GLuint * renderbuffers), (n, renderbuffers))   \
    X(void, glRenderbufferStorage##SUFFIX,                                                         \
      (GLenum target, GLenum internalformat, GLsizei width, GLsizei height),                       \
      (target, internalformat, width, height))                                                     \
    X(void, glGetRenderbufferParameteriv##SUFFIX, (GLenum target, GLenum pname, GLint * params),   \
      (target, pname, params))                                                                     \
    X(GLboolean, glIsFramebuffer##SUFFIX, (GLuint framebuffer), (framebuffer))                     \
    X(void, glBindFramebuffer##SUFFIX, (GLenum target, GLuint framebuffer), (target, framebuffer)) \
    X(void, glDeleteFramebuffers##SUFFIX, (GLsizei n, const GLuint* framebuffers),                 \
      (n, framebuffers))                                                                           \
    X(void, glGenFramebuffers##SUFFIX, (GLsizei n, GLuint * framebuffers), (n, framebuffers))      \
    X(GLenum, glCheckFramebufferStatus##SUFFIX, (GLenum target), (target))                         \
    X(void, glFramebufferRenderbuffer##SUFFIX,                                                     \
      (GLenum target, GLenum attachment, GLenum renderbuffertarget, GLuint renderbuffer),          \
      (target, attachment, renderbuffertarget, renderbuffer))                                      \
    X(void, glFramebufferTexture2D##SUFFIX,                                                        \
      (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level),           \
      (target, attachment, textarget, texture, level))                                             \
    X(void, glGetFramebufferAttachmentParameteriv##SUFFIX,                                         \
      (GLenum target, GLenum attachment, GLenum pname, GLint * params),                            \
      (target, attachment, pname, params))                                                         \
    X(void, glGenerateMipmap##SUFFIX, (GLenum target), (target))
