// What batch bakers and mesh code do with raw vertex and index data: the bounding box of
// positions of any value type, copies of positions, texture coordinates and normals transformed
// into float vectors, and the unfolding of a draw's primitives into 16-bit triangle-list indices.
// Values are read and written with byte copies, so strides need not keep them aligned.
// Renderer thread only.
#pragma once

#include "talvek/core/CMatrix4.h"
#include "talvek/core/aabbox3d.h"
#include "talvek/core/vector2d.h"
#include "talvek/core/vector3d.h"
#include "talvek/video/CVertexStreams.h"
#include "talvek/video/EVertexAttribute.h"

namespace talvek {
namespace video {
class CPrimitiveStream;
}

namespace core {

// The box of `vertexCount` values of `componentCount` components (the first three count; missing
// ones are 0) of the value type, `stride` bytes apart, as floats. All zero without vertices or for
// an unknown value type.
void computeBoundingBox(const void* data, video::E_VERTEX_ATTRIBUTE_VALUE_TYPE type,
                        unsigned componentCount, unsigned stride, unsigned vertexCount,
                        aabbox3d<float>& box);

// How copyComponent* transforms what it copies. The scale-and-offset record, when given, turns
// Short values into floats (value x Scale + Offset); Float values are only transformed.
struct STransformPositionComponent {
    CMatrix4<float> Matrix;
    const video::CVertexStreams::STransform* Quantization = nullptr;
};
// Only the X and Y of the record count.
struct STransformTexCoordComponent {
    CMatrix4<float> Matrix;
    const video::CVertexStreams::STransform* Quantization = nullptr;
};
// Normals turn by the upper 3 x 3 part of the matrix (no translation, no renormalisation).
struct STransformNormalComponent {
    CMatrix4<float> Matrix;
};

// Reads `count` values of the source value type, Short or Float (others write nothing), and
// writes them as float vectors `destinationStride` bytes apart, transformed by the component (a
// plain copy when its matrix carries the identity flag).
template <class Vector, class Component>
void copyComponentSF(void* destination, unsigned destinationStride, const void* source,
                     unsigned sourceStride, video::E_VERTEX_ATTRIBUTE_VALUE_TYPE sourceType,
                     unsigned count, const Component& component);
// The same for Byte (scaled by 1/127), Short (by 1/32767) or Float normals.
template <class Vector, class Component>
void copyComponentBSF(void* destination, unsigned destinationStride, const void* source,
                      unsigned sourceStride, video::E_VERTEX_ATTRIBUTE_VALUE_TYPE sourceType,
                      unsigned count, const Component& component);

template <>
void copyComponentSF<vector3d<float>, STransformPositionComponent>(
    void* destination, unsigned destinationStride, const void* source, unsigned sourceStride,
    video::E_VERTEX_ATTRIBUTE_VALUE_TYPE sourceType, unsigned count,
    const STransformPositionComponent& component);
template <>
void copyComponentSF<vector2d<float>, STransformTexCoordComponent>(
    void* destination, unsigned destinationStride, const void* source, unsigned sourceStride,
    video::E_VERTEX_ATTRIBUTE_VALUE_TYPE sourceType, unsigned count,
    const STransformTexCoordComponent& component);
template <>
void copyComponentBSF<vector3d<float>, STransformNormalComponent>(
    void* destination, unsigned destinationStride, const void* source, unsigned sourceStride,
    video::E_VERTEX_ATTRIBUTE_VALUE_TYPE sourceType, unsigned count,
    const STransformNormalComponent& component);

// Writes primitives [first, end) of the source into the destination's index buffer as 16-bit
// triangle-list indices from index 3 x firstTriangle on (past the destination's offset), each
// index moved by vertexOffset: triangle lists are copied, strips (winding kept) and fans
// unfolded, and a source without indices numbers its vertex range. A primitive that has no
// triangle form (points, lines, quads) or refers to a vertex outside the source's vertex range
// becomes a degenerate triangle at the range's first vertex, logged once per call. False, writing
// nothing, when the source has fewer primitives than `end`, or an index buffer is missing, cannot
// be mapped or is too small (logged). Every mapping made is undone before it returns.
bool overridePrimitiveStream(const video::CPrimitiveStream& source, unsigned first, unsigned end,
                             video::CPrimitiveStream& destination, unsigned firstTriangle,
                             int vertexOffset);

}  // namespace core
}  // namespace talvek
