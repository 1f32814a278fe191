// Name guessing for shader parameters: turns a uniform name found in shader source into a
// parameter type, a sub-ID (light number, texture unit, clip plane, fog slot) or a light group
// name. Names are compared in lower case (ASCII capitals only). Renderer thread only.
#pragma once

#include <cstdint>

#include "talvek/core/SSharedString.h"
#include "talvek/video/EShaderParameterType.h"

namespace talvek {
namespace video {

// The type whose alias or lower-cased type name equals the normalised name: bracketed text and
// decimal digits dropped, ASCII capitals lower-cased ('LightPosition[2]' and 'lightPosition2' both
// give "lightposition"). ESPT_UNKNOWN when nothing matches. Interns no string.
E_SHADER_PARAMETER_TYPE guessShaderParameterType(const char* name);

// The number formed by the first run of digits after the first occurrence of keyword in the
// lower-cased name, taken modulo 256; 255 when the keyword does not occur or no digit follows it.
std::uint8_t guessSubIdFromName(const char* name, const char* keyword);

// The sub-ID a parameter of that type addresses, read from its name: the light number for light
// properties, the clip plane, the fog slot, the texture unit or the bone quaternion set (0 when
// the name carries no number, except for bone quaternions); 255 for every other type.
std::uint8_t guessSubIdFromName(const char* name, E_SHADER_PARAMETER_TYPE type);

// "light" followed by the number after the first "light" in the lower-cased name ("light" alone
// when none follows), interned; the empty string when the name holds no "light".
core::SSharedString getLightParameterName(const char* name);

}  // namespace video
}  // namespace talvek
