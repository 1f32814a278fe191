// What the compile tests on the real GL drivers share: a scene of mesh nodes on a grid, each with
// one of three materials of which the first two are compatible (one batch takes both) and the
// third is not, seen by a perspective camera; frames drawn and read back with their
// glDrawElements counted; the nodes compiled into one batch scene node as the game compiles a
// map (culling off around the call, a new node set up to the end, no callback), which then
// replaces them under the root.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "../gl/SceneGlTestSupport.h"
#include "talvek/scene/CBatchSceneNode.h"
#include "testsupport/talvek/GLCallCounter.h"

namespace compilegles {

using namespace talvek;
using boost::intrusive_ptr;
using scenegltest::V3;
using talvek::video::detail::gl;

using Materials = std::array<intrusive_ptr<video::CMaterial>, 3>;

// A frame as read back, bottom row first, and the GL calls it took.
struct SFrame {
    std::vector<std::uint8_t> Pixels;
    std::uint64_t DrawElements = 0;
    std::vector<std::string> Calls;
};

// How the nodes of a scene are made.
struct SGrid {
    unsigned Columns = 6;
    unsigned Rows = 5;
    float Spacing = 2.0f;
    // The mesh of every node: a cube of this edge, or with Planes a square of it facing up.
    float Size = 1.5f;
    bool Planes = false;
    // Attributes of the meshes (EVA_* bits).
    unsigned Mask = scenegltest::kCubeMask;
};

class CCompileScene {
public:
    // Node i (row by row) takes material i % 3. The camera stands above, in front and to the
    // side, so that three faces of every cube show.
    CCompileScene(video::IVideoDriver& driver, const Materials& materials,
                  const SGrid& grid = SGrid())
        : m_driver(driver), m_manager(scenegltest::makeSceneManager(driver))
    {
        scenegltest::addCamera(*m_manager, V3(3, 9, -13), V3(0, 0, 0));
        for (unsigned i = 0; i < grid.Columns * grid.Rows; ++i) {
            const intrusive_ptr<scene::CMesh> mesh =
                grid.Planes ? scene::createPlaneMesh(grid.Mask, &driver, grid.Size,
                                                     video::SColor(255, 255, 255, 255))
                            : scene::createCubeMesh(grid.Mask, &driver, grid.Size);
            if (!mesh)
                return;
            mesh->setMaterial(0, materials[i % 3], nullptr);
            scene::CMeshSceneNode* node = scenegltest::addMeshNode(*m_manager, mesh);
            // Whole numbers of units: the node's translation moves its vertices exactly.
            const float x = (float(i % grid.Columns) - float(grid.Columns - 1) / 2) * grid.Spacing;
            const float z = (float(i / grid.Columns) - float(grid.Rows - 1) / 2) * grid.Spacing;
            node->setPosition(V3(x, 0, z));
            m_sources.push_back(node);
        }
    }

    bool ready() const { return !m_sources.empty(); }
    scene::CSceneManager& manager() const { return *m_manager; }
    scene::CBatchSceneNode* batchNode() const { return m_batchNode; }

    // One frame: cleared, the manager updated and drawn.
    SFrame draw(const testsupport::GlesContext& context)
    {
        testsupport::GLCallCounter counter;
        m_manager->update(0, false);
        m_driver.setClearColor(video::SColor(0, 0, 0, 255));
        m_driver.clearBuffers(3);
        m_manager->drawAll();
        SFrame frame;
        frame.DrawElements = counter.count("glDrawElements");
        frame.Calls = counter.calls();
        EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
        frame.Pixels = context.readPixels();
        return frame;
    }

    // The source nodes compiled into a new batch scene node, which takes their place.
    scene::CBatchSceneNode* compile(const V3& cellSize = V3(0, 0, 0))
    {
        m_manager->setCullingEnabled(false);
        m_batchNode = m_manager->compile(m_sources, nullptr, false, nullptr, cellSize);
        m_manager->setCullingEnabled(true);
        if (!m_batchNode)
            return nullptr;
        for (scene::ISceneNode* node : m_sources)
            node->remove();
        m_sources.clear();
        m_manager->getRootSceneNode()->addChild(m_batchNode);
        m_batchNode->drop();
        return m_batchNode;
    }

private:
    video::IVideoDriver& m_driver;
    intrusive_ptr<scene::CSceneManager> m_manager;
    scene::SceneNodeVector m_sources;
    scene::CBatchSceneNode* m_batchNode = nullptr;
};

// The pixels (RGBA, as read back) whose channels differ by more than the tolerance.
inline unsigned differingPixels(const std::vector<std::uint8_t>& a,
                                const std::vector<std::uint8_t>& b, int tolerance = 1)
{
    if (a.size() != b.size())
        return unsigned(std::max(a.size(), b.size()) / 4);
    unsigned count = 0;
    for (std::size_t i = 0; i < a.size(); i += 4)
        for (std::size_t c = 0; c < 4; ++c)
            if (std::abs(int(a[i + c]) - int(b[i + c])) > tolerance) {
                ++count;
                break;
            }
    return count;
}

// How many pixels show each colour exactly (RGB, as read back).
inline unsigned pixelsOf(const std::vector<std::uint8_t>& rgba, std::uint8_t r, std::uint8_t g,
                         std::uint8_t b)
{
    unsigned count = 0;
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
        count += rgba[i] == r && rgba[i + 1] == g && rgba[i + 2] == b;
    return count;
}

// Pixels unlike the black background.
inline unsigned coveredPixels(const std::vector<std::uint8_t>& rgba)
{
    return unsigned(rgba.size() / 4) - pixelsOf(rgba, 0, 0, 0);
}

}  // namespace compilegles
