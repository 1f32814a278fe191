// Vertex streams: the allocate forms and the block they make, walks through the sorted streams,
// interleaved layouts, the stream setters, homogeneity and the client-data flag, copies between
// blocks, typed mappings and the bounding box of the positions.
#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>
#include <vector>

#include "talvek/core/vector2d.h"
#include "talvek/video/CVertexStreams.h"
#include "talvek/video/SColor.h"
#include "talvek/video/StreamTestSupport.h"

namespace {

using namespace talvek::video;
using streamtest::BufferPtr;
using talvek::core::aabbox3d;
using talvek::core::vector2d;
using talvek::core::vector3d;
using StreamsPtr = boost::intrusive_ptr<CVertexStreams>;

// Builds blocks of vertex streams, points them at buffers and checks the resulting layout, flags,
// copies, mappings and bounding boxes. The masks below hold one bit per attribute, shifted by its
// enum value, and the streams of a block lie in the order of those values, so tests find a stream
// through getStream or by its distance from begin(). Buffers are shared by reference count, and
// ownership is checked by reading that count. The fixture inherits an allocation counter and a
// log, which show the single allocation of a block and the messages of refused work.
constexpr unsigned POSITION = 1u << EVA_POSITION;
constexpr unsigned TEXCOORD0 = 1u << EVA_TEXCOORD0;
constexpr unsigned TEXCOORD1 = 1u << EVA_TEXCOORD1;
constexpr unsigned NORMAL = 1u << EVA_NORMAL;
constexpr unsigned COLOR0 = 1u << EVA_COLOR0;

// Keeps the order of the walk and does not sort, so comparing the result with a literal vector
// checks the order of the streams as well as which ones exist.
std::vector<unsigned> attributesOf(const CVertexStreams& streams)
{
    std::vector<unsigned> attributes;
    for (const SVertexStream& stream : streams)
        attributes.push_back(stream.Attribute);
    return attributes;
}

class VertexStreams : public streamtest::EngineTest {};

TEST_F(VertexStreams, AllocateWithTexCoordSetsAddsPositionAndTheSets)
{
    // Asks for two texture coordinate sets by number and a colour by mask. Position is not asked
    // for and still appears, which makes 1 + 2 + 1 = 4 streams.
    const StreamsPtr streams = CVertexStreams::allocate(2, COLOR0);
    ASSERT_TRUE(streams);
    EXPECT_EQ(streams->getAttributeMask(), POSITION | TEXCOORD0 | TEXCOORD1 | COLOR0);
    EXPECT_EQ(streams->getStreamCount(), 4);
    EXPECT_EQ(streams->getTexCoordSetCount(), 2);
    EXPECT_EQ(attributesOf(*streams),
              (std::vector<unsigned>{EVA_POSITION, EVA_TEXCOORD0, EVA_TEXCOORD1, EVA_COLOR0}));
    // The returned pointer is the sole holder. A second count left over from the creation would
    // keep the block alive after its last user let go.
    EXPECT_EQ(streams->getReferenceCount(), 1);
    EXPECT_EQ(streams->getVertexCount(), 0u);
    EXPECT_EQ(streams->getFlags(), CVertexStreams::INITIAL_FLAGS);
    // The attribute mask tells which streams the block has, the active mask which of them are in
    // use. Without buffers the second stays 0 although the first has four bits.
    EXPECT_EQ(streams->getActiveAttributeMask(), 0u);
    for (const SVertexStream& stream : *streams) {
        EXPECT_FALSE(stream.Buffer);
        EXPECT_EQ(stream.Offset, 0u);
        EXPECT_EQ(stream.ValueType, EVAVT_NONE);
        EXPECT_EQ(stream.ComponentCount, 0);
        EXPECT_EQ(stream.Stride, 0);
    }
    // There is one record for the position and one per texture coordinate set, so two sets give
    // the indices 0 to 2 and the loop includes its upper bound.
    for (unsigned record = 0; record <= 2; ++record) {
        EXPECT_EQ(streams->getTransform(record).Scale, vector3d<float>());
        EXPECT_EQ(streams->getTransform(record).Offset, vector3d<float>());
    }
    // The position bit is forced, bits above the last attribute are dropped.
    EXPECT_EQ(CVertexStreams::allocate(0, 0xFF000000u | NORMAL)->getAttributeMask(),
              POSITION | NORMAL);
}

TEST_F(VertexStreams, AllocateByMaskCountsTheFirstEightTexCoordSets)
{
    // TexCoord2 and TexCoord5 become two sets from TexCoord0 on; TexCoord9 is not counted.
    const unsigned texCoord9 = 1u << EVA_TEXCOORD9;
    // In this form the mask alone decides the number of sets: two bits among the first eight give
    // a count of 2, and the sets are packed from TexCoord0 on whatever their original numbers
    // were.
    const StreamsPtr streams =
        CVertexStreams::allocate((1u << EVA_TEXCOORD2) | (1u << EVA_TEXCOORD5) | texCoord9);
    EXPECT_EQ(streams->getAttributeMask(), POSITION | TEXCOORD0 | TEXCOORD1 | texCoord9);
    EXPECT_EQ(streams->getTexCoordSetCount(), 2);
    // With every bit set the mask is cut to its lower 24 bits, one per attribute. The set count
    // stops at 8 although the later texture coordinate streams are present too.
    const StreamsPtr all = CVertexStreams::allocate(0xFFFFFFFFu);
    EXPECT_EQ(all->getAttributeMask(), 0xFFFFFFu);
    EXPECT_EQ(all->getStreamCount(), EVA_COUNT);
    EXPECT_EQ(all->getTexCoordSetCount(), 8);
}

TEST_F(VertexStreams, TheBlockIsOneAllocationAndItsStreamsKeepTheirBuffers)
{
    // Created before the counters are read, so that its own allocations do not show up in the
    // differences taken below.
    const BufferPtr buffer = streamtest::zeroBuffer(64);
    const long long before = allocations.allocationsSince();
    const long long bytesBefore = testsupport::talvekAllocCounts().bytes;
    StreamsPtr streams;
    {
        // The inner scope ends the two references held by this array. Otherwise they would still
        // be counted when the buffer's references are checked further down.
        SVertexStream given[2];
        given[0].Buffer = buffer;
        given[0].Offset = 4;
        given[0].Attribute = EVA_NORMAL;  // the block's own order wins
        given[1].Buffer = buffer;
        given[1].ValueType = EVAVT_FLOAT;
        CVertexStreams::STransform records[2] = {
            {vector3d<float>(1, 2, 3), vector3d<float>(4, 5, 6)},
            {vector3d<float>(7, 8, 9), vector3d<float>()}};
        // Passes 10 vertices, one texture coordinate set and the two prepared streams. The two
        // records are the one for the position and the one for that set.
        streams = CVertexStreams::allocate(10, POSITION | TEXCOORD0, 1, 2, given, records);
    }
    EXPECT_EQ(allocations.allocationsSince() - before, 1);
    // Header, two streams and two records: 16 bytes a stream, 24 a record and 44 with 4-byte
    // pointers; pointer-sized members and their alignment make it more with 8-byte ones.
    const long long blockBytes = testsupport::talvekAllocCounts().bytes - bytesBefore;
    // The sums are 32 + 24 + 44 = 100 bytes with 4-byte pointers and 48 + 48 + 24 = 120 with
    // 8-byte ones. The 44 already includes one of the two records, which is why just one more is
    // added in the first sum.
    EXPECT_EQ(blockBytes, sizeof(void*) == 4 ? 2 * 16 + 1 * 24 + 44 : 2 * 24 + 2 * 24 + 24);
    EXPECT_EQ(attributesOf(*streams), (std::vector<unsigned>{EVA_POSITION, EVA_TEXCOORD0}));
    // Offset 4 was given in the first element, which was labelled as a normal. It arrives in the
    // position stream, so elements are matched by place and not by their Attribute.
    EXPECT_EQ(streams->begin()->Offset, 4u);
    EXPECT_EQ(streams->getVertexCount(), 10u);
    EXPECT_EQ(streams->getTransform(0).Offset, vector3d<float>(4, 5, 6));
    EXPECT_EQ(streams->getTransform(1).Scale, vector3d<float>(7, 8, 9));
    // One reference is the local pointer and two belong to the streams of the block.
    EXPECT_EQ(buffer->getReferenceCount(), 3);
    // Dropping the last pointer destroys the block, and its streams must give back their two
    // references: 3 goes down to 1.
    streams = nullptr;
    EXPECT_EQ(buffer->getReferenceCount(), 1);
}

TEST_F(VertexStreams, AFailedAllocationIsLoggedAndGivesNull)
{
    // Has to be armed directly before the call under test, since another allocation in between
    // could use up the failure.
    testsupport::failNextTalvekAllocs();
    EXPECT_FALSE(CVertexStreams::allocate(POSITION));
    EXPECT_TRUE(log.contains("CVertexStreams::allocate: out of memory"));
}

TEST_F(VertexStreams, CloneSharesBuffersAndKeepsRecordsAndFlags)
{
    const StreamsPtr streams = CVertexStreams::allocate(1, NORMAL);
    const BufferPtr buffer = streamtest::zeroBuffer(96);
    // Position and normal take 12 bytes each, so the stride is 24 and the normal starts at byte
    // 12. The texture coordinate stream stays without a buffer.
    streams->setupStreams(buffer, POSITION | NORMAL);
    // The buffer has room for 96 / 24 = 4 vertices. Setting 3 shows that the clone takes over the
    // stored count instead of deriving one from the buffer size.
    streams->setVertexCount(3);
    streams->getTransform(1).Scale = vector3d<float>(2, 2, 2);
    streams->setFlag(CVertexStreams::EVSF_QUANTIZED_POSITION, true);
    const StreamsPtr copy = streams->clone();
    // The clone is a block of its own, yet the checks below find the same buffer pointer in it:
    // the stream descriptions are duplicated, the vertex data is not.
    ASSERT_NE(copy, streams);
    EXPECT_EQ(copy->getAttributeMask(), streams->getAttributeMask());
    EXPECT_EQ(copy->getVertexCount(), 3u);
    EXPECT_EQ(copy->getFlags(), streams->getFlags());
    EXPECT_EQ(copy->getTransform(1).Scale, vector3d<float>(2, 2, 2));
    EXPECT_EQ(copy->getStream(EVA_NORMAL)->Buffer, buffer);
    EXPECT_EQ(copy->getStream(EVA_NORMAL)->Offset, 12u);
}

TEST_F(VertexStreams, GetStreamWalksInAttributeOrder)
{
    // The block holds position, texture coordinates, normal and colour at the indices 0 to 3; the
    // distances from begin() below rely on this.
    const StreamsPtr streams = CVertexStreams::allocate(1, NORMAL | COLOR0);
    SVertexStream* position = streams->getStream(EVA_POSITION);
    ASSERT_EQ(position, streams->begin());
    // Because the streams are sorted, a search for a later attribute can go on from the last
    // stream found instead of starting over.
    SVertexStream* normal = streams->getStream(EVA_NORMAL, position, streams->end());
    EXPECT_EQ(normal, streams->begin() + 2);
    EXPECT_EQ(streams->getStream(EVA_COLOR0, normal, streams->end()), streams->begin() + 3);
    // Missing attributes, and attributes behind the start of the walk, give the end.
    EXPECT_EQ(streams->getStream(EVA_TANGENT), streams->end());
    EXPECT_EQ(streams->getStream(EVA_TEXCOORD0, normal, streams->end()), streams->end());
    // The range holds the position stream alone. A miss gives the end of the block, not the end of
    // the range, so a caller has to compare with end() even after searching a part.
    EXPECT_EQ(streams->getStream(EVA_COLOR0, position, position + 1), streams->end());
    const CVertexStreams& constant = *streams;
    EXPECT_EQ(constant.getStream(EVA_COLOR0), constant.begin() + 3);
}

TEST_F(VertexStreams, SetupStreamsInterleavesTheMaskWithDefaultFormats)
{
    // Five streams are allocated and the setup below names three of them, which leaves the texture
    // coordinates and the tangent to be cleared.
    const StreamsPtr streams = CVertexStreams::allocate(1, NORMAL | COLOR0 | (1u << EVA_TANGENT));
    const BufferPtr old = streamtest::zeroBuffer(4);
    // Gives the tangent a buffer beforehand, so that the setup has something to clear. The
    // reference count of 1 at the end of the test shows that it was released.
    streams->setStreamBuffer(streams->getStream(EVA_TANGENT), old);
    const BufferPtr buffer = streamtest::zeroBuffer(256);
    // The return value is the stride: 12 bytes of position, 12 of normal and 4 of colour make 28.
    // A stream outside the mask takes no room in the vertex.
    EXPECT_EQ(streams->setupStreams(buffer, POSITION | NORMAL | COLOR0), 28u);
    struct SLayout {
        unsigned attribute, offset, valueType, count, stride;
        bool buffered;
    };
    const SLayout expected[] = {{EVA_POSITION, 0, EVAVT_FLOAT, 3, 28, true},
                                {EVA_TEXCOORD0, 0, EVAVT_NONE, 0, 0, false},
                                {EVA_NORMAL, 12, EVAVT_FLOAT, 3, 28, true},
                                {EVA_COLOR0, 24, EVAVT_UBYTE, 4, 28, true},
                                {EVA_TANGENT, 0, EVAVT_NONE, 0, 0, false}};
    // Walks the block in step with the table, so the table needs one row per stream in attribute
    // order, including the cleared ones.
    const SVertexStream* stream = streams->begin();
    for (const SLayout& layout : expected) {
        SCOPED_TRACE(layout.attribute);
        EXPECT_EQ(stream->Attribute, layout.attribute);
        EXPECT_EQ(stream->Offset, layout.offset);
        EXPECT_EQ(stream->ValueType, layout.valueType);
        EXPECT_EQ(stream->ComponentCount, layout.count);
        EXPECT_EQ(stream->Stride, layout.stride);
        EXPECT_EQ(stream->Buffer == buffer, layout.buffered);
        ++stream;
    }
    // The cleared stream between position and normal does not spoil the result, because the
    // streams that have a buffer share the same one.
    EXPECT_TRUE(streams->hasFlag(CVertexStreams::EVSF_HOMOGENEOUS));
    EXPECT_EQ(streams->getActiveAttributeMask(), POSITION | NORMAL | COLOR0);
    EXPECT_EQ(old->getReferenceCount(), 1);
}

TEST_F(VertexStreams, SetupStreamsFromDataTakesOneElementPerStream)
{
    const StreamsPtr streams = CVertexStreams::allocate(1, NORMAL);
    const BufferPtr a = streamtest::zeroBuffer(16);
    const BufferPtr b = streamtest::zeroBuffer(16);
    // One element for each stream of the block, in order: position, texture coordinates, normal.
    // The second is passed over when its bit is missing from the mask, but it still takes up its
    // place.
    SVertexStreamData data[3];
    data[0] = {a, 4, EVAVT_SHORT, 3, 8};
    data[1] = {a, 0, EVAVT_FLOAT, 2, 8};
    data[2] = {b, 2, EVAVT_BYTE, 3, 4};
    // The colour bit is ignored because the block has no such stream; the return value names the
    // streams that were really set.
    EXPECT_EQ(streams->setupStreams(data, POSITION | NORMAL | COLOR0), POSITION | NORMAL);
    const SVertexStream* normal = streams->getStream(EVA_NORMAL);
    // The normal is the third stream and so reads data[2] with buffer b. Counting the bits of the
    // mask instead would have picked data[1] with buffer a.
    EXPECT_EQ(normal->Buffer, b);
    EXPECT_EQ(normal->Offset, 2u);
    EXPECT_EQ(normal->ValueType, EVAVT_BYTE);
    EXPECT_EQ(normal->Stride, 4);
    EXPECT_FALSE(streams->getStream(EVA_TEXCOORD0)->Buffer);
    EXPECT_EQ(streams->begin()->ValueType, EVAVT_SHORT);
    // The cleared stream between the two buffers breaks the comparison.
    EXPECT_TRUE(streams->hasFlag(CVertexStreams::EVSF_HOMOGENEOUS));
    // The same two streams are set again with the third argument true, and now the homogeneity
    // flag ends up clear although the buffers have not changed.
    EXPECT_EQ(streams->setupStreams(data, POSITION | NORMAL, true), POSITION | NORMAL);
    EXPECT_FALSE(streams->hasFlag(CVertexStreams::EVSF_HOMOGENEOUS));
}

TEST_F(VertexStreams, StreamSettersCopyAndShift)
{
    const StreamsPtr source = CVertexStreams::allocate(1, NORMAL);
    const BufferPtr buffer = streamtest::zeroBuffer(64);
    // Position takes 12 bytes, texture coordinates 8 and the normal 12: the normal starts at byte
    // 20 and the stride is 32.
    source->setupStreams(buffer, POSITION | TEXCOORD0 | NORMAL);
    const StreamsPtr target = CVertexStreams::allocate(0, NORMAL | COLOR0);
    // A stream is copied if the mask, the source and the target all have it. The target lacks
    // texture coordinates and the source lacks a colour, which leaves the normal.
    EXPECT_EQ(target->setStreams(*source, NORMAL | TEXCOORD0 | COLOR0, -8), NORMAL);
    const SVertexStream* normal = target->getStream(EVA_NORMAL);
    EXPECT_EQ(normal->Buffer, buffer);
    EXPECT_EQ(normal->Offset, 20u - 8u);
    EXPECT_EQ(normal->Stride, 32);
    EXPECT_EQ(normal->Attribute, EVA_NORMAL);

    // Disjoint masks set nothing.
    const StreamsPtr untouched = CVertexStreams::allocate(0, COLOR0);
    EXPECT_EQ(untouched->setStreams(*source, COLOR0, 0), 0u);
    EXPECT_FALSE(untouched->getStream(EVA_COLOR0)->Buffer);

    SVertexStream* position = target->getStream(EVA_POSITION);
    // The shift is added to the offset of the source stream, here 0 + 100, while the format is
    // taken over as it is.
    target->setStream(position, *source->begin(), 100);
    EXPECT_EQ(position->Offset, 100u);
    EXPECT_EQ(position->ValueType, EVAVT_FLOAT);
    target->addOffset(-100);
    EXPECT_EQ(position->Offset, 0u);
    // Offsets are unsigned and wrap: the normal stood at 12, and 12 - 100 = -88 is stored as 2^32
    // - 88, which is 0xFFFFFFFF - 87.
    EXPECT_EQ(target->getStream(EVA_NORMAL)->Offset, 0xFFFFFFFFu - 87u);
}

// Which buffer each of four streams gets; homogeneity compares neighbours, and a stream without
// buffer breaks the chain.
TEST_F(VertexStreams, HomogeneityAsATable)
{
    const BufferPtr a = streamtest::zeroBuffer(4);
    const BufferPtr b = streamtest::zeroBuffer(4);
    const BufferPtr none;
    struct SCase {
        const char* what;
        BufferPtr buffers[4];
        bool flag;       // after the setters
        bool wholeMask;  // isHomogeneous of every stream
    } cases[] = {
        {"all on one buffer", {a, a, a, a}, true, true},
        {"no buffer anywhere", {none, none, none, none}, true, true},
        {"two buffers side by side", {a, b, b, b}, false, false},
        {"two buffers parted by a stream without buffer", {a, none, b, b}, true, false},
        {"one buffer around a gap", {a, none, a, none}, true, true},
    };
    // The flag and isHomogeneous differ for buffers a, none, b, b. The flag is true since no two
    // neighbours with buffers differ, while the query over the whole mask still finds both a and
    // b.
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        const StreamsPtr streams = CVertexStreams::allocate(1, NORMAL | COLOR0);
        unsigned i = 0;
        for (SVertexStream& stream : *streams)
            streams->setStreamBuffer(&stream, c.buffers[i++]);
        EXPECT_EQ(streams->hasFlag(CVertexStreams::EVSF_HOMOGENEOUS), c.flag);
        EXPECT_EQ(streams->isHomogeneous(0xFFFFFFFFu), c.wholeMask);
        // With true the flag is cleared even in the rows whose buffers are the same.
        streams->updateHomogeneityInternal(true);
        EXPECT_FALSE(streams->hasFlag(CVertexStreams::EVSF_HOMOGENEOUS));
    }
    const StreamsPtr streams = CVertexStreams::allocate(1, NORMAL | COLOR0);
    streams->setStreamBuffer(streams->begin(), a);
    streams->setStreamBuffer(streams->begin() + 3, b);
    // Position and colour are not neighbours, but the mask picks just these two and their buffers
    // differ. The query below with the texture coordinates instead has a single buffer to look at.
    EXPECT_FALSE(streams->isHomogeneous(POSITION | COLOR0));
    EXPECT_TRUE(streams->isHomogeneous(POSITION | TEXCOORD0));
    // An empty mask leaves nothing to compare and counts as homogeneous.
    EXPECT_TRUE(streams->isHomogeneous(0));
    streams->setStreamBuffer(streams->begin(), a, true);
    EXPECT_FALSE(streams->hasFlag(CVertexStreams::EVSF_HOMOGENEOUS));
}

TEST_F(VertexStreams, UpdateStatesSeesBuffersWithoutClientCopy)
{
    const StreamsPtr streams = CVertexStreams::allocate(0, NORMAL);
    const BufferPtr a = streamtest::zeroBuffer(4);
    const BufferPtr driverOnly = streamtest::clientBuffer(EBT_VERTEX, EBU_STATIC, 4, nullptr, true);
    streams->setStreamBuffer(streams->begin(), a);
    streams->setStreamBuffer(streams->begin() + 1, a);
    // Cleared by hand, so that the comparison below proves updateStates sets it again when both
    // buffers have a client copy.
    streams->setFlag(CVertexStreams::EVSF_CLIENT_DATA, false);
    streams->updateStates();
    EXPECT_EQ(streams->getFlags(), CVertexStreams::INITIAL_FLAGS);
    streams->setStreamBuffer(streams->begin() + 1, driverOnly);
    streams->updateStates();
    // Both flags go: the second buffer has no client copy, and the two neighbours no longer share
    // one buffer.
    EXPECT_EQ(streams->getFlags(), 0);
    streams->setStreamBuffer(streams->begin() + 1, a);
    // Both streams are back on one buffer, yet the argument true keeps the homogeneity flag off.
    // The client-data flag is still worked out as usual.
    streams->updateStates(true);
    EXPECT_EQ(streams->getFlags(), CVertexStreams::EVSF_CLIENT_DATA);
}

TEST_F(VertexStreams, CopyStreamsCopiesAttributesOfEqualFormat)
{
    const StreamsPtr source = CVertexStreams::allocate(1, COLOR0);
    std::vector<float> values;
    for (unsigned i = 0; i < 4 * 6; ++i)
        values.push_back(float(i));  // 4 vertices: position 3, texcoord 2, colour 1 float
    // Each value equals its index, so a float found in the target tells exactly which place in the
    // source it came from.
    const BufferPtr from = streamtest::bufferOf(values);
    source->setupStreams(from, POSITION | TEXCOORD0 | COLOR0);
    const StreamsPtr target = CVertexStreams::allocate(1, COLOR0);
    const BufferPtr to = streamtest::zeroBuffer(6 * 24);
    target->setupStreams(to, POSITION | TEXCOORD0 | COLOR0);
    // The texture coordinates differ in format and are skipped.
    target->getStream(EVA_TEXCOORD0)->ValueType = EVAVT_SHORT;
    // Copies the source vertices from 1 up to but not including 3 to the target vertices 4 and 5,
    // the last two of its six. The normal is in neither block and drops out of the result.
    EXPECT_EQ(target->copyStreams(*source, 1, 3, 4, POSITION | TEXCOORD0 | COLOR0 | NORMAL),
              POSITION | COLOR0);
    const std::vector<float> result = streamtest::contentsOf<float>(*to);
    for (unsigned v = 0; v < 2; ++v) {
        SCOPED_TRACE(v);
        // Positions are counted in floats, six to a vertex: for v = 0 the target starts at 24 and
        // the source at 6, so result[24] has to be 6 and result[29] has to be 11.
        const unsigned at = (4 + v) * 6, in = (1 + v) * 6;
        EXPECT_EQ(result[at], values[in]);
        EXPECT_EQ(result[at + 2], values[in + 2]);
        // The fourth float is the first texture coordinate. It keeps the zero of the fresh buffer
        // because that stream was skipped.
        EXPECT_EQ(result[at + 3], 0.0f);
        EXPECT_EQ(result[at + 5], values[in + 5]);
    }
    EXPECT_EQ(result[0], 0.0f);
    // Skipping a stream because of its format is an ordinary outcome told by the returned mask,
    // not an error worth a message.
    EXPECT_EQ(log.count(), 0u);
}

TEST_F(VertexStreams, CopiesPastABufferEndAreRefused)
{
    SVertexStream from;
    // 24 bytes hold exactly two vertices of 12 bytes, in the source here and in the target below.
    from.Buffer = streamtest::zeroBuffer(24);
    from.ValueType = EVAVT_FLOAT;
    from.ComponentCount = 3;
    from.Stride = 12;
    SVertexStream to = from;
    to.Buffer = streamtest::zeroBuffer(24);
    // The end vertex is exclusive, so 0 to 2 uses 2 * 12 = 24 bytes and just fits. An end of 3
    // would need 36.
    EXPECT_TRUE(to.copyStream(from, 0, 2, 0));
    EXPECT_FALSE(to.copyStream(from, 0, 3, 0));
    // The source range fits, but starting at target vertex 1 the two vertices would end at byte 36
    // of 24.
    EXPECT_FALSE(to.append(from, 0, 2, 1));
    // The start 0xFFFFFFFF plus two vertices would wrap around to 1 in 32 bits. The check must not
    // be fooled by that into accepting the copy.
    EXPECT_FALSE(to.copyStream(from, 0, 2, 0xFFFFFFFFu));
    EXPECT_TRUE(log.contains("SVertexStream::copyStream: vertices 0 to 3 do not fit the buffers"));
    EXPECT_EQ(log.count(), 3u);
    to.Buffer = nullptr;
    EXPECT_FALSE(to.copyStream(from, 0, 1, 0));
}

TEST_F(VertexStreams, TypedMappingsAddressVerticesThroughOffsetAndStride)
{
    const StreamsPtr streams = CVertexStreams::allocate(1, COLOR0);
    const BufferPtr buffer = streamtest::zeroBuffer(3 * 24);
    streams->setupStreams(buffer, POSITION | TEXCOORD0 | COLOR0);
    {
        // The three mappings are open on one buffer at the same time, at the offsets 0, 12 and 20
        // of a 24-byte vertex. They live in an inner scope so that they are gone before the
        // contents are read.
        SVertexStream::SMapBuffer<vector3d<float>> positions(*streams->getStream(EVA_POSITION),
                                                             EBMA_CLIENT_WRITE);
        SVertexStream::SMapBuffer<vector2d<float>> uvs(*streams->getStream(EVA_TEXCOORD0),
                                                       EBMA_CLIENT_WRITE);
        SVertexStream::SMapBuffer<SColor> colours(*streams->getStream(EVA_COLOR0),
                                                  EBMA_CLIENT_WRITE);
        for (unsigned i = 0; i < 3; ++i) {
            positions[i] = vector3d<float>(float(i), 1, 2);
            uvs[i] = vector2d<float>(0.5f, float(i));
            colours[i] = SColor(1, 2, 3, static_cast<unsigned char>(i));
        }
    }
    const std::vector<float> floats = streamtest::contentsOf<float>(*buffer);
    // Six floats make a vertex: index 6 is the x of vertex 1, and 12 + 4 is the second texture
    // coordinate of vertex 2.
    EXPECT_EQ(floats[6 + 0], 1.0f);
    EXPECT_EQ(floats[12 + 4], 2.0f);
    // A shifted offset (the range starts at vertex 2) reaches vertex 2 at the buffer's start.
    SVertexStream shifted = *streams->getStream(EVA_POSITION);
    // The offset is -48 stored as an unsigned number. Adding 2 * 24 for vertex 2 wraps it back to
    // byte 0, so a buffer holding just part of a range can be addressed with the original vertex
    // numbers.
    shifted.Offset = static_cast<std::uint32_t>(0u - 2u * 24u);
    SVertexStream::SMapBuffer<const vector3d<float>> read(shifted, EBRMA_CLIENT);
    EXPECT_EQ(read[2], vector3d<float>(0, 1, 2));
    // -48 + 4 * 24 = 48, the start of the third vertex written above.
    EXPECT_EQ(read[4], vector3d<float>(2, 1, 2));
    SVertexStream::SMapBuffer<const vector3d<float>> nothing;
    EXPECT_EQ(nothing.getData(), nullptr);
    SVertexStream empty;
    // A stream without a buffer can be mapped too; it gives a null pointer, the same as a mapping
    // that was never set.
    nothing.reset(&empty, EBRMA_CLIENT);
    EXPECT_EQ(nothing.getData(), nullptr);
}

TEST_F(VertexStreams, BoundingBoxesOfPlainAndQuantisedPositions)
{
    // Four vertices of three shorts. The last one, at 100, lies outside the first range asked for
    // and would show up in the box if the end were inclusive.
    const std::vector<short> positions = {-3, 4, 10, 0, 0, 0, 7, -2, 5, 100, 100, 100};
    const StreamsPtr streams = CVertexStreams::allocate(POSITION);
    SVertexStreamData data;
    data.Buffer = streamtest::bufferOf(positions);
    data.ValueType = EVAVT_SHORT;
    data.ComponentCount = 3;
    data.Stride = 6;
    streams->setStream(streams->begin(), data);
    aabbox3d<float> box(1, 1, 1, 1, 1, 1);
    streams->computeBoundingBox(0, 3, box);
    EXPECT_EQ(box, aabbox3d<float>(-3, -2, 0, 7, 4, 10));
    // Record 0 belongs to the position. It takes effect once the flag on the next line is set; the
    // first box was still in the raw values of the shorts.
    streams->getTransform(0) = {vector3d<float>(0.5f, -2, 1), vector3d<float>(1, 1, 1)};
    streams->setFlag(CVertexStreams::EVSF_QUANTIZED_POSITION, true);
    // (0, 0, 0) and (7, -2, 5) scaled and offset; the negative scale swaps the Y corners.
    streams->computeBoundingBox(1, 3, box);
    // For y, 0 * -2 + 1 = 1 and -2 * -2 + 1 = 5, so the raw minimum gives the maximum. The -3 of
    // the first box is gone, which shows that the box is replaced and not extended.
    EXPECT_EQ(box, aabbox3d<float>(1, 1, 1, 4.5f, 5, 6));
    // An empty range gives the default box instead of leaving the old one, and it is not logged as
    // an error.
    streams->computeBoundingBox(2, 2, box);
    EXPECT_EQ(box, aabbox3d<float>());
    EXPECT_EQ(log.count(), 0u);
    // Filled with something other than the default, so that the refused call below visibly resets
    // it.
    box = aabbox3d<float>(1, 1, 1, 1, 1, 1);
    // The buffer ends after vertex 3, so the range is refused as a whole and not cut down to the
    // part that exists.
    streams->computeBoundingBox(2, 5, box);
    EXPECT_EQ(box, aabbox3d<float>());
    EXPECT_TRUE(log.contains(
        "CVertexStreams::computeBoundingBox: vertices 2 to 5 lie outside the position buffer"));
    // Without position data the box is empty.
    streams->setStreamBuffer(streams->begin(), nullptr);
    streams->computeBoundingBox(0, 3, box);
    EXPECT_EQ(box, aabbox3d<float>());
}

}  // namespace
