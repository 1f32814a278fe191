// Sphere-map texture coordinates computed on the CPU, for a pipeline that cannot generate them.
// Arrays are strided (a base pointer and a stride in bytes) so that interleaved vertex data is
// read and written in place; only the 8 bytes of each output coordinate are written. The screen
// orientation turns the mapping so that a rotated display keeps the environment map upright.
// Nothing is allocated; any thread may call them on data it owns.
#pragma once

#include "talvek/core/CMatrix4.h"
#include "talvek/core/vector2d.h"
#include "talvek/core/vector3d.h"
#include "talvek/video/IVideoDriver.h"

namespace talvek {
namespace video {

// The reflection sphere map: e = normalize(modelView x position), n = normalize(normalMatrix x
// normal) or, without a normal matrix, modelView x normal as it is; r = e - 2 (e . n) n;
// m = 0.5 / |(r.x, r.y, r.z + 1)|; (s, t) = 0.5 + m (r.x, -r.y) turned by the orientation.
void computeSphereMapTexCoords(const core::CMatrix4<float>& modelView,
                               const core::CMatrix4<float>* normalMatrix, unsigned int count,
                               const core::vector3d<float>* positions, unsigned int positionStride,
                               const core::vector3d<float>* normals, unsigned int normalStride,
                               core::vector2d<float>* out, unsigned int outStride,
                               E_ORTHO_ORIENTATION orientation);

// The eye-space normal as coordinate: n = matrix x normal (normalised on request);
// (s, t) = 0.5 + 0.5 (n.x, -n.y) turned by the orientation.
void computeSimpleSphereMapTexCoords(const core::CMatrix4<float>& matrix, unsigned int count,
                                     const core::vector3d<float>* normals,
                                     unsigned int normalStride, core::vector2d<float>* out,
                                     unsigned int outStride, bool normalizeNormals,
                                     E_ORTHO_ORIENTATION orientation);

}  // namespace video
}  // namespace talvek
