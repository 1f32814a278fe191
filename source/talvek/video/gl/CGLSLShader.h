// One linked GLSL program of the OpenGL ES 2.0 driver, over a vertex and a fragment code. When it
// links it asks GL for the program's active attributes and uniforms and turns them into the
// shader's records: attributes whose names stand for an engine vertex attribute (with their GL
// locations as indexes) and one stage-0 parameter per uniform (type guessed from its name, value
// type from its GL type, GL location as index); stage 1 stays empty.
//
// A program that does not link is deleted and the shader keeps program 0 and no records. Made by
// CGLSLShaderManager (registered) or empty, for reading a shader description. Needs a current GL
// context; renderer thread only.
#pragma once

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "talvek/core/SAllocator.h"
#include "talvek/video/IShader.h"
#include "talvek/video/gl/CGLSLShaderCode.h"

namespace talvek {
namespace video {

class CGLSLShader : public IShader {
public:
    // Holds both codes, makes the program and attaches their GL objects; links when `link` is set.
    CGLSLShader(std::uint16_t id, const char* name,
                const boost::intrusive_ptr<CGLSLShaderCode>& vertexCode,
                const boost::intrusive_ptr<CGLSLShaderCode>& fragmentCode, IVideoDriver* driver,
                bool link);
    // The empty shader: id 0, no name, no codes, no program.
    explicit CGLSLShader(IVideoDriver* driver);
    // Deletes the program.
    ~CGLSLShader() override;

    // The program name becomes glCreateProgram().
    void createProgram();
    // Links and rebuilds the records (see the class comment); false, with the records as they
    // were, when GL reports a failure or the program has no uniform (or uniforms but no
    // attribute) information. A warning log of a linked program is logged too.
    bool linkProgram();
    // Compiles both codes (results ignored: a compiled code does not compile again), then links.
    bool compileAndLink();
    // After a lost context: a new program, each code's GL object made again from its texts,
    // compiled and attached, then linked (program 0 when that fails). The old program died with
    // the old context and is not deleted.
    bool recreateProgram();

    // Frees the records; both counts become 0.
    void deleteInfo();
    // Drops both codes.
    void releaseShaderCode();
    // Deletes the program and drops the codes.
    void releaseDriverSpecificResources() override;

    // h = 0, then h = h * 13 + byte for the four bytes of the vertex code's hash (least
    // significant first) and those of the fragment code's; the size is the sum of the codes'.
    void updateHash() const;
    std::uint32_t getHashValue() const override;
    std::uint32_t getShaderSize() const override;

    // The base's attributes, then a group named after the shader with the (empty) groups
    // "VertexShader" and "FragmentShader" of the codes it has.
    void serializeAttributes(io::IAttributes* out) const override;
    // The base's reading; a missing code becomes an empty one; then compile, link and hash. The
    // texts are not stored, so a shader read this way has empty codes that do not compile.
    void deserializeAttributes(io::IAttributes* in) override;

    unsigned getProgram() const { return m_program; }
    const boost::intrusive_ptr<CGLSLShaderCode>& getVertexCode() const { return m_vertexCode; }
    const boost::intrusive_ptr<CGLSLShaderCode>& getFragmentCode() const { return m_fragmentCode; }

private:
    // linkProgram; on failure the program is deleted and its name becomes 0.
    bool linkOrDropProgram();
    void readAttributes(int count);
    void readUniforms(int count);

    boost::intrusive_ptr<CGLSLShaderCode> m_vertexCode;
    boost::intrusive_ptr<CGLSLShaderCode> m_fragmentCode;
    unsigned m_program = 0;
    mutable std::uint32_t m_size = 0;
    mutable std::uint32_t m_hashValue = 0;
    mutable bool m_hashOutdated = true;
    std::vector<SShaderVertexAttributeDef, core::SAllocator<SShaderVertexAttributeDef>>
        m_attributeRecords;
    std::vector<SShaderParameterDef, core::SAllocator<SShaderParameterDef>> m_parameterRecords;
};

// The parameter value type of a GL uniform type (GL_FLOAT_VEC4: ESPVT_FLOAT4...); ESPVT_UNKNOWN
// for types the engine does not feed.
E_SHADER_PARAMETER_VALUE_TYPE getGLSLUniformValueType(unsigned glType);

}  // namespace video
}  // namespace talvek
