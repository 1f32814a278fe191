// The definition of one shader parameter: its name, what it means, how its value is stored, which
// light, texture unit, clip plane or fog slot it addresses, how many values it has and where they
// are. Copyable; holds a reference on its name.
#pragma once

#include <cstdint>

#include "talvek/core/SSharedString.h"
#include "talvek/video/EShaderParameterType.h"

namespace talvek {
namespace io {
class IAttributes;
}

namespace video {

struct SShaderParameterDef {
    // Sub-ID of a parameter that addresses nothing in particular.
    static constexpr std::uint8_t NO_SUB_ID = 255;
    // Array size while it is not known yet (during building).
    static constexpr std::uint32_t UNKNOWN_ARRAY_SIZE = 0xFFFFFFFFu;

    core::SSharedString Name;
    std::uint16_t Type = ESPT_UNKNOWN;       // E_SHADER_PARAMETER_TYPE
    std::uint8_t ValueType = ESPVT_UNKNOWN;  // E_SHADER_PARAMETER_VALUE_TYPE
    std::uint8_t SubID = NO_SUB_ID;
    std::uint32_t ArraySize = 0;
    // In a parameter set (material renderer, material, global parameters): the byte offset of the
    // first value in the value block. In a shader's parameter list: the location the shader
    // manager gave the uniform.
    std::uint32_t Index = 0;

    SShaderParameterDef() = default;
    SShaderParameterDef(const core::SSharedString& name, E_SHADER_PARAMETER_TYPE type,
                        E_SHADER_PARAMETER_VALUE_TYPE valueType, std::uint32_t arraySize,
                        std::uint32_t index, std::uint8_t subID = NO_SUB_ID)
        : Name(name), Type(type), ValueType(valueType), SubID(subID), ArraySize(arraySize),
          Index(index)
    {
    }

    E_SHADER_PARAMETER_TYPE getType() const { return E_SHADER_PARAMETER_TYPE(Type); }
    E_SHADER_PARAMETER_VALUE_TYPE getValueType() const
    {
        return E_SHADER_PARAMETER_VALUE_TYPE(ValueType);
    }

    // Writes the group named after the parameter: "Type", "ValueType", "SubID", "ArraySize" and
    // "Index".
    void serializeAttributes(io::IAttributes* out) const;
    // Reads "Type" and "SubID" back from the group named after the parameter; value type, array
    // size and index stay as they are.
    void deserializeAttributes(io::IAttributes* in);
};

}  // namespace video
}  // namespace talvek
