// What the batch mesh tests share: the engine running with its log captured and its allocations
// checked, a null driver with two material renderers (one solid, one blending) whose pass
// shader bakes with the positions-only test baker, buffers of float positions and 16-bit
// indices, a file in memory to save records into, and segment comparison.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "talvek/io/IWriteFile.h"
#include "talvek/scene/CBatchMesh.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/ShaderTestSupport.h"
#include "talvek/video/StreamTestSupport.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/CMaterialDriver.h"
#include "testsupport/talvek/CMemoryWriteFile.h"
#include "testsupport/talvek/CPositionBaker.h"
#include "testsupport/talvek/OnePassRenderer.h"

namespace batchmeshtest {

using namespace talvek;
using scene::CBatchMesh;
using scene::CMeshBuffer;
using scene::SSegment;
using Box = core::aabbox3d<float>;
using V3 = core::vector3d<float>;

using testsupport::CMemoryWriteFile;

// A buffer of float positions (three per vertex) with 16-bit indices of that primitive type,
// its vertex range all the positions, marked dynamic when asked.
inline boost::intrusive_ptr<CMeshBuffer>
positionBuffer(const std::vector<float>& positions, const std::vector<std::uint16_t>& indices,
               video::E_PRIMITIVE_TYPE type = video::EPT_TRIANGLES, bool dynamic = false)
{
    const unsigned vertices = static_cast<unsigned>(positions.size() / 3);
    auto streams = video::CVertexStreams::allocate(0, 0);
    streams->getStream(video::EVA_POSITION)
        ->set(streamtest::bufferOf(positions), 0, video::EVAVT_FLOAT, 3, 12);
    streams->setVertexCount(vertices);
    auto buffer = testsupport::adopt(new CMeshBuffer(
        streams, video::CPrimitiveStream(streamtest::bufferOf(indices, video::EBT_INDEX), 0,
                                         static_cast<std::uint32_t>(indices.size()), 0, vertices,
                                         video::EIT_16BIT, type)));
    buffer->setFlag(dynamic);
    return buffer;
}

// The float positions of a buffer's first stream, three per vertex.
inline std::vector<float> positionsOf(const CMeshBuffer& buffer)
{
    const video::SVertexStream* stream = buffer.getVertexStreams()->getStream(video::EVA_POSITION);
    std::vector<float> values = streamtest::contentsOf<float>(*stream->Buffer);
    values.resize(std::size_t(buffer.getVertexStreams()->getVertexCount()) * 3);
    return values;
}

inline std::vector<std::uint16_t> indicesOf(const CMeshBuffer& buffer)
{
    const video::IBuffer& indices = *buffer.getPrimitiveStream().IndexBuffer;
    std::vector<std::uint16_t> values = streamtest::contentsOf<std::uint16_t>(indices);
    values.resize(buffer.getPrimitiveStream().IndexCount);
    return values;
}

// The saved fields of a segment, in record order, for comparisons.
struct SRecordFields {
    std::uint32_t Number;
    float Corners[6];
    std::uint32_t IndexStart, IndexEnd, ReservedIndexEnd;
    unsigned Visible, Layer, VertexStart, VertexEnd, ReservedVertexEnd;

    static SRecordFields of(const SSegment& s)
    {
        const batchmeshtest::Box box = s.Box ? *s.Box : batchmeshtest::Box();
        return {s.Number,
                {box.MinEdge.X, box.MinEdge.Y, box.MinEdge.Z, box.MaxEdge.X, box.MaxEdge.Y,
                 box.MaxEdge.Z},
                s.IndexStart,
                s.IndexEnd,
                s.ReservedIndexEnd,
                s.Visible,
                s.RenderingLayer,
                s.VertexStart,
                s.VertexEnd,
                s.ReservedVertexEnd};
    }
    // Bit for bit, so that NaN boxes compare too.
    bool operator==(const SRecordFields& o) const { return std::memcmp(this, &o, sizeof o) == 0; }
};

// The engine, a null driver, and materials of a solid and a blending renderer whose shader's
// baker is `baker`.
class BatchMeshTest : public shadertest::EngineTest {
protected:
    static constexpr std::uint32_t BAKER_KEY = 0xBA7C;

    BatchMeshTest()
    {
        shader = shadertest::makeBatchedShader(driver, BAKER_KEY, baker);
        solidRenderer = makeRenderer("solid", false);
        transparentRenderer = makeRenderer("transparent", true);
    }

    boost::intrusive_ptr<video::CMaterial> solid() const
    {
        return video::CMaterial::allocate(solidRenderer);
    }
    boost::intrusive_ptr<video::CMaterial> transparent() const
    {
        return video::CMaterial::allocate(transparentRenderer);
    }

    shadertest::CTestDevice device{log};
    testsupport::CMaterialDriver driver{&device};
    const boost::intrusive_ptr<testsupport::CPositionBaker> baker =
        testsupport::adopt(new testsupport::CPositionBaker);
    boost::intrusive_ptr<shadertest::CTestShader> shader;
    boost::intrusive_ptr<video::CMaterialRenderer> solidRenderer;
    boost::intrusive_ptr<video::CMaterialRenderer> transparentRenderer;

private:
    boost::intrusive_ptr<video::CMaterialRenderer> makeRenderer(const char* name, bool blend)
    {
        video::CMaterialRendererManager& manager = *driver.getMaterialRendererManager();
        video::detail::renderpass::SRenderState state;
        state.setBlendEnable(blend);
        const std::uint16_t id = testsupport::addOnePassRenderer(manager, name, shader, state);
        EXPECT_NE(id, video::CMaterialRendererManager::INVALID_ID) << name;
        return manager.getRenderer(id);
    }
};

}  // namespace batchmeshtest
