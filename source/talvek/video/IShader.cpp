/*
 * Holds what shaders of any driver have in common: the vertex attribute and per-stage parameter
 * definitions, their lookup and their serialization, and a batch baker fetched on first use. The
 * definition arrays are handed in through the two setters, and each loop over them is bounded by
 * the count stored alongside. Deserialization updates those definitions in place, so they must be
 * set beforehand. Bakers come from the table BakerMap, where shaders with the same key share one.
 */
#include "talvek/video/IShader.h"

#include <cassert>

#include "talvek/core/stringUtils.h"
#include "talvek/io/IAttributes.h"
#include "talvek/os/Printer.h"
#include "talvek/video/BakerMap.h"
#include "talvek/video/CGenericBaker.h"
#include "talvek/video/IVideoDriver.h"

namespace talvek {
namespace video {

IShader::IShader(std::uint16_t id, const char* name, IVideoDriver* driver)
    : m_driver(driver), m_name(name ? name : ""), m_id(id)
{
}

// The derived part is already destroyed when the driver is told, so during this call the object
// can be used only as a plain IShader.
IShader::~IShader()
{
    if (m_driver)
        m_driver->onShaderDestroyed(this);
}

// The group names and nesting here must match deserializeAttributes. Each stage is two groups
// deep, which is why it ends in two pops, and a stage without parameters is still written, with a
// count of 0.
void IShader::serializeAttributes(io::IAttributes* out) const
{
    out->addString("Name", m_name.c_str(), true);
    out->push("Vertex Attributes");
    for (std::uint8_t i = 0; i < m_vertexAttributeCount; ++i)
        m_vertexAttributeDefs[i].serializeAttributes(out);
    out->pop();
    out->addInt("VertexAttributeMask", static_cast<int>(m_vertexAttributeMask), true);
    for (unsigned stage = 0; stage < STAGE_COUNT; ++stage) {
        out->push(STAGE_GROUP_NAMES[stage]);
        out->addInt("ParameterCount", m_parameterCounts[stage], true);
        out->push("Parameters");
        for (std::uint16_t i = 0; i < m_parameterCounts[stage]; ++i)
            m_parameterDefs[stage][i].serializeAttributes(out);
        out->pop();
        out->pop();
    }
}

// Counts are not read back: the existing definitions decide how many entries are taken, and
// "ParameterCount" is ignored.
void IShader::deserializeAttributes(io::IAttributes* in)
{
    // A name that does not narrow whole is no name: the shader keeps its own.
    core::stringc name;
    if (in->existsAttribute("Name") && core::narrowName(in->getStringW("Name").c_str(), name))
        m_name = name;
    if (m_vertexAttributeCount != 0) {
        in->push("Vertex Attributes");
        std::uint32_t mask = 0;
        for (std::uint8_t i = 0; i < m_vertexAttributeCount; ++i) {
            SShaderVertexAttributeDef& def = m_vertexAttributeDefs[i];
            def.deserializeAttributes(in);
            // Builds one bit per attribute type, so types 0 and 3 give 1 | 8 = 9. A type of 32 or
            // more has no bit in the mask, and shifting by it would be undefined.
            if (def.Type < 32)
                mask |= 1u << def.Type;
        }
        m_vertexAttributeMask = mask;
        in->pop();
    }
    for (unsigned stage = 0; stage < STAGE_COUNT; ++stage) {
        if (m_parameterCounts[stage] == 0)
            continue;
        in->push(STAGE_GROUP_NAMES[stage]);
        in->push("Parameters");
        for (std::uint16_t i = 0; i < m_parameterCounts[stage]; ++i)
            m_parameterDefs[stage][i].deserializeAttributes(in);
        in->pop();
        in->pop();
    }
    // Comes last so that a stored mask overrides the one built from the definitions.
    if (in->existsAttribute("VertexAttributeMask"))
        m_vertexAttributeMask = static_cast<std::uint32_t>(in->getInt("VertexAttributeMask"));
}

// The key decides the sharing: the first shader to ask for a key creates the entry, and later ones
// with an equal key receive the same baker.
void IShader::initBatchBaker(std::uint32_t key) const
{
    auto found = BakerMap.find(key);
    if (found == BakerMap.end()) {
        // The baker is made with one reference, which the table takes over.
        const boost::intrusive_ptr<IBatchBaker> baker(new CGenericBaker(this), false);
        found = BakerMap.emplace(key, baker).first;
    }
    m_batchBaker = found->second;
}

boost::intrusive_ptr<IBatchBaker> IShader::getBatchBaker() const
{
    if (!m_batchBaker)
        initBatchBaker(getHashValue());
    return m_batchBaker;
}

// Returns the position in the definition array, not the attribute's type; the first match wins,
// and NO_VERTEX_ATTRIBUTE means the shader does not use it.
std::uint8_t IShader::getVertexAttributeDefIndex(E_VERTEX_ATTRIBUTE attribute) const
{
    for (std::uint8_t i = 0; i < m_vertexAttributeCount; ++i)
        if (m_vertexAttributeDefs[i].Type == attribute)
            return i;
    return NO_VERTEX_ATTRIBUTE;
}

const SShaderParameterDef* IShader::getParameterDef(unsigned stage, std::uint16_t index) const
{
    // The stage is tested first, since it indexes the count array read by the second test.
    if (stage >= STAGE_COUNT || index >= m_parameterCounts[stage]) {
        os::logFailure("IShader::getParameterDef", "no parameter %u in stage %u: %s",
                       unsigned(index), stage, m_name.c_str());
        return nullptr;
    }
    return &m_parameterDefs[stage][index];
}

// Drops only this shader's reference; the table entry stays. The next getBatchBaker() looks the
// baker up again under the hash value of that moment.
void IShader::clearBatchBaker() const
{
    m_batchBaker.reset();
}

// Unlike getParameterDef, a stage or index out of range is refused without a log line.
bool IShader::setParameterType(unsigned stage, std::uint16_t index, E_SHADER_PARAMETER_TYPE type)
{
    if (stage >= STAGE_COUNT || index >= m_parameterCounts[stage])
        return false;
    m_parameterDefs[stage][index].Type = type;
    return true;
}

// The lookup passes false so that asking for an unknown name does not create a record for it. To
// find further matches, pass the last result plus one as `start`.
std::uint16_t IShader::getParameterID(const char* name, unsigned stage, std::uint16_t start) const
{
    // Interned names compare by their records; a text without a record names no parameter.
    const core::SSharedString::SData* data =
        name ? core::SSharedString::SData::get(name, false) : nullptr;
    if (!data)
        return NO_PARAMETER;
    for (std::uint16_t i = start; i < getParameterCount(stage); ++i)
        if (m_parameterDefs[stage][i].Name.getData() == data)
            return i;
    return NO_PARAMETER;
}

// Several parameters may share a type. If parameters 0 and 2 have it, a start of 0 gives 0, a
// start of 1 gives 2 and a start of 3 gives NO_PARAMETER.
std::uint16_t IShader::getParameterID(E_SHADER_PARAMETER_TYPE type, unsigned stage,
                                      std::uint16_t start) const
{
    for (std::uint16_t i = start; i < getParameterCount(stage); ++i)
        if (m_parameterDefs[stage][i].Type == type)
            return i;
    return NO_PARAMETER;
}

void IShader::setVertexAttributeDefs(SShaderVertexAttributeDef* defs, std::uint8_t count)
{
    m_vertexAttributeDefs = defs;
    // A null array forces the count to 0, which keeps the loops above from reading through it. The
    // attribute mask is separate state and is not changed here.
    m_vertexAttributeCount = defs ? count : 0;
}

void IShader::setParameterDefs(unsigned stage, SShaderParameterDef* defs, std::uint16_t count)
{
    // Checked only in builds with assertions, so the caller must pass a valid stage.
    assert(stage < STAGE_COUNT);
    m_parameterDefs[stage] = defs;
    m_parameterCounts[stage] = defs ? count : 0;
}

}  // namespace video
}  // namespace talvek
