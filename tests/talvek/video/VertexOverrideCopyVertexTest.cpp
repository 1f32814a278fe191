// Single vertices copied out of a stream set into a packed piece: which sets count as one
// interleaved vertex a stride, and the copies of interleaved and separate streams, which never
// read past a buffer or write past the cursor's end.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "StreamTestSupport.h"
#include "talvek/video/CVertexAttributeMap.h"
#include "talvek/video/CVertexStreams.h"

namespace {

using namespace talvek::video;

constexpr unsigned kPositionUvColour =
    (1u << EVA_POSITION) | (1u << EVA_TEXCOORD0) | (1u << EVA_COLOR0);

// One stream's placement, in the argument order of SVertexStream::set. Layout arrays are listed in
// stream order, position, texture coordinate, colour, whatever the offsets are.
struct SLayout {
    unsigned offset;
    unsigned valueType;
    unsigned components;
    unsigned stride;
    int buffer;  // 0 or 1; -1: none
};

// Position, TexCoord0 and Color0 on up to two buffers of the given sizes, bytes 0, 1, 2, ...
boost::intrusive_ptr<CVertexStreams> streamsOf(const SLayout (&layout)[3], unsigned size0,
                                               unsigned size1 = 0)
{
    boost::intrusive_ptr<CVertexStreams> streams = CVertexStreams::allocate(kPositionUvColour);
    streamtest::BufferPtr buffers[2];
    for (unsigned b = 0; b < 2; ++b) {
        std::vector<unsigned char> bytes(b ? size1 : size0);
        // A byte tells where it came from: 72 is byte 72 of buffer 0, 108 is byte 8 of buffer 1.
        // This holds while buffer 0 has at most 100 bytes; the tests use up to 96.
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<unsigned char>(i + 100 * b);
        buffers[b] = streamtest::bufferOf(bytes);
    }
    // The mask has three bits, so the streams from begin() on match the three layout entries one
    // to one.
    SVertexStream* stream = streams->begin();
    for (const SLayout& l : layout) {
        stream->set(l.buffer < 0 ? nullptr : buffers[l.buffer], l.offset, l.valueType, l.components,
                    l.stride);
        ++stream;
    }
    return streams;
}

// Interleaved means one shared buffer, one nonzero stride, and a span from the lowest offset to
// the end of the furthest value that fits the stride. From 8 that is 28 + 4 - 8 = 24 of 32 bytes;
// with a stride of 22 the colour ends at 24 and fails.
TEST(VertexOverrideInterleaving, OneStrideHoldingEveryStream)
{
    const struct {
        const char* what;
        SLayout layout[3];
        bool interleaved;
        unsigned lowest;
    } cases[] = {
        {"packed from 0",
         {{0, EVAVT_FLOAT, 3, 24, 0}, {12, EVAVT_FLOAT, 2, 24, 0}, {20, EVAVT_UBYTE, 4, 24, 0}},
         true,
         0},
        {"packed from 8",
         {{8, EVAVT_FLOAT, 3, 32, 0}, {20, EVAVT_FLOAT, 2, 32, 0}, {28, EVAVT_UBYTE, 4, 32, 0}},
         true,
         8},
        {"the first stream is not the lowest",
         {{8, EVAVT_FLOAT, 3, 24, 0}, {0, EVAVT_FLOAT, 2, 24, 0}, {20, EVAVT_UBYTE, 4, 24, 0}},
         true,
         0},
        {"the last value passes the stride",
         {{0, EVAVT_FLOAT, 3, 22, 0}, {12, EVAVT_FLOAT, 2, 22, 0}, {20, EVAVT_UBYTE, 4, 22, 0}},
         false,
         0},
        {"two buffers",
         {{0, EVAVT_FLOAT, 3, 24, 0}, {12, EVAVT_FLOAT, 2, 24, 1}, {20, EVAVT_UBYTE, 4, 24, 0}},
         false,
         0},
        {"two strides",
         {{0, EVAVT_FLOAT, 3, 24, 0}, {12, EVAVT_FLOAT, 2, 28, 0}, {20, EVAVT_UBYTE, 4, 24, 0}},
         false,
         0},
        {"a stream without buffer",
         {{4, EVAVT_FLOAT, 3, 24, 0}, {16, EVAVT_FLOAT, 2, 24, -1}, {20, EVAVT_UBYTE, 4, 24, 0}},
         false,
         4},
        {"stride 0",
         {{0, EVAVT_FLOAT, 3, 0, 0}, {0, EVAVT_FLOAT, 2, 0, 0}, {0, EVAVT_UBYTE, 4, 0, 0}},
         false,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const boost::intrusive_ptr<CVertexStreams> streams = streamsOf(c.layout, 96, 96);
        // A value no case expects, so the lowest offset has to be written even when the answer is
        // false.
        unsigned lowest = 12345;
        EXPECT_EQ(isVertexStreamHomolaced(*streams, lowest), c.interleaved);
        EXPECT_EQ(lowest, c.lowest);
    }
    // A set without streams must not count as interleaved, and its lowest offset is 0.
    const boost::intrusive_ptr<CVertexStreams> none =
        CVertexStreams::allocate(0, 0, 0, 0, nullptr, nullptr);
    ASSERT_NE(none, nullptr);
    unsigned lowest = 12345;
    EXPECT_FALSE(isVertexStreamHomolaced(*none, lowest));
    EXPECT_EQ(lowest, 0u);
}

// The start of each stream's buffer, mapped for reading while it lives.
struct SMapped {
    // Entry i of `data` belongs to stream i, null where the stream has no buffer, which is the
    // form copyVertex takes. A buffer shared by several streams is mapped once for each of them.
    explicit SMapped(const CVertexStreams& streams)
    {
        for (const SVertexStream* s = streams.begin(); s != streams.end(); ++s) {
            buffers.push_back(s->Buffer);
            data.push_back(s->Buffer
                               ? static_cast<const unsigned char*>(
                                     static_cast<const IBuffer&>(*s->Buffer).map(EBRMA_CLIENT))
                               : nullptr);
        }
    }
    // Unmaps once for each map made by the constructor; the pointers kept in `buffers` hold the
    // buffers alive until then.
    ~SMapped()
    {
        for (const auto& b : buffers)
            if (b)
                b->unmap();
    }
    std::vector<streamtest::BufferPtr> buffers;
    std::vector<const unsigned char*> data;
};

// The bytes streamsOf writes from `from` on: add 100 to an offset in buffer 1.
std::vector<unsigned char> run(unsigned from, unsigned count)
{
    std::vector<unsigned char> out(count);
    for (unsigned i = 0; i < count; ++i)
        out[i] = static_cast<unsigned char>(from + i);
    return out;
}

// An interleaved vertex is copied as one whole stride from the lowest offset, padding included,
// instead of stream by stream.
TEST(VertexOverrideCopyVertex, InterleavedStridesWithTheirPadding)
{
    // Three vertices from byte 8, 32 bytes apart; the last one's padding lies past the buffer.
    const SLayout layout[3] = {
        {8, EVAVT_FLOAT, 3, 32, 0}, {20, EVAVT_FLOAT, 2, 32, 0}, {28, EVAVT_UBYTE, 4, 32, 0}};
    // 96 bytes: vertex 2 starts at 8 + 2 * 32 = 72 and has its 24 bytes of values, while a full
    // stride would reach 104.
    const boost::intrusive_ptr<CVertexStreams> streams = streamsOf(layout, 8 + 2 * 32 + 24);
    unsigned lowest;
    ASSERT_TRUE(isVertexStreamHomolaced(*streams, lowest));
    const SMapped mapped(*streams);
    std::vector<unsigned char> piece(3 * 32, 0xEE);
    unsigned char* cursor = piece.data();
    const unsigned char* end = piece.data() + piece.size();
    // Vertex 2 goes first, so the cursor, not the vertex index, must decide where it lands.
    EXPECT_TRUE(copyVertex(2, *streams, mapped.data.data(), cursor, end, true));
    EXPECT_TRUE(copyVertex(0, *streams, mapped.data.data(), cursor, end, true));
    EXPECT_EQ(cursor, piece.data() + 64);
    std::vector<unsigned char> expected = run(72, 24);
    // The 8 padding bytes that the buffer cannot supply come out as zeros, not as the 0xEE of the
    // piece.
    expected.resize(32, 0);
    // Vertex 0 has its padding inside the buffer, so bytes 32 to 39 are copied as they are.
    const std::vector<unsigned char> first = run(8, 32);
    expected.insert(expected.end(), first.begin(), first.end());
    expected.resize(96, 0xEE);
    EXPECT_EQ(piece, expected);

    // Past the buffer, or with no room left for a stride: nothing written, the cursor stays.
    EXPECT_FALSE(copyVertex(3, *streams, mapped.data.data(), cursor, end, true));
    // The byte offset of this index, about 137 billion, does not fit 32 bits, so it must not be
    // mistaken for a small one.
    EXPECT_FALSE(copyVertex(0xFFFFFFFFu, *streams, mapped.data.data(), cursor, end, true));
    // One byte short: 31 remain where a stride needs 32.
    EXPECT_FALSE(copyVertex(1, *streams, mapped.data.data(), cursor, end - 1, true));
    EXPECT_EQ(cursor, piece.data() + 64);
    EXPECT_EQ(piece, expected);
}

// Without interleaving a vertex is packed by value sizes, 12 + 8 + 4 = 24 bytes, and the source
// strides play no part in the output.
TEST(VertexOverrideCopyVertex, SeparateStreamsPackedInStreamOrder)
{
    // Positions 12 bytes apart in buffer 0, colours from byte 4 of buffer 1, texture
    // coordinates without data.
    const SLayout layout[3] = {
        {0, EVAVT_FLOAT, 3, 12, 0}, {0, EVAVT_FLOAT, 2, 8, -1}, {4, EVAVT_UBYTE, 4, 4, 1}};
    // Three vertices fit both buffers: positions fill 36 bytes, and colours start at 4, 8 and 12
    // of 16.
    const boost::intrusive_ptr<CVertexStreams> streams = streamsOf(layout, 36, 16);
    unsigned lowest;
    ASSERT_FALSE(isVertexStreamHomolaced(*streams, lowest));
    const SMapped mapped(*streams);
    std::vector<unsigned char> piece(2 * 24, 0xEE);
    unsigned char* cursor = piece.data();
    const unsigned char* end = piece.data() + piece.size();
    EXPECT_TRUE(copyVertex(1, *streams, mapped.data.data(), cursor, end, false));
    EXPECT_EQ(cursor, piece.data() + 24);
    std::vector<unsigned char> expected = run(12, 12);
    // The stream without data still takes its 8 bytes, as zeros, so the colour keeps its place at
    // offset 20.
    expected.resize(20, 0);
    // The colour of vertex 1 lies at 4 + 1 * 4 = 8 in buffer 1, whose bytes count from 100.
    const std::vector<unsigned char> colour = run(108, 4);
    expected.insert(expected.end(), colour.begin(), colour.end());
    expected.resize(48, 0xEE);
    EXPECT_EQ(piece, expected);

    // Vertex 3 has no colour in buffer 1 (bytes 16 to 20 of 16), vertex 2 fits both.
    EXPECT_FALSE(copyVertex(3, *streams, mapped.data.data(), cursor, end, false));
    EXPECT_FALSE(copyVertex(2, *streams, mapped.data.data(), cursor, end - 1, false));
    EXPECT_EQ(cursor, piece.data() + 24);
    // The same vertex succeeds once the full 24 bytes are available: the end is exclusive and may
    // be reached exactly.
    EXPECT_TRUE(copyVertex(2, *streams, mapped.data.data(), cursor, end, false));
    EXPECT_EQ(cursor, end);
}

}  // namespace
