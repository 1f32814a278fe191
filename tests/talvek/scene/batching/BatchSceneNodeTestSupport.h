// What the batch scene node tests share: batch meshes built by hand (BatchMeshBuilder.h) on the
// recording driver, a scene manager that records the registrations, a test camera, and the draws
// read back as the segments they drew.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "talvek/os/Timer.h"
#include "talvek/scene/CBatchMesh.h"
#include "talvek/scene/CBatchSceneNode.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/video/ShaderTestSupport.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/CRecordingDriver.h"
#include "testsupport/talvek/scene/BatchMeshBuilder.h"
#include "testsupport/talvek/scene/SceneDoubles.h"

namespace batchnodetest {

using Box = talvek::core::aabbox3d<float>;
using V3 = talvek::core::vector3d<float>;
using boost::intrusive_ptr;

using testsupport::scene::QUAD_INDICES;
using testsupport::scene::QUAD_VERTICES;

struct SBatchSpec {
    bool Transparent;
    std::vector<Box> Segments;
};

// One registration as the node made it.
struct SRegistration {
    const talvek::video::CMaterial* Material;
    std::uintptr_t RenderData;
    talvek::scene::E_SCENE_NODE_RENDER_PASS Pass;
    bool HasPosition;
    V3 Position;
    int Layer;
};

// A scene manager that records every registration before making it.
class CRecordingSceneManager : public talvek::scene::CSceneManager {
public:
    using CSceneManager::CSceneManager;

    bool registerNodeForRendering(talvek::scene::ISceneNode* node,
                                  const intrusive_ptr<talvek::video::CMaterial>& material,
                                  void* renderData, talvek::scene::E_SCENE_NODE_RENDER_PASS pass,
                                  const V3* position, int layer) override
    {
        if (node && node->getType() == talvek::scene::ESNT_BATCH)
            registrations.push_back({material.get(), reinterpret_cast<std::uintptr_t>(renderData),
                                     pass, position != nullptr, position ? *position : V3(),
                                     layer});
        return CSceneManager::registerNodeForRendering(node, material, renderData, pass, position,
                                                       layer);
    }

    std::vector<SRegistration> registrations;
};

class BatchNodeTest : public shadertest::EngineTest {
protected:
    BatchNodeTest()
    {
        camera = new testsupport::scene::CTestCamera(nullptr);
        manager->getRootSceneNode()->addChild(camera);
        camera->drop();
        manager->setActiveCamera(camera);
        solidMaterial = testsupport::makePassMaterial(driver, "solid", false);
        transparentMaterial = testsupport::makePassMaterial(driver, "glass", true);
    }
    ~BatchNodeTest() override
    {
        if (node)
            node->remove();
        manager->setActiveCamera(nullptr);
        manager->clear();
    }

    intrusive_ptr<talvek::scene::CBatchMesh> makeMesh(const std::vector<SBatchSpec>& batches)
    {
        auto mesh = intrusive_ptr<talvek::scene::CBatchMesh>(new talvek::scene::CBatchMesh());
        for (const SBatchSpec& spec : batches)
            EXPECT_TRUE(testsupport::scene::addQuadBatch(
                *mesh, spec.Transparent ? transparentMaterial : solidMaterial, spec.Segments));
        return mesh;
    }

    // The node over a new mesh of the batches, in the scene and set up.
    talvek::scene::CBatchSceneNode* build(const std::vector<SBatchSpec>& batches,
                                          bool registerOnce = true)
    {
        mesh = makeMesh(batches);
        node = new talvek::scene::CBatchSceneNode(-1, mesh, manager.get(), registerOnce);
        manager->getRootSceneNode()->addChild(node);
        node->drop();
        node->setup(false, &driver);
        return node;
    }

    // A frame at a new timer tick; returns the draws it made.
    std::vector<testsupport::CRecordingDriver::SDraw>& frame()
    {
        ++talvek::os::Timer::TickCount;
        driver.draws.clear();
        manager->registrations.clear();
        manager->drawAll();
        return driver.draws;
    }

    // The batch whose mesh buffer drew `draw`, and the positions of the segments whose indices
    // it drew, in drawing order (a segment each six indices).
    std::pair<int, std::vector<unsigned>>
    segmentsOf(const testsupport::CRecordingDriver::SDraw& draw) const
    {
        int batch = -1;
        for (unsigned b = 0; b < mesh->getMeshBufferCount(); ++b)
            if (mesh->getMaterial(b).get() == draw.Material)
                batch = static_cast<int>(b);
        std::vector<unsigned> positions;
        for (std::size_t i = 0; i < draw.Indices.size(); i += QUAD_INDICES)
            positions.push_back(draw.Indices[i] / QUAD_VERTICES);
        return {batch, positions};
    }
    // Every segment drawn this frame as (batch, position), sorted.
    std::set<std::pair<int, unsigned>> drawnSegments() const
    {
        std::set<std::pair<int, unsigned>> drawn;
        for (const auto& draw : driver.draws) {
            const auto segments = segmentsOf(draw);
            for (unsigned p : segments.second)
                drawn.insert({segments.first, p});
        }
        return drawn;
    }
    // Makes the six source indices of a batch's segment name the quad from `firstVertex` on.
    void overwriteIndices(unsigned batch, unsigned position, std::uint16_t firstVertex)
    {
        talvek::video::IBuffer& indices =
            *mesh->getMeshBuffer(batch)->getPrimitiveStream().IndexBuffer;
        auto* values = static_cast<std::uint16_t*>(indices.getData());
        const std::uint16_t quad[QUAD_INDICES] = {0, 1, 2, 2, 1, 3};
        for (unsigned i = 0; i < QUAD_INDICES; ++i)
            values[position * QUAD_INDICES + i] = static_cast<std::uint16_t>(firstVertex + quad[i]);
    }

    shadertest::CTestDevice device{log};
    testsupport::CRecordingDriver driver{&device};
    intrusive_ptr<CRecordingSceneManager> manager = testsupport::adopt(
        new CRecordingSceneManager(&driver, device.getFileSystem(), nullptr, nullptr, nullptr));
    testsupport::scene::CTestCamera* camera = nullptr;
    intrusive_ptr<talvek::video::CMaterial> solidMaterial;
    intrusive_ptr<talvek::video::CMaterial> transparentMaterial;
    intrusive_ptr<talvek::scene::CBatchMesh> mesh;
    talvek::scene::CBatchSceneNode* node = nullptr;
};

// Boxes inside the test camera's view (|x|, |y| <= 10, 1 <= z <= 100), one a unit apart on x.
inline std::vector<Box> boxesInView(unsigned count, float z = 20)
{
    std::vector<Box> boxes;
    for (unsigned i = 0; i < count; ++i) {
        const float x = -8.0f + 2.0f * float(i % 8);
        boxes.push_back(Box(x, -1, z + 4.0f * float(i / 8), x + 1, 1, z + 1 + 4.0f * float(i / 8)));
    }
    return boxes;
}

}  // namespace batchnodetest
