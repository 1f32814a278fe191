// Small drawing and geometry services of the game layer: a flat-colour screen quad for the HUD
// (dialog backgrounds, outlines of touch areas) and the plane mesh that the screen effects draw
// as a full-screen quad. Renderer thread only.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "talvek/core/position2d.h"
#include "talvek/core/vector2d.h"
#include "talvek/core/vector3d.h"
#include "talvek/video/IBuffer.h"
#include "talvek/video/SColor.h"
#include "talvek/video/SVertexStream.h"

namespace talvek {
namespace scene {
class CMesh;
class CMeshBuffer;
}  // namespace scene
namespace video {
class IVideoDriver;
}
}  // namespace talvek

namespace util {

using PositionMap = talvek::video::SVertexStream::SMapBuffer<talvek::core::vector3d<float>>;
using TexCoordMap = talvek::video::SVertexStream::SMapBuffer<talvek::core::vector2d<float>>;
using NormalMap = PositionMap;
using ColorMap = talvek::video::SVertexStream::SMapBuffer<talvek::video::SColor>;

// Fills the screen rectangle from the upper-left to the lower-right corner (pixels; the
// lower-right corner's row and column stay outside, as the 2D driver fills a destination) with
// one colour, blended, without depth test. Draws nothing without an application, a driver or
// the built-in material.
void DrawScreenQuad(talvek::core::position2d<int> upperLeft,
                    talvek::core::position2d<int> lowerRight, talvek::video::SColor colour);

// Maps the buffer's vertex streams for the CPU: positions always, texture coordinates, normals
// and colours only when the buffer has them (a map of a missing stream stays empty). Each map
// may be null.
void mapMeshBuffer(talvek::scene::CMeshBuffer& buffer, PositionMap* positions,
                   TexCoordMap* texCoords, NormalMap* normals, ColorMap* colours,
                   talvek::video::E_BUFFER_MAP_ACCESS access);

// A mesh buffer with the vertex streams of the attribute mask and room for the counts (16-bit
// triangle-list indices); null when the driver cannot make its buffers.
boost::intrusive_ptr<talvek::scene::CMeshBuffer>
createMeshBuffer(unsigned attributeMask, talvek::video::IVideoDriver* driver, unsigned vertexCount,
                 unsigned indexCount);

// A mesh of one square in the z = 0 plane from -size to size in x and y, facing -z, with
// texture coordinates (0, 0) at the upper-left corner when the mask has them. The colour is not
// used: callers colour the quad through its material. Null when the buffer cannot be made.
boost::intrusive_ptr<talvek::scene::CMesh> createPlaneMesh(unsigned attributeMask,
                                                           talvek::video::IVideoDriver* driver,
                                                           float size,
                                                           const talvek::video::SColor& colour);

}  // namespace util
