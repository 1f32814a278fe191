// Mesh buffers and the append mesh buffer small draws are batched into: ownership of the driver
// binding, the buffers the driver makes, room for more vertices and indices, the append mapping,
// stream configuration and the counts drawn, new capacities, copies of what was appended and
// streams of the configured layout over another buffer.
#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>
#include <cstring>
#include <string>
#include <vector>

#include "talvek/scene/CAppendMeshBuffer.h"
#include "talvek/video/CDriverBinding.h"
#include "talvek/video/StreamTestSupport.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/TestTalvekAlloc.h"

namespace {

using namespace talvek::video;
using talvek::scene::CAppendMeshBuffer;
using talvek::scene::CMeshBuffer;

// Attribute masks carry one bit per attribute, so they combine with |, while configureStream and
// getStream take the plain EVA_ index.
constexpr unsigned POSITION = 1u << EVA_POSITION;
constexpr unsigned COLOR0 = 1u << EVA_COLOR0;

class MeshBuffer : public streamtest::EngineTest {
protected:
    // As a fixture member the driver outlives what a test body creates, so bindings and buffers
    // local to a test can still reach it when they are destroyed.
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
    // A strip of n vertices makes n - 2 triangles, and with EIT_NONE the vertices are taken
    // directly without indices: 10 vertices give 8 primitives.
    EXPECT_EQ(buffer->getPrimitiveStream().getPrimitiveCount(), 8u);
    // The binding slot starts null. Whatever is stored in it through getDriverBindingSlot belongs
    // to the mesh buffer from then on, which is why the test has no delete for it.
    EXPECT_EQ(buffer->getDriverBinding(), nullptr);
    *buffer->getDriverBindingSlot() = new CDriverBinding(&driver);
    CDriverBinding* binding = buffer->getDriverBinding();
    // The binding has to obtain its memory here, because the end of the test checks that this same
    // memory is given up. ASSERT stops the test where getBuffer would have nothing useful to
    // return.
    ASSERT_EQ(binding->getProcessBuffer(&driver, 0, 10, POSITION, *streams, true), EDAR_ATTACHED);
    // This extra reference keeps the buffer object alive after the binding is gone, so its size
    // can still be read; size 0 then means the memory went although the object remains.
    const streamtest::BufferPtr scratch = binding->getBuffer();
    buffer.reset();
    // The binding went with the mesh buffer (the leak check sees it) and freed its memory.
    EXPECT_EQ(scratch->getSize(), 0u);
    // The mesh buffer gave back its share of the streams, which leaves the local pointer as the
    // single owner.
    EXPECT_EQ(streams->getReferenceCount(), 1);
}

class AppendMeshBuffer : public streamtest::EngineTest {
protected:
    // Capacities are in bytes, not in vertices or indices. How many vertices fit depends on the
    // stride a test sets afterwards.
    boost::intrusive_ptr<CAppendMeshBuffer> make(unsigned vertexBytes = 256,
                                                 unsigned indexBytes = 60)
    {
        // The false makes the pointer take over the reference the new object starts with. Adding
        // another one would leave the count above zero at the end and the buffer would leak.
        return boost::intrusive_ptr<CAppendMeshBuffer>(
            new CAppendMeshBuffer(vertexBytes, indexBytes, &driver, EBU_CLIENT, 0xFFFFFFFFu),
            false);
    }

    streamtest::CBufferDriver driver;
};

TEST_F(AppendMeshBuffer, StartsWithClientMemoryAndNothingConfigured)
{
    const auto buffer = make();
    // One vertex buffer and one index buffer are made by the constructor, before any stream is
    // configured.
    EXPECT_EQ(driver.created, 2);
    EXPECT_EQ(buffer->getVertexCapacity(), 256u);
    EXPECT_EQ(buffer->getIndexCapacity(), 60u);
    // With stride 1 the vertex count equals the byte count, and dividing by the stride is already
    // defined before there is a layout.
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
    // A slot for each attribute exists from the start, and the empty active mask tells that none
    // is in use. Configuring a stream therefore activates a slot and leaves the stream count as it
    // is.
    EXPECT_EQ(buffer->getVertexStreams()->getStreamCount(), EVA_COUNT);
    EXPECT_EQ(buffer->getVertexStreams()->getActiveAttributeMask(), 0u);
    // Its content is rewritten all the time.
    EXPECT_TRUE(buffer->getFlag());
}

TEST_F(AppendMeshBuffer, RoomForMoreAsATable)
{
    // Capacity 256 vertex bytes (stride 16: 16 vertices) and 60 index bytes (30 indices).
    const struct {
        // A row fits when usedVertexBytes + 16 * vertices <= 256 and usedIndexBytes + 2 * indices
        // <= 60. From 240 and 58, one of each ends exactly at 256 and 60 and fits, while a second
        // vertex needs 272 and a second index 62. The last row asks for nothing but is already
        // past the capacity: an unsigned 256 - 300 would wrap to a huge amount of free room, so
        // the answer has to be false.
        unsigned usedVertexBytes, usedIndexBytes, vertices, indices;
        bool fits;
    } cases[] = {
        {0, 0, 16, 30, true},  {0, 0, 17, 30, false},  {0, 0, 16, 31, false},
        {240, 58, 1, 1, true}, {240, 58, 2, 1, false}, {240, 58, 1, 2, false},
        {250, 0, 0, 0, true},  {256, 60, 0, 0, true},  {256, 60, 1, 0, false},
        {300, 0, 0, 0, false},
    };
    const auto buffer = make();
    // The stride must be set before the table runs: with the initial stride of 1, 17 vertices
    // would need just 17 bytes and the second row would fit.
    buffer->adjustStride(16);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.usedVertexBytes) + " / " + std::to_string(c.usedIndexBytes) +
                     " + " + std::to_string(c.vertices) + ", " + std::to_string(c.indices));
        // The used counts are plain inputs here; no append has to be open to set them.
        buffer->setUsedVertexBytes(c.usedVertexBytes);
        buffer->setUsedIndexBytes(c.usedIndexBytes);
        EXPECT_EQ(buffer->hasEnoughSpace(c.vertices, c.indices), c.fits);
    }
}

TEST_F(AppendMeshBuffer, VerticesStayAddressableBySixteenBitIndices)
{
    // At stride 1 the 70000 bytes would hold 70000 vertices, so the refusals below come from the
    // index range and not from the memory.
    const auto buffer = make(70000, 8);
    EXPECT_TRUE(buffer->hasEnoughSpace(65535, 0));
    EXPECT_FALSE(buffer->hasEnoughSpace(65536, 0));
    // The limit applies to the whole batch, not to one append: 100 used + 65435 = 65535 vertices
    // still fit, and one more reaches 65536 and does not.
    buffer->setUsedVertexBytes(100);
    EXPECT_TRUE(buffer->hasEnoughSpace(65435, 0));
    EXPECT_FALSE(buffer->hasEnoughSpace(65436, 0));
}

TEST_F(AppendMeshBuffer, ConfiguredStreamsShareTheVertexBufferAndTheStride)
{
    const auto buffer = make();
    buffer->configureStream(EVA_POSITION, 0, EVAVT_FLOAT, 3);
    buffer->configureStream(EVA_COLOR0, 12, EVAVT_UBYTE, 4);
    // Configuring the position a second time must not list it twice; the list below holds each
    // attribute once, in the order of its first configuration.
    buffer->configureStream(EVA_POSITION, 0, EVAVT_FLOAT, 3);
    // Three floats take 12 bytes and the four colour bytes follow at offset 12, so an interleaved
    // vertex is 16 bytes. The stride is set after the streams and reaches each of them.
    buffer->adjustStride(16);
    EXPECT_EQ(
        std::vector<unsigned>(buffer->getConfiguredStreams(),
                              buffer->getConfiguredStreams() + buffer->getConfiguredStreamCount()),
        (std::vector<unsigned>{EVA_POSITION, EVA_COLOR0}));
    const CVertexStreams& streams = *buffer->getVertexStreams();
    const SVertexStream* colour = streams.getStream(EVA_COLOR0);
    // Both attributes lie interleaved in one buffer and differ in offset, type and component
    // count, not in memory.
    EXPECT_EQ(colour->Buffer, streams.begin()->Buffer);
    EXPECT_EQ(colour->Offset, 12u);
    EXPECT_EQ(colour->ValueType, EVAVT_UBYTE);
    EXPECT_EQ(colour->ComponentCount, 4);
    EXPECT_EQ(colour->Stride, 16);
    EXPECT_EQ(streams.begin()->Stride, 16);
    EXPECT_EQ(streams.getActiveAttributeMask(), POSITION | COLOR0);
    EXPECT_TRUE(streams.hasFlag(CVertexStreams::EVSF_HOMOGENEOUS));
    EXPECT_EQ(buffer->getVertexStride(), 16u);

    // The mask is read afterwards through the reference taken before the reset, so this also
    // relies on the mesh buffer keeping the same CVertexStreams object and just deactivating its
    // streams.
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
    // The mapping is the client memory itself, without a staging copy, so a write through the
    // mapped pointer lands directly in the buffer.
    EXPECT_EQ(vertices, buffer->getVertexStreams()->begin()->Buffer->getData());
    EXPECT_EQ(static_cast<void*>(buffer->getMappedIndices()),
              buffer->getPrimitiveStream().IndexBuffer->getData());
    // Beginning again during an append changes nothing: the same pointer comes back, so what was
    // written so far stays in place.
    buffer->beginAppend();
    EXPECT_EQ(buffer->getMappedVertices(), vertices);
    // A marker value, read back from the index buffer once the append has ended and setup has run.
    buffer->getMappedIndices()[0] = 7;
    // Writing through the pointers does not advance the used counts; the writer has to report the
    // bytes itself, here 5 vertices of 12 bytes and 9 indices of 2.
    buffer->setUsedVertexBytes(5 * 12);
    buffer->setUsedIndexBytes(9 * 2);
    buffer->endAppend();
    EXPECT_FALSE(buffer->isAppending());
    // The pointers are withdrawn with the mapping, so a writer has to fetch them again after the
    // next beginAppend.
    EXPECT_EQ(buffer->getMappedIndices(), nullptr);

    // Setup turns bytes into draw counts: 60 / 12 = 5 vertices, 18 / 2 = 9 indices and so 3
    // triangles. It has to follow the last change of the used counts.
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
    // A reset has to close an append that is still open, or the next user of the buffer would find
    // it mapped.
    buffer->beginAppend();
    buffer->reset();
    EXPECT_FALSE(buffer->isAppending());
}

TEST_F(AppendMeshBuffer, WithoutMemoryItHasNoRoomAndSaysSo)
{
    // The failure is armed before the buffer exists because the constructor does the allocating.
    // The vertex memory still arrives and the index memory does not.
    testsupport::failNextTalvekAllocs(1, 2);
    const auto buffer = make();
    EXPECT_EQ(buffer->getVertexCapacity(), 256u);
    EXPECT_EQ(buffer->getIndexCapacity(), 0u);
    // One missing half is enough to refuse, although the 256 vertex bytes would have room.
    EXPECT_FALSE(buffer->hasEnoughSpace(1, 1));
    EXPECT_TRUE(log.contains("CAppendMeshBuffer: no buffer of 60 bytes for the batch"));
}

// Position, Color0 and TexCoord0 in 24-byte vertices, `vertices` of them used, each byte of
// vertex v set to v and index i set to 100 + i.
void fillLayout(CAppendMeshBuffer& buffer, unsigned vertices, unsigned indices)
{
    // The offsets leave no gaps: 12 bytes of position, 4 of colour and 8 of texture coordinates
    // make the 24-byte stride. The helper does not check for room, so callers must stay within the
    // capacity; the default 256 bytes hold 10 such vertices.
    buffer.configureStream(EVA_POSITION, 0, EVAVT_FLOAT, 3);
    buffer.configureStream(EVA_COLOR0, 12, EVAVT_UBYTE, 4);
    buffer.configureStream(EVA_TEXCOORD0, 16, EVAVT_FLOAT, 2);
    buffer.adjustStride(24);
    // The append is left open on return. Callers that need it closed call endAppend themselves,
    // and the resize and copy tests make use of the open state.
    buffer.beginAppend();
    for (unsigned v = 0; v < vertices; ++v)
        std::memset(buffer.getMappedVertices() + 24 * v, int(v), 24);
    for (unsigned i = 0; i < indices; ++i)
        buffer.getMappedIndices()[i] = static_cast<unsigned short>(100 + i);
    buffer.setUsedVertexBytes(24 * vertices);
    buffer.setUsedIndexBytes(2 * indices);
}

TEST_F(AppendMeshBuffer, ResizeGivesFreshMemoryAndFreesTheOld)
{
    // Opened before the buffer is made, so that its whole lifetime lies inside the scope and the
    // leak count at the end covers it.
    const testsupport::TalvekAllocScope scope;
    auto buffer = make();
    fillLayout(*buffer, 3, 6);
    // The baseline is taken with the old memory in place. After the resize the number of blocks
    // must be equal again and the bytes larger by 256 + 60 = 316; keeping the old blocks would
    // show in both.
    const long blocks = testsupport::talvekAllocCounts().blocks;
    const long long bytes = testsupport::talvekAllocCounts().bytes;
    // The append is still open here. Resizing ends it and sets the used counts to zero, so whoever
    // needs the old content must copy it out first.
    buffer->resize(512, 120);
    EXPECT_FALSE(buffer->isAppending());
    EXPECT_EQ(buffer->getVertexCapacity(), 512u);
    EXPECT_EQ(buffer->getIndexCapacity(), 120u);
    EXPECT_EQ(buffer->getUsedVertexBytes(), 0u);
    EXPECT_EQ(buffer->getUsedIndexBytes(), 0u);
    // The old blocks went as the new ones came.
    EXPECT_EQ(testsupport::talvekAllocCounts().blocks, blocks);
    EXPECT_EQ(testsupport::talvekAllocCounts().bytes, bytes + (512 - 256) + (120 - 60));
    // The layout stays, on the same buffer.
    EXPECT_EQ(buffer->getConfiguredStreamCount(), 3u);
    EXPECT_EQ(buffer->getVertexStride(), 24u);
    EXPECT_EQ(buffer->getVertexStreams()->getStream(EVA_COLOR0)->Buffer, buffer->getVertexBuffer());
    // 21 vertices of 24 bytes take 504 of the 512 bytes and 60 indices exactly the 120; a 22nd
    // vertex would need 528.
    EXPECT_TRUE(buffer->hasEnoughSpace(21, 60));
    EXPECT_FALSE(buffer->hasEnoughSpace(22, 60));
    // Mapping again must give the new memory; a pointer kept from before the resize would lead
    // into a freed block.
    buffer->beginAppend();
    EXPECT_EQ(static_cast<void*>(buffer->getMappedVertices()),
              buffer->getVertexBuffer()->getData());
    // Released by hand because the leak check follows inside the same block, where a local pointer
    // would still hold the buffer.
    buffer.reset();
    EXPECT_EQ(scope.leakedBlocks(), 0);
}

TEST_F(AppendMeshBuffer, ResizeWithoutMemoryLeavesNoRoomAndSaysSo)
{
    const auto buffer = make();
    // Only the first allocation of the resize fails, which is the vertex memory; the index memory
    // still gets its 80 bytes.
    testsupport::failNextTalvekAllocs(1);
    buffer->resize(1024, 80);
    // The capacity falls to 0 and not back to the old 256, so a failed resize does not leave the
    // previous memory usable.
    EXPECT_EQ(buffer->getVertexCapacity(), 0u);
    EXPECT_EQ(buffer->getIndexCapacity(), 80u);
    EXPECT_FALSE(buffer->hasEnoughSpace(1, 1));
    EXPECT_TRUE(log.contains("CAppendMeshBuffer: no buffer of 1024 bytes for the batch"));
    // The call gives no error of its own. Writers must look at isAppending before using the mapped
    // pointers.
    buffer->beginAppend();
    EXPECT_FALSE(buffer->isAppending());
}

TEST_F(AppendMeshBuffer, CopiesTakeExactlyTheUsedBytesMappedOrNot)
{
    for (const bool appending : {false, true}) {
        SCOPED_TRACE(appending ? "while appending" : "after appending");
        const auto buffer = make();
        fillLayout(*buffer, 4, 5);
        if (!appending)
            buffer->endAppend();
        // The tails are guards: 8 bytes beyond the 4 * 24 = 96 used ones and 3 indices beyond the
        // 5. A copy by capacity instead of used size would overwrite them.
        std::vector<unsigned char> vertices(4 * 24 + 8, 0xCD);
        std::vector<unsigned short> indices(5 + 3, 0xCDCD);
        buffer->copyVertexData(vertices.data());
        buffer->copyIndexData(indices.data());
        // Each byte of vertex v holds v, so byte 95 must be 95 / 24 = 3 and byte 96 is the first
        // guard.
        for (unsigned b = 0; b < vertices.size(); ++b)
            EXPECT_EQ(vertices[b], b < 96 ? b / 24 : 0xCD) << b;
        for (unsigned i = 0; i < indices.size(); ++i)
            EXPECT_EQ(indices[i], i < 5 ? 100 + i : 0xCDCD) << i;
        // An append in progress goes on.
        EXPECT_EQ(buffer->isAppending(), appending);
    }
}

TEST_F(AppendMeshBuffer, ConfiguredStreamsGoOverAnotherBufferWithTheUsedVertexCount)
{
    const auto buffer = make();
    fillLayout(*buffer, 5, 6);
    // This stream overlaps the second float of TexCoord0: it begins at 20 and ends with the vertex
    // at 24. Streams are views into the vertex, so two may read the same bytes.
    buffer->configureStream(EVA_TEXCOORD3, 20, EVAVT_FLOAT, 1);
    // Repeated after the late stream so that it gets the 24-byte stride like the others.
    buffer->adjustStride(24);
    const streamtest::BufferPtr target = streamtest::zeroBuffer(5 * 24);

    // Only the layout and the vertex count are taken over; nothing here copies vertex content into
    // the target.
    const boost::intrusive_ptr<CVertexStreams> streams =
        buffer->allocateConfiguredVertexStreams(target);
    ASSERT_TRUE(streams);
    EXPECT_EQ(streams->getAttributeMask(),
              POSITION | COLOR0 | 1u << EVA_TEXCOORD0 | 1u << EVA_TEXCOORD3);
    EXPECT_EQ(streams->getStreamCount(), 4u);
    EXPECT_EQ(streams->getVertexCount(), 5u);
    // Two sets are configured, 0 and 3, yet the count is 4: it reaches past the highest set and
    // includes the gaps.
    EXPECT_EQ(streams->getTexCoordSetCount(), 4u);
    EXPECT_EQ(streams->getFlags() & (CVertexStreams::EVSF_QUANTIZED_POSITION |
                                     CVertexStreams::EVSF_QUANTIZED_TEXCOORD0),
              0);
    // The order differs from the order of configuration: the colour was configured second and
    // comes last, after both texture coordinates.
    const struct {
        unsigned attribute, offset, valueType, components;
    } expected[] = {{EVA_POSITION, 0, EVAVT_FLOAT, 3},
                    {EVA_TEXCOORD0, 16, EVAVT_FLOAT, 2},
                    {EVA_TEXCOORD3, 20, EVAVT_FLOAT, 1},
                    {EVA_COLOR0, 12, EVAVT_UBYTE, 4}};
    const SVertexStream* stream = streams->begin();
    // Reaching the end is an ASSERT because the lines after it dereference the stream.
    for (const auto& e : expected) {
        SCOPED_TRACE(e.attribute);
        ASSERT_NE(stream, streams->end());
        EXPECT_EQ(stream->Attribute, e.attribute);
        EXPECT_EQ(stream->Buffer, target);
        EXPECT_EQ(stream->Offset, e.offset);
        EXPECT_EQ(stream->ValueType, e.valueType);
        EXPECT_EQ(stream->ComponentCount, e.components);
        EXPECT_EQ(stream->Stride, 24);
        ++stream;
    }
    EXPECT_TRUE(streams->hasFlag(CVertexStreams::EVSF_HOMOGENEOUS));
    // The append buffer's own streams stay on its buffer.
    EXPECT_EQ(buffer->getVertexStreams()->getStream(EVA_POSITION)->Buffer,
              buffer->getVertexBuffer());

    // Nothing configured: no streams, and the used bytes still count (stride 1).
    const auto fresh = make();
    fresh->setUsedVertexBytes(7);
    const boost::intrusive_ptr<CVertexStreams> none =
        fresh->allocateConfiguredVertexStreams(target);
    // With nothing configured the result is an empty object and not null, so callers need no
    // special case for it.
    ASSERT_TRUE(none);
    EXPECT_EQ(none->getStreamCount(), 0u);
    EXPECT_EQ(none->getVertexCount(), 7u);
}

}  // namespace
