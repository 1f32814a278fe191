/*
 * Builds a GL program from a vertex and a fragment code object and reads its active attributes and
 * uniforms back into the definitions that materials bind to. Linking drives everything: a
 * successful link discards the old records and reads new ones, while a failed one deletes the
 * program and sets its name to 0. The hash and size come from the code objects, not from the
 * program, and are cached. All methods that touch the program need a current GL context.
 */
#include "talvek/video/gl/CGLSLShader.h"

#include "talvek/core/ProcessBufferHeap.h"
#include "talvek/io/IAttributes.h"
#include "talvek/os/Printer.h"
#include "talvek/video/ShaderParameterUtil.h"
#include "talvek/video/gl/detail/GLEntryPoints.h"

namespace talvek {
namespace video {

using detail::gl;

namespace {

GLint programValue(unsigned program, GLenum name)
{
    // Starts at 0 because GL leaves the value untouched when the query fails.
    GLint value = 0;
    gl().glGetProgramiv(program, name, &value);
    return value;
}

// Logs the program's info log at the error level.
void logProgramInfo(unsigned program)
{
    const GLint length = programValue(program, GL_INFO_LOG_LENGTH);
    // The reported length includes the terminator and is 0 without a log; one byte is still
    // allocated then, so that text[0] can be written.
    char* text = static_cast<char*>(core::allocProcessBuffer(length > 0 ? length : 1));
    if (!text)
        return;
    text[0] = '\0';
    if (length > 0)
        gl().glGetProgramInfoLog(program, length, nullptr, text);
    os::Printer::log(text, ELL_ERROR);
    core::releaseProcessBuffer(text);
}

// A zeroed name buffer of `length` + 1 bytes from the process-buffer heap, released with it.
class CNameBuffer {
public:
    explicit CNameBuffer(GLint length)
        : m_text(static_cast<char*>(core::allocProcessBuffer(length + 1)))
    {
        // Only the first byte is set, which is enough for the text to read as empty until GL fills
        // it in.
        if (m_text)
            m_text[0] = '\0';
    }
    ~CNameBuffer() { core::releaseProcessBuffer(m_text); }
    CNameBuffer(const CNameBuffer&) = delete;
    CNameBuffer& operator=(const CNameBuffer&) = delete;
    char* get() const { return m_text; }

private:
    char* m_text;
};

// Folds a 32-bit value in as four bytes, lowest first, wrapping on overflow. From h = 0 the value
// 0x0102 gives 2, then 2 * 13 + 1 = 27, then 351 and 4563 for the two zero bytes.
void hashBytes(std::uint32_t& h, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        h = h * 13u + ((value >> shift) & 0xFFu);
}

}  // namespace

E_SHADER_PARAMETER_VALUE_TYPE getGLSLUniformValueType(unsigned glType)
{
    switch (glType) {
    case GL_INT:
    // Booleans share the integer types, as GLSL ES booleans can be set through integer uniform
    // calls.
    case GL_BOOL:
        return ESPVT_INT;
    case GL_INT_VEC2:
    case GL_BOOL_VEC2:
        return ESPVT_INT2;
    case GL_INT_VEC3:
    case GL_BOOL_VEC3:
        return ESPVT_INT3;
    case GL_INT_VEC4:
    case GL_BOOL_VEC4:
        return ESPVT_INT4;
    case GL_FLOAT:
        return ESPVT_FLOAT;
    case GL_FLOAT_VEC2:
        return ESPVT_FLOAT2;
    case GL_FLOAT_VEC3:
        return ESPVT_FLOAT3;
    case GL_FLOAT_VEC4:
        return ESPVT_FLOAT4;
    case GL_FLOAT_MAT2:
        return ESPVT_FLOAT2X2;
    case GL_FLOAT_MAT3:
        return ESPVT_FLOAT3X3;
    case GL_FLOAT_MAT4:
        return ESPVT_FLOAT4X4;
    case GL_SAMPLER_2D:
        return ESPVT_SAMPLER2D;
    case GL_SAMPLER_CUBE:
        return ESPVT_SAMPLER_CUBE;
    // Types without a counterpart are reported as unknown and not rejected; the caller still
    // records the uniform.
    default:
        return ESPVT_UNKNOWN;
    }
}

CGLSLShader::CGLSLShader(std::uint16_t id, const char* name,
                         const boost::intrusive_ptr<CGLSLShaderCode>& vertexCode,
                         const boost::intrusive_ptr<CGLSLShaderCode>& fragmentCode,
                         IVideoDriver* driver, bool link)
    : IShader(id, name, driver), m_vertexCode(vertexCode), m_fragmentCode(fragmentCode)
{
    // The program has to exist before anything can be attached to it. With `link` false it keeps
    // its attached codes and has no definitions until compileAndLink is called.
    createProgram();
    if (m_vertexCode)
        gl().glAttachShader(m_program, m_vertexCode->getGLName());
    if (m_fragmentCode)
        gl().glAttachShader(m_program, m_fragmentCode->getGLName());
    updateHash();
    if (link)
        linkOrDropProgram();
}

// Makes no program and no codes; it starts with id 0 and an empty name.
CGLSLShader::CGLSLShader(IVideoDriver* driver) : IShader(0, "", driver) {}

CGLSLShader::~CGLSLShader()
{
    if (m_program != 0)
        gl().glDeleteProgram(m_program);
    deleteInfo();
}

void CGLSLShader::createProgram()
{
    m_program = gl().glCreateProgram();
}

bool CGLSLShader::linkProgram()
{
    gl().glLinkProgram(m_program);
    // A failed link returns before deleteInfo, so the records of an earlier successful link are
    // still in place afterwards.
    if (programValue(m_program, GL_LINK_STATUS) == GL_FALSE) {
        os::Printer::log("GLSL shader program failed to link", ELL_ERROR);
        logProgramInfo(m_program);
        return false;
    }
    // The length counts the terminator, so 1 would be an empty log; only a longer one holds text.
    if (programValue(m_program, GL_INFO_LOG_LENGTH) > 1) {
        os::Printer::log("GLSL shader program have warnings", ELL_WARNING);
        logProgramInfo(m_program);
    }
    const GLint attributeCount = programValue(m_program, GL_ACTIVE_ATTRIBUTES);
    const GLint uniformCount = programValue(m_program, GL_ACTIVE_UNIFORMS);
    // Old records go before the new ones are read, since both readers append to their vectors.
    deleteInfo();
    if (uniformCount > 0 && programValue(m_program, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH) == 0) {
        os::Printer::log("GLSL: failed to find attribute information", ELL_INFORMATION);
        return false;
    }
    if (programValue(m_program, GL_ACTIVE_UNIFORM_MAX_LENGTH) == 0) {
        os::Printer::log("GLSL: failed to find uniform information", ELL_INFORMATION);
        return false;
    }
    readAttributes(attributeCount);
    readUniforms(uniformCount);
    return true;
}

void CGLSLShader::readAttributes(int count)
{
    const GLint maxLength = programValue(m_program, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH);
    const CNameBuffer name(maxLength);
    // Without the buffer no attributes are recorded, yet the link still counts as successful.
    if (!name.get())
        return;
    // The shader counts its attributes in 8 bits.
    m_attributeRecords.reserve(std::size_t(count > 0 ? count : 0));
    for (GLint i = 0; i < count && m_attributeRecords.size() < 255; ++i) {
        GLint size = 0;
        GLenum type = 0;
        gl().glGetActiveAttrib(m_program, GLuint(i), maxLength, nullptr, &size, &type, name.get());
        const E_VERTEX_ATTRIBUTE attribute = guessShaderVertexAttribute(name.get());
        // Names that match no known vertex attribute are skipped, so the number of records can be
        // lower than the number GL reports.
        if (attribute >= EVA_COUNT)
            continue;
        const GLint location = gl().glGetAttribLocation(m_program, name.get());
        m_attributeRecords.emplace_back(core::SSharedString(name.get()), attribute,
                                        std::uint16_t(location));
        // A relink only adds bits.
        m_vertexAttributeMask |= 1u << attribute;
    }
    setVertexAttributeDefs(m_attributeRecords.data(), std::uint8_t(m_attributeRecords.size()));
}

void CGLSLShader::readUniforms(int count)
{
    const GLint maxLength = programValue(m_program, GL_ACTIVE_UNIFORM_MAX_LENGTH);
    const CNameBuffer name(maxLength);
    // Reset before the early return, so a light number from a previous link never survives.
    m_firstLightSubID = NO_LIGHT;
    if (!name.get())
        return;
    m_parameterRecords.reserve(std::size_t(count > 0 ? count : 0));
    for (GLint j = 0; j < count && m_parameterRecords.size() < 0xFFFF; ++j) {
        GLint size = 0;
        GLenum glType = 0;
        gl().glGetActiveUniform(m_program, GLuint(j), maxLength, nullptr, &size, &glType,
                                name.get());
        E_SHADER_PARAMETER_VALUE_TYPE valueType = getGLSLUniformValueType(glType);
        E_SHADER_PARAMETER_TYPE type = guessShaderParameterType(name.get());
        // The name decides the type first; only an unrecognised name falls back to what the value
        // type suggests.
        if (type == ESPT_UNKNOWN) {
            const bool sampler = valueType == ESPVT_SAMPLER1D || valueType == ESPVT_SAMPLER2D ||
                                 valueType == ESPVT_SAMPLER3D;
            type = sampler ? ESPT_TEXTURE : ESPT_CONSTANT;
        } else if (type == ESPT_TEXTURE_BIAS) {
            // A texture bias is recognised by name, and its own value type replaces the one GL
            // reports.
            valueType = ESPVT_TEXTURE_BIAS;
        }
        const GLint location = gl().glGetUniformLocation(m_program, name.get());
        const std::uint8_t subID = guessSubIdFromName(name.get(), type);
        m_parameterRecords.emplace_back(core::SSharedString(name.get()), type, valueType,
                                        std::uint32_t(size), std::uint32_t(location), subID);
        // Keeps the smallest light number in use: uniforms for lights 2 and 1 leave 1, and without
        // light uniforms NO_LIGHT remains. The range test relies on the light types lying together
        // in the enumeration.
        if (type >= ESPT_LIGHT_POSITION && type <= ESPT_LIGHT_CONE_ANGLES &&
            subID < m_firstLightSubID)
            m_firstLightSubID = subID;
    }
    setParameterDefs(0, m_parameterRecords.data(), std::uint16_t(m_parameterRecords.size()));
}

// Compile results are not examined here, because a code that failed to compile makes the link
// fail, and the return value reports that.
bool CGLSLShader::compileAndLink()
{
    if (m_vertexCode)
        m_vertexCode->compileShader();
    if (m_fragmentCode)
        m_fragmentCode->compileShader();
    return linkOrDropProgram();
}

bool CGLSLShader::linkOrDropProgram()
{
    if (linkProgram())
        return true;
    // A program that did not link is of no use to a draw.
    gl().glDeleteProgram(m_program);
    // Zero marks the absence of a program, which keeps the destructor and
    // releaseDriverSpecificResources from deleting the name again.
    m_program = 0;
    return false;
}

// Expects m_program to hold no live program, since the name is overwritten without being deleted.
bool CGLSLShader::recreateProgram()
{
    createProgram();
    // The list holds copies of the pointers, not of the codes, so the calls below act on the
    // shader's own code objects. A new program has nothing attached, hence the attach for each.
    for (const boost::intrusive_ptr<CGLSLShaderCode>& code : {m_vertexCode, m_fragmentCode}) {
        if (!code)
            continue;
        code->deserializeAttributes(nullptr);
        code->compileShader();
        gl().glAttachShader(m_program, code->getGLName());
    }
    return compileAndLink();
}

void CGLSLShader::deleteInfo()
{
    // The definitions are withdrawn before the records they were set from are freed; keep that
    // order.
    setVertexAttributeDefs(nullptr, 0);
    setParameterDefs(0, nullptr, 0);
    setParameterDefs(1, nullptr, 0);
    m_attributeRecords.clear();
    // clear alone keeps the capacity; shrink_to_fit asks for the memory back.
    m_attributeRecords.shrink_to_fit();
    m_parameterRecords.clear();
    m_parameterRecords.shrink_to_fit();
}

// Drops this shader's references only. The cached hash and size are not marked outdated, so they
// can still be read once the codes are gone.
void CGLSLShader::releaseShaderCode()
{
    m_vertexCode.reset();
    m_fragmentCode.reset();
}

void CGLSLShader::releaseDriverSpecificResources()
{
    if (m_program != 0)
        gl().glDeleteProgram(m_program);
    m_program = 0;
    releaseShaderCode();
}

// The vertex code is folded before the fragment code, so swapping two different codes generally
// changes the hash. A missing code adds nothing, and without both the hash and the size are 0.
void CGLSLShader::updateHash() const
{
    std::uint32_t h = 0;
    std::uint32_t size = 0;
    for (const boost::intrusive_ptr<CGLSLShaderCode>& code : {m_vertexCode, m_fragmentCode}) {
        if (!code)
            continue;
        hashBytes(h, code->getHashValue());
        size += code->getSize();
    }
    m_hashValue = h;
    m_size = size;
    m_hashOutdated = false;
}

std::uint32_t CGLSLShader::getHashValue() const
{
    // Recomputed on demand; the flag covers hash and size together, since updateHash sets both.
    if (m_hashOutdated)
        updateHash();
    return m_hashValue;
}

std::uint32_t CGLSLShader::getShaderSize() const
{
    if (m_hashOutdated)
        updateHash();
    return m_size;
}

void CGLSLShader::serializeAttributes(io::IAttributes* out) const
{
    IShader::serializeAttributes(out);
    // The group carries the shader's name, and a code that is absent gets no group at all.
    out->push(m_name.c_str());
    if (m_vertexCode) {
        out->push("VertexShader");
        m_vertexCode->serializeAttributes(out);
        out->pop();
    }
    if (m_fragmentCode) {
        out->push("FragmentShader");
        m_fragmentCode->serializeAttributes(out);
        out->pop();
    }
    out->pop();
}

void CGLSLShader::deserializeAttributes(io::IAttributes* in)
{
    IShader::deserializeAttributes(in);
    // The group is looked up under the name the shader has after the base has read its part.
    in->push(m_name.c_str());
    // The texts are not stored: a code the shader lacks becomes an empty one.
    const auto readCode = [&](const char* group, boost::intrusive_ptr<CGLSLShaderCode>& code) {
        in->push(group);
        // An existing code is kept as it is; a new one comes with one reference, which the pointer
        // takes over.
        if (!code)
            code = boost::intrusive_ptr<CGLSLShaderCode>(new CGLSLShaderCode(m_driver), false);
        in->pop();
    };
    readCode("VertexShader", m_vertexCode);
    readCode("FragmentShader", m_fragmentCode);
    in->pop();
    compileAndLink();
    // Needed because codes may just have been created, which changes what the hash and size are
    // computed from.
    updateHash();
}

}  // namespace video
}  // namespace talvek
