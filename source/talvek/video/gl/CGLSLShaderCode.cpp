/*
 * Turns a stored header and source into a GL shader object and compiles it on demand. Construction
 * completes the header, hashes both texts and hands them to GL; compiling is a separate step, so a
 * caller can look the hash up first. After a lost context the same texts fill a new object, which
 * starts uncompiled.
 */
#include "talvek/video/gl/CGLSLShaderCode.h"

#include <cstring>

#include "talvek/core/ProcessBufferHeap.h"
#include "talvek/os/Printer.h"
#include "talvek/video/gl/detail/GLEntryPoints.h"

namespace talvek {
namespace video {

using detail::gl;

CGLSLShaderCode::CGLSLShaderCode(const char* source, E_SHADER_TYPE type, const char* header,
                                 IVideoDriver* driver, bool compile)
    : m_driver(driver), m_source(source ? source : ""), m_header(header ? header : ""), m_type(type)
{
    // A configuration file without its last newline would otherwise glue its last line to the
    // first define and break every stage.
    if (!m_header.empty() && m_header.back() != '\n')
        m_header += '\n';
    m_header += DEFINES;
    updateHashValue();
    createFromTexts();
    if (compile)
        compileShader();
}

CGLSLShaderCode::CGLSLShaderCode(IVideoDriver* driver) : m_driver(driver), m_type(EST_UNKNOWN) {}

CGLSLShaderCode::~CGLSLShaderCode()
{
    // GL only marks a shader that is still attached to a program and frees it once the program
    // lets go.
    if (m_name != 0)
        gl().glDeleteShader(m_name);
}

int CGLSLShaderCode::glShaderType() const
{
    return m_type == EST_FRAGMENT_SHADER ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER;
}

void CGLSLShaderCode::createFromTexts()
{
    // The defines end in a newline, so the source starts on a line of its own; GL copies the
    // strings during the call.
    const char* strings[] = {m_header.c_str(), m_source.c_str()};
    createShader(glShaderType(), strings, 2);
}

void CGLSLShaderCode::createShader(int glType, const char** strings, int count)
{
    if (m_name == 0)
        m_name = gl().glCreateShader(GLenum(glType));
    gl().glShaderSource(m_name, count, strings, nullptr);
}

bool CGLSLShaderCode::compileShader() const
{
    // False here means that nothing was done, not that compiling failed; isCompiled() tells the
    // two apart.
    if (m_compiled)
        return false;
    gl().glCompileShader(m_name);
    GLint status = GL_FALSE;
    gl().glGetShaderiv(m_name, GL_COMPILE_STATUS, &status);
    if (status != GL_FALSE) {
        m_compiled = true;
        return true;
    }
    os::Printer::log("GLSL shader failed to compile", ELL_ERROR);
    GLint length = 0;
    gl().glGetShaderiv(m_name, GL_INFO_LOG_LENGTH, &length);
    // GL's length counts the terminating zero; without a log, one byte still holds the empty text.
    char* text = static_cast<char*>(core::allocProcessBuffer(length > 0 ? length : 1));
    if (text) {
        text[0] = '\0';
        if (length > 0)
            gl().glGetShaderInfoLog(m_name, length, nullptr, text);
        os::Printer::log(text, ELL_ERROR);
        core::releaseProcessBuffer(text);
    }
    return false;
}

void CGLSLShaderCode::updateHashValue() const
{
    updateHash(m_source.c_str(), m_header.c_str(), m_type);
}

// From h = 2, the bytes "AB" (65, 66) give 2 * 13 + 65 = 91, then 91 * 13 + 66 = 1249. Nothing
// marks where the header ends, so equal hashes do not prove equal texts.
void CGLSLShaderCode::updateHash(const char* source, const char* header, E_SHADER_TYPE type) const
{
    std::uint32_t h = type;
    for (const char* text : {header, source})
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
            h = h * 13u + *p;
    m_hashValue = h;
    m_size = std::uint32_t(std::strlen(source) + std::strlen(header));
    m_hashOutdated = false;
}

void CGLSLShaderCode::serializeAttributes(io::IAttributes*) const {}

void CGLSLShaderCode::deserializeAttributes(io::IAttributes*)
{
    // The old name died with the old context and may now name another object: it is forgotten,
    // not deleted.
    m_name = 0;
    // Left set, this flag would make compileShader return early and the new object would stay
    // uncompiled.
    m_compiled = false;
    createFromTexts();
    updateHashValue();
}

}  // namespace video
}  // namespace talvek
