// An oriented bounding box: a local box turned about the vertical axis and moved to a place,
// with its eight world corners, its four side planes and the range of heights its corners ever
// reached. The local box and the height range only grow: each CreateOBBbox widens them. Zone
// tests and the object collision sweep use the planes; debug drawing shows the box. A plain
// value owned by its game object; renderer thread only.
#pragma once

#include "talvek/core/CMatrix4.h"
#include "talvek/core/aabbox3d.h"
#include "talvek/core/plane3d.h"
#include "talvek/core/vector3d.h"

namespace talvek {
namespace video {
class IVideoDriver;
}
}  // namespace talvek

class obbbox {
public:
    // m_edges holds the local box's corners in aabbox3d::getEdges order, moved to the world.
    static constexpr int kCornerCount = 8;
    static constexpr int kPlaneCount = 4;

    obbbox();

    // Widens the local box to +-halfExtents, sets the transform to the rotation about y by
    // rotation.Y followed by the move to `position`, then places the corners and planes.
    void CreateOBBbox(const talvek::core::vector3d<float>& position,
                      const talvek::core::vector3d<float>& rotation,
                      const talvek::core::vector3d<float>& halfExtents);
    // The corners in the world, the height range folded in, and the four side planes.
    void CreatePlane();
    // The eight world corners of the local box under the transform.
    void GetEdges(talvek::core::vector3d<float>* edges) const;
    // Whether an axis-aligned box meets this one: their height ranges overlap and a corner of one
    // lies inside the other. Boxes crossing edge-on, with no corner inside either, do not meet.
    bool intersectsWithAABBox(const talvek::core::aabbox3d<float>& box) const;
    // Draws the box's edges in cyan with the box transform as world transform.
    void draw(talvek::video::IVideoDriver& driver) const;

    talvek::core::vector3d<float> m_min;
    talvek::core::vector3d<float> m_max;
    talvek::core::CMatrix4<float> m_transform;
    // The faces at minimum z, maximum z, minimum x and maximum x, normals pointing out: a point
    // inside the box is at a negative distance from all four.
    talvek::core::plane3d<float> m_planes[kPlaneCount];
    float m_minHeight;
    float m_maxHeight;
    talvek::core::vector3d<float> m_edges[kCornerCount];
};
