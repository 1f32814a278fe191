// Quantisation of vertex data: the stored values, scales and offsets against the numpy model
// quantization_model.py, the layout of the new buffers (shared source buffers stay shared,
// offsets aligned to the value size), the edges of one axis (flat, NaN, infinities, the -10..30
// range) and the inputs that give no buffer.
#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "ReferenceModelTest.h"
#include "StreamTestSupport.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/video/CVertexStreams.h"
#include "talvek/video/quantizationHelpers.h"

namespace {

using namespace talvek;
using namespace talvek::video;
using core::vector2d;
using core::vector3d;
using MeshBufferPtr = boost::intrusive_ptr<scene::CMeshBuffer>;
using StreamsPtr = boost::intrusive_ptr<CVertexStreams>;

// The five attributes that makeMeshBuffer fills. Its allocate call passes 5 as the number of
// streams and 2 as the number of texture-coordinate sets, so an attribute added here needs those
// numbers and the setStream calls changed with it.
constexpr unsigned MASK = 1u << EVA_POSITION | 1u << EVA_TEXCOORD0 | 1u << EVA_TEXCOORD1 |
                          1u << EVA_NORMAL | 1u << EVA_COLOR0;
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

// The planar arrays of one mesh.
struct SMesh {
    // Positions and normals take three floats a vertex, each texture-coordinate set two, colours
    // four bytes. count() looks at the positions alone, so the other arrays must match them in
    // length: makeMeshBuffer indexes them without a check. The member order matters as well,
    // because meshes are built from braced lists.
    std::vector<float> positions, normals, uv0, uv1;
    std::vector<unsigned char> colours;
    unsigned count() const { return static_cast<unsigned>(positions.size() / 3); }
};

// A buffer owning engine memory, as mesh loaders make them.
streamtest::BufferPtr ownedBuffer(const std::vector<unsigned char>& bytes, E_BUFFER_USAGE usage)
{
    // Empty input skips both the allocation and the copy and gives a buffer of size 0 with null
    // data. Otherwise the bytes move into a block from the engine's allocator, since the buffer
    // takes the block over and outlives the caller's vector.
    void* data = bytes.empty() ? nullptr : TalvekAlloc(bytes.size(), memory::EMH_DEFAULT);
    if (data)
        std::memcpy(data, bytes.data(), bytes.size());
    return streamtest::clientBuffer(EBT_VERTEX, usage, static_cast<unsigned>(bytes.size()), data,
                                    true);
}

// Position, normal, colour and texture coordinate 0 interleaved in one static buffer (36 bytes a
// vertex: position at 0, normal at 12, colour at 24, set 0 at 28); set 1 alone in a dynamic
// one. The primitive stream has an index buffer of its own, and the buffer is flagged dynamic.
MeshBufferPtr makeMeshBuffer(const SMesh& mesh)
{
    const unsigned n = mesh.count();
    // 12 + 12 + 4 + 8 bytes make 36, so vertex 2 starts at byte 72 and its colour at byte 96. The
    // copies below and the offsets and strides given to setStream repeat this layout and must
    // change together.
    std::vector<unsigned char> interleaved(36u * n), second(8u * n);
    for (unsigned i = 0; i < n; ++i) {
        unsigned char* v = interleaved.data() + 36u * i;
        std::memcpy(v, &mesh.positions[3 * i], 12);
        std::memcpy(v + 12, &mesh.normals[3 * i], 12);
        std::memcpy(v + 24, &mesh.colours[4 * i], 4);
        std::memcpy(v + 28, &mesh.uv0[2 * i], 8);
        std::memcpy(second.data() + 8u * i, &mesh.uv1[2 * i], 8);
    }
    const streamtest::BufferPtr a = ownedBuffer(interleaved, EBU_STATIC);
    const streamtest::BufferPtr b = ownedBuffer(second, EBU_DYNAMIC);
    StreamsPtr streams = CVertexStreams::allocate(n, MASK, 2, 5, nullptr, nullptr);
    // The braces hold buffer, byte offset, value type, component count and stride. Four streams
    // name the same buffer, which is what lets the layout test expect them in one new buffer,
    // while set 1 names the other.
    streams->setStream(streams->getStream(EVA_POSITION), {a, 0, EVAVT_FLOAT, 3, 36});
    streams->setStream(streams->getStream(EVA_NORMAL), {a, 12, EVAVT_FLOAT, 3, 36});
    streams->setStream(streams->getStream(EVA_COLOR0), {a, 24, EVAVT_UBYTE, 4, 36});
    streams->setStream(streams->getStream(EVA_TEXCOORD0), {a, 28, EVAVT_FLOAT, 2, 36});
    streams->setStream(streams->getStream(EVA_TEXCOORD1), {b, 0, EVAVT_FLOAT, 2, 8});
    // Three equal indices are enough, because the tests compare the index buffer's identity and
    // the counts, not the triangle it describes.
    const std::vector<unsigned short> indices = {0, 0, 0};
    const streamtest::BufferPtr indexBuffer = streamtest::bufferOf(indices, EBT_INDEX);
    // The closing false makes the pointer adopt the reference the new object already has. Adding
    // another would leave the count one too high after the last pointer is gone, and the buffer
    // would leak.
    MeshBufferPtr buffer(
        new scene::CMeshBuffer(streams,
                               CPrimitiveStream(indexBuffer, 0, 3, 0, n, EIT_16BIT, EPT_TRIANGLES)),
        false);
    buffer->setFlag(true);
    return buffer;
}

// Component c of vertex i of a stream, as T.
template <class T> T valueAt(const SVertexStream& stream, unsigned i, unsigned c)
{
    // Copied out with memcpy because the value may sit at an unaligned address: with a stride of
    // 17 bytes the first short of vertex 1 is at byte 17, where a read through a cast pointer
    // would be undefined.
    T value;
    std::memcpy(&value,
                static_cast<const unsigned char*>(stream.Buffer->getData()) +
                    stream.getBytePosition(i) + c * sizeof(T),
                sizeof(T));
    return value;
}

float axis(const vector3d<float>& v, unsigned c)
{
    // Any c other than 0 and 1 gives Z, so callers keep c below the component count, at most 3.
    return c == 0 ? v.X : c == 1 ? v.Y : v.Z;
}

// Reads little-endian values in order from a model file.
class CReader {
public:
    explicit CReader(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    template <class T> std::vector<T> take(std::size_t count)
    {
        // The values start at zero, so a file that is too short gives a recorded failure and zeros
        // rather than a read past the end. The bytes are copied unchanged, which fits the
        // little-endian file only on a little-endian host.
        std::vector<T> values(count);
        EXPECT_LE(m_at + count * sizeof(T), m_bytes.size()) << "the model file is short";
        if (m_at + count * sizeof(T) <= m_bytes.size())
            std::memcpy(values.data(), m_bytes.data() + m_at, count * sizeof(T));
        // Advances even when the data ran out, so that later reads fail as well and atEnd() stays
        // false, instead of a smaller read picking up the leftover bytes as if they were its own.
        m_at += count * sizeof(T);
        return values;
    }
    bool atEnd() const { return m_at == m_bytes.size(); }

private:
    std::vector<uint8_t> m_bytes;
    std::size_t m_at = 0;
};

// The model runs once for the suite, through the base's SetUpTestSuite, and the tests read its
// files from the shared folder. The second base supplies the running engine that the buffers need.
class QuantizationModel : public videotest::ReferenceModelTest<QuantizationModel>,
                          protected streamtest::SRunningEngine {
public:
    static constexpr const char* kScript = "talvek/video/quantization_model.py";
};

// Checks the quantised stream of `attribute` (k components) against the model's next block:
// scale and offset, every stored value exactly, the dequantised values within half a step of the
// model's and, truncated as they are, within one step of the source's.
void expectQuantized(const CVertexStreams& streams, unsigned attribute, unsigned record, unsigned k,
                     const std::vector<float>& source, CReader& expected)
{
    const unsigned n = streams.getVertexCount();
    // The four reads follow the order of the model's file. They also come before the ASSERTs
    // below: a failed ASSERT leaves just this function, and the caller then goes on to the next
    // block, which the reader must already have reached.
    const std::vector<float> scale = expected.take<float>(k);
    const std::vector<float> offset = expected.take<float>(k);
    const std::vector<int16_t> stored = expected.take<int16_t>(n * k);
    const std::vector<float> dequantised = expected.take<float>(n * k);
    const SVertexStream* stream = streams.getStream(attribute);
    ASSERT_EQ(stream->ValueType, EVAVT_SHORT);
    ASSERT_EQ(stream->ComponentCount, k);
    // Record 0 belongs to the position and record r to texture-coordinate set r - 1. The flags
    // follow suit: record 2 shifts the flag of set 0 left by one and so tests the flag of set 1.
    const CVertexStreams::STransform& transform = streams.getTransform(record);
    const unsigned flag = record == 0 ? CVertexStreams::EVSF_QUANTIZED_POSITION
                                      : CVertexStreams::EVSF_QUANTIZED_TEXCOORD0 << (record - 1);
    EXPECT_NE(streams.getFlags() & flag, 0u);
    for (unsigned c = 0; c < k; ++c) {
        EXPECT_EQ(axis(transform.Scale, c), scale[c]) << "axis " << c;
        EXPECT_EQ(axis(transform.Offset, c), offset[c]) << "axis " << c;
    }
    for (unsigned i = 0; i < n; ++i) {
        for (unsigned c = 0; c < k; ++c) {
            SCOPED_TRACE(::testing::Message() << "vertex " << i << " axis " << c);
            const int16_t q = valueAt<int16_t>(*stream, i, c);
            EXPECT_EQ(q, stored[i * k + c]);
            const float back = q * axis(transform.Scale, c) + axis(transform.Offset, c);
            EXPECT_LE(std::fabs(back - dequantised[i * k + c]), 0.5f * axis(transform.Scale, c));
            // Truncation can lose nearly a whole step. On an axis from -10 to 30 the step is 40 /
            // 65535 and the offset 10, so 0 becomes -16383.75, is stored as -16383 and comes back
            // as about 0.00046, three quarters of a step away. The factor 1.0001 leaves room for
            // float rounding. A flat axis has scale 0, so there both bounds demand equality.
            EXPECT_LE(std::fabs(double(back) - source[i * k + c]),
                      1.0001 * axis(transform.Scale, c));
        }
    }
}

TEST_F(QuantizationModel, StoredValuesMatchTheModel)
{
    const std::vector<std::string> meshes = cases("mesh");
    // A fixed count makes an empty or shortened manifest fail; otherwise the loop would run fewer
    // times and the test would still pass.
    ASSERT_EQ(meshes.size(), 7u);
    streamtest::CBufferDriver driver;
    // Drops what was logged during set-up, so that the check after the loop covers the conversions
    // alone.
    log.clear();
    for (const std::string& line : meshes) {
        std::istringstream fields(line);
        std::string name;
        unsigned n = 0, normalsTo16 = 0, positionsTo16 = 0;
        // A manifest line holds the name, the vertex count and two 0 or 1 switches, for example
        // "name 24 1 0" for 24 vertices with 16-bit normals and float positions.
        fields >> name >> n >> normalsTo16 >> positionsTo16;
        SCOPED_TRACE(name);
        CReader input(file(name + ".in"));
        // Elements of a braced list are evaluated from left to right, so the reads follow the
        // file: positions, normals, set 0, set 1, colours. The same calls as ordinary function
        // arguments would have no fixed order.
        SMesh mesh{input.take<float>(3 * n), input.take<float>(3 * n), input.take<float>(2 * n),
                   input.take<float>(2 * n), input.take<unsigned char>(4 * n)};
        // Leftover bytes mean that the vertex count in the manifest and the input file disagree,
        // which would make the comparisons below meaningless.
        ASSERT_TRUE(input.atEnd());
        const MeshBufferPtr source = makeMeshBuffer(mesh);
        const MeshBufferPtr quantized = core::createQuantizedBuffer(source.get(), normalsTo16 != 0,
                                                                    positionsTo16 != 0, &driver);
        ASSERT_TRUE(quantized);
        const CVertexStreams& streams = *quantized->getVertexStreams();
        ASSERT_EQ(streams.getVertexCount(), n);

        CReader expected(file(name + ".out"));
        // The output file has a position block only when positions are quantised. Reading one in
        // the other case would take the block of set 0 for it and shift all that follows; the
        // floats are compared with the source instead.
        if (positionsTo16) {
            expectQuantized(streams, EVA_POSITION, 0, 3, mesh.positions, expected);
        } else {
            const SVertexStream* position = streams.getStream(EVA_POSITION);
            EXPECT_EQ(position->ValueType, EVAVT_FLOAT);
            EXPECT_EQ(streams.getFlags() & CVertexStreams::EVSF_QUANTIZED_POSITION, 0u);
            for (unsigned i = 0; i < 3 * n; ++i)
                EXPECT_EQ(valueAt<float>(*position, i / 3, i % 3), mesh.positions[i]);
        }
        expectQuantized(streams, EVA_TEXCOORD0, 1, 2, mesh.uv0, expected);
        expectQuantized(streams, EVA_TEXCOORD1, 2, 2, mesh.uv1, expected);
        const SVertexStream* normal = streams.getStream(EVA_NORMAL);
        const SVertexStream* colour = streams.getStream(EVA_COLOR0);
        // Normals have no scale or offset in the file, just three integers a vertex, as wide as
        // the switch asks. The stream type is asserted first, since valueAt would otherwise read
        // with the wrong width.
        if (normalsTo16) {
            const std::vector<int16_t> stored = expected.take<int16_t>(3 * n);
            ASSERT_EQ(normal->ValueType, EVAVT_SHORT);
            for (unsigned i = 0; i < 3 * n; ++i)
                EXPECT_EQ(valueAt<int16_t>(*normal, i / 3, i % 3), stored[i]) << "normal " << i;
        } else {
            const std::vector<int8_t> stored = expected.take<int8_t>(3 * n);
            ASSERT_EQ(normal->ValueType, EVAVT_BYTE);
            for (unsigned i = 0; i < 3 * n; ++i)
                EXPECT_EQ(valueAt<int8_t>(*normal, i / 3, i % 3), stored[i]) << "normal " << i;
        }
        // Colours are not in the model's file, so it must be used up here. They are expected to
        // come through byte for byte and are checked against the source mesh.
        EXPECT_TRUE(expected.atEnd());
        ASSERT_EQ(colour->ValueType, EVAVT_UBYTE);
        for (unsigned i = 0; i < 4 * n; ++i)
            EXPECT_EQ(valueAt<unsigned char>(*colour, i / 4, i % 4), mesh.colours[i]);
    }
    EXPECT_EQ(log.texts(), std::vector<std::string>());
}

SMesh threeVertices()
{
    // Three vertices as positions, normals, set 0, set 1 and colours: 9, 9, 6 and 6 floats and 12
    // bytes. The tests that use it look at layout and refusals, not at the stored values.
    return {{-10, 0, 1, 30, 1, 2, 5, 2, 3},
            {1, 0, 0, 0, 1, 0, 0, 0, -1},
            {0, 0, 1, 0.5f, 0.25f, 1},
            {-1, -1, 1, 1, 0, 0},
            {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};
}

class QuantizedBuffer : public streamtest::EngineTest {};

// Streams of one source buffer share one new buffer; each starts at the next multiple of its
// value size, in attribute order, and the stride is the sum.
TEST_F(QuantizedBuffer, LayoutKeepsSharedBuffersShared)
{
    struct SLayout {
        unsigned attribute;
        unsigned valueType;
        unsigned offset;
    };
    struct SCase {
        // The stride has no padding at its end: 6 + 4 + 6 + 4 = 20, 6 + 4 + 3 + 4 = 17 and 12 + 4
        // + 3 + 4 = 23. Set 1 is missing from the rows because it has a buffer of its own, checked
        // separately below.
        bool normalsTo16, positionsTo16;
        unsigned stride;
        std::vector<SLayout> shared;
    } const table[] = {
        // Position 6, set 0 4, normal 6, colour 4 bytes.
        {true,
         true,
         20,
         {{EVA_POSITION, EVAVT_SHORT, 0},
          {EVA_TEXCOORD0, EVAVT_SHORT, 6},
          {EVA_NORMAL, EVAVT_SHORT, 10},
          {EVA_COLOR0, EVAVT_UBYTE, 16}}},
        // A 3-byte normal leaves the colour at 13.
        {false,
         true,
         17,
         {{EVA_POSITION, EVAVT_SHORT, 0},
          {EVA_TEXCOORD0, EVAVT_SHORT, 6},
          {EVA_NORMAL, EVAVT_BYTE, 10},
          {EVA_COLOR0, EVAVT_UBYTE, 13}}},
        // Float positions, then shorts at 12, and a byte normal.
        {false,
         false,
         23,
         {{EVA_POSITION, EVAVT_FLOAT, 0},
          {EVA_TEXCOORD0, EVAVT_SHORT, 12},
          {EVA_NORMAL, EVAVT_BYTE, 16},
          {EVA_COLOR0, EVAVT_UBYTE, 19}}},
    };
    // One source serves all rows, so a conversion that changed it would spoil the rows after it;
    // the checks behind the loop look for that.
    const MeshBufferPtr source = makeMeshBuffer(threeVertices());
    const CVertexStreams& from = *source->getVertexStreams();
    streamtest::CBufferDriver driver;
    log.clear();
    for (const SCase& c : table) {
        SCOPED_TRACE(::testing::Message() << c.normalsTo16 << c.positionsTo16);
        // The driver counts over all rows, so the difference is taken: one new buffer for the four
        // interleaved streams and one for set 1.
        const int made = driver.created;
        const MeshBufferPtr quantized =
            core::createQuantizedBuffer(source.get(), c.normalsTo16, c.positionsTo16, &driver);
        ASSERT_TRUE(quantized);
        EXPECT_EQ(driver.created - made, 2);
        const CVertexStreams& streams = *quantized->getVertexStreams();
        EXPECT_EQ(streams.getAttributeMask(), MASK);
        const IBuffer* shared = streams.getStream(EVA_POSITION)->Buffer.get();
        for (const SLayout& layout : c.shared) {
            const SVertexStream* stream = streams.getStream(layout.attribute);
            EXPECT_EQ(stream->Buffer.get(), shared) << layout.attribute;
            EXPECT_EQ(stream->ValueType, layout.valueType) << layout.attribute;
            EXPECT_EQ(stream->Offset, layout.offset) << layout.attribute;
            EXPECT_EQ(stream->Stride, c.stride) << layout.attribute;
            EXPECT_EQ(stream->ComponentCount, from.getStream(layout.attribute)->ComponentCount);
        }
        // Three vertices give 60, 51 and 69 bytes for the three rows, with nothing added after the
        // last vertex.
        EXPECT_EQ(shared->getSize(), 3 * c.stride);
        EXPECT_EQ(shared->getUsage(), EBU_STATIC);
        const SVertexStream* second = streams.getStream(EVA_TEXCOORD1);
        EXPECT_NE(second->Buffer.get(), shared);
        EXPECT_EQ(second->Buffer->getUsage(), EBU_DYNAMIC);
        EXPECT_EQ(second->Offset, 0u);
        // Two shorts make 4 bytes a vertex and 12 for three. The usage is taken from the buffer
        // set 1 came from, so it stays dynamic beside a static shared buffer.
        EXPECT_EQ(second->Stride, 4);
        EXPECT_EQ(second->Buffer->getSize(), 12u);
        // The cast gives both list elements the same type, which the braced list needs to be
        // deduced. The checks show that each new buffer owns its data and is neither of the
        // source's vertex buffers.
        for (const IBuffer* buffer : {shared, static_cast<const IBuffer*>(second->Buffer.get())}) {
            EXPECT_TRUE(buffer->getStateFlags() & IBuffer::ESF_OWNS_DATA);
            EXPECT_NE(buffer, from.getStream(EVA_POSITION)->Buffer.get());
            EXPECT_NE(buffer, from.getStream(EVA_TEXCOORD1)->Buffer.get());
        }
        EXPECT_FALSE(streams.hasFlag(CVertexStreams::EVSF_HOMOGENEOUS));
        EXPECT_TRUE(streams.hasFlag(CVertexStreams::EVSF_CLIENT_DATA));
        EXPECT_EQ(streams.hasFlag(CVertexStreams::EVSF_QUANTIZED_POSITION), c.positionsTo16);
        // The index buffer and values are the source's, the dynamic flag too; no binding.
        EXPECT_EQ(quantized->getPrimitiveStream().IndexBuffer,
                  source->getPrimitiveStream().IndexBuffer);
        EXPECT_EQ(quantized->getPrimitiveStream().IndexCount, 3u);
        EXPECT_EQ(quantized->getPrimitiveStream().VertexEnd, 3u);
        EXPECT_TRUE(quantized->getFlag());
        EXPECT_EQ(quantized->getDriverBinding(), nullptr);
        // The returned pointer holds the sole reference; a higher count would mean a leaked one.
        EXPECT_EQ(quantized->getReferenceCount(), 1);
    }
    // The source is left as it was.
    EXPECT_EQ(from.getStream(EVA_POSITION)->ValueType, EVAVT_FLOAT);
    EXPECT_EQ(from.getFlags() & CVertexStreams::EVSF_QUANTIZED_POSITION, 0u);
    EXPECT_EQ(log.texts(), std::vector<std::string>());
}

// Streams already of an integer type are copied, their records and flags kept; a source
// without texture-coordinate records gets one for every quantised set.
TEST_F(QuantizedBuffer, IntegerSourcesKeepTheirRecords)
{
    const std::vector<short> positions = {-32767, 0, 32767, 100, 200, 300};
    const std::vector<float> uv = {0, 1, 0.5f, 0.5f};
    const streamtest::BufferPtr a = streamtest::bufferOf(positions);
    const streamtest::BufferPtr b = streamtest::bufferOf(uv);
    // No texture-coordinate set counted, so no record for set 0 in the source.
    StreamsPtr streams = CVertexStreams::allocate(2, 1u << EVA_POSITION | 1u << EVA_TEXCOORD0, 0, 2,
                                                  nullptr, nullptr);
    streams->setStream(streams->getStream(EVA_POSITION), {a, 0, EVAVT_SHORT, 3, 6});
    streams->setStream(streams->getStream(EVA_TEXCOORD0), {b, 0, EVAVT_FLOAT, 2, 8});
    // The record and its flag are set by hand because the shorts are supplied ready-made. The six
    // numbers differ from each other, so a swapped axis, or scale taken for offset, would show.
    streams->getTransform(0) = {vector3d<float>(0.5f, 1, 2), vector3d<float>(7, 8, 9)};
    streams->setFlag(CVertexStreams::EVSF_QUANTIZED_POSITION, true);
    const MeshBufferPtr source(new scene::CMeshBuffer(streams, CPrimitiveStream()), false);

    streamtest::CBufferDriver driver;
    log.clear();
    // Asks for 16-bit positions although they are shorts already: the request must not quantise
    // them a second time or replace their record.
    const MeshBufferPtr quantized = core::createQuantizedBuffer(source.get(), true, true, &driver);
    ASSERT_TRUE(quantized);
    const CVertexStreams& out = *quantized->getVertexStreams();
    // The source counted no set, yet the result counts one, as the scale and offset of set 0 need
    // record 1 to live in.
    ASSERT_EQ(out.getTexCoordSetCount(), 1);
    const SVertexStream* position = out.getStream(EVA_POSITION);
    EXPECT_EQ(position->ValueType, EVAVT_SHORT);
    for (unsigned i = 0; i < 6; ++i)
        EXPECT_EQ(valueAt<short>(*position, i / 3, i % 3), positions[i]);
    EXPECT_EQ(out.getTransform(0).Scale, vector3d<float>(0.5f, 1, 2));
    EXPECT_EQ(out.getTransform(0).Offset, vector3d<float>(7, 8, 9));
    EXPECT_TRUE(out.hasFlag(CVertexStreams::EVSF_QUANTIZED_POSITION));
    EXPECT_TRUE(out.hasFlag(CVertexStreams::EVSF_QUANTIZED_TEXCOORD0));
    // u runs from 0 to 0.5 and v from 0.5 to 1, so both have the range 0.5, divided into 65535
    // steps, and the middles 0.25 and 0.75 become the offsets. The third axis is unused and stays
    // 0.
    EXPECT_EQ(out.getTransform(1).Scale, vector3d<float>(0.5f / 65535, 0.5f / 65535, 0));
    EXPECT_EQ(out.getTransform(1).Offset, vector3d<float>(0.25f, 0.75f, 0));
    const SVertexStream* texcoord = out.getStream(EVA_TEXCOORD0);
    // Vertex 0 has the smallest u and the largest v. They lie 32767.5 steps below and above the
    // middle, and truncation brings them to -32767 and 32767.
    EXPECT_EQ(valueAt<short>(*texcoord, 0, 0), -32767);
    EXPECT_EQ(valueAt<short>(*texcoord, 0, 1), 32767);
    EXPECT_EQ(log.texts(), std::vector<std::string>());
}

// One axis of values through quantizeScaleOffset, as 3- and 2-component vectors.
TEST(QuantizeScaleOffset, AxisEdges)
{
    const float step = static_cast<float>(40.0 / 65535.0);
    struct SCase {
        const char* name;
        std::vector<float> values;
        // The scale is the finite range divided by 65535 and the offset its middle. The range from
        // -3.0e38 to 3.0e38 is 6.0e38, more than a float can hold, so the expected scale is worked
        // out in double; the result, about 9.2e33, fits a float again.
        float scale, offset;
        // Values are truncated towards zero, so 0 on the axis from -10 to 30 gives -16383, not
        // -16384. NaN is stored as 0 and infinities go to the ends, without widening the range.
        // With no finite value, or a flat axis, all are stored as 0.
        std::vector<short> stored;
    } const table[] = {
        {"-10 to 30", {-10, 30, 10, 0}, step, 10, {-32767, 32767, 0, -16383}},
        {"flat", {5, 5, 5}, 0, 5, {0, 0, 0}},
        {"NaN and infinities beside the box",
         {-10, NaN, 30, INF, -INF},
         step,
         10,
         {-32767, 0, 32767, 32767, -32767}},
        {"nothing finite", {NaN, INF, -INF}, 0, 0, {0, 0, 0}},
        {"opposite extremes",
         {-3.0e38f, 3.0e38f, 0},
         static_cast<float>(2.0 * double(3.0e38f) / 65535.0),
         0,
         {-32767, 32767, 0}},
        {"nothing", {}, 0, 0, {}},
    };
    for (const SCase& c : table) {
        SCOPED_TRACE(c.name);
        const unsigned n = static_cast<unsigned>(c.values.size());
        // The axis under test is y (of 3) and x (of 2); the others hold 1, a flat axis.
        std::vector<float> three(3 * n + 1, 1.0f), two(2 * n + 1, 1.0f);
        for (unsigned i = 0; i < n; ++i) {
            three[3 * i + 1] = c.values[i];
            two[2 * i] = c.values[i];
        }
        // Strides one short wider than the vectors, to catch a stride taken as the size.
        std::vector<short> out3(4 * n + 1, 99), out2(3 * n + 1, 99);
        // Starting at -1, a value that no expected result has, shows that scale and offset are
        // written even when there are no vertices.
        vector3d<float> scale3(-1, -1, -1), offset3(-1, -1, -1);
        vector2d<float> scale2(-1, -1), offset2(-1, -1);
        // Strides are in bytes: 8 for four output shorts, of which the vector fills three, and 12
        // for three packed input floats. The 2-component call writes two of three shorts in the
        // same way.
        core::quantizeScaleOffset<vector3d<short>, vector3d<float>>(out3.data(), 8, three.data(),
                                                                    12, n, scale3, offset3);
        core::quantizeScaleOffset<vector2d<short>, vector2d<float>>(out2.data(), 6, two.data(), 8,
                                                                    n, scale2, offset2);
        EXPECT_EQ(scale3.Y, c.scale);
        EXPECT_EQ(offset3.Y, c.offset);
        EXPECT_EQ(scale2.X, c.scale);
        EXPECT_EQ(offset2.X, c.offset);
        // The filler axes hold 1 throughout, so their offset is 1 and their scale 0. Without
        // vertices there is no value to take, and the offset is 0.
        const float flatOffset = n ? 1.0f : 0.0f;
        EXPECT_EQ(scale3, vector3d<float>(0, c.scale, 0));
        EXPECT_EQ(offset3, vector3d<float>(flatOffset, c.offset, flatOffset));
        EXPECT_EQ(scale2, vector2d<float>(c.scale, 0));
        EXPECT_EQ(offset2, vector2d<float>(c.offset, flatOffset));
        for (unsigned i = 0; i < n; ++i) {
            EXPECT_EQ(out3[4 * i + 1], c.stored[i]) << i;
            EXPECT_EQ(out2[3 * i], c.stored[i]) << i;
            EXPECT_EQ(out3[4 * i], 0);
            EXPECT_EQ(out3[4 * i + 2], 0);
            EXPECT_EQ(out3[4 * i + 3], 99) << "past the vector";
            EXPECT_EQ(out2[3 * i + 1], 0);
            EXPECT_EQ(out2[3 * i + 2], 99) << "past the vector";
        }
        // The arrays have one element more than the vertices need. It must keep its 99, and it
        // gives the case without vertices something to check.
        EXPECT_EQ(out3[4 * n], 99);
        EXPECT_EQ(out2[3 * n], 99);
    }
}

TEST_F(QuantizedBuffer, InputsWithoutABufferAreRefused)
{
    streamtest::CBufferDriver driver;
    const SMesh mesh = threeVertices();
    struct SCase {
        const char* name;
        // Spoils a good mesh buffer; returns the one to quantise.
        std::function<MeshBufferPtr(MeshBufferPtr)> spoil;
        bool withDriver;
        // The whole expected log of the call, so a second message fails the test just as a missing
        // one does.
        std::string line;
        int failAllocs = 0;
    };
    const SCase table[] = {
        {"null buffer", [](MeshBufferPtr) { return MeshBufferPtr(); }, true,
         "createQuantizedBuffer: no mesh buffer or no driver"},
        {"null driver", [](MeshBufferPtr b) { return b; }, false,
         "createQuantizedBuffer: no mesh buffer or no driver"},
        {"no vertex streams",
         [](MeshBufferPtr b) {
             b->setVertexStreams(nullptr);
             return b;
         },
         true, "createQuantizedBuffer: the mesh buffer has no vertex streams"},
        {"a stream shorter than the vertex count",
         [](MeshBufferPtr b) {
             // The data still holds three vertices. Attribute 0 is the one reported, although the
             // other streams are too short as well.
             b->getVertexStreams()->setVertexCount(4);
             return b;
         },
         true,
         "createQuantizedBuffer: the data of attribute 0 does not hold 4 vertices of its "
         "format"},
        {"an unknown value type",
         [](MeshBufferPtr b) {
             b->getVertexStreams()->getStream(EVA_NORMAL)->ValueType = EVAVT_COUNT;
             return b;
         },
         true,
         "createQuantizedBuffer: the data of attribute 17 does not hold 3 vertices of its "
         "format"},
        // Stride 0 holds any count: only the new buffer's size can refuse it.
        {"a buffer size past 32 bits",
         [](MeshBufferPtr b) {
             CVertexStreams& streams = *b->getVertexStreams();
             for (SVertexStream& stream : streams)
                 stream.Stride = 0;
             // 0x40000000 vertices of 20 bytes are 21474836480 bytes, exactly five times 2^32. A
             // product kept in 32 bits would wrap to 0 and look like an empty buffer.
             streams.setVertexCount(0x40000000u);
             return b;
         },
         true, "createQuantizedBuffer: 1073741824 vertices of 20 bytes do not fit a buffer"},
        {"no memory for the new buffer", [](MeshBufferPtr b) { return b; }, true,
         "createQuantizedBuffer: no memory for a buffer of 60 bytes", 1},
    };
    for (const SCase& c : table) {
        SCOPED_TRACE(c.name);
        log.clear();
        // Built anew for each row because spoil changes it, and before the failure is armed, since
        // makeMeshBuffer allocates from the engine too and would use that failure up.
        const MeshBufferPtr source = c.spoil(makeMeshBuffer(mesh));
        testsupport::failNextTalvekAllocs(c.failAllocs);
        EXPECT_FALSE(core::createQuantizedBuffer(source.get(), true, true,
                                                 c.withDriver ? &driver : nullptr));
        // Disarms a failure that was not used, so that it cannot hit the mesh buffer of the next
        // row.
        testsupport::failNextTalvekAllocs(0);
        EXPECT_EQ(log.texts(), std::vector<std::string>{c.line});
    }
}

}  // namespace
