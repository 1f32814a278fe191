// Points the engine's entry-point table at functions that do nothing while it lives, so that a
// benchmark times the engine's own code around its GL calls without the GL implementation's
// work. Where the caller needs an answer it gets a plausible one: glGetError gives GL_NO_ERROR,
// glCreateProgram, glCreateShader and the glGen* functions give fresh names, a frame buffer is
// complete and glGetString gives "". Every other function returns zero (GL_FALSE, a null
// pointer: mapping a buffer fails) and leaves what its pointers point at unchanged. The
// destructor puts the table back. A GLCallCounter made while it lives counts the no-op calls.
// Renderer thread only; nothing reaches the current context meanwhile.
#pragma once

#include "talvek/video/gl/detail/GLEntryPoints.h"

namespace testsupport {

namespace detail {

template <class Function> struct SGLNoOp;

template <class Ret, class... Args> struct SGLNoOp<Ret(GL_APIENTRY*)(Args...)> {
    static Ret GL_APIENTRY call(Args...) { return Ret(); }
};

inline GLuint& nextNoOpGLName()
{
    static GLuint name = 1;
    return name;
}

inline void GL_APIENTRY noOpGenNames(GLsizei count, GLuint* names)
{
    for (GLsizei i = 0; i < count; ++i)
        names[i] = nextNoOpGLName()++;
}

inline GLuint GL_APIENTRY noOpCreateProgram()
{
    return nextNoOpGLName()++;
}

inline GLuint GL_APIENTRY noOpCreateShader(GLenum)
{
    return nextNoOpGLName()++;
}

inline GLenum GL_APIENTRY noOpCheckFramebufferStatus(GLenum)
{
    return GL_FRAMEBUFFER_COMPLETE;
}

inline const GLubyte* GL_APIENTRY noOpGetString(GLenum)
{
    return reinterpret_cast<const GLubyte*>("");
}

}  // namespace detail

class GLNoOpTable {
public:
    // Resolves the table first, so that the destructor puts back the real functions.
    GLNoOpTable()
    {
        talvek::video::detail::loadGLEntryPoints();
        talvek::video::detail::SGLEntryPoints& table = talvek::video::detail::gl();
        m_saved = table;
#define TESTSUPPORT_GL_INSTALL_NO_OP(ret, name, params, args)                                      \
    table.name = &detail::SGLNoOp<decltype(table.name)>::call;
        TALVEK_GL_ENTRY_POINTS(TESTSUPPORT_GL_INSTALL_NO_OP)
#undef TESTSUPPORT_GL_INSTALL_NO_OP
        for (auto gen :
             {&table.glGenBuffers, &table.glGenTextures, &table.glGenFramebuffers,
              &table.glGenFramebuffersOES, &table.glGenRenderbuffers, &table.glGenRenderbuffersOES})
            *gen = &detail::noOpGenNames;
        table.glCreateProgram = &detail::noOpCreateProgram;
        table.glCreateShader = &detail::noOpCreateShader;
        table.glCheckFramebufferStatus = &detail::noOpCheckFramebufferStatus;
        table.glCheckFramebufferStatusOES = &detail::noOpCheckFramebufferStatus;
        table.glGetString = &detail::noOpGetString;
    }
    ~GLNoOpTable()
    {
        talvek::video::detail::gl() = m_saved;
    }
    GLNoOpTable(const GLNoOpTable&) = delete;
    GLNoOpTable& operator=(const GLNoOpTable&) = delete;

private:
    talvek::video::detail::SGLEntryPoints m_saved;
};

}  // namespace testsupport
