// Small geometries of each vertex layout, for the kit's tests and the fuzz seeds that want a
// document with real meshes.
#pragma once

#include "databuild/Bdae.h"

namespace databuild {
namespace bdae {
namespace samples {

// A triangle in separate streams: float positions, s16 texture coordinates, u16 indices.
Geometry separateTriangle();
// Two vertices interleaved: an s16 position dequantised by scale and offset, a u8 colour; one
// line.
Geometry interleavedLine();

}  // namespace samples
}  // namespace bdae
}  // namespace databuild
