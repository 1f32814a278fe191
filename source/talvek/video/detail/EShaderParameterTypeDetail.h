// How each shader parameter value type is stored, indexed by E_SHADER_PARAMETER_VALUE_TYPE.
//
// ValueTypeSize is what the offsets of a parameter value block are computed from. The matrix
// (float4x4), sampler and light slots each hold one pointer, so their size is the platform's
// pointer size; every other size is fixed. A matrix slot refers to a separately allocated matrix
// or is null for the identity; a sampler slot refers to a texture and a light slot to a light,
// both held with a reference by the block's owner.
#pragma once

#include <cstdint>

#include "talvek/video/EShaderParameterType.h"

namespace talvek {
namespace video {
namespace detail {

struct SShaderParameterTypeInspection {
    static constexpr std::uint8_t PointerSlotSize = sizeof(void*);

    // The value type of one element (component) of a value.
    static constexpr std::uint32_t ValueTypeBaseType[ESPVT_COUNT] = {
        ESPVT_UBYTE,        ESPVT_INT,          ESPVT_INT,       ESPVT_INT,       ESPVT_INT,
        ESPVT_FLOAT,        ESPVT_FLOAT,        ESPVT_FLOAT,     ESPVT_FLOAT,     ESPVT_FLOAT,
        ESPVT_FLOAT,        ESPVT_FLOAT,        ESPVT_SAMPLER1D, ESPVT_SAMPLER2D, ESPVT_SAMPLER3D,
        ESPVT_SAMPLER_CUBE, ESPVT_SAMPLER_RECT, ESPVT_UBYTE,     ESPVT_FLOAT,     ESPVT_LIGHT,
        ESPVT_FLOAT};

    // The number of elements (components) of one value.
    static constexpr std::uint8_t ValueTypeArraySize[ESPVT_COUNT] = {
        1, 1, 2, 3, 4, 1, 2, 3, 4, 4, 9, 16, 1, 1, 1, 1, 1, 4, 4, 1, 1};

    // The bytes one value occupies in a parameter value block.
    // clang-format off
    static constexpr std::uint8_t ValueTypeSize[ESPVT_COUNT] = {
        1, 4, 8, 12, 16, 4, 8, 12, 16, 16, 36,
        PointerSlotSize,                                                    // float4x4
        PointerSlotSize, PointerSlotSize, PointerSlotSize, PointerSlotSize, // samplers
        PointerSlotSize,
        4, 16,                                                              // color, colorf
        PointerSlotSize,                                                    // light
        4};
    // clang-format on

    // Bit s of Convertions[v] is set when a value of value type s may be converted into v.
    static constexpr std::uint32_t Convertions[ESPVT_COUNT] = {
        1u << ESPVT_UBYTE,
        (1u << ESPVT_INT) | (1u << ESPVT_FLOAT),
        1u << ESPVT_INT2,
        1u << ESPVT_INT3,
        1u << ESPVT_INT4,
        (1u << ESPVT_INT) | (1u << ESPVT_FLOAT),
        1u << ESPVT_FLOAT2,
        1u << ESPVT_FLOAT3,
        (1u << ESPVT_FLOAT4) | (1u << ESPVT_COLOR) | (1u << ESPVT_COLORF),
        1u << ESPVT_FLOAT2X2,
        1u << ESPVT_FLOAT3X3,
        1u << ESPVT_FLOAT4X4,
        1u << ESPVT_SAMPLER1D,
        1u << ESPVT_SAMPLER2D,
        1u << ESPVT_SAMPLER3D,
        1u << ESPVT_SAMPLER_CUBE,
        1u << ESPVT_SAMPLER_RECT,
        (1u << ESPVT_FLOAT4) | (1u << ESPVT_COLOR) | (1u << ESPVT_COLORF),
        (1u << ESPVT_FLOAT4) | (1u << ESPVT_COLOR) | (1u << ESPVT_COLORF),
        1u << ESPVT_LIGHT,
        1u << ESPVT_TEXTURE_BIAS};
};

}  // namespace detail
}  // namespace video
}  // namespace talvek
