// Quantisation of vertex data: floats turned into 16-bit integers with a per-axis scale and
// offset (value = stored x scale + offset), and whole mesh buffers rewritten with 16-bit
// positions and texture coordinates and 16- or 8-bit normals, as the batch mesh stores its
// geometry. Values are read and written with byte copies, so strides need not keep them
// aligned. Renderer thread only.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "talvek/core/vector2d.h"
#include "talvek/core/vector3d.h"

namespace talvek {
namespace scene {
class CMeshBuffer;
}
namespace video {
class IVideoDriver;
}

namespace core {

// Quantises `count` float vectors (`sourceStride` bytes apart) into short vectors
// (`targetStride` bytes apart) over the box of their finite values: per axis scale =
// (max - min) / 65535 and offset = (min + max) / 2, stored value = (v - offset) / scale
// truncated toward zero, so that the box maps onto -32767..32767. A flat axis (scale 0) stores
// 0 everywhere, dequantising to its offset; NaN stores 0; infinities and anything past the box
// saturate at -32767 or 32767. Without values scale and offset are 0.
template <class Target, class Source>
void quantizeScaleOffset(void* target, unsigned targetStride, const void* source,
                         unsigned sourceStride, unsigned count, Source& scale, Source& offset);

template <>
void quantizeScaleOffset<vector3d<short>, vector3d<float>>(void* target, unsigned targetStride,
                                                           const void* source,
                                                           unsigned sourceStride, unsigned count,
                                                           vector3d<float>& scale,
                                                           vector3d<float>& offset);
template <>
void quantizeScaleOffset<vector2d<short>, vector2d<float>>(void* target, unsigned targetStride,
                                                           const void* source,
                                                           unsigned sourceStride, unsigned count,
                                                           vector2d<float>& scale,
                                                           vector2d<float>& offset);

// A new mesh buffer (one reference) over new vertex buffers holding the source's vertices with:
// 3-float positions as Short when `positionsTo16` is set, 2-float texture coordinates 0 to 7 as
// Short (their scale and offset in the new streams' records and flags), float normals as Short
// (x 32767) when `normalsTo16` is set, else as Byte (x 127), truncated toward zero and
// saturated; every other stream keeps its value type, and so do streams already of an integer
// type (with their records). Streams that shared a source buffer share one new buffer, made by
// the driver with the source buffer's usage and owning a fresh client block, each stream at the
// next multiple of its value size and all of them with the buffer's vertex size as stride. The
// new buffer shares the source's primitive stream and takes its dynamic-content flag; it has no
// driver binding and no segment link. Null (logged) for a null buffer, driver or vertex
// streams, a source buffer whose data cannot be read or is too small for the vertex count, a
// vertex size or buffer size that does not fit, or memory that cannot be had.
boost::intrusive_ptr<scene::CMeshBuffer> createQuantizedBuffer(const scene::CMeshBuffer* meshBuffer,
                                                               bool normalsTo16, bool positionsTo16,
                                                               video::IVideoDriver* driver);

}  // namespace core
}  // namespace talvek
