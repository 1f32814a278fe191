// What the GLSL tests share: the engine over a fresh data root (glsl.config goes there), a null
// driver for the shaders to name, a real OpenGL ES 2.0 context and the GLSL shader manager.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "talvek/video/ShaderTestSupport.h"
#include "talvek/video/gl/CGLSLShader.h"
#include "talvek/video/gl/CGLSLShaderManager.h"
#include "talvek/video/gl/detail/GLEntryPoints.h"
#include "testsupport/GlesContext.h"

namespace glsltest {

using talvek::video::detail::gl;

// A vertex and a fragment text that link, with attributes and uniforms of several kinds.
constexpr const char* VERTEX = "attribute vec4 position;\n"
                               "attribute vec4 color;\n"
                               "attribute vec4 oddStuff;\n"
                               "uniform mat4 WorldViewProjection;\n"
                               "varying vec4 vColor;\n"
                               "void main() { vColor = color + oddStuff;"
                               " gl_Position = WorldViewProjection * position; }\n";
constexpr const char* FRAGMENT = "precision mediump float;\n"
                                 "varying vec4 vColor;\n"
                                 "uniform sampler2D diffuseMap;\n"
                                 "uniform vec4 tint;\n"
                                 "uniform vec4 lightPosition1;\n"
                                 "uniform vec4 LightDiffuseColor0;\n"
                                 "void main() { gl_FragColor = vColor * tint"
                                 " * texture2D(diffuseMap, vec2(0.5))"
                                 " + lightPosition1 + LightDiffuseColor0; }\n";
constexpr const char* PLAIN_FRAGMENT = "precision mediump float;\n"
                                       "varying vec4 vColor;\n"
                                       "void main() { gl_FragColor = vColor; }\n";

class GLSLTest : public shadertest::EngineTest {
protected:
    void SetUp() override
    {
        shadertest::EngineTest::SetUp();
        if (context.status() == testsupport::GlesContext::Status::NoDisplay) {
            if (testsupport::glRequired())
                FAIL() << "GL is required but no EGL display: " << context.error();
            GTEST_SKIP() << "no EGL display: " << context.error();
        }
        ASSERT_EQ(context.status(), testsupport::GlesContext::Status::Ready) << context.error();
        ASSERT_TRUE(talvek::video::detail::loadGLEntryPoints());
        manager.reset(new talvek::video::CGLSLShaderManager);
        manager->init(&driver, true);
    }
    // The shaders and codes go while the context still lives.
    void TearDown() override { manager.reset(); }

    static testsupport::GlesContextOptions smallContext()
    {
        testsupport::GlesContextOptions options;
        options.width = 8;
        options.height = 8;
        return options;
    }

    talvek::video::CGLSLShader* glsl(const boost::intrusive_ptr<talvek::video::IShader>& shader)
    {
        return static_cast<talvek::video::CGLSLShader*>(shader.get());
    }

    // The text GL holds for a shader object.
    static std::string shaderSource(unsigned name)
    {
        GLint length = 0;
        gl().glGetShaderiv(name, GL_SHADER_SOURCE_LENGTH, &length);
        std::string text(std::size_t(length > 0 ? length : 1), '\0');
        gl().glGetShaderSource(name, length, nullptr, &text[0]);
        text.resize(std::size_t(length > 0 ? length - 1 : 0));
        return text;
    }

    // The shader objects attached to a program.
    static std::vector<GLuint> attachedShaders(unsigned program)
    {
        GLuint names[4] = {};
        GLsizei count = 0;
        gl().glGetAttachedShaders(program, 4, &count, names);
        return std::vector<GLuint>(names, names + count);
    }

    // Mesa's compile log for a stage text, compiled apart.
    static std::string mesaCompileLog(GLenum type, const std::string& text)
    {
        const GLuint name = gl().glCreateShader(type);
        const char* strings[] = {text.c_str()};
        gl().glShaderSource(name, 1, strings, nullptr);
        gl().glCompileShader(name);
        GLint length = 0;
        gl().glGetShaderiv(name, GL_INFO_LOG_LENGTH, &length);
        std::string log(std::size_t(length > 0 ? length : 1), '\0');
        gl().glGetShaderInfoLog(name, length, nullptr, &log[0]);
        log.resize(std::size_t(length > 0 ? length - 1 : 0));
        gl().glDeleteShader(name);
        return log;
    }

    shadertest::CTestDevice device{log};
    shadertest::CTestDriver driver{&device};
    testsupport::GlesContext context{smallContext()};
    std::unique_ptr<talvek::video::CGLSLShaderManager> manager;
};

}  // namespace glsltest
