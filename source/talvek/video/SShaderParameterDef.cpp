/*
 * Writes a parameter definition as a group named after the parameter and reads part of it back.
 * Name selects the group and is not itself read, so it must be set before deserializing.
 */
#include "talvek/video/SShaderParameterDef.h"

#include "talvek/io/IAttributes.h"

namespace talvek {
namespace video {

namespace {

const char* groupName(const core::SSharedString& name)
{
    return name.empty() ? "" : name.c_str();
}

}  // namespace

void SShaderParameterDef::serializeAttributes(io::IAttributes* out) const
{
    out->push(groupName(Name));
    // The null pointer only carries the enum's type, which selects the table of names.
    out->addEnum("Type", Type, getStringsInternal(static_cast<E_SHADER_PARAMETER_TYPE*>(nullptr)),
                 false);
    out->addEnum("ValueType", ValueType,
                 getStringsInternal(static_cast<E_SHADER_PARAMETER_VALUE_TYPE*>(nullptr)), true);
    out->addInt("SubID", SubID, false);
    out->addInt("ArraySize", static_cast<int>(ArraySize), true);
    out->addInt("Index", static_cast<int>(Index), true);
    out->pop();
}

void SShaderParameterDef::deserializeAttributes(io::IAttributes* in)
{
    in->push(groupName(Name));
    // What is missing or unknown leaves the definition as it is.
    const int type =
        in->getEnum("Type", getStringsInternal(static_cast<E_SHADER_PARAMETER_TYPE*>(nullptr)));
    // A negative result must not reach the cast: -1 would become 65535.
    if (type >= 0)
        Type = static_cast<std::uint16_t>(type);
    // Narrowed to one byte, so a stored 256 would become 0.
    if (in->existsAttribute("SubID"))
        SubID = static_cast<std::uint8_t>(in->getInt("SubID"));
    in->pop();
}

}  // namespace video
}  // namespace talvek
