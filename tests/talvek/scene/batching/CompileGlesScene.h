// What the compile tests on the real GL drivers share: a scene of mesh nodes on a grid, each with
// one of three materials of which the first two are compatible (one batch takes both) and the
// third is not, seen by a perspective camera; frames drawn and read back with their
// glDrawElements counted; the nodes compiled into one batch scene node as the game compiles a
// map (culling off around the call, a new node set up to the end, no callback), which then
// replaces them under the root.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "../gl/SceneGlTestSupport.h"
#include "talvek/os/Timer.h"
#include "talvek/scene/CBatchSceneNode.h"
#include "testsupport/talvek/FramePixels.h"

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
    // The node at column c and row r takes material (c + r) % 3. Mesh nodes register without a
    // material, so a compile draws them in the order of their addresses: the nodes are placed in
    // that order on the cells of the first two materials, row by row, then on those of the third,
    // which makes one batch of the first two and one of the third. The camera stands above, in
    // front and to the side, so that three faces of every cube show.
    CCompileScene(video::IVideoDriver& driver, const Materials& materials,
                  const SGrid& grid = SGrid())
        : m_driver(driver), m_manager(scenegltest::makeSceneManager(driver))
    {
        scenegltest::addCamera(*m_manager, V3(2, 7, -8), V3(0, 0, 0.5f));
        std::vector<scene::CMeshSceneNode*> nodes;
        for (unsigned i = 0; i < grid.Columns * grid.Rows; ++i) {
            const intrusive_ptr<scene::CMesh> mesh =
                grid.Planes ? scene::createPlaneMesh(grid.Mask, &driver, grid.Size,
                                                     video::SColor(255, 255, 255, 255))
                            : scene::createCubeMesh(grid.Mask, &driver, grid.Size);
            if (!mesh)
                return;
            nodes.push_back(scenegltest::addMeshNode(*m_manager, mesh));
        }
        std::sort(nodes.begin(), nodes.end(),
                  [](scene::ISceneNode* a, scene::ISceneNode* b) { return a < b; });
        std::size_t next = 0;
        for (const bool third : {false, true}) {
            m_expectedBatchSegments.push_back(0);
            for (unsigned i = 0; i < grid.Columns * grid.Rows; ++i) {
                const unsigned column = i % grid.Columns, row = i / grid.Columns;
                const unsigned material = (column + row) % 3;
                if ((material == 2) != third)
                    continue;
                scene::CMeshSceneNode* node = nodes[next++];
                node->getMesh()->setMaterial(0, materials[material], nullptr);
                // Whole numbers of units: the translation moves the vertices exactly.
                const float x = (float(column) - float(grid.Columns - 1) / 2) * grid.Spacing;
                const float z = (float(row) - float(grid.Rows - 1) / 2) * grid.Spacing;
                node->setPosition(V3(x, 0, z));
                m_sources.push_back(node);
                ++m_expectedBatchSegments.back();
            }
        }
    }

    bool ready() const { return !m_sources.empty(); }
    scene::CSceneManager& manager() const { return *m_manager; }

    // One frame: the timer ticked (as the device does once a frame: the batch node tells frames
    // apart by the tick), cleared, the manager updated and drawn.
    SFrame draw(const testsupport::GlesContext& context)
    {
        os::Timer::tick();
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

    // The source nodes compiled into a new batch scene node, which takes their place. The tree
    // is updated first, as before a frame: the compile bakes the nodes' absolute transforms as
    // they stand.
    scene::CBatchSceneNode* compile(const V3& cellSize = V3(0, 0, 0))
    {
        m_manager->update(0, false);
        m_manager->setCullingEnabled(false);
        scene::CBatchSceneNode* node =
            m_manager->compile(m_sources, nullptr, false, nullptr, cellSize);
        m_manager->setCullingEnabled(true);
        if (!node)
            return nullptr;
        for (scene::ISceneNode* source : m_sources)
            source->remove();
        m_sources.clear();
        m_manager->getRootSceneNode()->addChild(node);
        node->drop();
        return node;
    }

    // The segments of the two batches, one a node: those of the first two materials, then
    // those of the third.
    const std::vector<unsigned>& expectedBatchSegments() const { return m_expectedBatchSegments; }

private:
    video::IVideoDriver& m_driver;
    intrusive_ptr<scene::CSceneManager> m_manager;
    scene::SceneNodeVector m_sources;
    std::vector<unsigned> m_expectedBatchSegments;
};

using testsupport::differingPixels;
using testsupport::litPixels;

}  // namespace compilegles
