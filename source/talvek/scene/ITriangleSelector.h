// A source of collision triangles for one scene node's geometry. It hands out copies of its
// triangles, taken into the caller's space: all of them, those near a box, or those crossed by a
// segment. Boxes and segments are given in world space (the space of the node's absolute
// transformation); the output transform, when not null, is applied after the node's.
//
// Reference counted; scene nodes hold theirs through setTriangleSelector. The queries are const
// but write the selector's query state, so a selector serves one query at a time, on the renderer
// thread. A query never writes more than `arraySize` triangles (nothing for 0 or less) and
// reports the number written in `outTriangleCount`.
#pragma once

#include "talvek/IReferenceCounted.h"
#include "talvek/core/CMatrix4.h"
#include "talvek/core/aabbox3d.h"
#include "talvek/core/line3d.h"
#include "talvek/core/triangle3d.h"

namespace talvek {
namespace scene {

class ITriangleSelector : public virtual IReferenceCounted {
public:
    ~ITriangleSelector() override = default;

    // The number of triangles held.
    virtual int getTriangleCount() const = 0;

    // The first min(arraySize, count) triangles in the order they were built.
    virtual void getTriangles(core::triangle3d<float>* triangles, int arraySize,
                              int& outTriangleCount,
                              const core::CMatrix4<float>* transform = nullptr) const = 0;

    // Triangles whose bounds touch or overlap the box (a conservative test).
    virtual void getTriangles(core::triangle3d<float>* triangles, int arraySize,
                              int& outTriangleCount, const core::aabbox3d<float>& box,
                              const core::CMatrix4<float>* transform = nullptr) const = 0;

    // Triangles the segment crosses strictly between its end points.
    virtual void getTriangles(core::triangle3d<float>* triangles, int arraySize,
                              int& outTriangleCount, const core::line3d<float>& line,
                              const core::CMatrix4<float>* transform = nullptr) const = 0;
};

}  // namespace scene
}  // namespace talvek
