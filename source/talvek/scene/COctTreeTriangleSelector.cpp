/*
 * Builds a tree of triangle cells once, in the constructor, and answers box and segment queries by
 * walking it from the root. The base class supplies the flat triangle list, the query state and
 * the triangle tests; the code here decides which cells those tests reach. Each query first sets
 * that state (array, transform, then box or line) and then descends until the tree is exhausted or
 * the array is full. The state lives in members, so two queries must not overlap on one selector.
 */
#include "talvek/scene/COctTreeTriangleSelector.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "talvek/TalvekAlloc.h"
#include "talvek/os/Printer.h"
#include "talvek/os/Timer.h"

namespace talvek {
namespace scene {

namespace {

// All three extents must be tiny: a flat or needle-shaped box is not a point and can still be
// split.
bool isSinglePoint(const core::aabbox3d<float>& box)
{
    const core::vector3d<float> extent = box.MaxEdge - box.MinEdge;
    return std::fabs(extent.X) <= 0.000001f && std::fabs(extent.Y) <= 0.000001f &&
           std::fabs(extent.Z) <= 0.000001f;
}

}  // namespace

// The unit box is a placeholder that constructOctTree replaces; the null children let the
// destructor run on a node that was never split.
COctTreeTriangleSelector::SOctTreeNode::SOctTreeNode()
    : Child{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
      Box(-1, -1, -1, 1, 1, 1)
{
}

COctTreeTriangleSelector::SOctTreeNode::~SOctTreeNode()
{
    for (SOctTreeNode* child : Child)
        delete child;
}

COctTreeTriangleSelector::COctTreeTriangleSelector(const IMesh* mesh, const ISceneNode* node,
                                                   int minimalPolysPerNode)
    : CTriangleSelector(node), m_minimalPolysPerNode(minimalPolysPerNode)
{
    buildTriangles(mesh);
    // Leaves m_root null, which both queries check. constructOctTree could not take an empty node,
    // since it reads the first triangle.
    if (m_triangles.empty())
        return;
    m_root = new (memory::EMH_DEFAULT) SOctTreeNode();
    // A copy, because splitting empties the root's list into its children while the flat list has
    // to stay whole.
    m_root->Triangles = m_triangles;
    const std::uint32_t start = os::Timer::getRealTime();
    constructOctTree(m_root);
    const std::uint32_t elapsed = os::Timer::getRealTime() - start;
    char message[128];
    std::snprintf(message, sizeof message,
                  "Needed %ums to create OctTreeTriangleSelector.(%d nodes, %u polys)", elapsed,
                  m_nodeCount, unsigned(m_triangles.size()));
    os::Printer::log(message, ELL_INFORMATION);
}

COctTreeTriangleSelector::~COctTreeTriangleSelector()
{
    delete m_root;
}

// Needs a node with at least one triangle. The box is fitted before any triangle is handed down,
// so it encloses the whole subtree, and a query that misses it can skip every cell below.
void COctTreeTriangleSelector::constructOctTree(SOctTreeNode* node)
{
    ++m_nodeCount;
    node->Box.reset(node->Triangles.front().pointA);
    for (const core::triangle3d<float>& t : node->Triangles) {
        node->Box.addInternalPoint(t.pointA);
        node->Box.addInternalPoint(t.pointB);
        node->Box.addInternalPoint(t.pointC);
    }
    // A negative minimum counts as 0; cast directly to size_t it would become huge and no cell
    // would ever split.
    if (isSinglePoint(node->Box) ||
        node->Triangles.size() <=
            std::size_t(m_minimalPolysPerNode < 0 ? 0 : m_minimalPolysPerNode))
        return;

    const core::vector3d<float> middle = (node->Box.MinEdge + node->Box.MaxEdge) * 0.5f;
    const core::vector3d<float> half = node->Box.MaxEdge - middle;
    core::vector3d<float> edges[8];
    core::aabbox3d<float>(middle - half, middle + half).getEdges(edges);

    core::aabbox3d<float> octants[8];
    // Octant k spans the centre and corner k: with a box from 0 to 8 on X, its X range is 0 to 4
    // or 4 to 8. All eight are checked before any child is made, so the early return leaves an
    // untouched leaf.
    for (int k = 0; k < 8; ++k) {
        octants[k].reset(middle);
        octants[k].addInternalPoint(edges[k]);
        // An octant that holds the whole box (every axis too narrow to halve in floats, or
        // infinite) could take every triangle and hand it down unchanged, for ever: such a node
        // stays a leaf.
        if (octants[k].MinEdge.X <= node->Box.MinEdge.X &&
            octants[k].MinEdge.Y <= node->Box.MinEdge.Y &&
            octants[k].MinEdge.Z <= node->Box.MinEdge.Z &&
            octants[k].MaxEdge.X >= node->Box.MaxEdge.X &&
            octants[k].MaxEdge.Y >= node->Box.MaxEdge.Y &&
            octants[k].MaxEdge.Z >= node->Box.MaxEdge.Z)
            return;
    }

    TriangleList keep;
    // Each octant picks from what the earlier ones left, so a triangle lying on a shared face goes
    // to the first octant that holds it and is never reported twice. With 10 triangles, if octant
    // 0 takes 4, octant 1 sees 6; what remains after octant 7 stays in this node.
    for (int k = 0; k < 8; ++k) {
        SOctTreeNode* child = new (memory::EMH_DEFAULT) SOctTreeNode();
        keep.clear();
        for (const core::triangle3d<float>& t : node->Triangles) {
            if (t.isTotalInsideBox(octants[k]))
                child->Triangles.push_back(t);
            else
                keep.push_back(t);
        }
        node->Triangles.swap(keep);
        // Dropping an empty child keeps the recursion's precondition and leaves the slot null for
        // the queries to skip. It is not counted either, as counting happens in constructOctTree.
        if (child->Triangles.empty()) {
            delete child;
            continue;
        }
        node->Child[k] = child;
        constructOctTree(child);
    }
}

bool COctTreeTriangleSelector::getTrianglesFromOctTreeBox(const SOctTreeNode* node) const
{
    if (!node->Box.intersectsWithBox(m_box))
        return false;
    // A full array ends the walk at once, and the true result passes up through every level so
    // that no sibling is visited.
    if (TestWithBox(node->Triangles))
        return true;
    for (const SOctTreeNode* child : node->Child) {
        if (child && getTrianglesFromOctTreeBox(child))
            return true;
    }
    return false;
}

bool COctTreeTriangleSelector::getTrianglesFromOctTreeLine(const SOctTreeNode* node) const
{
    float nearParameter;
    float farParameter;
    // The cell must meet both the query's box and the segment itself, since a slanted segment can
    // miss a cell that its box overlaps. The two parameters are required by the call and not used
    // further.
    if (!node->Box.intersectsWithBox(m_box) ||
        !node->Box.intersectsWithSegment(m_line, nearParameter, farParameter))
        return false;
    if (TestWithLine(node->Triangles))
        return true;
    for (const SOctTreeNode* child : node->Child) {
        if (child && getTrianglesFromOctTreeLine(child))
            return true;
    }
    return false;
}

void COctTreeTriangleSelector::getTriangles(core::triangle3d<float>* triangles, int arraySize,
                                            int& outTriangleCount, const core::aabbox3d<float>& box,
                                            const core::CMatrix4<float>* transform) const
{
    beginQuery(triangles, arraySize);
    Setup(transform);
    // An array without room skips the walk; the count is still handed out below, so the caller's
    // variable is set on every path.
    if (Setup(box) && m_root && m_maxCount > 0)
        getTrianglesFromOctTreeBox(m_root);
    outTriangleCount = m_writtenCount;
}

void COctTreeTriangleSelector::getTriangles(core::triangle3d<float>* triangles, int arraySize,
                                            int& outTriangleCount, const core::line3d<float>& line,
                                            const core::CMatrix4<float>* transform) const
{
    beginQuery(triangles, arraySize);
    Setup(transform);
    if (Setup(line) && m_root && m_maxCount > 0)
        getTrianglesFromOctTreeLine(m_root);
    outTriangleCount = m_writtenCount;
}

}  // namespace scene
}  // namespace talvek
