// What batch bakers and mesh code do with raw vertex and index data: the bounding box of values
// of any value type, copies of positions, texture coordinates and normals transformed into float
// vectors, the rewrite of a draw's vertices into a batch's layout, and the unfolding of a draw's
// primitives into 16-bit triangle-list indices. Values are read and written with byte copies, so
// strides need not keep them aligned. Renderer thread only.
#pragma once

#include "talvek/core/CMatrix4.h"
#include "talvek/core/aabbox3d.h"
#include "talvek/core/vector2d.h"
#include "talvek/core/vector3d.h"
#include "talvek/video/CVertexStreams.h"
#include "talvek/video/EVertexAttribute.h"

namespace talvek {
namespace video {
class CMaterial;
class CPrimitiveStream;
class IVideoDriver;
}  // namespace video

namespace core {

// The box of `count` values of T with `componentCount` components each (the first three count;
// missing ones are 0), `stride` bytes apart from `values`. The zero box without values.
// Instantiated for signed char, unsigned char, short, unsigned short, int, unsigned int and float.
template <class T>
void computeBoundingBox(const void* values, unsigned componentCount, unsigned stride,
                        unsigned count, aabbox3d<T>& box);

// The same for values of the given value type, the box converted to floats. All zero without
// vertices or data; an unknown value type leaves the box as it was.
void computeBoundingBox(const void* data, video::E_VERTEX_ATTRIBUTE_VALUE_TYPE type,
                        unsigned componentCount, unsigned stride, unsigned vertexCount,
                        aabbox3d<float>& box);

// How copyComponent* transforms what it copies. The scale-and-offset record, when given, turns
// Short values into floats (value x Scale + Offset); Float values are only transformed.
struct STransformPositionComponent {
    CMatrix4<float> Matrix;
    const video::CVertexStreams::STransform* Quantization = nullptr;

    // For a Short source with a record and a matrix without the identity flag, folds the
    // dequantisation into the matrix (translation += upper 3 x 3 x Offset, its columns times the
    // Scale's components) and drops the record, so that the copy does one transform a value.
    // Otherwise nothing changes and the copy applies the record itself.
    void setConvertType(video::E_VERTEX_ATTRIBUTE_VALUE_TYPE sourceType);
};
// Only the X and Y of the record count.
struct STransformTexCoordComponent {
    CMatrix4<float> Matrix;
    const video::CVertexStreams::STransform* Quantization = nullptr;

    // As for positions, over the first two columns and the (X, Y) offset.
    void setConvertType(video::E_VERTEX_ATTRIBUTE_VALUE_TYPE sourceType);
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

// Rewrites vertices [vertexStart, vertexEnd) of the source streams into the target streams from
// vertex targetVertexOffset on. The attribute maps (EVA_COUNT bytes each, null: no stream) say
// which stream feeds each attribute; attributes outside attributeMask are left alone. For each
// vertex attribute of the source material's pass shader for the technique, in the shader's
// order, when the target has a stream for it:
// - Position: float triples transformed by the driver's world transform, dequantised first when
//   the source's positions are quantised;
// - TexCoord0 to TexCoord7: float pairs, dequantised when that set is quantised;
// - Normal: float triples turned by the upper 3 x 3 of the world transform, not renormalised;
// - Color0: 4 bytes as they are, or the material's first Diffuse Color (opaque white without
//   one) when the source has no Color0;
// - anything else: not written.
// Nothing is read or written outside a buffer: an attribute whose vertices do not all lie inside
// both buffers is skipped. False, logged once, when an attribute was skipped so, when the range
// is inverted or when the material's technique has no pass shader (nothing written then).
// Every mapping made is undone before it returns.
bool overrideVertexStreams(const unsigned char* sourceAttributeMap,
                           const video::CVertexStreams& sourceStreams, unsigned vertexStart,
                           unsigned vertexEnd, const unsigned char* targetAttributeMap,
                           const video::CVertexStreams& targetStreams,
                           const video::CMaterial& sourceMaterial, unsigned char technique,
                           const video::IVideoDriver& driver, unsigned targetVertexOffset,
                           unsigned attributeMask);

// Writes primitives [first, end) of the source into the destination's index buffer as 16-bit
// triangle-list indices from index 3 x firstTriangle on (past the destination's offset), each
// index moved by vertexOffset: triangle lists are copied, strips (winding kept) and fans
// unfolded, and a source without indices numbers its vertex range. A primitive that has no
// triangle form (points, lines, quads) or refers to a vertex outside the source's vertex range
// becomes a degenerate triangle at the range's first vertex, logged once per call. Returns the
// bytes written (6 a triangle). 0, writing nothing, when the source has fewer primitives than
// `end`, or an index buffer is missing, cannot be mapped or is too small (logged). Every mapping
// made is undone before it returns.
unsigned overridePrimitiveStream(const video::CPrimitiveStream& source, unsigned first,
                                 unsigned end, video::CPrimitiveStream& destination,
                                 unsigned firstTriangle, int vertexOffset);

}  // namespace core
}  // namespace talvek
