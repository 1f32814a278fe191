// A shader: what a render pass runs. It has a name and an id in its manager, declares the vertex
// attributes it reads and, per stage, the parameters it takes, which material renderers bind
// their parameters to and drivers feed at draw time.
//
// The definition arrays belong to the subclass (it sets them with setVertexAttributeDefs and
// setParameterDefs and frees them); a new shader has none, mask 0, no first light and no batch
// baker. Reference counted: the creator holds the first reference, render passes and the
// manager's registry hold more. Renderer thread only.
#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "talvek/IReferenceCounted.h"
#include "talvek/core/stringc.h"
#include "talvek/video/EShaderParameterType.h"
#include "talvek/video/EVertexAttribute.h"
#include "talvek/video/SShaderParameterDef.h"
#include "talvek/video/SShaderVertexAttributeDef.h"

namespace talvek {
namespace io {
class IAttributes;
}

namespace video {

class IBatchBaker;
class IVideoDriver;

class IShader : public IReferenceCounted {
public:
    static constexpr unsigned STAGE_COUNT = 2;
    // The attribute groups of the stages.
    static constexpr const char* STAGE_GROUP_NAMES[STAGE_COUNT] = {"Stage 0", "Stage 1"};
    // The answer of the parameter searches when nothing is found.
    static constexpr std::uint16_t NO_PARAMETER = 0xFFFF;
    // The answer of getVertexAttributeDefIndex when the attribute is not read.
    static constexpr std::uint8_t NO_VERTEX_ATTRIBUTE = 255;
    // The first light sub-ID of a shader without lights.
    static constexpr std::uint8_t NO_LIGHT = 255;

    // The driver may be null (a shader made for reading only); it must outlive the shader.
    IShader(std::uint16_t id, const char* name, IVideoDriver* driver);
    // Tells the driver, which forgets the shader if it is the current one.
    ~IShader() override;
    IShader(const IShader&) = delete;
    IShader& operator=(const IShader&) = delete;

    // Writes "Name", the group "Vertex Attributes" with each attribute definition,
    // "VertexAttributeMask", and the groups "Stage 0" and "Stage 1", each with "ParameterCount"
    // and a group "Parameters" holding each parameter definition.
    virtual void serializeAttributes(io::IAttributes* out) const;
    // Reads the name, then the definitions the shader has (it never makes new ones), rebuilding
    // the vertex attribute mask from the attribute types; a stored "VertexAttributeMask" wins
    // over the rebuilt mask. What is missing stays as it is, and so does the name when the
    // stored one does not narrow whole (core::narrowName).
    virtual void deserializeAttributes(io::IAttributes* in);
    // Frees what the shader holds of the driver's API (programs, shader objects).
    virtual void releaseDriverSpecificResources() = 0;
    // Shaders of equal hash values share one batch baker.
    virtual std::uint32_t getHashValue() const = 0;
    virtual std::uint32_t getShaderSize() const = 0;
    // Makes the baker stored in BakerMap under key this shader's baker, first storing a new
    // CGenericBaker for this shader there when the key has none.
    virtual void initBatchBaker(std::uint32_t key) const;

    // The baker, made through initBatchBaker(getHashValue()) on the first call; may be null.
    boost::intrusive_ptr<IBatchBaker> getBatchBaker() const;
    // Drops the baker; the next getBatchBaker makes it again.
    void clearBatchBaker() const;

    // Gives definition `index` of the stage another parameter type (the material renderer
    // builder narrows a guessed type to the one a material binds); false when out of range.
    bool setParameterType(unsigned stage, std::uint16_t index, E_SHADER_PARAMETER_TYPE type);

    IVideoDriver* getDriver() const { return m_driver; }
    const core::stringc& getName() const { return m_name; }
    std::uint16_t getID() const { return m_id; }
    std::uint32_t getVertexAttributeMask() const { return m_vertexAttributeMask; }
    std::uint8_t getFirstLightSubID() const { return m_firstLightSubID; }

    std::uint8_t getVertexAttributeCount() const { return m_vertexAttributeCount; }
    // Null when there are none.
    const SShaderVertexAttributeDef* getVertexAttributeDefs() const
    {
        return m_vertexAttributeDefs;
    }
    // The index of the definition of that attribute, NO_VERTEX_ATTRIBUTE when none.
    std::uint8_t getVertexAttributeDefIndex(E_VERTEX_ATTRIBUTE attribute) const;

    // 0 for a stage beyond the last.
    std::uint16_t getParameterCount(unsigned stage) const
    {
        return stage < STAGE_COUNT ? m_parameterCounts[stage] : 0;
    }
    // Definition `index` of the stage; null, with a log line, when out of range.
    const SShaderParameterDef* getParameterDef(unsigned stage, std::uint16_t index) const;
    // The index of the first parameter of the stage at or after start whose name is the same
    // interned string as name; NO_PARAMETER when none, when start is not below the stage's count,
    // or when name has no interned string (none is made).
    std::uint16_t getParameterID(const char* name, unsigned stage, std::uint16_t start = 0) const;
    // The same search by parameter type.
    std::uint16_t getParameterID(E_SHADER_PARAMETER_TYPE type, unsigned stage,
                                 std::uint16_t start = 0) const;

protected:
    // The arrays stay the subclass's; they must live as long as they are set.
    void setVertexAttributeDefs(SShaderVertexAttributeDef* defs, std::uint8_t count);
    void setParameterDefs(unsigned stage, SShaderParameterDef* defs, std::uint16_t count);

    IVideoDriver* m_driver;
    mutable boost::intrusive_ptr<IBatchBaker> m_batchBaker;
    core::stringc m_name;
    SShaderVertexAttributeDef* m_vertexAttributeDefs = nullptr;
    SShaderParameterDef* m_parameterDefs[STAGE_COUNT] = {};
    std::uint16_t m_parameterCounts[STAGE_COUNT] = {};
    // Bit n set when attribute n is read.
    std::uint32_t m_vertexAttributeMask = 0;
    std::uint8_t m_vertexAttributeCount = 0;
    // Automatic light binding counts dynamic lights from this sub-ID.
    std::uint8_t m_firstLightSubID = NO_LIGHT;
    std::uint16_t m_id;
};

}  // namespace video
}  // namespace talvek
