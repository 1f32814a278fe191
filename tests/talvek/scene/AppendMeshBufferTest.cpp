// Mesh buffers and the append mesh buffer small draws are batched into: ownership of the driver
// binding, the buffers the driver makes, room for more vertices and indices, the append mapping,
// stream configuration and the counts drawn.
#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>
#include <string>
#include <vector>

#include "talvek/scene/CAppendMeshBuffer.h"
#include "talvek/video/CDriverBinding.h"
#include "talvek/video/StreamTestSupport.h"
#include "testsupport/talvek/Adopt.h"

namespace {

using namespace talvek::video;
using talvek::scene::CAppendMeshBuffer;
using talvek::scene::CMeshBuffer;

constexpr unsigned POSITION = 1u << EVA_POSITION;
constexpr unsigned COLOR0 = 1u << EVA_COLOR0;

class MeshBuffer : public streamtest::EngineTest {
protected:
    streamtest::CBufferDriver driver;
};

TEST_F(MeshBuffer, OwnsItsBindingAndSharesItsStreams)
{
    const boost::intrusive_ptr<CVertexStreams> streams = CVertexStreams::allocate(POSITION);
    streams->setupStreams(streamtest::zeroBuffer(120), POSITION);
    auto buffer = testsupport::adopt(new CMeshBuffer(
        streams, CPrimitiveStream(nullptr, 0, 10, 0, 10, EIT_NONE, EPT_TRIANGLE_STRIP)));
    EXPECT_EQ(buffer->getReferenceCount(), 1);
    EXPECT_EQ(buffer->getVertexStreams(), streams);
    EXPECT_EQ(buffer->getPrimitiveStream().getPrimitiveCount(), 8u);
    EXPECT_EQ(buffer->getDriverBinding(), nullptr);
    *buffer->getDriverBindingSlot() = new CDriverBinding(&driver);
    CDriverBinding* binding = buffer->getDriverBinding();
    ASSERT_EQ(binding->getProcessBuffer(&driver, 0, 10, POSITION, *streams, true), EDAR_ATTACHED);
    const streamtest::BufferPtr scratch = binding->getBuffer();
    buffer.reset();
    // The binding went with the mesh buffer (the leak check sees it) and freed its memory.
    EXPECT_EQ(scratch->getSize(), 0u);
    EXPECT_EQ(streams->getReferenceCount(), 1);
}

class AppendMeshBuffer : public streamtest::EngineTest {
protected:
    boost::intrusive_ptr<CAppendMeshBuffer> make(unsigned vertexBytes = 256,
                                                 unsigned indexBytes = 60)
    {
        return boost::intrusive_ptr<CAppendMeshBuffer>(
            new CAppendMeshBuffer(vertexBytes, indexBytes, &driver, EBU_CLIENT, 0xFFFFFFFFu),
            false);
    }

    streamtest::CBufferDriver driver;
};

TEST_F(AppendMeshBuffer, StartsWithClientMemoryAndNothingConfigured)
{
    const auto buffer = make();
    EXPECT_EQ(driver.created, 2);
    EXPECT_EQ(buffer->getVertexCapacity(), 256u);
    EXPECT_EQ(buffer->getIndexCapacity(), 60u);
    EXPECT_EQ(buffer->getVertexStride(), 1u);
    EXPECT_EQ(buffer->getIndexSize(), 2u);
    EXPECT_EQ(buffer->getUsedVertexBytes(), 0u);
    EXPECT_EQ(buffer->getUsedIndexBytes(), 0u);
    EXPECT_EQ(buffer->getConfiguredStreamCount(), 0u);
    const CPrimitiveStream& primitives = buffer->getPrimitiveStream();
    ASSERT_TRUE(primitives.IndexBuffer);
    EXPECT_EQ(primitives.IndexBuffer->getType(), EBT_INDEX);
    EXPECT_EQ(primitives.IndexType, EIT_16BIT);
    EXPECT_EQ(primitives.PrimitiveType, EPT_TRIANGLES);
    EXPECT_EQ(buffer->getVertexStreams()->getStreamCount(), EVA_COUNT);
    EXPECT_EQ(buffer->getVertexStreams()->getActiveAttributeMask(), 0u);
}

TEST_F(AppendMeshBuffer, RoomForMoreAsATable)
{
    // Capacity 256 vertex bytes (stride 16: 16 vertices) and 60 index bytes (30 indices).
    const struct {
        unsigned usedVertexBytes, usedIndexBytes, vertices, indices;
        bool fits;
    } cases[] = {
        {0, 0, 16, 30, true},  {0, 0, 17, 30, false},  {0, 0, 16, 31, false},
        {240, 58, 1, 1, true}, {240, 58, 2, 1, false}, {240, 58, 1, 2, false},
        {250, 0, 0, 0, true},  {256, 60, 0, 0, true},  {256, 60, 1, 0, false},
        {300, 0, 0, 0, false},
    };
    const auto buffer = make();
    buffer->adjustStride(16);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.usedVertexBytes) + " / " + std::to_string(c.usedIndexBytes) +
                     " + " + std::to_string(c.vertices) + ", " + std::to_string(c.indices));
        buffer->setUsedVertexBytes(c.usedVertexBytes);
        buffer->setUsedIndexBytes(c.usedIndexBytes);
        EXPECT_EQ(buffer->hasEnoughSpace(c.vertices, c.indices), c.fits);
    }
}

TEST_F(AppendMeshBuffer, VerticesStayAddressableBySixteenBitIndices)
{
    const auto buffer = make(70000, 8);
    EXPECT_TRUE(buffer->hasEnoughSpace(65535, 0));
    EXPECT_FALSE(buffer->hasEnoughSpace(65536, 0));
    buffer->setUsedVertexBytes(100);
    EXPECT_TRUE(buffer->hasEnoughSpace(65435, 0));
    EXPECT_FALSE(buffer->hasEnoughSpace(65436, 0));
}

TEST_F(AppendMeshBuffer, ConfiguredStreamsShareTheVertexBufferAndTheStride)
{
    const auto buffer = make();
    buffer->configureStream(EVA_POSITION, 0, EVAVT_FLOAT, 3);
    buffer->configureStream(EVA_COLOR0, 12, EVAVT_UBYTE, 4);
    buffer->configureStream(EVA_POSITION, 0, EVAVT_FLOAT, 3);
    buffer->adjustStride(16);
    EXPECT_EQ(
        std::vector<unsigned>(buffer->getConfiguredStreams(),
                              buffer->getConfiguredStreams() + buffer->getConfiguredStreamCount()),
        (std::vector<unsigned>{EVA_POSITION, EVA_COLOR0}));
    const CVertexStreams& streams = *buffer->getVertexStreams();
    const SVertexStream* colour = streams.getStream(EVA_COLOR0);
    EXPECT_EQ(colour->Buffer, streams.begin()->Buffer);
    EXPECT_EQ(colour->Offset, 12u);
    EXPECT_EQ(colour->ValueType, EVAVT_UBYTE);
    EXPECT_EQ(colour->ComponentCount, 4);
    EXPECT_EQ(colour->Stride, 16);
    EXPECT_EQ(streams.begin()->Stride, 16);
    EXPECT_EQ(streams.getActiveAttributeMask(), POSITION | COLOR0);
    EXPECT_TRUE(streams.hasFlag(CVertexStreams::EVSF_HOMOGENEOUS));
    EXPECT_EQ(buffer->getVertexStride(), 16u);

    buffer->reset();
    EXPECT_EQ(buffer->getConfiguredStreamCount(), 0u);
    EXPECT_EQ(streams.getActiveAttributeMask(), 0u);
}

TEST_F(AppendMeshBuffer, AppendMapsBothAndSetupCountsWhatWasWritten)
{
    const auto buffer = make();
    buffer->configureStream(EVA_POSITION, 0, EVAVT_FLOAT, 3);
    buffer->adjustStride(12);
    EXPECT_FALSE(buffer->isAppending());
    buffer->beginAppend();
    ASSERT_TRUE(buffer->isAppending());
    unsigned char* vertices = buffer->getMappedVertices();
    EXPECT_EQ(vertices, buffer->getVertexStreams()->begin()->Buffer->getData());
    EXPECT_EQ(static_cast<void*>(buffer->getMappedIndices()),
              buffer->getPrimitiveStream().IndexBuffer->getData());
    buffer->beginAppend();
    EXPECT_EQ(buffer->getMappedVertices(), vertices);
    buffer->getMappedIndices()[0] = 7;
    buffer->setUsedVertexBytes(5 * 12);
    buffer->setUsedIndexBytes(9 * 2);
    buffer->endAppend();
    EXPECT_FALSE(buffer->isAppending());
    EXPECT_EQ(buffer->getMappedIndices(), nullptr);

    buffer->setup();
    const CPrimitiveStream& primitives = buffer->getPrimitiveStream();
    EXPECT_EQ(primitives.VertexStart, 0u);
    EXPECT_EQ(primitives.VertexEnd, 5u);
    EXPECT_EQ(primitives.IndexCount, 9u);
    EXPECT_EQ(primitives.getPrimitiveCount(), 3u);
    EXPECT_EQ(buffer->getVertexStreams()->getVertexCount(), 5u);
    EXPECT_EQ(streamtest::contentsOf<unsigned short>(*primitives.IndexBuffer)[0], 7);

    buffer->clear();
    EXPECT_EQ(buffer->getUsedVertexBytes(), 0u);
    EXPECT_EQ(buffer->getUsedIndexBytes(), 0u);
    buffer->beginAppend();
    buffer->reset();
    EXPECT_FALSE(buffer->isAppending());
}

TEST_F(AppendMeshBuffer, WithoutMemoryItHasNoRoomAndSaysSo)
{
    testsupport::failNextTalvekAllocs(1, 2);
    const auto buffer = make();
    EXPECT_EQ(buffer->getVertexCapacity(), 256u);
    EXPECT_EQ(buffer->getIndexCapacity(), 0u);
    EXPECT_FALSE(buffer->hasEnoughSpace(1, 1));
    EXPECT_TRUE(log.contains("CAppendMeshBuffer: no buffer of 60 bytes for the batch"));
}

}  // namespace
