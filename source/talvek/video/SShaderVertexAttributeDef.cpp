/*
 * Writes a vertex attribute definition as a group named after it and restores type and index from
 * that group. The name is the key for both directions, so it must already be set when reading.
 */
#include "talvek/video/SShaderVertexAttributeDef.h"

#include "talvek/io/IAttributes.h"

namespace talvek {
namespace video {

namespace {

const char* groupName(const core::SSharedString& name)
{
    return name.empty() ? "" : name.c_str();
}

const char* const* attributeNames()
{
    return getStringsInternal(static_cast<E_VERTEX_ATTRIBUTE*>(nullptr));
}

}  // namespace

void SShaderVertexAttributeDef::serializeAttributes(io::IAttributes* out) const
{
    out->push(groupName(Name));
    out->addEnum("Type", Type, attributeNames(), false);
    out->addInt("Index", Index, false);
    out->pop();
}

void SShaderVertexAttributeDef::deserializeAttributes(io::IAttributes* in)
{
    in->push(groupName(Name));
    const int type = in->getEnum("Type", attributeNames());
    if (type >= 0)
        Type = static_cast<std::uint16_t>(type);
    // An unassigned index is written as 65535 and narrows back to the same value.
    if (in->existsAttribute("Index"))
        Index = static_cast<std::uint16_t>(in->getInt("Index"));
    in->pop();
}

}  // namespace video
}  // namespace talvek
