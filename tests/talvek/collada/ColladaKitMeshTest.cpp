// Meshes of the geometries of a loaded kit document: each vertex layout read from the file's
// records (the streams over the file's own bytes, dequantisation, the index buffer), one runtime
// mesh per geometry whose buffers every mesh and clone of it shares, and geometries that give no
// mesh or no drawable buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "talvek/collada/CColladaDatabase.h"
#include "talvek/collada/CMesh.h"
#include "talvek/collada/CResFileManager.h"
#include "talvek/scene/BuiltInNodeTestSupport.h"
#include "talvek/scene/CMeshBuffer.h"
#include "testsupport/LogCapture.h"
#include "testsupport/talvek/KitDocuments.h"
#include "testsupport/talvek/ScopedEngineLogger.h"

namespace {

using namespace talvek;
using boost::intrusive_ptr;
namespace bdae = databuild::bdae;
namespace L = databuild::layout::bdae;

// Three corners as x, y, z triples, flattened: (0, 0, 0), (1, 0, 0) and (0, 1, 0). The normals
// below all point along +z.
const std::vector<double> kPositions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
const std::vector<double> kNormals = {0, 0, 1, 0, 0, 1, 0, 0, 1};

// Narrows each value to a 32-bit float and copies its bytes in the machine's own order, so three
// values give 12 bytes. The result serves both to build vertex data and to compare it byte for
// byte.
std::vector<std::uint8_t> floatsOf(const std::vector<double>& values)
{
    std::vector<std::uint8_t> bytes(values.size() * 4);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const float f = static_cast<float>(values[i]);
        std::memcpy(&bytes[4 * i], &f, 4);
    }
    return bytes;
}

// One triangle over vertices 0 to 2, lastVertex being inclusive. Slot 0 of sources takes the
// position and slot 5 the normal, the same numbers that start the attribute entries of the
// interleaved layouts; -1 leaves the attribute without a source.
bdae::MeshBuffer triangle(int positionSource, int normalSource)
{
    bdae::MeshBuffer buffer;
    buffer.sources[0] = static_cast<std::int8_t>(positionSource);
    buffer.sources[5] = static_cast<std::int8_t>(normalSource);
    buffer.lastVertex = 2;
    buffer.indices = {0, 1, 2};
    return buffer;
}

// The order of the geometries counts: the cut-data test reaches the interleaved one as
// geometries[1].
bdae::Document document()
{
    bdae::Geometry separate;
    separate.id = "separate";
    separate.streams = {{L::Float, 3, kPositions}, {L::Float, 3, kNormals}};
    separate.buffers = {triangle(0, 1)};
    separate.box = {0, 0, 0, 1, 1, 0};

    bdae::Geometry interleaved;
    interleaved.id = "interleaved";
    interleaved.interleaved = true;
    interleaved.vertexCount = 3;
    // 12 bytes of position and 12 of normal per vertex, so the normal starts at offset 12 and the
    // three vertices take 72 bytes.
    interleaved.stride = 24;
    interleaved.attributes = {{0, 0, L::Float, 3, std::nullopt},
                              {5, 12, L::Float, 3, std::nullopt}};
    for (unsigned v = 0; v < 3; ++v) {
        const std::vector<std::uint8_t> position =
            floatsOf({kPositions.begin() + 3 * v, kPositions.begin() + 3 * v + 3});
        const std::vector<std::uint8_t> normal =
            floatsOf({kNormals.begin() + 3 * v, kNormals.begin() + 3 * v + 3});
        interleaved.vertices.insert(interleaved.vertices.end(), position.begin(), position.end());
        interleaved.vertices.insert(interleaved.vertices.end(), normal.begin(), normal.end());
    }
    interleaved.buffers = {triangle(0, 0)};

    // Shorts 0 and 2 stand for 1 and 2 (x 0.5 + 1).
    bdae::Geometry quantised;
    quantised.id = "quantised";
    quantised.interleaved = true;
    quantised.vertexCount = 3;
    quantised.stride = 8;
    quantised.attributes = {{0, 0, L::S16, 3, std::array<float, 6>{0.5f, 0.5f, 0.5f, 1, 1, 1}}};
    // Each group of 8 bytes is three little-endian shorts and 2 bytes of padding. Vertex 1 starts
    // with the bytes 2, 0, the short 2, so its x is 2 x 0.5 + 1 = 2; the vertices stand for (1, 1,
    // 1), (2, 1, 1) and (1, 2, 1).
    quantised.vertices = {0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0};
    quantised.buffers = {triangle(0, -1)};

    bdae::Geometry notAMesh;
    notAMesh.id = "spline";
    notAMesh.kind = 1;

    bdae::Document document;
    document.geometries = {separate, interleaved, quantised, notAMesh};
    return document;
}

class ColladaKitMesh : public nodetest::NodeTest {
protected:
    const collada::SGeometry* geometry(const char* id) const { return database.getGeometry(id); }
    // Makes a new mesh on every call; id has to name a geometry of the document, because the
    // lookup's result is dereferenced directly.
    intrusive_ptr<collada::CMesh> meshOf(const char* id)
    {
        return new collada::CMesh(database, &driver, *geometry(id), config, config);
    }
    // The bytes a stream of buffer 0 reads, from its first vertex on.
    static std::vector<std::uint8_t> streamBytes(const scene::CMeshBuffer& buffer,
                                                 unsigned attribute, std::size_t size)
    {
        // size is the byte count for all three vertices, so 36 means 12 bytes from each. Stepping
        // by the stride skips the neighbouring attribute, which lets a separate and an interleaved
        // stream give the same result.
        const video::SVertexStream* stream = buffer.getVertexStreams()->getStream(attribute);
        const auto* data = static_cast<const std::uint8_t*>(stream->Buffer->getData());
        std::vector<std::uint8_t> bytes;
        for (unsigned v = 0; v < 3; ++v)
            bytes.insert(bytes.end(), data + stream->Offset + v * stream->Stride,
                         data + stream->Offset + v * stream->Stride + size / 3);
        return bytes;
    }

    // Declared before database, whose initialiser loads the document through it; members are built
    // in this order and destroyed in reverse.
    collada::CResFileManager files{nullptr};
    collada::CColladaDatabase database{intrusive_ptr<collada::CResFile>(
        testsupport::loadDocument(files, "mesh.bdae", document()))};
    collada::SBufferConfig config;
};

TEST_F(ColladaKitMesh, EachLayoutReadsTheFilesOwnVerticesAndIndices)
{
    ASSERT_TRUE(database.hasData());
    for (const char* id : {"separate", "interleaved", "quantised"}) {
        SCOPED_TRACE(id);
        const intrusive_ptr<collada::CMesh> mesh = meshOf(id);
        EXPECT_STREQ(mesh->getName(), id);
        ASSERT_EQ(mesh->getMeshBufferCount(), 1u);
        const intrusive_ptr<scene::CMeshBuffer> buffer = mesh->getMeshBuffer(0);
        ASSERT_NE(buffer, nullptr);
        const video::CPrimitiveStream& primitives = buffer->getPrimitiveStream();
        EXPECT_EQ(primitives.IndexCount, 3u);
        const auto* indices = static_cast<const std::uint16_t*>(primitives.IndexBuffer->getData());
        EXPECT_EQ(std::vector<std::uint16_t>(indices, indices + 3),
                  (std::vector<std::uint16_t>{0, 1, 2}));
        // For shorts the scale and offset are given as a transform beside the stream, so that is
        // checked in place of float bytes.
        if (std::string(id) == "quantised") {
            const auto& transform = buffer->getVertexStreams()->getTransform(0);
            EXPECT_EQ(transform.Scale, core::vector3d<float>(0.5f, 0.5f, 0.5f));
            EXPECT_EQ(transform.Offset, core::vector3d<float>(1, 1, 1));
            continue;
        }
        EXPECT_EQ(streamBytes(*buffer, video::EVA_POSITION, 36), floatsOf(kPositions));
        EXPECT_EQ(streamBytes(*buffer, video::EVA_NORMAL, 36), floatsOf(kNormals));
    }
    EXPECT_EQ(meshOf("separate")->getBoundingBox(), core::aabbox3d<float>({0, 0, 0}, {1, 1, 0}));
}

TEST_F(ColladaKitMesh, MeshesOfOneGeometryAndTheirClonesShareItsBuffers)
{
    const intrusive_ptr<collada::CMesh> first = meshOf("interleaved");
    const intrusive_ptr<collada::CMesh> second = meshOf("interleaved");
    const intrusive_ptr<scene::IMesh> clone = first->clone();
    const auto vertices = [](const scene::IMesh& mesh) {
        return mesh.getMeshBuffer(0)->getVertexStreams()->getStream(video::EVA_POSITION)->Buffer;
    };
    // Two meshes have their own buffer objects over the same vertex data, while a clone shares
    // even the buffer object.
    EXPECT_NE(first->getMeshBuffer(0), second->getMeshBuffer(0));
    EXPECT_EQ(vertices(*first), vertices(*second));
    EXPECT_EQ(clone->getMeshBuffer(0), first->getMeshBuffer(0));
    // The file's runtime mesh for a geometry is not made anew per lookup: asking twice returns the
    // same object.
    EXPECT_EQ(database.getResFile()->getMesh(geometry("interleaved")),
              database.getResFile()->getMesh(geometry("interleaved")));
}

TEST_F(ColladaKitMesh, GeometriesWithoutAMeshOrWithCutDataGiveNoBuffer)
{
    testsupport::ScopedEngineLogger logger;
    testsupport::LogCapture log;
    EXPECT_EQ(meshOf("spline")->getMeshBufferCount(), 0u);
    EXPECT_TRUE(log.contains("CMesh: geometry spline of this file has no mesh"));

    bdae::Hooks hooks;
    // Leaves 20 bytes of vertex data where the three vertices need 72, less than even one 24-byte
    // vertex.
    hooks.dataBytes["geometries[1].vertices"] = 20;
    std::vector<std::uint8_t> bytes = bdae::write(document(), hooks);
    io::CMemoryReadFile* file =
        new io::CMemoryReadFile(bytes.data(), static_cast<long>(bytes.size()), "cut.bdae", false);
    const collada::CColladaDatabase cut(
        intrusive_ptr<collada::CResFile>(files.get(file, true, false)));
    file->drop();
    ASSERT_TRUE(cut.hasData());
    const intrusive_ptr<collada::CMesh> mesh(
        new collada::CMesh(cut, &driver, *cut.getGeometry("interleaved"), config, config));
    ASSERT_EQ(mesh->getMeshBufferCount(), 1u);
    // The slot of the buffer that could not be read stays, holding null, so the count alone does
    // not tell a caller that a buffer can be drawn.
    EXPECT_EQ(mesh->getMeshBuffer(0), nullptr);
}

}  // namespace
