// The flat triangle selector: the triangles of a mesh in the node's mesh space, in the order the
// mesh's buffers hold them, answering every query by walking that list. A query is taken into
// mesh space through the inverse of the node's absolute transformation and each triangle found
// is copied out through the caller's matrix times the node's transformation.
//
// Filled once at construction, never changed. The node is not held: the selector must not
// outlive it (nodes hold their selector, so that is the usual order). Bad geometry (unknown
// value types, component counts outside 2 to 4, indices past the vertices, buffers that cannot
// be mapped) adds no triangles; nothing is reported. Renderer thread only, one query at a time.
#pragma once

#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "talvek/core/SAllocator.h"
#include "talvek/scene/ITriangleSelector.h"

namespace talvek {
namespace scene {

class IMesh;
class ISceneNode;

class CTriangleSelector : public ITriangleSelector {
public:
    using TriangleList =
        std::vector<core::triangle3d<float>, core::SAllocator<core::triangle3d<float>>>;

    // A null node means the triangles are already in world space.
    explicit CTriangleSelector(const ISceneNode* node);
    // Empty as well: the box is not turned into triangles.
    CTriangleSelector(const core::aabbox3d<float>& box, const ISceneNode* node);
    // Every buffer of the mesh, read as a triangle list; the mesh is not kept.
    CTriangleSelector(const boost::intrusive_ptr<const IMesh>& mesh, const ISceneNode* node);
    ~CTriangleSelector() override;

    int getTriangleCount() const override;
    void getTriangles(core::triangle3d<float>* triangles, int arraySize, int& outTriangleCount,
                      const core::CMatrix4<float>* transform = nullptr) const override;
    void getTriangles(core::triangle3d<float>* triangles, int arraySize, int& outTriangleCount,
                      const core::aabbox3d<float>& box,
                      const core::CMatrix4<float>* transform = nullptr) const override;
    void getTriangles(core::triangle3d<float>* triangles, int arraySize, int& outTriangleCount,
                      const core::line3d<float>& line,
                      const core::CMatrix4<float>* transform = nullptr) const override;

    // The list in mesh space, in construction order.
    const TriangleList& getMeshTriangles() const { return m_triangles; }

protected:
    // Fills the list from every buffer of the mesh (null adds nothing).
    void buildTriangles(const IMesh* mesh);

    // The output matrix: `transform` (identity when null) times the node's transformation.
    void Setup(const core::CMatrix4<float>* transform) const;
    // The query box, or the segment with its length, direction and bounds, in mesh space. False
    // when the node's transformation cannot be inverted or the query has a NaN coordinate in
    // mesh space: nothing can then be found.
    bool Setup(const core::aabbox3d<float>& box) const;
    bool Setup(const core::line3d<float>& line) const;
    // Writes one triangle out; true when the caller's array is now full.
    bool AddResult(const core::triangle3d<float>& triangle) const;
    // True when the array filled up during the walk.
    bool TestWithBox(const TriangleList& triangles) const;
    bool TestWithLine(const TriangleList& triangles) const;

    // Resets the written count and remembers the caller's array before a query.
    void beginQuery(core::triangle3d<float>* triangles, int arraySize) const;

    const ISceneNode* m_sceneNode;
    TriangleList m_triangles;

    // The query under way, in mesh space.
    mutable core::line3d<float> m_line;
    mutable float m_lineLengthSQ = 0;
    mutable core::vector3d<float> m_lineDirection;
    mutable core::aabbox3d<float> m_box;
    mutable core::CMatrix4<float> m_outputMatrix;
    mutable core::triangle3d<float>* m_output = nullptr;
    mutable int m_maxCount = 0;
    mutable int m_writtenCount = 0;
};

}  // namespace scene
}  // namespace talvek
