// One vertex attribute a shader reads: its name in the shader, which attribute it is and the
// index the shader manager gave it (for GLSL the attribute location). Copyable; holds a reference
// on its name.
#pragma once

#include <cstdint>

#include "talvek/core/SSharedString.h"
#include "talvek/video/EVertexAttribute.h"

namespace talvek {
namespace io {
class IAttributes;
}

namespace video {

struct SShaderVertexAttributeDef {
    static constexpr std::uint16_t UNASSIGNED_INDEX = 0xFFFF;

    core::SSharedString Name;
    std::uint16_t Type = EVA_NONE;  // E_VERTEX_ATTRIBUTE
    std::uint16_t Index = UNASSIGNED_INDEX;

    SShaderVertexAttributeDef() = default;
    SShaderVertexAttributeDef(const core::SSharedString& name, E_VERTEX_ATTRIBUTE type,
                              std::uint16_t index = UNASSIGNED_INDEX)
        : Name(name), Type(type), Index(index)
    {
    }

    // Writes the group named after the attribute: "Type" and "Index".
    void serializeAttributes(io::IAttributes* out) const;
    // Reads both back from that group; what is missing or unknown stays as it is.
    void deserializeAttributes(io::IAttributes* in);
};

}  // namespace video
}  // namespace talvek
