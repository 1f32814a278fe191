// The storage facts of vertex attributes: the format CVertexStreams::setupStreams lays an
// attribute out in, and the byte size of each value type.
#pragma once

#include <cstdint>

#include "talvek/video/EVertexAttribute.h"

namespace talvek {
namespace video {
namespace detail {

struct SVertexAttributeTypeInspection {
    // One row per attribute: value type, component count and a zero byte.
    struct SDefault {
        std::uint16_t ValueType;
        std::uint8_t ComponentCount;
        std::uint8_t Reserved;
    };
    static_assert(sizeof(SDefault) == 4, "a default row is four bytes");

    static constexpr SDefault Defaults[EVA_COUNT] = {
        {EVAVT_FLOAT, 3, 0},                                            // Position
        {EVAVT_FLOAT, 2, 0}, {EVAVT_FLOAT, 2, 0}, {EVAVT_FLOAT, 2, 0},  // TexCoord0-2
        {EVAVT_FLOAT, 2, 0}, {EVAVT_FLOAT, 2, 0}, {EVAVT_FLOAT, 2, 0},  // TexCoord3-5
        {EVAVT_FLOAT, 2, 0}, {EVAVT_FLOAT, 2, 0}, {EVAVT_FLOAT, 2, 0},  // TexCoord6-8
        {EVAVT_FLOAT, 2, 0}, {EVAVT_FLOAT, 2, 0}, {EVAVT_FLOAT, 2, 0},  // TexCoord9-11
        {EVAVT_FLOAT, 2, 0}, {EVAVT_FLOAT, 2, 0}, {EVAVT_FLOAT, 2, 0},  // TexCoord12-14
        {EVAVT_FLOAT, 2, 0},                                            // TexCoord15
        {EVAVT_FLOAT, 3, 0},                                            // Normal
        {EVAVT_UBYTE, 4, 0}, {EVAVT_UBYTE, 4, 0},                       // Color0, Color1
        {EVAVT_FLOAT, 3, 0}, {EVAVT_FLOAT, 3, 0},                       // Tangent, Binormal
        {EVAVT_FLOAT, 4, 0},                                            // SkinWeights
        {EVAVT_UBYTE, 4, 0}};                                           // SkinIndices

    static constexpr std::uint8_t ValueTypeSize[EVAVT_COUNT] = {1, 1, 2, 2, 4, 4, 4};
};

// The bytes one vertex's value takes: value size x component count; 0 for an unknown value type.
inline unsigned vertexValueBytes(unsigned valueType, unsigned componentCount)
{
    return valueType < EVAVT_COUNT
               ? SVertexAttributeTypeInspection::ValueTypeSize[valueType] * componentCount
               : 0;
}

}  // namespace detail
}  // namespace video
}  // namespace talvek
