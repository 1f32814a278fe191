// Mesh buffers made from Collada geometry records: both vertex layouts, the texture-set gap, one
// shared vertex buffer, the index width, the primitive kinds, dequantisation, the binding rules
// of the buffer configurations, and records that cannot be drawn.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "talvek/collada/SMeshRecords.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/video/CNullDriver.h"
#include "talvek/video/StreamTestSupport.h"
#include "testsupport/talvek/Adopt.h"

namespace {

using namespace talvek;
using namespace talvek::video;
using boost::intrusive_ptr;
using collada::SBufferConfig;
using collada::SMesh;
using scene::CMeshBuffer;

// Client buffers that count the bindings and unbindings asked of them; a binding makes a
// driver-side object (of no storage).
class CBindCountingBuffer : public CNullDriver::CBuffer {
public:
    using CBuffer::CBuffer;
    // Calls no base version: the counts, the last argument and the flag are the whole effect. The
    // flag rises here and falls in unbindImpl, so it follows whichever of the two ran last.
    void bindImpl(bool dropClientData) override
    {
        ++binds;
        lastArgument = dropClientData;
        setFlag(ESF_HAS_DRIVER_OBJECT, true);
    }
    void unbindImpl() override
    {
        ++unbinds;
        setFlag(ESF_HAS_DRIVER_OBJECT, false);
    }
    int binds = 0;
    int unbinds = 0;
    bool lastArgument = false;
};

// Hands out CBindCountingBuffer objects for every request, which is what lets the tests
// static_cast the buffers found in the mesh records to that type and read their counters.
class CCountingDriver : public streamtest::CBufferDriver {
public:
    streamtest::BufferPtr createBuffer(E_BUFFER_TYPE type, E_BUFFER_USAGE usage, unsigned size,
                                       void* data, bool takeOwnership) override
    {
        // The override does not go through the base, so it has to raise the inherited counter
        // itself.
        ++created;
        // Sizes are kept in order of creation, so a test can tell vertex buffers from index
        // buffers by their place in the list.
        sizes.push_back(size);
        return adoptBuffer(new CBindCountingBuffer(type, usage, size, data, takeOwnership));
    }
    static streamtest::BufferPtr adoptBuffer(IBuffer* buffer)
    {
        // False means no reference is added: the pointer takes over the one the new buffer starts
        // with. Adding another would keep the buffer alive after its last pointer had gone.
        return streamtest::BufferPtr(buffer, false);
    }
    std::vector<unsigned> sizes;
};

// The records built here hold raw pointers into the fixture's vectors, index array and
// dequantisation, so those members must stay in place while a mesh is in use. A test that resizes
// a vector has to set Data again.
class ColladaMeshBuffer : public streamtest::EngineTest {
protected:
    // Four interleaved vertices: position (3 floats) at 0, texture coordinates (2 floats) at 12,
    // stride 20; positions quantised.
    SMesh interleaved()
    {
        SMesh mesh;
        mesh.Interleaved = true;
        mesh.VertexCount = 4;
        mesh.Vertices.Stride = 20;
        mesh.Vertices.Offsets[collada::EMA_TEXCOORD0] = 12;
        // Texture set 2 is fully described, with offset, type and component count. When it is
        // missing from a mesh buffer's streams, the cause is therefore the absent set 1 and not an
        // incomplete record.
        mesh.Vertices.Offsets[collada::EMA_TEXCOORD2] = 12;
        mesh.Vertices.ValueTypes[collada::EMA_POSITION] = EVAVT_FLOAT;
        mesh.Vertices.ValueTypes[collada::EMA_TEXCOORD0] = EVAVT_FLOAT;
        mesh.Vertices.ValueTypes[collada::EMA_TEXCOORD2] = EVAVT_FLOAT;
        mesh.Vertices.ComponentCounts[collada::EMA_POSITION] = 3;
        mesh.Vertices.ComponentCounts[collada::EMA_TEXCOORD0] = 2;
        mesh.Vertices.ComponentCounts[collada::EMA_TEXCOORD2] = 2;
        // Only the position gets a dequantisation, so the quantised flag is expected for it and
        // not for the texture coordinates.
        mesh.Vertices.Dequantization[collada::EMA_POSITION] = &positionScale;
        mesh.Vertices.Data = vertexBytes.data();
        mesh.Vertices.DataSize = static_cast<std::uint32_t>(vertexBytes.size());
        // The two records differ in the last entry: this one names a source for set 2 behind the
        // gap, the next one names none. Both are expected to work from the same vertex data.
        mesh.Buffers.push_back(triangles({0, 0, -1, 0}));
        mesh.Buffers.push_back(triangles({0, 0, -1, -1}));
        mesh.Buffers.back().PrimitiveKind = 1;
        return mesh;
    }
    // Four positions of three floats.
    collada::SVertexSource positionSource()
    {
        collada::SVertexSource source;
        source.ValueType = EVAVT_FLOAT;
        source.ComponentCount = 3;
        // Counts single floats, not vertices: 4 positions of 3 floats make 12 values, and at 4
        // bytes each the 48 bytes of DataSize.
        source.ValueCount = 12;
        source.Data = positions.data();
        source.DataSize = 48;
        return source;
    }
    // Sources of position, first texture set, texture set 1 (absent) and 2.
    collada::SMeshBuffer triangles(std::vector<int> sources)
    {
        collada::SMeshBuffer record;
        // Entries past the end of the list keep the record's default, which the tests passing {0}
        // rely on to mean that the attribute is absent.
        for (std::size_t i = 0; i < sources.size(); ++i)
            record.Sources[i] = sources[i];
        record.FirstVertex = 0;
        // The last vertex is inclusive, while the primitive stream's VertexEnd is exclusive: 3
        // here becomes 4 there.
        record.LastVertex = 3;
        record.IndexCount = 6;
        record.IndexData = indices;
        // The member is a true array, so sizeof gives all 6 * 2 = 12 bytes. Were it a pointer or a
        // vector, this would measure the handle instead of the data.
        record.IndexDataSize = sizeof indices;
        return record;
    }

    CCountingDriver driver;
    // 80 bytes are 4 vertices at the stride of 20.
    std::vector<unsigned char> vertexBytes = std::vector<unsigned char>(80, 0);
    std::vector<float> positions = std::vector<float>(12, 1.0f);
    std::vector<float> normals = std::vector<float>(12, 0.5f);
    const unsigned short indices[6] = {0, 1, 2, 0, 2, 3};
    collada::SDequantization positionScale{{2, 2, 2}, {1, 0, -1}};
    SBufferConfig config;
};

TEST_F(ColladaMeshBuffer, InterleavedBuffersShareOneVertexBufferAndStopAtTheTextureGap)
{
    SMesh mesh = interleaved();
    // The constructor leaves the buffers it makes in the mesh's records. The second mesh buffer
    // finds the vertex buffer there, so the mesh object has to be the same one for both.
    auto first = testsupport::adopt(new CMeshBuffer(&driver, mesh, 0, config, config));
    auto second = testsupport::adopt(new CMeshBuffer(&driver, mesh, 1, config, config));
    // One vertex buffer and one index buffer per mesh buffer.
    EXPECT_EQ(driver.created, 3);
    // In order: the shared vertices, then the 12 index bytes of the first and of the second mesh
    // buffer.
    EXPECT_EQ(driver.sizes, (std::vector<unsigned>{80, 12, 12}));
    const CVertexStreams& streams = *first->getVertexStreams();
    // The record names source 0 for set 2 as well, but set 1 is -1, and the texture sets end at
    // that first gap.
    EXPECT_EQ(streams.getAttributeMask(), (1u << EVA_POSITION) | (1u << EVA_TEXCOORD0));
    EXPECT_EQ(streams.getVertexCount(), 4u);
    EXPECT_EQ(streams.getStream(EVA_POSITION)->Buffer, mesh.Vertices.Buffer);
    EXPECT_EQ(second->getVertexStreams()->getStream(EVA_POSITION)->Buffer, mesh.Vertices.Buffer);
    EXPECT_EQ(streams.getStream(EVA_TEXCOORD0)->Offset, 12u);
    EXPECT_EQ(streams.getStream(EVA_TEXCOORD0)->Stride, 20u);
    EXPECT_TRUE(streams.hasFlag(CVertexStreams::EVSF_QUANTIZED_POSITION));
    EXPECT_FALSE(streams.hasFlag(CVertexStreams::EVSF_QUANTIZED_TEXCOORD0));
    EXPECT_EQ(streams.getTransform(0).Scale, core::vector3d<float>(2, 2, 2));
    EXPECT_EQ(streams.getTransform(0).Offset, core::vector3d<float>(1, 0, -1));

    const CPrimitiveStream& p = first->getPrimitiveStream();
    EXPECT_EQ(p.IndexBuffer, mesh.Buffers[0].IndexBuffer);
    EXPECT_EQ(p.IndexCount, 6u);
    EXPECT_EQ(p.VertexStart, 0u);
    EXPECT_EQ(p.VertexEnd, 4u);
    EXPECT_EQ(p.IndexType, EIT_16BIT);
    EXPECT_EQ(p.PrimitiveType, EPT_TRIANGLES);
    EXPECT_EQ(second->getPrimitiveStream().PrimitiveType, EPT_TRIANGLE_STRIP);

    // Made again from the same records, nothing new is created.
    auto again = testsupport::adopt(new CMeshBuffer(&driver, mesh, 0, config, config));
    // Vertex and index buffers are both found in the records, so the count stays at 3.
    EXPECT_EQ(driver.created, 3);
}

TEST_F(ColladaMeshBuffer, PrimitiveKindsMapToTheirTypes)
{
    // The position in this array is the primitive kind stored in the record, so kind 3, for
    // example, has to give EPT_LINE_STRIP.
    const E_PRIMITIVE_TYPE types[] = {EPT_TRIANGLES, EPT_TRIANGLE_STRIP, EPT_LINES, EPT_LINE_STRIP,
                                      EPT_LINE_LOOP};
    for (std::uint32_t kind = 0; kind < 5; ++kind) {
        // A new mesh for each kind keeps buffers cached by the previous pass out of this one.
        SMesh mesh = interleaved();
        mesh.Buffers[0].PrimitiveKind = kind;
        CMeshBuffer buffer(&driver, mesh, 0, config, config);
        EXPECT_EQ(buffer.getPrimitiveStream().PrimitiveType, types[kind]) << kind;
        buffer.grab();
        buffer.drop();  // back at one reference: the stack object stays
    }
}

TEST_F(ColladaMeshBuffer, SeparateSourcesGetBuffersOfTheirOwn)
{
    SMesh mesh;
    mesh.Sources.push_back(positionSource());
    mesh.Sources.push_back(positionSource());
    mesh.Sources[1].Data = normals.data();
    mesh.Buffers.push_back(triangles({0}));
    mesh.Buffers.back().Sources[collada::EMA_NORMAL] = 1;
    auto buffer = testsupport::adopt(new CMeshBuffer(&driver, mesh, 0, config, config));
    const CVertexStreams& streams = *buffer->getVertexStreams();
    EXPECT_EQ(streams.getAttributeMask(), (1u << EVA_POSITION) | (1u << EVA_NORMAL));
    // VertexCount is left unset in this mesh and the streams report 0, yet the range to draw still
    // comes from the mesh buffer's own record: LastVertex 3 gives the VertexEnd of 4 checked
    // below.
    EXPECT_EQ(streams.getVertexCount(), 0u);
    EXPECT_EQ(streams.getStream(EVA_NORMAL)->Buffer, mesh.Sources[1].Buffer);
    // No stride is given for a separate source, so the values count as tightly packed: 3 floats *
    // 4 bytes.
    EXPECT_EQ(streams.getStream(EVA_NORMAL)->Stride, 12u);
    EXPECT_EQ(driver.sizes, (std::vector<unsigned>{48, 48, 12}));
    EXPECT_EQ(buffer->getPrimitiveStream().VertexEnd, 4u);
}

TEST_F(ColladaMeshBuffer, VerticesPast65535Get32BitIndices)
{
    SMesh mesh = interleaved();
    mesh.VertexCount = 70001;
    vertexBytes.assign(20u * 70001u, 0);
    // Growing the vector to 20 * 70001 = 1400020 bytes moves its storage, so the pointer set by
    // interleaved() no longer holds and must be taken again along with the size.
    mesh.Vertices.Data = vertexBytes.data();
    mesh.Vertices.DataSize = static_cast<std::uint32_t>(vertexBytes.size());
    const std::vector<std::uint32_t> wide = {0, 69999, 70000};
    mesh.Buffers[0].LastVertex = 70000;
    mesh.Buffers[0].IndexCount = 3;
    mesh.Buffers[0].IndexData = wide.data();
    // Three indices of 4 bytes. Read as 16-bit they would need only 6, so the size in the record
    // has to match the width that the vertex range calls for.
    mesh.Buffers[0].IndexDataSize = 12;
    auto buffer = testsupport::adopt(new CMeshBuffer(&driver, mesh, 0, config, config));
    EXPECT_EQ(buffer->getPrimitiveStream().IndexType, EIT_32BIT);
    EXPECT_EQ(mesh.Buffers[0].IndexBuffer->getSize(), 12u);
    EXPECT_EQ(buffer->getPrimitiveStream().VertexEnd, 70001u);
}

TEST_F(ColladaMeshBuffer, BindNowBindsOnceAndNeverClientMemory)
{
    SMesh mesh = interleaved();
    SBufferConfig bindNow;
    bindNow.Usage = EBU_STATIC;
    bindNow.BindNow = true;
    bindNow.BindArgument = true;
    auto buffer = testsupport::adopt(new CMeshBuffer(&driver, mesh, 0, bindNow, bindNow));
    auto* vertices = static_cast<CBindCountingBuffer*>(mesh.Vertices.Buffer.get());
    auto* indexBuffer = static_cast<CBindCountingBuffer*>(mesh.Buffers[0].IndexBuffer.get());
    EXPECT_EQ(vertices->getUsage(), EBU_STATIC);
    EXPECT_EQ(vertices->binds, 1);
    // The default is false, so true shows that BindArgument was passed on to bindImpl.
    EXPECT_TRUE(vertices->lastArgument);
    EXPECT_EQ(indexBuffer->binds, 1);

    SMesh client = interleaved();
    // Usage keeps its default, client memory, for which the request to bind at once has no effect.
    SBufferConfig clientBindNow;
    clientBindNow.BindNow = true;
    auto other =
        testsupport::adopt(new CMeshBuffer(&driver, client, 0, clientBindNow, clientBindNow));
    EXPECT_EQ(static_cast<CBindCountingBuffer*>(client.Vertices.Buffer.get())->binds, 0);
}

TEST_F(ColladaMeshBuffer, CachedBuffersTakeTheUsageOfTheConfiguration)
{
    SMesh mesh = interleaved();
    auto client = testsupport::adopt(new CMeshBuffer(&driver, mesh, 0, config, config));
    auto* vertices = static_cast<CBindCountingBuffer*>(mesh.Vertices.Buffer.get());
    auto* indexBuffer = static_cast<CBindCountingBuffer*>(mesh.Buffers[0].IndexBuffer.get());
    // Both asserts fix the starting point: client usage and no dirty flag. The flag found after
    // the next construction must then come from the change of usage.
    ASSERT_EQ(vertices->getUsage(), EBU_CLIENT);
    ASSERT_EQ(vertices->getStateFlags() & IBuffer::ESF_DIRTY, 0);

    // Made again for the driver and bound at once: marked for upload, then bound.
    SBufferConfig bindNow;
    bindNow.Usage = EBU_STATIC;
    bindNow.BindNow = true;
    auto bound = testsupport::adopt(new CMeshBuffer(&driver, mesh, 0, bindNow, bindNow));
    for (CBindCountingBuffer* buffer : {vertices, indexBuffer}) {
        EXPECT_EQ(buffer->getUsage(), EBU_STATIC);
        // The counting bindImpl uploads nothing and leaves this flag alone, so the mark can still
        // be seen after the bind.
        EXPECT_NE(buffer->getStateFlags() & IBuffer::ESF_DIRTY, 0);
        EXPECT_EQ(buffer->binds, 1);
    }

    // Back to client memory: the driver-side objects go, nothing is marked, nothing binds.
    SBufferConfig clientBindNow;
    clientBindNow.BindNow = true;
    // One configuration asks for binding at once and the other does not, but both are client
    // memory, so the two buffers are expected to end up alike.
    auto again = testsupport::adopt(new CMeshBuffer(&driver, mesh, 0, clientBindNow, config));
    for (CBindCountingBuffer* buffer : {vertices, indexBuffer}) {
        EXPECT_EQ(buffer->getUsage(), EBU_CLIENT);
        EXPECT_EQ(buffer->unbinds, 1);
        EXPECT_EQ(buffer->getStateFlags() & IBuffer::ESF_DIRTY, 0);
        EXPECT_EQ(buffer->binds, 1);
    }
    // Three constructions, still one vertex and one index buffer: the cached objects changed usage
    // in place.
    EXPECT_EQ(driver.created, 2);
}

TEST_F(ColladaMeshBuffer, RecordsThatCannotBeDrawnGiveEmptyPrimitivesAndLog)
{
    struct SCase {
        const char* Name;
        void (*Spoil)(SMesh&);
        unsigned Mask;
        const char* Line;
    };
    // Each case spoils one field of a good record, several by the smallest step: 47 of 48 data
    // bytes, 11 of 12 index bytes, vertex 4 where the last is 3. Mask is 0 when the position
    // itself is lost, and keeps the position bit when only the primitives are at fault.
    const SCase cases[] = {
        {"missing source", [](SMesh& m) { m.Sources.clear(); }, 0,
         "CMeshBuffer: attribute 0 names source 0 of 0"},
        {"value type 255", [](SMesh& m) { m.Sources[0].ValueType = 255; }, 0,
         "CMeshBuffer: attribute 0 has value type 255"},
        {"short data", [](SMesh& m) { m.Sources[0].DataSize = 47; }, 0,
         "CMeshBuffer: attribute 0 lies outside its source's data"},
        {"short indices", [](SMesh& m) { m.Buffers[0].IndexDataSize = 11; }, 1u << EVA_POSITION,
         "CMeshBuffer: mesh buffer 0 reaches past its data"},
        {"vertices past the data", [](SMesh& m) { m.Buffers[0].LastVertex = 4; },
         1u << EVA_POSITION, "CMeshBuffer: mesh buffer 0 reaches past its data"},
        {"kind 7", [](SMesh& m) { m.Buffers[0].PrimitiveKind = 7; }, 1u << EVA_POSITION,
         "CMeshBuffer: mesh buffer 0 has primitive kind 7"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.Name);
        SMesh mesh;
        mesh.Sources.push_back(positionSource());
        mesh.Buffers.push_back(triangles({0}));
        c.Spoil(mesh);
        log.clear();
        auto buffer = testsupport::adopt(new CMeshBuffer(&driver, mesh, 0, config, config));
        ASSERT_NE(buffer->getVertexStreams(), nullptr);
        EXPECT_EQ(buffer->getVertexStreams()->getActiveAttributeMask(), c.Mask);
        EXPECT_EQ(buffer->getPrimitiveStream().IndexCount, 0u);
        EXPECT_EQ(buffer->getPrimitiveStream().IndexBuffer, nullptr);
        std::vector<std::string> expected{c.Line};
        // Losing the position is reported twice: first the reason for the attribute, then the mesh
        // buffer left without one.
        if (c.Mask == 0)
            expected.push_back("CMeshBuffer: mesh buffer 0 has no position");
        EXPECT_EQ(log.texts(), expected);
    }
    SMesh none;
    log.clear();
    auto missing = testsupport::adopt(new CMeshBuffer(&driver, none, 3, config, config));
    // An index past the end of the mesh's list gives no streams at all, unlike the spoiled records
    // above, which still have a streams object.
    EXPECT_EQ(missing->getVertexStreams(), nullptr);
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"CMeshBuffer: no mesh buffer 3"}));
}

}  // namespace
