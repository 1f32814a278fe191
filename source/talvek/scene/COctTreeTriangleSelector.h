// The flat selector's triangles sorted once more into an oct-tree, so that box and segment
// queries visit only the cells whose boxes can matter. A cell keeps the triangles that fit none
// of its eight octants (those crossing its centre planes); a cell with no more than the minimal
// polygon count, or whose triangles all sit on one point, is not split. The full flat list stays
// beside the tree for the count and the all-triangles query.
//
// Results come depth first: a cell's own triangles before its children's, children in octant
// order. Ownership, threads and failures as for CTriangleSelector.
#pragma once

#include "talvek/scene/CTriangleSelector.h"

namespace talvek {
namespace scene {

class COctTreeTriangleSelector : public CTriangleSelector {
public:
    struct SOctTreeNode {
        SOctTreeNode();
        ~SOctTreeNode();
        SOctTreeNode(const SOctTreeNode&) = delete;
        SOctTreeNode& operator=(const SOctTreeNode&) = delete;

        TriangleList Triangles;
        SOctTreeNode* Child[8];
        core::aabbox3d<float> Box;
    };

    // Builds the flat list as CTriangleSelector does, then the tree, logging how long it took.
    COctTreeTriangleSelector(const IMesh* mesh, const ISceneNode* node, int minimalPolysPerNode);
    ~COctTreeTriangleSelector() override;

    using CTriangleSelector::getTriangles;
    void getTriangles(core::triangle3d<float>* triangles, int arraySize, int& outTriangleCount,
                      const core::aabbox3d<float>& box,
                      const core::CMatrix4<float>* transform = nullptr) const override;
    void getTriangles(core::triangle3d<float>* triangles, int arraySize, int& outTriangleCount,
                      const core::line3d<float>& line,
                      const core::CMatrix4<float>* transform = nullptr) const override;

    // Null when the mesh gave no triangles.
    const SOctTreeNode* getRoot() const { return m_root; }
    int getNodeCount() const { return m_nodeCount; }

private:
    void constructOctTree(SOctTreeNode* node);
    // True when the caller's array filled up: the query then ends.
    bool getTrianglesFromOctTreeBox(const SOctTreeNode* node) const;
    bool getTrianglesFromOctTreeLine(const SOctTreeNode* node) const;

    SOctTreeNode* m_root = nullptr;
    int m_nodeCount = 0;
    int m_minimalPolysPerNode;
};

}  // namespace scene
}  // namespace talvek
