// What the compile tests share: the engine running over a null driver with a scene manager, a
// shader whose batch baker bakes float positions into world space (batches break where the
// material renderer changes), materials of two renderers of that shader, mesh nodes over
// hand-made geometry, and readers of what a compile left in the target's batch mesh.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "talvek/scene/CBatchMesh.h"
#include "talvek/scene/CBatchSceneNode.h"
#include "talvek/scene/CMesh.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/scene/CMeshSceneNode.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/scene/SCompileCallbacks.h"
#include "talvek/video/CBatchDriver.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/ShaderTestSupport.h"
#include "talvek/video/StreamTestSupport.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/CRendererBaker.h"
#include "testsupport/talvek/OnePassRenderer.h"

namespace compiletest {

using namespace talvek;
using boost::intrusive_ptr;
using V3 = core::vector3d<float>;

// Positions of three floats, indices of the given type and primitive.
struct SGeometry {
    // Three floats a vertex without gaps; the vertex count is derived from the size, so the length
    // must stay a multiple of three.
    std::vector<float> Positions;
    // Kept in 32 bits whatever IndexType says, and narrowed only when the index buffer is made.
    std::vector<std::uint32_t> Indices;
    video::E_PRIMITIVE_TYPE Primitive = video::EPT_TRIANGLES;
    video::E_INDEX_TYPE IndexType = video::EIT_16BIT;

    unsigned vertexCount() const { return static_cast<unsigned>(Positions.size() / 3); }
    void addVertex(const V3& p) { Positions.insert(Positions.end(), {p.X, p.Y, p.Z}); }
    // A triangle of new vertices around `centre`, `size` wide.
    void addTriangle(const V3& centre, float size = 0.5f)
    {
        // Taken before the vertices are added, so the indices name the new ones: a second triangle
        // gets 3, 4, 5.
        const std::uint32_t first = vertexCount();
        // The corners lie half of `size` from the centre: with the default 0.5 the first is at
        // -0.25, -0.25.
        addVertex(centre + V3(-size, -size, 0) * 0.5f);
        addVertex(centre + V3(size, -size, 0) * 0.5f);
        addVertex(centre + V3(0, size, 0) * 0.5f);
        Indices.insert(Indices.end(), {first, first + 1, first + 2});
    }

    intrusive_ptr<video::IBuffer> indexBuffer() const
    {
        // Narrowing drops the high bits, so an index of 65,536 would become 0 in 16 bits; a test
        // has to keep its indices within the type it picks.
        switch (IndexType) {
        case video::EIT_8BIT:
            return streamtest::bufferOf(std::vector<std::uint8_t>(Indices.begin(), Indices.end()),
                                        video::EBT_INDEX);
        case video::EIT_32BIT:
            return streamtest::bufferOf(Indices, video::EBT_INDEX);
        default:
            return streamtest::bufferOf(std::vector<std::uint16_t>(Indices.begin(), Indices.end()),
                                        video::EBT_INDEX);
        }
    }
    intrusive_ptr<video::CVertexStreams> streams() const
    {
        auto streams = video::CVertexStreams::allocate(0, 0);
        streams->getStream(video::EVA_POSITION)
            ->set(streamtest::bufferOf(Positions), 0, video::EVAVT_FLOAT, 3, 12);
        // The streams are allocated with a count of 0, so the real count has to be set here.
        streams->setVertexCount(vertexCount());
        return streams;
    }
    video::CPrimitiveStream primitives() const
    {
        // The range covers the whole geometry: byte offset 0, all indices, vertices from 0 to the
        // vertex count.
        return video::CPrimitiveStream(indexBuffer(), 0, static_cast<unsigned>(Indices.size()), 0,
                                       vertexCount(), IndexType, Primitive);
    }
    intrusive_ptr<scene::CMeshBuffer> meshBuffer() const
    {
        // A new mesh buffer at each call, so two nodes made from one geometry can differ in their
        // dynamic flag.
        return testsupport::adopt(new scene::CMeshBuffer(streams(), primitives()));
    }
};

// A test adds nodes under the manager's root, compiles them and reads the resulting mesh with the
// static helpers. The constructor body runs after all members are made, so the manager already
// exists when the materials are created.
class CompileTest : public shadertest::EngineTest {
protected:
    static constexpr std::uint32_t BAKER_KEY = 4242;

    CompileTest()
    {
        // The shader comes first because makeMaterial falls back on it when it is given none.
        shader = shadertest::makeBatchedShader(driver, BAKER_KEY, baker);
        stone = makeMaterial("stone");
        wood = makeMaterial("wood");
    }
    ~CompileTest() override
    {
        // The manager is released by hand so that it is gone before BakerMap is emptied; left to
        // member destruction it would go only afterwards.
        manager.reset();
        BakerMap.clear();
    }

    // A material of a new one-pass renderer, drawing the fixture's shader unless told another.
    intrusive_ptr<video::CMaterial>
    makeMaterial(const char* renderer,
                 const video::detail::renderpass::SRenderState& state =
                     video::detail::renderpass::SRenderState(),
                 const intrusive_ptr<video::IShader>& passShader = nullptr)
    {
        video::CMaterialRendererManager& renderers = *driver.getMaterialRendererManager();
        const std::uint16_t id = testsupport::addOnePassRenderer(
            renderers, renderer, passShader ? passShader : shader, state);
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot
        // be used in a function that returns one.
        EXPECT_NE(id, video::CMaterialRendererManager::INVALID_ID) << renderer;
        return video::CMaterial::allocate(renderers.getRenderer(id));
    }

    // A mesh node of one buffer per (geometry, material) under the root, at `position`.
    scene::CMeshSceneNode*
    addNode(const std::vector<std::pair<SGeometry, intrusive_ptr<video::CMaterial>>>& parts,
            const V3& position = V3(0, 0, 0), bool dynamic = false)
    {
        const intrusive_ptr<scene::CMesh> mesh(new scene::CMesh);
        for (const auto& part : parts) {
            const auto buffer = part.first.meshBuffer();
            // The flag marks the buffer as a dynamic source; a compile of it while its node is
            // rendered keeps a pointer to this buffer in the segment.
            buffer->setFlag(dynamic);
            mesh->addMeshBuffer(buffer, part.second, nullptr);
        }
        // Has to follow the loop, since the box is computed from the buffers added so far.
        mesh->recalculateBoundingBox();
        // No rotation and unit scale, so a baked vertex is simply the local one plus `position`.
        auto* node =
            new scene::CMeshSceneNode(mesh, 1, position, core::quaternion(0, 0, 0, 1), V3(1, 1, 1));
        manager->getRootSceneNode()->addChild(node);
        // The root's child list now keeps the node alive, so the reference from `new` is given up.
        // The pointer returned is borrowed and ends with the node's removal from the root.
        node->drop();
        // Brings the world transform in line with the position just given, which the baker needs
        // for world-space vertices.
        node->updateAbsolutePosition(false);
        return node;
    }
    scene::CMeshSceneNode* addNode(const SGeometry& geometry,
                                   const intrusive_ptr<video::CMaterial>& material,
                                   const V3& position = V3(0, 0, 0))
    {
        return addNode({{geometry, material}}, position);
    }

    intrusive_ptr<scene::CBatchSceneNode>
    compile(const V3& cellSize = V3(0, 0, 0), scene::ISegmentCompileCallback* callback = nullptr)
    {
        // With no target the manager makes a node and hands over its reference, which adopt takes
        // without adding another.
        return testsupport::adopt(
            manager->compile(static_cast<scene::ISceneNode*>(manager->getRootSceneNode()), nullptr,
                             false, callback, cellSize));
    }

    // Segments per batch, in batch order.
    static std::vector<unsigned> segmentsPerBatch(const scene::CBatchMesh& mesh)
    {
        std::vector<unsigned> counts;
        for (unsigned b = 0; b < mesh.getBatchCount(); ++b)
            counts.push_back(mesh.getBatch(b)->getSegmentCount());
        return counts;
    }
    // The batch's baked positions, vertex by vertex.
    static std::vector<V3> positionsOf(const scene::CBatchMesh& mesh, unsigned batch)
    {
        const scene::CMeshBuffer& buffer = *mesh.getBatch(batch)->MeshBuffer;
        const video::SVertexStream& stream =
            *buffer.getVertexStreams()->getStream(video::EVA_POSITION);
        // Sized by the vertex count of the streams, so a wrong count shows in the tests that check
        // the number of positions.
        std::vector<V3> positions(buffer.getVertexStreams()->getVertexCount());
        const auto* data = static_cast<const unsigned char*>(stream.Buffer->getData());
        // Each position is found through the stream's own offset and stride, so this works however
        // the batch lays out its vertices. The copy takes V3 to be three floats in a row.
        for (unsigned v = 0; v < positions.size(); ++v)
            std::memcpy(&positions[v], data + stream.getBytePosition(v), sizeof(V3));
        return positions;
    }
    static std::vector<std::uint16_t> indicesOf(const scene::CBatchMesh& mesh, unsigned batch)
    {
        const video::CPrimitiveStream& primitives =
            mesh.getBatch(batch)->MeshBuffer->getPrimitiveStream();
        std::vector<std::uint16_t> indices(primitives.IndexCount);
        // Starts at the stream's byte offset and copies two bytes an index, as batches hold 16-bit
        // indices only.
        std::memcpy(indices.data(),
                    static_cast<const unsigned char*>(primitives.IndexBuffer->getData()) +
                        primitives.Offset,
                    indices.size() * 2);
        return indices;
    }

    // The order of these members matters: the driver is made over the device and the manager over
    // both, and destruction runs the other way round.
    shadertest::CTestDevice device{log};
    shadertest::CTestDriver driver{&device};
    const intrusive_ptr<testsupport::CRendererBaker> baker =
        testsupport::adopt(new testsupport::CRendererBaker);
    intrusive_ptr<shadertest::CTestShader> shader;
    intrusive_ptr<video::CMaterial> stone;
    intrusive_ptr<video::CMaterial> wood;
    intrusive_ptr<scene::CSceneManager> manager = testsupport::adopt(
        new scene::CSceneManager(&driver, device.getFileSystem(), nullptr, nullptr, nullptr));
};

// Records every call it hears of.
struct SRecordingSegmentCallback : scene::ISegmentCompileCallback {
    struct SCall {
        scene::CBatchMesh* Mesh;
        std::uintptr_t Segment;
        video::SCompileInfo Info;
        // A copy of the stream, because SCompileInfo holds only a pointer to it, which need not be
        // valid once the call has returned.
        video::CPrimitiveStream Primitives;
    };
    void operator()(scene::CBatchMesh* mesh, std::uintptr_t segment,
                    const video::SCompileInfo& info) override
    {
        calls.push_back({mesh, segment, info, *info.PrimitiveStream});
    }
    std::vector<SCall> calls;
};

}  // namespace compiletest
