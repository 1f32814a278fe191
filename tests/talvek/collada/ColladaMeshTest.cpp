// The Collada static mesh: one engine buffer per buffer record in each vertex layout, the box and
// name it is given, records it cannot draw left empty at their index, the file it keeps loaded,
// material slots, and clones that share buffers but not slots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ColladaMeshTestSupport.h"
#include "talvek/collada/CMesh.h"
#include "talvek/scene/BuiltInNodeTestSupport.h"
#include "talvek/scene/CMeshBuffer.h"
#include "testsupport/talvek/Adopt.h"

namespace {

using namespace talvek;
using boost::intrusive_ptr;
using collada::CMesh;
using colladatest::CCubeRecords;
using testsupport::adopt;
using MaterialPtr = intrusive_ptr<video::CMaterial>;
using MapPtr = intrusive_ptr<video::CMaterialVertexAttributeMap>;

// The mesh records are built in memory by CCubeRecords, one buffer record for each size in its
// list, and the database supplies the resource file that the meshes hold. The tests can therefore
// alter a record before the mesh is made from it.
class ColladaMesh : public nodetest::NodeTest {
protected:
    intrusive_ptr<CMesh> meshOf(CCubeRecords& records, const char* name = "cube-geometry")
    {
        // A new mesh starts with a count of 0, so this pointer becomes its sole owner and no adopt
        // is needed.
        return intrusive_ptr<CMesh>(
            new CMesh(database, &driver, name, records.Mesh, config, config));
    }

    // Must stay ahead of database, which is built from it.
    collada::CResFileManager files{nullptr};
    collada::CColladaDatabase database = colladatest::documentDatabase(files);
    collada::SBufferConfig config;
};

TEST_F(ColladaMesh, EachLayoutGivesOneBufferPerRecordOverTheRecordsBuffers)
{
    const unsigned position = 1u << video::EVA_POSITION;
    const unsigned normal = 1u << video::EVA_NORMAL;
    // The vertex count is that of the whole block that the records share: two records of 8
    // vertices give 16. With separate sources the streams report 0. The quantised layout carries
    // positions alone, so its mask lacks the normal bit.
    const struct {
        colladatest::E_LAYOUT Layout;
        unsigned Attributes;
        bool Quantised;
        unsigned VertexCount;
    } cases[] = {
        {colladatest::LAYOUT_SEPARATE, position | normal, false, 0},
        {colladatest::LAYOUT_INTERLEAVED, position | normal, false, 16},
        {colladatest::LAYOUT_QUANTISED, position, true, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(colladatest::LAYOUT_NAMES[c.Layout]);
        // The larger of the two sizes sets the expected box: 3 / 2 = 1.5 to each side of the
        // origin.
        CCubeRecords records(c.Layout, {1.0f, 3.0f});
        // Held as a raw pointer for a moment so that the count of 0 can be seen before the first
        // owner takes it.
        CMesh* raw = new CMesh(database, &driver, "cube-geometry", records.Mesh, config, config);
        EXPECT_EQ(raw->getReferenceCount(), 0);
        const intrusive_ptr<CMesh> mesh(raw);
        EXPECT_EQ(mesh->getType(), collada::EMT_MESH);
        EXPECT_STREQ(mesh->getName(), "cube-geometry");
        EXPECT_EQ(mesh->getPreparedBuffers(), 0u);
        EXPECT_EQ(mesh->getBoundingBox().MinEdge, core::vector3d<float>(-1.5f, -1.5f, -1.5f));
        EXPECT_EQ(mesh->getBoundingBox().MaxEdge, core::vector3d<float>(1.5f, 1.5f, 1.5f));
        ASSERT_EQ(mesh->getMeshBufferCount(), 2u);
        for (unsigned j = 0; j < 2; ++j) {
            SCOPED_TRACE(j);
            const intrusive_ptr<scene::CMeshBuffer> buffer = mesh->getMeshBuffer(j);
            ASSERT_TRUE(buffer);
            EXPECT_EQ(mesh->getMaterial(j), nullptr);
            EXPECT_EQ(mesh->getMaterialVertexAttributeMap(j), nullptr);
            const video::CVertexStreams& streams = *buffer->getVertexStreams();
            EXPECT_EQ(streams.getActiveAttributeMask(), c.Attributes);
            EXPECT_EQ(streams.hasFlag(video::CVertexStreams::EVSF_QUANTIZED_POSITION), c.Quantised);
            EXPECT_EQ(streams.getVertexCount(), c.VertexCount);
            const video::CPrimitiveStream& primitives = buffer->getPrimitiveStream();
            // The same buffer object as in the record, not a copy of the indices.
            EXPECT_EQ(primitives.IndexBuffer, records.Mesh.Buffers[j].IndexBuffer);
            // A cube has 6 faces of 2 triangles with 3 indices each, which makes 36.
            EXPECT_EQ(primitives.IndexCount, 36u);
            // Each record uses its own 8 vertices of the shared range, with the end exclusive:
            // record 0 covers 0 to 8 and record 1 covers 8 to 16.
            EXPECT_EQ(primitives.VertexStart, 8 * j);
            EXPECT_EQ(primitives.VertexEnd, 8 * j + 8);
            // Separate layouts keep positions in the first source, while the other two read them
            // from the common vertex block. Both records point at the same buffer in either case.
            const intrusive_ptr<video::IBuffer>& positions =
                c.Layout == colladatest::LAYOUT_SEPARATE ? records.Mesh.Sources[0].Buffer
                                                         : records.Mesh.Vertices.Buffer;
            EXPECT_EQ(streams.getStream(video::EVA_POSITION)->Buffer, positions);
        }
        // Index 2 is the first past the two records: the getters answer null there.
        EXPECT_EQ(mesh->getMeshBuffer(2), nullptr);
        EXPECT_EQ(mesh->getMaterial(2), nullptr);
        EXPECT_EQ(mesh->getMaterialVertexAttributeMap(2), nullptr);
    }
}

TEST_F(ColladaMesh, ARecordThatCannotBeDrawnLeavesItsIndexEmpty)
{
    // Each case damages one record through a lambda without captures, which converts to this
    // function pointer, and names the exact lines the mesh must log for it.
    const struct {
        const char* Name;
        void (*Spoil)(collada::SMeshBuffer&);
        std::vector<std::string> Lines;
    } cases[] = {
        {"unknown kind",
         [](collada::SMeshBuffer& b) { b.PrimitiveKind = 9; },
         {"CMeshBuffer: mesh buffer 1 has primitive kind 9"}},
        {"no position",
         [](collada::SMeshBuffer& b) { b.Sources[collada::EMA_POSITION] = -1; },
         {"CMeshBuffer: attribute 5 names source 1 of 2",
          "CMeshBuffer: mesh buffer 1 has no position"}},
        {"indices past their data",
         [](collada::SMeshBuffer& b) { b.IndexDataSize = 70; },
         {"CMeshBuffer: mesh buffer 1 reaches past its data"}},
    };
    const MaterialPtr kept = material("kept", false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The middle one of three records is spoiled, so that the buffers on both sides show that
        // nothing after the gap moves down an index.
        CCubeRecords records(colladatest::LAYOUT_SEPARATE, {1.0f, 1.0f, 1.0f});
        c.Spoil(records.Mesh.Buffers[1]);
        // Drops what earlier cases logged, so the comparison sees the lines of this construction
        // alone.
        log.clear();
        const intrusive_ptr<CMesh> mesh = meshOf(records);
        EXPECT_EQ(log.texts(), c.Lines);
        ASSERT_EQ(mesh->getMeshBufferCount(), 3u);
        EXPECT_TRUE(mesh->getMeshBuffer(0));
        EXPECT_EQ(mesh->getMeshBuffer(1), nullptr);
        EXPECT_TRUE(mesh->getMeshBuffer(2));
        // The empty index still takes a material.
        mesh->setMaterial(1, kept, nullptr);
        EXPECT_EQ(mesh->getMaterial(1), kept);
    }
}

TEST_F(ColladaMesh, HoldsItsFileWhileItLives)
{
    CCubeRecords records(colladatest::LAYOUT_INTERLEAVED, {1.0f});
    collada::CResFile* file = database.getResFile().get();
    // The baseline includes the references already held, such as the database's own, so the checks
    // below count only what the meshes add: one for the mesh and one more for its clone, both
    // given back at the end of the block.
    const int before = file->getReferenceCount();
    {
        const intrusive_ptr<CMesh> mesh = meshOf(records);
        EXPECT_EQ(mesh->getDatabase().getResFile().get(), file);
        EXPECT_EQ(file->getReferenceCount(), before + 1);
        const intrusive_ptr<scene::IMesh> copy = mesh->clone();
        EXPECT_EQ(file->getReferenceCount(), before + 2);
    }
    EXPECT_EQ(file->getReferenceCount(), before);
}

TEST_F(ColladaMesh, MaterialsAreReplacedInRangeOnly)
{
    CCubeRecords records(colladatest::LAYOUT_QUANTISED, {1.0f, 2.0f});
    const intrusive_ptr<CMesh> mesh = meshOf(records);
    const MaterialPtr first = material("first", false);
    const MaterialPtr second = material("second", true);
    const MapPtr map = video::CMaterialVertexAttributeMap::allocate(first->getMaterialRenderer());
    mesh->setMaterial(1, first, map);
    // With two records the slots are 0 and 1, so this call must be ignored; getMaterial(2) stays
    // null below.
    mesh->setMaterial(2, second, nullptr);
    EXPECT_EQ(mesh->getMaterial(0), nullptr);
    EXPECT_EQ(mesh->getMaterial(1), first);
    EXPECT_EQ(mesh->getMaterialVertexAttributeMap(1), map);
    EXPECT_EQ(mesh->getMaterial(2), nullptr);
    // Taken while slot 1 still holds the material, so replacing it must lower the count by exactly
    // one. The map given with it goes too, since the new call passes null.
    const int held = first->getReferenceCount();
    mesh->setMaterial(1, second, nullptr);
    EXPECT_EQ(mesh->getMaterial(1), second);
    EXPECT_EQ(mesh->getMaterialVertexAttributeMap(1), nullptr);
    EXPECT_EQ(first->getReferenceCount(), held - 1);
    // The same material again is held throughout.
    mesh->setMaterial(1, mesh->getMaterial(1), nullptr);
    EXPECT_EQ(mesh->getMaterial(1), second);
}

TEST_F(ColladaMesh, ClonesShareBuffersAndSetTheirMaterialsApart)
{
    CCubeRecords records(colladatest::LAYOUT_SEPARATE, {1.0f, 2.0f});
    const intrusive_ptr<CMesh> mesh = meshOf(records);
    const MaterialPtr original = material("original", false);
    const MapPtr map =
        video::CMaterialVertexAttributeMap::allocate(original->getMaterialRenderer());
    mesh->setMaterial(0, original, map);
    // Differs from the box the records gave, so the copy can only pass if it takes the mesh's
    // current box.
    mesh->setBoundingBox({-4, -5, -6, 4, 5, 6});

    const intrusive_ptr<scene::IMesh> copy = mesh->clone();
    ASSERT_TRUE(copy);
    // The count is 1 with copy as the owner, so the clone comes back without a stray reference
    // that would keep it alive.
    EXPECT_EQ(copy->getReferenceCount(), 1);
    // The cast is unchecked and relies on clone() returning a CMesh.
    auto* colladaCopy = static_cast<CMesh*>(copy.get());
    // The name is not carried over, unlike the box, the file, the buffers and the material slots.
    EXPECT_STREQ(colladaCopy->getName(), "");
    EXPECT_EQ(colladaCopy->getType(), collada::EMT_MESH);
    EXPECT_EQ(colladaCopy->getDatabase().getResFile(), database.getResFile());
    EXPECT_EQ(copy->getBoundingBox().MinEdge, core::vector3d<float>(-4, -5, -6));
    ASSERT_EQ(copy->getMeshBufferCount(), 2u);
    // The pointers are equal, so a change made to a buffer through one mesh is seen through the
    // other.
    for (unsigned j = 0; j < 2; ++j)
        EXPECT_EQ(copy->getMeshBuffer(j), mesh->getMeshBuffer(j));
    EXPECT_EQ(copy->getMaterial(0), original);
    EXPECT_EQ(copy->getMaterialVertexAttributeMap(0), map);

    const MaterialPtr other = material("other", true);
    // The slots were copied when the clone was made. Changing material, map and box on the copy
    // must leave all three as they were on the original.
    copy->setMaterial(0, other, nullptr);
    copy->setBoundingBox({0, 0, 0, 1, 1, 1});
    EXPECT_EQ(copy->getMaterial(0), other);
    EXPECT_EQ(mesh->getMaterial(0), original);
    EXPECT_EQ(mesh->getMaterialVertexAttributeMap(0), map);
    EXPECT_EQ(mesh->getBoundingBox().MinEdge, core::vector3d<float>(-4, -5, -6));
}

}  // namespace
