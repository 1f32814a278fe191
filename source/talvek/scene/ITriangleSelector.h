// A source of collision triangles for one scene node: copies of them, taken into the caller's
// space, all of them, those near a box, or those crossed by a segment.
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

    virtual int getTriangleCount() const = 0;
    virtual void getTriangles(core::triangle3d<float>* triangles, int arraySize,
                              int& outTriangleCount,
                              const core::CMatrix4<float>* transform) const = 0;
    virtual void getTriangles(core::triangle3d<float>* triangles, int arraySize,
                              int& outTriangleCount, const core::aabbox3d<float>& box,
                              const core::CMatrix4<float>* transform) const = 0;
    virtual void getTriangles(core::triangle3d<float>* triangles, int arraySize,
                              int& outTriangleCount, const core::line3d<float>& line,
                              const core::CMatrix4<float>* transform) const = 0;
};

}  // namespace scene
}  // namespace talvek
