// One compiled GLSL stage: a GL shader object made from a header (the configuration text and the
// stage header, then the two TALVEK_OPENGLES_* defines) followed by the source. The code keeps
// both texts, so that it can make its GL object again after a lost context. Made by
// CGLSLShaderManager (with one reference, which its code cache and shaders share) or empty, for
// reading a shader description. A failed compilation logs "GLSL shader failed to compile" and
// GL's info log. Needs a current GL context; renderer thread only.
#pragma once

#include "talvek/core/stringc.h"
#include "talvek/video/IShaderCode.h"

namespace talvek {
namespace video {

class IVideoDriver;

class CGLSLShaderCode : public IShaderCode {
public:
    // The text every stage is compiled with: both API macros defined, one line each.
    static constexpr const char* DEFINES =
        "#define TALVEK_OPENGLES_1_1\n#define TALVEK_OPENGLES_2\n";

    // Copies both texts, puts the defines after the header (on a line of their own), hashes and
    // makes the GL shader object; compiles it when `compile` is set. The driver (not owned) may be
    // null.
    CGLSLShaderCode(const char* source, E_SHADER_TYPE type, const char* header,
                    IVideoDriver* driver, bool compile);
    // The empty code: type EST_UNKNOWN, empty texts, no GL object.
    explicit CGLSLShaderCode(IVideoDriver* driver);
    // Deletes the GL shader object.
    ~CGLSLShaderCode() override;

    // Names the GL object (made with glCreateShader(glType) when there is none yet) and gives it
    // the zero-terminated strings as its text.
    void createShader(int glType, const char** strings, int count);
    // False without a GL call when already compiled; otherwise compiles, logging the failure and
    // GL's info log. A failed code compiles again at the next call.
    bool compileShader() const;

    void updateHashValue() const override;
    // The hash of the type, the header and the source: h = type, then h = h * 13 + byte for every
    // byte of the header and then of the source (32-bit wrap-around); the size is the length of
    // both.
    void updateHash(const char* source, const char* header, E_SHADER_TYPE type) const;

    // Writes nothing: the texts are no part of a shader description.
    void serializeAttributes(io::IAttributes* out) const override;
    // Ignores the container: forgets the GL object (it died with a lost context) and makes a new,
    // uncompiled one from the stored texts.
    void deserializeAttributes(io::IAttributes* in) override;

    unsigned getGLName() const { return m_name; }
    bool isCompiled() const { return m_compiled; }
    E_SHADER_TYPE getType() const { return m_type; }
    const core::stringc& getSource() const { return m_source; }
    // The header as given, then the defines.
    const core::stringc& getHeader() const { return m_header; }
    IVideoDriver* getDriver() const { return m_driver; }

private:
    // glCreateShader's type for the stage.
    int glShaderType() const;
    // createShader from the stored texts: the header, then the source.
    void createFromTexts();

    IVideoDriver* m_driver;
    unsigned m_name = 0;
    mutable bool m_compiled = false;
    core::stringc m_source;
    core::stringc m_header;
    E_SHADER_TYPE m_type;
};

}  // namespace video
}  // namespace talvek
