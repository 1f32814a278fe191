// Every OpenGL ES function the engine calls, resolved once per process through
// eglGetProcAddress. The Linux libraries export neither the ES 1.1 frame-buffer functions nor the
// buffer mapping of the OES extensions, so direct calls would not link everywhere; one table also
// gives tests one place to count the calls and to feed other version or extension strings.
// Renderer thread only.
#pragma once

#include <cstddef>

#include "talvek/video/gl/detail/GLHeaders.h"
#include "talvek/video/gl/detail/GLSuffixedEntryPoints.h"

// X(return type, name, (parameters), (arguments)): the ES 2.0 core (with the core names of the
// functions ES 1.1 has as OES extensions first), the ES 1.1 fixed-function functions ES 2.0
// lacks, then the OES extension functions.
#define TALVEK_GL_ENTRY_POINTS(X)                                                                  \
    /* OpenGL ES 2.0 */                                                                            \
    TALVEK_GL_SUFFIXED_ENTRY_POINTS(X, )                                                           \
    X(void, glActiveTexture, (GLenum texture), (texture))                                          \
    X(void, glAttachShader, (GLuint program, GLuint shader), (program, shader))                    \
    X(void, glBindAttribLocation, (GLuint program, GLuint index, const GLchar* name),              \
      (program, index, name))                                                                      \
    X(void, glBindBuffer, (GLenum target, GLuint buffer), (target, buffer))                        \
    X(void, glBindTexture, (GLenum target, GLuint texture), (target, texture))                     \
    X(void, glBlendColor, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha),               \
      (red, green, blue, alpha))                                                                   \
    X(void, glBlendFunc, (GLenum sfactor, GLenum dfactor), (sfactor, dfactor))                     \
    X(void, glBufferData, (GLenum target, GLsizeiptr size, const void* data, GLenum usage),        \
      (target, size, data, usage))                                                                 \
    X(void, glBufferSubData, (GLenum target, GLintptr offset, GLsizeiptr size, const void* data),  \
      (target, offset, size, data))                                                                \
    X(void, glClear, (GLbitfield mask), (mask))                                                    \
    X(void, glClearColor, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha),               \
      (red, green, blue, alpha))                                                                   \
    X(void, glClearDepthf, (GLfloat d), (d))                                                       \
    X(void, glClearStencil, (GLint s), (s))                                                        \
    X(void, glColorMask, (GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha),        \
      (red, green, blue, alpha))                                                                   \
    X(void, glCompileShader, (GLuint shader), (shader))                                            \
    X(void, glCompressedTexImage2D,                                                                \
      (GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height,           \
       GLint border, GLsizei imageSize, const void* data),                                         \
      (target, level, internalformat, width, height, border, imageSize, data))                     \
    X(void, glCompressedTexSubImage2D,                                                             \
      (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height,    \
       GLenum format, GLsizei imageSize, const void* data),                                        \
      (target, level, xoffset, yoffset, width, height, format, imageSize, data))                   \
    X(void, glCopyTexImage2D,                                                                      \
      (GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width,         \
       GLsizei height, GLint border),                                                              \
      (target, level, internalformat, x, y, width, height, border))                                \
    X(void, glCopyTexSubImage2D,                                                                   \
      (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width,  \
       GLsizei height),                                                                            \
      (target, level, xoffset, yoffset, x, y, width, height))                                      \
    X(GLuint, glCreateProgram, (void), ())                                                         \
    X(GLuint, glCreateShader, (GLenum type), (type))                                               \
    X(void, glCullFace, (GLenum mode), (mode))                                                     \
    X(void, glDeleteBuffers, (GLsizei n, const GLuint* buffers), (n, buffers))                     \
    X(void, glDeleteProgram, (GLuint program), (program))                                          \
    X(void, glDeleteShader, (GLuint shader), (shader))                                             \
    X(void, glDeleteTextures, (GLsizei n, const GLuint* textures), (n, textures))                  \
    X(void, glDepthFunc, (GLenum func), (func))                                                    \
    X(void, glDepthMask, (GLboolean flag), (flag))                                                 \
    X(void, glDepthRangef, (GLfloat n, GLfloat f), (n, f))                                         \
    X(void, glDetachShader, (GLuint program, GLuint shader), (program, shader))                    \
    X(void, glDisable, (GLenum cap), (cap))                                                        \
    X(void, glDisableVertexAttribArray, (GLuint index), (index))                                   \
    X(void, glDrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count))         \
    X(void, glDrawElements, (GLenum mode, GLsizei count, GLenum type, const void* indices),        \
      (mode, count, type, indices))                                                                \
    X(void, glEnable, (GLenum cap), (cap))                                                         \
    X(void, glEnableVertexAttribArray, (GLuint index), (index))                                    \
    X(void, glFinish, (void), ())                                                                  \
    X(void, glFlush, (void), ())                                                                   \
    X(void, glFrontFace, (GLenum mode), (mode))                                                    \
    X(void, glGenBuffers, (GLsizei n, GLuint * buffers), (n, buffers))                             \
    X(void, glGenTextures, (GLsizei n, GLuint * textures), (n, textures))                          \
    X(void, glGetActiveAttrib,                                                                     \
      (GLuint program, GLuint index, GLsizei bufSize, GLsizei * length, GLint * size,              \
       GLenum * type, GLchar * name),                                                              \
      (program, index, bufSize, length, size, type, name))                                         \
    X(void, glGetActiveUniform,                                                                    \
      (GLuint program, GLuint index, GLsizei bufSize, GLsizei * length, GLint * size,              \
       GLenum * type, GLchar * name),                                                              \
      (program, index, bufSize, length, size, type, name))                                         \
    X(void, glGetAttachedShaders,                                                                  \
      (GLuint program, GLsizei maxCount, GLsizei * count, GLuint * shaders),                       \
      (program, maxCount, count, shaders))                                                         \
    X(GLint, glGetAttribLocation, (GLuint program, const GLchar* name), (program, name))           \
    X(void, glGetBooleanv, (GLenum pname, GLboolean * data), (pname, data))                        \
    X(void, glGetBufferParameteriv, (GLenum target, GLenum pname, GLint * params),                 \
      (target, pname, params))                                                                     \
    X(GLenum, glGetError, (void), ())                                                              \
    X(void, glGetFloatv, (GLenum pname, GLfloat * data), (pname, data))                            \
    X(void, glGetIntegerv, (GLenum pname, GLint * data), (pname, data))                            \
    X(void, glGetProgramiv, (GLuint program, GLenum pname, GLint * params),                        \
      (program, pname, params))                                                                    \
    X(void, glGetProgramInfoLog,                                                                   \
      (GLuint program, GLsizei bufSize, GLsizei * length, GLchar * infoLog),                       \
      (program, bufSize, length, infoLog))                                                         \
    X(void, glGetShaderiv, (GLuint shader, GLenum pname, GLint * params), (shader, pname, params)) \
    X(void, glGetShaderInfoLog,                                                                    \
      (GLuint shader, GLsizei bufSize, GLsizei * length, GLchar * infoLog),                        \
      (shader, bufSize, length, infoLog))                                                          \
    X(void, glGetShaderPrecisionFormat,                                                            \
      (GLenum shadertype, GLenum precisiontype, GLint * range, GLint * precision),                 \
      (shadertype, precisiontype, range, precision))                                               \
    X(void, glGetShaderSource,                                                                     \
      (GLuint shader, GLsizei bufSize, GLsizei * length, GLchar * source),                         \
      (shader, bufSize, length, source))                                                           \
    X(const GLubyte*, glGetString, (GLenum name), (name))                                          \
    X(void, glGetTexParameterfv, (GLenum target, GLenum pname, GLfloat * params),                  \
      (target, pname, params))                                                                     \
    X(void, glGetTexParameteriv, (GLenum target, GLenum pname, GLint * params),                    \
      (target, pname, params))                                                                     \
    X(void, glGetUniformfv, (GLuint program, GLint location, GLfloat * params),                    \
      (program, location, params))                                                                 \
    X(void, glGetUniformiv, (GLuint program, GLint location, GLint * params),                      \
      (program, location, params))                                                                 \
    X(GLint, glGetUniformLocation, (GLuint program, const GLchar* name), (program, name))          \
    X(void, glGetVertexAttribfv, (GLuint index, GLenum pname, GLfloat * params),                   \
      (index, pname, params))                                                                      \
    X(void, glGetVertexAttribiv, (GLuint index, GLenum pname, GLint * params),                     \
      (index, pname, params))                                                                      \
    X(void, glGetVertexAttribPointerv, (GLuint index, GLenum pname, void** pointer),               \
      (index, pname, pointer))                                                                     \
    X(void, glHint, (GLenum target, GLenum mode), (target, mode))                                  \
    X(GLboolean, glIsBuffer, (GLuint buffer), (buffer))                                            \
    X(GLboolean, glIsEnabled, (GLenum cap), (cap))                                                 \
    X(GLboolean, glIsProgram, (GLuint program), (program))                                         \
    X(GLboolean, glIsShader, (GLuint shader), (shader))                                            \
    X(GLboolean, glIsTexture, (GLuint texture), (texture))                                         \
    X(void, glLineWidth, (GLfloat width), (width))                                                 \
    X(void, glLinkProgram, (GLuint program), (program))                                            \
    X(void, glPixelStorei, (GLenum pname, GLint param), (pname, param))                            \
    X(void, glPolygonOffset, (GLfloat factor, GLfloat units), (factor, units))                     \
    X(void, glReadPixels,                                                                          \
      (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels), \
      (x, y, width, height, format, type, pixels))                                                 \
    X(void, glReleaseShaderCompiler, (void), ())                                                   \
    X(void, glSampleCoverage, (GLfloat value, GLboolean invert), (value, invert))                  \
    X(void, glScissor, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))   \
    X(void, glShaderBinary,                                                                        \
      (GLsizei count, const GLuint* shaders, GLenum binaryFormat, const void* binary,              \
       GLsizei length),                                                                            \
      (count, shaders, binaryFormat, binary, length))                                              \
    X(void, glShaderSource,                                                                        \
      (GLuint shader, GLsizei count, const GLchar* const* string, const GLint* length),            \
      (shader, count, string, length))                                                             \
    X(void, glStencilFunc, (GLenum func, GLint ref, GLuint mask), (func, ref, mask))               \
    X(void, glStencilFuncSeparate, (GLenum face, GLenum func, GLint ref, GLuint mask),             \
      (face, func, ref, mask))                                                                     \
    X(void, glStencilMask, (GLuint mask), (mask))                                                  \
    X(void, glStencilMaskSeparate, (GLenum face, GLuint mask), (face, mask))                       \
    X(void, glStencilOp, (GLenum fail, GLenum zfail, GLenum zpass), (fail, zfail, zpass))          \
    X(void, glStencilOpSeparate, (GLenum face, GLenum sfail, GLenum dpfail, GLenum dppass),        \
      (face, sfail, dpfail, dppass))                                                               \
    X(void, glTexImage2D,                                                                          \
      (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,            \
       GLint border, GLenum format, GLenum type, const void* pixels),                              \
      (target, level, internalformat, width, height, border, format, type, pixels))                \
    X(void, glTexParameterf, (GLenum target, GLenum pname, GLfloat param), (target, pname, param)) \
    X(void, glTexParameterfv, (GLenum target, GLenum pname, const GLfloat* params),                \
      (target, pname, params))                                                                     \
    X(void, glTexParameteri, (GLenum target, GLenum pname, GLint param), (target, pname, param))   \
    X(void, glTexParameteriv, (GLenum target, GLenum pname, const GLint* params),                  \
      (target, pname, params))                                                                     \
    X(void, glTexSubImage2D,                                                                       \
      (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height,    \
       GLenum format, GLenum type, const void* pixels),                                            \
      (target, level, xoffset, yoffset, width, height, format, type, pixels))                      \
    X(void, glUniform1f, (GLint location, GLfloat v0), (location, v0))                             \
    X(void, glUniform1fv, (GLint location, GLsizei count, const GLfloat* value),                   \
      (location, count, value))                                                                    \
    X(void, glUniform1i, (GLint location, GLint v0), (location, v0))                               \
    X(void, glUniform1iv, (GLint location, GLsizei count, const GLint* value),                     \
      (location, count, value))                                                                    \
    X(void, glUniform2f, (GLint location, GLfloat v0, GLfloat v1), (location, v0, v1))             \
    X(void, glUniform2fv, (GLint location, GLsizei count, const GLfloat* value),                   \
      (location, count, value))                                                                    \
    X(void, glUniform2i, (GLint location, GLint v0, GLint v1), (location, v0, v1))                 \
    X(void, glUniform2iv, (GLint location, GLsizei count, const GLint* value),                     \
      (location, count, value))                                                                    \
    X(void, glUniform3f, (GLint location, GLfloat v0, GLfloat v1, GLfloat v2),                     \
      (location, v0, v1, v2))                                                                      \
    X(void, glUniform3fv, (GLint location, GLsizei count, const GLfloat* value),                   \
      (location, count, value))                                                                    \
    X(void, glUniform3i, (GLint location, GLint v0, GLint v1, GLint v2), (location, v0, v1, v2))   \
    X(void, glUniform3iv, (GLint location, GLsizei count, const GLint* value),                     \
      (location, count, value))                                                                    \
    X(void, glUniform4f, (GLint location, GLfloat v0, GLfloat v1, GLfloat v2, GLfloat v3),         \
      (location, v0, v1, v2, v3))                                                                  \
    X(void, glUniform4fv, (GLint location, GLsizei count, const GLfloat* value),                   \
      (location, count, value))                                                                    \
    X(void, glUniform4i, (GLint location, GLint v0, GLint v1, GLint v2, GLint v3),                 \
      (location, v0, v1, v2, v3))                                                                  \
    X(void, glUniform4iv, (GLint location, GLsizei count, const GLint* value),                     \
      (location, count, value))                                                                    \
    X(void, glUniformMatrix2fv,                                                                    \
      (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value),                  \
      (location, count, transpose, value))                                                         \
    X(void, glUniformMatrix3fv,                                                                    \
      (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value),                  \
      (location, count, transpose, value))                                                         \
    X(void, glUniformMatrix4fv,                                                                    \
      (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value),                  \
      (location, count, transpose, value))                                                         \
    X(void, glUseProgram, (GLuint program), (program))                                             \
    X(void, glValidateProgram, (GLuint program), (program))                                        \
    X(void, glVertexAttrib1f, (GLuint index, GLfloat x), (index, x))                               \
    X(void, glVertexAttrib1fv, (GLuint index, const GLfloat* v), (index, v))                       \
    X(void, glVertexAttrib2f, (GLuint index, GLfloat x, GLfloat y), (index, x, y))                 \
    X(void, glVertexAttrib2fv, (GLuint index, const GLfloat* v), (index, v))                       \
    X(void, glVertexAttrib3f, (GLuint index, GLfloat x, GLfloat y, GLfloat z), (index, x, y, z))   \
    X(void, glVertexAttrib3fv, (GLuint index, const GLfloat* v), (index, v))                       \
    X(void, glVertexAttrib4f, (GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w),          \
      (index, x, y, z, w))                                                                         \
    X(void, glVertexAttrib4fv, (GLuint index, const GLfloat* v), (index, v))                       \
    X(void, glVertexAttribPointer,                                                                 \
      (GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,                \
       const void* pointer),                                                                       \
      (index, size, type, normalized, stride, pointer))                                            \
    X(void, glViewport, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))  \
    /* OpenGL ES 1.1 fixed function */                                                             \
    X(void, glAlphaFunc, (GLenum func, GLfloat ref), (func, ref))                                  \
    X(void, glClipPlanef, (GLenum p, const GLfloat* eqn), (p, eqn))                                \
    X(void, glColor4f, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha),                  \
      (red, green, blue, alpha))                                                                   \
    X(void, glFogf, (GLenum pname, GLfloat param), (pname, param))                                 \
    X(void, glFogfv, (GLenum pname, const GLfloat* params), (pname, params))                       \
    X(void, glFrustumf, (GLfloat l, GLfloat r, GLfloat b, GLfloat t, GLfloat n, GLfloat f),        \
      (l, r, b, t, n, f))                                                                          \
    X(void, glGetClipPlanef, (GLenum plane, GLfloat * equation), (plane, equation))                \
    X(void, glGetLightfv, (GLenum light, GLenum pname, GLfloat * params), (light, pname, params))  \
    X(void, glGetMaterialfv, (GLenum face, GLenum pname, GLfloat * params), (face, pname, params)) \
    X(void, glGetTexEnvfv, (GLenum target, GLenum pname, GLfloat * params),                        \
      (target, pname, params))                                                                     \
    X(void, glLightModelf, (GLenum pname, GLfloat param), (pname, param))                          \
    X(void, glLightModelfv, (GLenum pname, const GLfloat* params), (pname, params))                \
    X(void, glLightf, (GLenum light, GLenum pname, GLfloat param), (light, pname, param))          \
    X(void, glLightfv, (GLenum light, GLenum pname, const GLfloat* params),                        \
      (light, pname, params))                                                                      \
    X(void, glLoadMatrixf, (const GLfloat* m), (m))                                                \
    X(void, glMaterialf, (GLenum face, GLenum pname, GLfloat param), (face, pname, param))         \
    X(void, glMaterialfv, (GLenum face, GLenum pname, const GLfloat* params),                      \
      (face, pname, params))                                                                       \
    X(void, glMultMatrixf, (const GLfloat* m), (m))                                                \
    X(void, glMultiTexCoord4f, (GLenum target, GLfloat s, GLfloat t, GLfloat r, GLfloat q),        \
      (target, s, t, r, q))                                                                        \
    X(void, glNormal3f, (GLfloat nx, GLfloat ny, GLfloat nz), (nx, ny, nz))                        \
    X(void, glOrthof, (GLfloat l, GLfloat r, GLfloat b, GLfloat t, GLfloat n, GLfloat f),          \
      (l, r, b, t, n, f))                                                                          \
    X(void, glPointParameterf, (GLenum pname, GLfloat param), (pname, param))                      \
    X(void, glPointParameterfv, (GLenum pname, const GLfloat* params), (pname, params))            \
    X(void, glPointSize, (GLfloat size), (size))                                                   \
    X(void, glRotatef, (GLfloat angle, GLfloat x, GLfloat y, GLfloat z), (angle, x, y, z))         \
    X(void, glScalef, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))                                \
    X(void, glTexEnvf, (GLenum target, GLenum pname, GLfloat param), (target, pname, param))       \
    X(void, glTexEnvfv, (GLenum target, GLenum pname, const GLfloat* params),                      \
      (target, pname, params))                                                                     \
    X(void, glTranslatef, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))                            \
    X(void, glClientActiveTexture, (GLenum texture), (texture))                                    \
    X(void, glColor4ub, (GLubyte red, GLubyte green, GLubyte blue, GLubyte alpha),                 \
      (red, green, blue, alpha))                                                                   \
    X(void, glColorPointer, (GLint size, GLenum type, GLsizei stride, const void* pointer),        \
      (size, type, stride, pointer))                                                               \
    X(void, glDisableClientState, (GLenum array), (array))                                         \
    X(void, glEnableClientState, (GLenum array), (array))                                          \
    X(void, glGetPointerv, (GLenum pname, void** params), (pname, params))                         \
    X(void, glGetTexEnviv, (GLenum target, GLenum pname, GLint * params), (target, pname, params)) \
    X(void, glLoadIdentity, (void), ())                                                            \
    X(void, glLogicOp, (GLenum opcode), (opcode))                                                  \
    X(void, glMatrixMode, (GLenum mode), (mode))                                                   \
    X(void, glPopMatrix, (void), ())                                                               \
    X(void, glPushMatrix, (void), ())                                                              \
    X(void, glNormalPointer, (GLenum type, GLsizei stride, const void* pointer),                   \
      (type, stride, pointer))                                                                     \
    X(void, glShadeModel, (GLenum mode), (mode))                                                   \
    X(void, glTexCoordPointer, (GLint size, GLenum type, GLsizei stride, const void* pointer),     \
      (size, type, stride, pointer))                                                               \
    X(void, glTexEnvi, (GLenum target, GLenum pname, GLint param), (target, pname, param))         \
    X(void, glTexEnviv, (GLenum target, GLenum pname, const GLint* params),                        \
      (target, pname, params))                                                                     \
    X(void, glVertexPointer, (GLint size, GLenum type, GLsizei stride, const void* pointer),       \
      (size, type, stride, pointer))                                                               \
    /* OES extensions */                                                                           \
    TALVEK_GL_SUFFIXED_ENTRY_POINTS(X, OES)                                                        \
    X(void*, glMapBufferOES, (GLenum target, GLenum access), (target, access))                     \
    X(GLboolean, glUnmapBufferOES, (GLenum target), (target))                                      \
    X(void, glGetBufferPointervOES, (GLenum target, GLenum pname, void** params),                  \
      (target, pname, params))                                                                     \
    X(void, glPointSizePointerOES, (GLenum type, GLsizei stride, const void* pointer),             \
      (type, stride, pointer))

namespace talvek {
namespace video {
namespace detail {

// One pointer member per row of TALVEK_GL_ENTRY_POINTS, in row order and named exactly like the
// function, so a call reads gl().glClear(mask). The enumeration below, kGLEntryPointNames and the
// resolving code expand the same list, which keeps member, index, name and lookup in step: a new
// function needs one new row and no other edit here. A function listed twice would declare the
// same member twice and fail to compile. The functions that have both a core and an OES spelling
// take two separate slots, because their list is expanded once with an empty suffix and once with
// OES.
struct SGLEntryPoints {
// For glTexParameterf this yields void(GL_APIENTRY* glTexParameterf)(GLenum target, GLenum pname,
// GLfloat param) = nullptr. GL_APIENTRY stands inside the parentheses because the calling
// convention belongs to the pointer's type; the cast in resolveAll spells the type the same way,
// and the two must stay alike. The null initialiser gives every slot a defined value before
// loading, but a call through such a slot is still invalid, so loading has to come first. The args
// column is not needed here: it serves expansions that forward a call, as
// CProgrammableGLFunctionPointerSet does.
#define TALVEK_GL_ENTRY_POINTER(ret, name, params, args) ret(GL_APIENTRY* name) params = nullptr;
    // Rows in the list carry no separator of their own, so each expansion brings the one its
    // context needs: a semicolon for these members and for the assignments in resolveAll, a comma
    // for the enumerators and the name strings. The parameter list and the argument list of a row
    // are wrapped in parentheses so that their inner commas do not split them into further macro
    // arguments; a row therefore always passes four arguments, even for a function without
    // parameters, which writes (void) and (). A macro passed as X must accept exactly these four.
    TALVEK_GL_ENTRY_POINTS(TALVEK_GL_ENTRY_POINTER)
#undef TALVEK_GL_ENTRY_POINTER
};

// The position of each function in the table, for tools that walk it.
enum class E_GL_ENTRY_POINT : unsigned {
// Only the name column is used, so the enumerators are spelled like the GL functions themselves.
// That is why the enumeration is scoped: unscoped enumerators would land in this namespace and
// hide the functions of the same names that the GL headers declare globally. Users have to write
// E_GL_ENTRY_POINT::glClear, and need a cast to turn it into an array index, for example
// kGLEntryPointNames[static_cast<std::size_t>(E_GL_ENTRY_POINT::glClear)], which gives the text
// "glClear".
#define TALVEK_GL_ENTRY_INDEX(ret, name, params, args) name,
    // No enumerator has an explicit value, so counting starts at 0 and follows the rows. If the
    // suffixed list has n rows, its core names take 0 to n - 1, glActiveTexture is n,
    // glAttachShader n + 1 and glBindAttribLocation n + 2. At the other end glMapBufferOES is
    // Count - 4 and glPointSizePointerOES Count - 1. Inserting or moving a row shifts the values
    // after it, so an index means something only within one build and should not be stored. Count
    // has to stay behind the expansion, since its value is the number of rows before it.
    TALVEK_GL_ENTRY_POINTS(TALVEK_GL_ENTRY_INDEX)
#undef TALVEK_GL_ENTRY_INDEX
        Count
};

// Valid indices run from 0 to kGLEntryPointCount - 1; Count itself names no function and is one
// past the end of kGLEntryPointNames. Unlike the extension name table, that array has no closing
// null entry, so a loop over it must stop at this constant. The constant is the array's bound in
// both declaration and definition, and the definition expands the same rows, so each element gets
// a string and none is left null. The cast is required because a scoped enumeration does not
// convert to an integer by itself. Being constexpr, the count can also size a tool's own
// per-function arrays.
constexpr std::size_t kGLEntryPointCount = static_cast<std::size_t>(E_GL_ENTRY_POINT::Count);

// The names in table order.
extern const char* const kGLEntryPointNames[kGLEntryPointCount];

// The process-wide table.
SGLEntryPoints& gl();

// Resolves every entry the first time it is called; later calls change nothing (so a test's
// replacements stay). False when the context offers not even glGetString, glGetError and
// glGetIntegerv. Functions the context does not offer stay null.
bool loadGLEntryPoints();

// Buffer mapping is an OES extension on both versions; both function-pointer sets inherit it.
struct SGLBufferMapping {
    // Gives the OES function its name without the suffix, so driver code written against a
    // function-pointer set can say glMapBuffer whichever set it was given. It is static and the
    // struct has no data, so a set that inherits it gains no state and no object is needed for the
    // call. The mapping applies to the buffer bound to target at that moment, and the extension
    // accepts write access only. The result is passed on untouched: null means the mapping failed,
    // and any other pointer may be written through only until the buffer is unmapped.
    static void* glMapBuffer(GLenum target, GLenum access)
    {
        // The table is asked for on every call and no pointer is cached, so a replacement put into
        // the glMapBufferOES slot, as a test does to count calls, takes effect from the next call
        // on. The slot is called without a null check. Two things must therefore hold before a
        // caller gets here: loadGLEntryPoints has run, and the context offers the buffer-mapping
        // extension. A driver without it has to take another path, such as uploading with
        // glBufferData or glBufferSubData, which are core functions.
        return gl().glMapBufferOES(target, access);
    }
    // Ends the mapping made by glMapBuffer; the same buffer must still be bound to target, and
    // pointers obtained from the mapping are invalid afterwards. The buffer has to be unmapped
    // before GL draws from it. The GLboolean is handed back rather than dropped because it carries
    // information: GL_FALSE can mean that the contents were lost while the buffer was mapped, in
    // which case the caller has to write the data again. The preconditions on the slot are those
    // of glMapBuffer, as this too calls straight through the table.
    static GLboolean glUnmapBuffer(GLenum target) { return gl().glUnmapBufferOES(target); }
};

}  // namespace detail
}  // namespace video
}  // namespace talvek
