/*
 * Keeps a box that can be turned about the vertical axis and tests it against axis-aligned boxes.
 * CreateOBBbox sets the local box and the transform and ends in CreatePlane, which refreshes the
 * world corners and side planes that intersectsWithAABBox reads. Changing m_transform directly
 * leaves that test on the old corners until CreatePlane runs again.
 */
#include "gameplay/objects/obbbox.h"

#include <algorithm>
#include <limits>

#include "talvek/video/IVideoDriver.h"
#include "talvek/video/SColor.h"

using talvek::core::aabbox3d;
using talvek::core::vector3d;

// The height range starts inverted, so intersectsWithAABBox rejects ordinary boxes until
// CreatePlane has run. The local box starts at +-1, so half extents of 0.5 leave it at 1.
obbbox::obbbox()
    : m_min(-1, -1, -1), m_max(1, 1, 1), m_minHeight(std::numeric_limits<float>::max()),
      m_maxHeight(std::numeric_limits<float>::lowest())
{
}

void obbbox::CreateOBBbox(const vector3d<float>& position, const vector3d<float>& rotation,
                          const vector3d<float>& halfExtents)
{
    const float half[3] = {halfExtents.X, halfExtents.Y, halfExtents.Z};
    float* mins[3] = {&m_min.X, &m_min.Y, &m_min.Z};
    float* maxs[3] = {&m_max.X, &m_max.Y, &m_max.Z};
    for (int axis = 0; axis < 3; ++axis) {
        // Both signs: a negative scale gives negative half extents.
        *mins[axis] = std::min({*mins[axis], half[axis], -half[axis]});
        *maxs[axis] = std::max({*maxs[axis], half[axis], -half[axis]});
    }
    m_transform.makeIdentity();
    m_transform.setRotationRadians(vector3d<float>(0, rotation.Y, 0));
    m_transform.setTranslation(position);
    CreatePlane();
}

bool obbbox::intersectsWithAABBox(const aabbox3d<float>& box) const
{
    if (box.MinEdge.Y > m_maxHeight || box.MaxEdge.Y < m_minHeight)
        return false;
    for (const vector3d<float>& corner : m_edges) {
        if (box.isPointInside(corner))
            return true;
    }
    vector3d<float> corners[kCornerCount];
    box.getEdges(corners);
    for (const vector3d<float>& corner : corners) {
        bool inside = true;
        // The planes bound the four sides but not the height: a corner above the box still counts
        // here once the ranges overlap. A point on a face, at distance 0, does not.
        for (const talvek::core::plane3d<float>& plane : m_planes)
            inside = inside && plane.getDistanceTo(corner) < -1e-6f;
        if (inside)
            return true;
    }
    return false;
}

void obbbox::GetEdges(vector3d<float>* edges) const
{
    aabbox3d<float>(m_min, m_max).getEdges(edges);
    for (int i = 0; i < kCornerCount; ++i)
        m_transform.transformVect(edges[i]);
}

void obbbox::CreatePlane()
{
    GetEdges(m_edges);
    for (const vector3d<float>& corner : m_edges) {
        // Folded into the old range: corners at -1..1 and later at 9..11 leave -1..11.
        m_minHeight = std::min(m_minHeight, corner.Y);
        m_maxHeight = std::max(m_maxHeight, corner.Y);
    }
    // Corner index bits: 4 maximum x, 1 maximum y, 2 maximum z. Each face's three corners are
    // ordered so that setPlane's normal points out of the box.
    m_planes[0].setPlane(m_edges[0], m_edges[4], m_edges[1]);
    m_planes[1].setPlane(m_edges[2], m_edges[3], m_edges[6]);
    m_planes[2].setPlane(m_edges[0], m_edges[1], m_edges[2]);
    m_planes[3].setPlane(m_edges[4], m_edges[6], m_edges[5]);
}

void obbbox::draw(talvek::video::IVideoDriver& driver) const
{
    driver.setTransform(talvek::video::ETS_WORLD, m_transform);
    driver.draw3DBox(aabbox3d<float>(m_min, m_max), talvek::video::SColor(0, 255, 255, 255));
}
