// A GL ES 2.0 driver layer for the tests of the common GL driver: one GLSL program (position and
// colour arrays, no transform), draw setups that point the two arrays at the draw's streams, and
// plain storage for the transforms. Textures are not made. Needs a current GL ES 2.0 context.
#pragma once

#include <string>
#include <vector>

#include "talvek/video/CCommonGLDriver.h"
#include "talvek/video/CGLTexture.h"
#include "talvek/video/CVertexStreams.h"
#include "talvek/video/EVertexAttribute.h"
#include "talvek/video/detail/CProgrammableGLFunctionPointerSet.h"

namespace gldrivertest {

using talvek::video::detail::gl;

// The derived half of a driver whose template base calls into it by static type. driverInit builds
// the program, an SDrawSetup object prepares one pass of a draw and undoes it when destroyed, and
// the public counters let tests see how often the base called each part. The constructor makes no
// GL object, so the program is 0 until driverInit has run.
class CTestGLDriver : public talvek::video::CCommonGLDriver<
                          CTestGLDriver, talvek::video::detail::CProgrammableGLFunctionPointerSet> {
public:
    using Base =
        talvek::video::CCommonGLDriver<CTestGLDriver,
                                       talvek::video::detail::CProgrammableGLFunctionPointerSet>;
    friend Base;

    // buildProgram binds the shader's attributes to these locations before linking, and SDrawSetup
    // points the arrays at them; both sides have to use the same numbers.
    static constexpr GLuint POSITION = 0;
    static constexpr GLuint COLOR = 1;

    CTestGLDriver() : Base(nullptr, nullptr) {}
    ~CTestGLDriver() override
    {
        // Called while this class is still whole. In a base destructor, virtual calls would no
        // longer reach overrides such as deleteTextureObject.
        clearImplementationDependentData();
        if (m_program)
            gl().glDeleteProgram(m_program);
    }

    // The parts of the base and the template the tests look at.
    using Base::m_commonShadow;
    using Base::m_featureBits;
    using Base::m_quadVertices;
    using Base::m_renderMode;
    using Base::m_shadow;
    using Base::m_transforms2DBackup;
    using CCommonGLDriverBase::fixUpScissor;

    // The layer.
    bool doVersionCheck() { return versionAccepted && getGLVersion() >= 200; }
    // The result is that of the link, so a program that cannot be built makes the initialization
    // fail.
    bool driverInit(const talvek::core::dimension2d<int>&)
    {
        m_renderMode = 2;
        return buildProgram();
    }
    std::uint16_t queryMaxLightCount() { return 8; }
    void useShader(talvek::video::IShader*) { ++shaderSwitches; }
    // Nothing to send: the program has no uniforms.
    void commitCurrentMaterialParameters(std::uint8_t, bool) {}

    struct SDrawSetup {
        SDrawSetup(CTestGLDriver& driver, const talvek::video::CVertexStreams& streams,
                   const talvek::video::CPrimitiveStream&, std::uint8_t pass)
        {
            ++driver.drawSetups;
            driver.passesSetUp.push_back(pass);
            // Pass 0 was committed with the material.
            if (pass > 0)
                driver.commitCurrentMaterialImpl(pass);
            gl().glUseProgram(driver.m_program);
            attach(driver, streams, talvek::video::EVA_POSITION, POSITION);
            attach(driver, streams, talvek::video::EVA_COLOR0, COLOR);
        }
        // Switches off both arrays even if attach skipped one, which GL allows. An array left on
        // would make the next draw read a stream it may not have.
        ~SDrawSetup()
        {
            gl().glDisableVertexAttribArray(POSITION);
            gl().glDisableVertexAttribArray(COLOR);
        }

        static void attach(CTestGLDriver& driver, const talvek::video::CVertexStreams& streams,
                           unsigned attribute, GLuint location)
        {
            const talvek::video::SVertexStream* stream = streams.getStream(attribute);
            // Without a stream the array stays disabled, and GL feeds the attribute's constant
            // current value to every vertex.
            if (!stream || !stream->Buffer)
                return;
            // Has to come before glVertexAttribPointer, which records the array buffer bound at
            // that moment. The returned base is combined with the stream's offset to form the
            // pointer.
            const unsigned char* base = driver.setBuffer(stream->Buffer.get());
            const bool color = attribute == talvek::video::EVA_COLOR0;
            gl().glEnableVertexAttribArray(location);
            // Colours are four unsigned bytes and normalized, so 255 reaches the shader as 1.0.
            // Positions are floats with the stream's own component count, passed unchanged; the
            // flag color doubles as the normalize argument.
            gl().glVertexAttribPointer(
                location, color ? 4 : stream->ComponentCount, color ? GL_UNSIGNED_BYTE : GL_FLOAT,
                color, stream->Stride,
                talvek::video::detail::gldriver::offsetPointer(base, stream->Offset));
        }
    };

    // The program went with the old context.
    bool reinitDriver() override
    {
        ++reinits;
        // The old name is overwritten without a delete, as it means nothing in the new context. If
        // the build fails, the base's reinit is not run and false is returned.
        return buildProgram() && Base::reinitDriver();
    }

    void restoreShadowState() override
    {
        restoreRenderState();
        // The program is this layer's own state, so it is made current here in addition to what
        // restoreRenderState does.
        gl().glUseProgram(m_program);
    }

    void setTransform(talvek::video::E_TRANSFORMATION_STATE state,
                      const talvek::core::CMatrix4<float>& matrix) override
    {
        // A state outside the range is not stored, but the call is still counted.
        if (state < talvek::video::ETS_COUNT)
            m_transforms[state] = matrix;
        ++transformsSet;
    }
    const talvek::core::CMatrix4<float>&
    getTransform(talvek::video::E_TRANSFORMATION_STATE state) const override
    {
        // An index out of range reads the world matrix, so the returned reference is always to a
        // stored matrix.
        return m_transforms[state < talvek::video::ETS_COUNT ? state : talvek::video::ETS_WORLD];
    }

    talvek::video::E_DRIVER_TYPE getDriverType() const override
    {
        return talvek::video::CGLTexture::DRIVER_TYPE;
    }
    talvek::video::E_COLOR_FORMAT getColorFormat() const override
    {
        return talvek::video::ECF_R8G8B8A8;
    }
    unsigned getMaxUserClipPlanes() const override { return 0; }
    bool swapBuffers(int) override { return true; }
    boost::intrusive_ptr<talvek::video::CImage> createScreenShot() override { return nullptr; }
    boost::intrusive_ptr<talvek::video::ITexture>
    createTexture(const boost::intrusive_ptr<talvek::video::CImage>&, const char*, bool) override
    {
        return nullptr;
    }
    boost::intrusive_ptr<talvek::video::ITexture>
    createDeviceDependentNativeTextureFromFile(talvek::io::IReadFile*, const char*, bool) override
    {
        return nullptr;
    }
    std::uint32_t loadPVRTexture(talvek::io::IReadFile*, talvek::core::dimension2d<int>&, int&,
                                 int&, int&, unsigned&, unsigned) override
    {
        return 0;
    }
    std::uint32_t loadATCTexture(talvek::io::IReadFile*, talvek::core::dimension2d<int>&, int&,
                                 int&, int&, unsigned&, unsigned) override
    {
        return 0;
    }
    void setActiveTexture(unsigned) override {}
    void updateTextureParameters(talvek::video::CGLTexture*) override {}
    void copyTexture(talvek::video::CGLTexture*, bool) override {}
    // Drops the driver's record of the texture as bound, so that no pointer to it stays behind; no
    // GL name is deleted here.
    void deleteTextureObject(talvek::video::CGLTexture* texture) override
    {
        forgetBoundTexture(texture);
    }

    GLuint program() const { return m_program; }

    bool versionAccepted = true;
    int shaderSwitches = 0;
    int drawSetups = 0;
    int transformsSet = 0;
    int reinits = 0;
    // Pass numbers in the order their setups were made: setting up pass 0 and then pass 1 leaves
    // {0, 1}.
    std::vector<std::uint8_t> passesSetUp;

private:
    bool buildProgram()
    {
        // Positions go through as clip coordinates with w = 1, so x and y from -1 to 1 span the
        // viewport. The point size is written because GL leaves it undefined for points otherwise.
        static const char* const vertex = "attribute vec3 position;\n"
                                          "attribute vec4 color;\n"
                                          "varying vec4 v_color;\n"
                                          "void main() {\n"
                                          "    v_color = color;\n"
                                          "    gl_Position = vec4(position, 1.0);\n"
                                          "    gl_PointSize = 1.0;\n"
                                          "}\n";
        // ES fragment shaders have no default precision for floats; without the first line the
        // varying would not compile.
        static const char* const fragment = "precision mediump float;\n"
                                            "varying vec4 v_color;\n"
                                            "void main() { gl_FragColor = v_color; }\n";
        m_program = gl().glCreateProgram();
        const GLuint shaders[2] = {compile(GL_VERTEX_SHADER, vertex),
                                   compile(GL_FRAGMENT_SHADER, fragment)};
        for (GLuint shader : shaders)
            gl().glAttachShader(m_program, shader);
        // Attribute locations take effect at the next link, so both are bound before
        // glLinkProgram.
        gl().glBindAttribLocation(m_program, POSITION, "position");
        gl().glBindAttribLocation(m_program, COLOR, "color");
        gl().glLinkProgram(m_program);
        // The shaders are only marked for deletion while attached; GL frees them together with the
        // program.
        for (GLuint shader : shaders)
            gl().glDeleteShader(shader);
        GLint linked = 0;
        gl().glGetProgramiv(m_program, GL_LINK_STATUS, &linked);
        // Stands for the compile results too: a program with a shader that did not compile cannot
        // link.
        return linked != 0;
    }

    static GLuint compile(GLenum type, const char* source)
    {
        const GLuint shader = gl().glCreateShader(type);
        gl().glShaderSource(shader, 1, &source, nullptr);
        gl().glCompileShader(shader);
        return shader;
    }

    GLuint m_program = 0;
};

}  // namespace gldrivertest
