// Simple shapes built in memory as meshes of indexed triangles: cube, sphere, plane, hill plane,
// cylinder, cone and arrow. The node factory makes its cube and sphere nodes with them, the mesh
// cache its generated meshes.
//
// The mask says which vertex attributes the buffers have (bit n = attribute n): position is always
// there and written; texture coordinates 0, normal and colour 0 are written when asked for; any
// other attribute is allocated and left zero. All attributes lie interleaved in one client-memory
// vertex buffer of the driver, the indices (16 bits) in a second one.
//
// Each function returns a new mesh held only by the returned pointer, or null with one line
// "<function>: <reason>" when the counts give no triangle or more vertices than 16-bit indices
// reach, or when the driver or memory fails. Counts are checked before anything is made, so any
// unsigned value is safe. Renderer thread only (the driver makes the buffers).
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "talvek/core/dimension2d.h"
#include "talvek/scene/CMesh.h"
#include "talvek/video/SColor.h"

namespace talvek {
namespace video {
class CImage;
class IVideoDriver;
}  // namespace video

namespace scene {

// 24 vertices (four a face) and 36 indices; edges of `size` centred on the origin.
boost::intrusive_ptr<CMesh> createCubeMesh(unsigned mask, video::IVideoDriver* driver, float size);

// segmentCount segments around the y axis and ringCount rings from pole to pole, each at least 2;
// a grid above 32767 vertices is cut down to stay below it (logged and null when that leaves
// fewer than two of either).
boost::intrusive_ptr<CMesh> createSphereMesh(unsigned mask, video::IVideoDriver* driver,
                                             float radius, unsigned segmentCount,
                                             unsigned ringCount);

// A square of edges `size` in the plane y = 0, facing up, in one colour.
boost::intrusive_ptr<CMesh> createPlaneMesh(unsigned mask, video::IVideoDriver* driver, float size,
                                            const video::SColor& color);

// A grid of tileCount tiles centred on the origin in the plane y = 0, raised by a sine-cosine wave
// of hillHeight with hillCount hills in each direction (below 0.01: one); the buffer takes the
// material and map given.
boost::intrusive_ptr<CMesh> createHillPlaneMesh(
    unsigned mask, video::IVideoDriver* driver, const core::dimension2d<float>& tileSize,
    const core::dimension2d<unsigned>& tileCount,
    const boost::intrusive_ptr<video::CMaterial>& material,
    const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap, float hillHeight,
    const core::dimension2d<float>& hillCount, const core::dimension2d<float>& textureRepeat);

// A cylinder standing on the origin along y, its top moved by `slant` along x; open at the top
// unless closeTop.
boost::intrusive_ptr<CMesh> createCylinderMesh(unsigned mask, video::IVideoDriver* driver,
                                               float radius, float length, unsigned segments,
                                               const video::SColor& color, bool closeTop,
                                               float slant);

// A cone standing on the origin with its tip at (slant, length, 0); no texture coordinates.
boost::intrusive_ptr<CMesh> createConeMesh(unsigned mask, video::IVideoDriver* driver, float radius,
                                           float length, unsigned segments,
                                           const video::SColor& colorTop,
                                           const video::SColor& colorBottom, float slant);

// A shaft cylinder with a cone on top, up to `height`: two buffers. The box stays the shaft's.
boost::intrusive_ptr<CMesh> createArrowMesh(unsigned mask, video::IVideoDriver* driver,
                                            unsigned shaftSegments, unsigned headSegments,
                                            float height, float shaftHeight, float shaftRadius,
                                            float headRadius, video::SColor shaftColor,
                                            video::SColor headColor);

// Always null: terrain nodes build their own geometry.
boost::intrusive_ptr<CMesh> createTerrainMesh(const boost::intrusive_ptr<video::CImage>& heightmap,
                                              const boost::intrusive_ptr<video::CImage>& texture,
                                              const core::dimension2d<float>& stretch,
                                              float maxHeight, video::IVideoDriver* driver,
                                              const core::dimension2d<int>& blockSize,
                                              bool debugBorders);

}  // namespace scene
}  // namespace talvek
