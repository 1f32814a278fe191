// Filling a batch mesh: batches and the ranges of the segments appended to them, the refusals
// of a full mesh and of ranges past the batch's index sizes, source buffers and their boxes, the
// mesh interface by batch, the batch's buffer and material, record sizes, and the links that
// clear and destruction take back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BatchMeshTestSupport.h"

namespace {

using namespace batchmeshtest;

class BatchMeshSegments : public BatchMeshTest {};

TEST_F(BatchMeshSegments, SegmentsContinueTheRangesOfTheirBatch)
{
    // A step adds a batch (vertices 0, indices 0 and no expectation) or a segment of that many
    // vertices and indices, expected at these ranges and table entry.
    struct SStep {
        bool NewBatch;
        std::uint16_t Vertices;
        std::uint32_t Indices;
        unsigned Number, VertexStart, VertexEnd, IndexStart, IndexEnd, Batch, Position;
    };
    // Within a batch each start is the previous end: 4 vertices then 3 give 0 to 4 and 4 to 7, and
    // 7 + 65528 reaches 65535, the largest end 16 bits hold. A new batch starts again at vertex 0
    // and index 0, while segment numbers run on through the whole mesh.
    const std::vector<SStep> steps = {
        {true, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {false, 4, 6, 0, 0, 4, 0, 6, 0, 0},
        {false, 3, 3, 1, 4, 7, 6, 9, 0, 1},
        {false, 0, 0, 2, 7, 7, 9, 9, 0, 2},
        {false, 65528, 12, 3, 7, 65535, 9, 21, 0, 3},
        {true, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {false, 10, 30, 4, 0, 10, 0, 30, 1, 0},
        {true, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {true, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {false, 1, 0xFFFFFFFFu, 5, 0, 1, 0, 0xFFFFFFFFu, 3, 0},
    };
    const auto mesh = boost::intrusive_ptr<CBatchMesh>(new CBatchMesh);
    unsigned batches = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        const SStep& step = steps[i];
        SCOPED_TRACE(i);
        if (step.NewBatch) {
            EXPECT_EQ(mesh->addBatch(), batches);
            const scene::SBatch& batch = *mesh->getBatch(batches++);
            // An empty batch starts and ends at the current segment count, so the next segment
            // added to it becomes its first.
            EXPECT_EQ(batch.FirstSegment, mesh->getSegmentCount());
            EXPECT_EQ(batch.EndSegment, mesh->getSegmentCount());
            EXPECT_EQ(batch.StaticSegmentCount, 0u);
            EXPECT_FALSE(batch.MeshBuffer);
            continue;
        }
        ASSERT_EQ(mesh->addSegment(step.Vertices, step.Indices), step.Number);
        const SSegment& s = *mesh->getSegment(step.Number);
        EXPECT_EQ(s.Number, step.Number);
        EXPECT_EQ(s.Table, &mesh->getSegmentTable());
        EXPECT_EQ(s.VertexStart, step.VertexStart);
        EXPECT_EQ(s.VertexEnd, step.VertexEnd);
        EXPECT_EQ(s.ReservedVertexEnd, step.VertexEnd);
        EXPECT_EQ(s.IndexStart, step.IndexStart);
        EXPECT_EQ(s.IndexEnd, step.IndexEnd);
        EXPECT_EQ(s.ReservedIndexEnd, step.IndexEnd);
        EXPECT_EQ(s.Visible, 1u);
        EXPECT_EQ(s.OwnsBox, 0u);
        EXPECT_EQ(s.RenderingLayer, 0u);
        EXPECT_EQ(s.LastVisibleTick, 0u);
        EXPECT_EQ(s.SourceBuffer, nullptr);
        EXPECT_EQ(s.Box, nullptr);
        // The table leads from a segment's number to its batch and its position there, and
        // getSegment(batch, position) goes the other way to the same record.
        EXPECT_EQ(mesh->getSegmentTable().Entries[step.Number].Batch, step.Batch);
        EXPECT_EQ(mesh->getSegmentTable().Entries[step.Number].Position, step.Position);
        EXPECT_EQ(mesh->getSegment(step.Batch, step.Position), &s);
        EXPECT_EQ(mesh->getBatch(step.Batch)->EndSegment, step.Number + 1);
    }
    // Meshes count batches, not segments; an empty batch in between has no segment.
    EXPECT_EQ(mesh->getMeshBufferCount(), 4u);
    EXPECT_EQ(mesh->getSegmentCount(), 6u);
    EXPECT_EQ(mesh->getBatch(2)->getSegmentCount(), 0u);
    // Null and not the next batch's first segment, although batch 2 starts at the same number, 5,
    // as batch 3.
    EXPECT_EQ(mesh->getSegment(2, 0), nullptr);
    EXPECT_EQ(mesh->getSegment(6), nullptr);
    EXPECT_TRUE(log.texts().empty());
}

TEST_F(BatchMeshSegments, SegmentsThatDoNotFitAreRefused)
{
    struct SCase {
        const char* Name;
        bool WithBatch;
        std::uint16_t FirstVertices;
        std::uint32_t FirstIndices;
        std::uint16_t Vertices;
        std::uint32_t Indices;
        const char* Line;
    };
    // 60000 + 5536 is 65536, one past what 16 bits hold; 0xFFFFFFF0 + 0x10 is 2^32, which would
    // wrap to 0. The test before reaches both limits without passing them.
    const SCase cases[] = {
        {"no batch", false, 0, 0, 3, 3, "CBatchMesh::addSegment: the mesh has no batch"},
        {"vertices past 16 bits", true, 60000, 3, 5536, 3,
         "CBatchMesh::addSegment: 5536 vertices and 3 indices from vertex 60000 and index 3 pass "
         "the batch's 16-bit vertex or 32-bit index range"},
        {"indices past 32 bits", true, 3, 0xFFFFFFF0u, 3, 0x10,
         "CBatchMesh::addSegment: 3 vertices and 16 indices from vertex 3 and index 4294967280 "
         "pass the batch's 16-bit vertex or 32-bit index range"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.Name);
        log.clear();
        const auto mesh = boost::intrusive_ptr<CBatchMesh>(new CBatchMesh);
        unsigned before = 0;
        if (c.WithBatch) {
            mesh->addBatch();
            // Fills the batch up to the start the failure line names, and makes the refused
            // segment the second.
            mesh->addSegment(c.FirstVertices, c.FirstIndices);
            before = 1;
        }
        // A refusal must leave no trace: the count and the batch's end stay as they were.
        EXPECT_EQ(mesh->addSegment(c.Vertices, c.Indices), CBatchMesh::NO_SEGMENT);
        EXPECT_EQ(mesh->getSegmentCount(), before);
        EXPECT_EQ(log.texts(), std::vector<std::string>{c.Line});
        if (c.WithBatch) {
            EXPECT_EQ(mesh->getBatch(0)->EndSegment, 1u);
        }
    }
}

TEST_F(BatchMeshSegments, TheSixtyFiveThousandFiveHundredThirtySixthSegmentIsRefused)
{
    const auto mesh = boost::intrusive_ptr<CBatchMesh>(new CBatchMesh);
    mesh->addBatch();
    // Segments without vertices keep the 16-bit vertex range out of play, so the number of
    // segments is the limit reached.
    for (unsigned n = 0; n < 40000; ++n)
        ASSERT_EQ(mesh->addSegment(0, 3), n);
    // A batch opened at the last numbers still starts where the mesh is.
    EXPECT_EQ(mesh->addBatch(), 1u);
    for (unsigned n = 40000; n < 65535; ++n)
        ASSERT_EQ(mesh->addSegment(0, 3), n);
    EXPECT_EQ(mesh->getBatch(1)->FirstSegment, 40000u);
    EXPECT_EQ(mesh->getBatch(1)->EndSegment, 65535u);
    EXPECT_TRUE(log.texts().empty());
    // Numbers 0 to 65534 are taken, so this would be segment 65535.
    EXPECT_EQ(mesh->addSegment(0, 3), CBatchMesh::NO_SEGMENT);
    EXPECT_EQ(log.texts(), std::vector<std::string>{
                               "CBatchMesh::addSegment: a mesh holds at most 65535 segments"});
    EXPECT_EQ(mesh->getSegmentCount(), 65535u);
    EXPECT_EQ(mesh->getBatch(1)->EndSegment, 65535u);
    const SSegment& last = *mesh->getSegment(65534);
    // Segment 65534 is at position 65534 - 40000 = 25534 in batch 1, and with three indices each
    // it starts at index 76602, which needs more than 16 bits.
    EXPECT_EQ(last.IndexStart, 3u * 25534);
    EXPECT_EQ(mesh->getSegmentTable().Entries[65534].Position, 25534u);
}

TEST_F(BatchMeshSegments, ASourceBufferKeepsItsBoxAndAnOwnedBoxIsFreed)
{
    const auto mesh = boost::intrusive_ptr<CBatchMesh>(new CBatchMesh);
    mesh->addBatch();
    mesh->addSegment(3, 3);
    SSegment& s = *mesh->getSegment(0);
    const auto source =
        positionBuffer({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, video::EPT_TRIANGLES, true);
    const Box nodeBox(0, 0, 0, 1, 1, 0);
    // The segment keeps the address of the box and does not own it, but counts a reference on the
    // buffer.
    s.setSourceBuffer(source.get(), &nodeBox);
    EXPECT_EQ(s.SourceBuffer, source.get());
    EXPECT_EQ(s.Box, &nodeBox);
    EXPECT_TRUE(s.isDynamic());
    // The segment holds its buffer.
    EXPECT_EQ(source->getReferenceCount(), 2);
    // Setting the buffer it already has must neither add a reference nor lose one: the count stays
    // at two, one of the test and one of the segment.
    s.setSourceBuffer(source.get(), &nodeBox);
    EXPECT_EQ(source->getReferenceCount(), 2);
    // Without a buffer the box is not kept.
    s.setSourceBuffer(nullptr, &nodeBox);
    EXPECT_EQ(s.Box, nullptr);
    EXPECT_FALSE(s.isDynamic());
    EXPECT_EQ(source->getReferenceCount(), 1);
    // A box the segment owns (here from initStaticSegmentBoundingBoxes of a sorted mesh) goes
    // when another source comes; the allocation check sees it freed.
    mesh->sort(&driver);
    // The segment is looked up anew, as sort() can reorder segments. A null source keeps it
    // static, so that it gets a box next.
    mesh->getSegment(0)->setSourceBuffer(nullptr, nullptr);
    mesh->initStaticSegmentBoundingBoxes();
    EXPECT_EQ(mesh->getSegment(0)->OwnsBox, 1u);
    // The owned box is freed and the borrowed one takes its place; OwnsBox must fall to 0, or
    // nodeBox, a local, would be deleted later.
    mesh->getSegment(0)->setSourceBuffer(source.get(), &nodeBox);
    EXPECT_EQ(mesh->getSegment(0)->OwnsBox, 0u);
    EXPECT_EQ(mesh->getSegment(0)->Box, &nodeBox);
}

TEST_F(BatchMeshSegments, TheMeshInterfaceAnswersByBatchAndNothingPastTheCount)
{
    const auto mesh = boost::intrusive_ptr<CBatchMesh>(new CBatchMesh);
    // clone() of a batch mesh gives null, here on an empty one.
    EXPECT_FALSE(mesh->clone());
    mesh->addBatch();
    for (int i = 0; i < 3; ++i)
        mesh->addSegment(3, 3);
    const auto buffer = positionBuffer({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
    const auto material = solid();
    ASSERT_TRUE(mesh->setBuffer(0, buffer, material));
    EXPECT_EQ(mesh->getMeshBufferCount(), 1u);
    EXPECT_EQ(mesh->getMeshBuffer(0), buffer);
    EXPECT_TRUE(mesh->getMaterial(0));
    EXPECT_TRUE(mesh->getMaterialVertexAttributeMap(0));
    // Index 1 is a valid segment number here but no batch, and these calls count batches, so all
    // three give null.
    EXPECT_FALSE(mesh->getMeshBuffer(1));
    EXPECT_FALSE(mesh->getMaterial(1));
    EXPECT_FALSE(mesh->getMaterialVertexAttributeMap(1));
    EXPECT_EQ(mesh->getBatch(1), nullptr);

    const auto other = transparent();
    const auto otherMap = video::CMaterialVertexAttributeMap::allocate(transparentRenderer);
    // A batch past the count is ignored, with no change to batch 0.
    mesh->setMaterial(1, other, otherMap);
    EXPECT_NE(mesh->getMaterial(0), other);
    // Unlike setBuffer(), which makes a clone, setMaterial() stores the very material and map it
    // is given.
    mesh->setMaterial(0, other, otherMap);
    EXPECT_EQ(mesh->getMaterial(0), other);
    EXPECT_EQ(mesh->getMaterialVertexAttributeMap(0), otherMap);
}

TEST_F(BatchMeshSegments, ABatchDrawsARandomlyNamedCloneWithAMapForItsStreams)
{
    const auto mesh = boost::intrusive_ptr<CBatchMesh>(new CBatchMesh);
    mesh->addBatch();
    mesh->addBatch();
    const auto buffer = positionBuffer({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
    const auto material = solid();
    // Batch 1 is filled before batch 0: the order is free, and both may share one buffer and one
    // material.
    ASSERT_TRUE(mesh->setBuffer(1, buffer, material));
    ASSERT_TRUE(mesh->setBuffer(0, buffer, material));
    const std::string alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    for (unsigned b = 0; b < 2; ++b) {
        SCOPED_TRACE(b);
        const auto copy = mesh->getMaterial(b);
        ASSERT_TRUE(copy);
        // A different object with the same renderer; each batch has its own although both were
        // given the same material.
        EXPECT_NE(copy, material);
        EXPECT_EQ(copy->getMaterialRenderer(), solidRenderer);
        const std::string name = copy->getName().c_str();
        EXPECT_EQ(name.size(), 14u);
        // npos means that no character lies outside the 62 letters and digits.
        EXPECT_EQ(name.find_first_not_of(alphabet), std::string::npos) << name;
        const auto map = mesh->getMaterialVertexAttributeMap(b);
        ASSERT_TRUE(map);
        EXPECT_EQ(map->getMaterialRenderer(), solidRenderer);
        ASSERT_TRUE(map->get(0, 0));
        // The buffer is built from positions alone: those come from stream 0, and 255 stands for
        // normals, which it does not have.
        EXPECT_EQ(map->get(0, 0)->getBytes()[video::EVA_POSITION], 0);
        EXPECT_EQ(map->get(0, 0)->getBytes()[video::EVA_NORMAL], 255);
    }
    EXPECT_NE(std::string(mesh->getMaterial(0)->getName().c_str()),
              std::string(mesh->getMaterial(1)->getName().c_str()));

    EXPECT_FALSE(mesh->setBuffer(2, buffer, material));
    EXPECT_FALSE(mesh->setBuffer(0, nullptr, material));
    EXPECT_FALSE(mesh->setBuffer(0, buffer, nullptr));
    EXPECT_EQ(log.texts(), (std::vector<std::string>{
                               "CBatchMesh::setBuffer: batch 2 of 2 does not exist",
                               "CBatchMesh::setBuffer: batch 0 needs a buffer and a material",
                               "CBatchMesh::setBuffer: batch 0 needs a buffer and a material"}));
    // The refused calls, two of them on batch 0, left its buffer in place.
    EXPECT_EQ(mesh->getMeshBuffer(0), buffer);
}

TEST_F(BatchMeshSegments, RecordsHaveTheAskedSizeAtLeastASegmentsAligned)
{
    const unsigned alignment = alignof(SSegment);
    // With 4-byte pointers a record is the 44 bytes of the original layout.
    if (sizeof(void*) == 4) {
        EXPECT_EQ(sizeof(SSegment), 44u);
    }
    struct SCase {
        std::uint32_t Asked;
        std::uint32_t Expected;
        bool Logged;
    };
    // Sizes are worked out from sizeof, as it changes with the pointer width. A size too small is
    // raised and logged; a larger one is rounded up to the alignment without a log line. With a
    // 44-byte segment aligned to 4, 43 gives 44, 45 gives 48 and 52 stays 52.
    const SCase cases[] = {
        {0, unsigned(sizeof(SSegment)), true},
        {unsigned(sizeof(SSegment)) - 1, unsigned(sizeof(SSegment)), true},
        {unsigned(sizeof(SSegment)), unsigned(sizeof(SSegment)), false},
        {unsigned(sizeof(SSegment)) + 1, unsigned(sizeof(SSegment)) + alignment, false},
        {unsigned(sizeof(SSegment)) + 2 * alignment, unsigned(sizeof(SSegment)) + 2 * alignment,
         false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.Asked);
        log.clear();
        const auto mesh = boost::intrusive_ptr<CBatchMesh>(new CBatchMesh(c.Asked));
        EXPECT_EQ(mesh->getSegmentRecordSize(), c.Expected);
        const std::vector<std::string> expected =
            c.Logged ? std::vector<std::string>{"CBatchMesh: a segment record of " +
                                                std::to_string(c.Asked) + " bytes is raised to " +
                                                std::to_string(sizeof(SSegment))}
                     : std::vector<std::string>{};
        EXPECT_EQ(log.texts(), expected);
        mesh->addBatch();
        mesh->addSegment(1, 3);
        mesh->addSegment(1, 3);
        // Measured in bytes: records lie getSegmentRecordSize() apart, which can be more than
        // sizeof(SSegment), so stepping an SSegment pointer would land inside a record.
        const auto* first = reinterpret_cast<const unsigned char*>(mesh->getSegment(0));
        const auto* second = reinterpret_cast<const unsigned char*>(mesh->getSegment(1));
        EXPECT_EQ(second - first, std::ptrdiff_t(c.Expected));
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(second) % alignment, 0u);
        EXPECT_EQ(mesh->getSegment(1)->VertexStart, 1u);
    }
}

TEST_F(BatchMeshSegments, ClearAndDestructionTakeBackTheLinks)
{
    const auto source =
        positionBuffer({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, video::EPT_TRIANGLES, true);
    const Box nodeBox(0, 0, 0, 1, 1, 0);
    // clear() and the destructor must undo the same links. The buffer lives outside the loop, so
    // the second pass also shows that the first one left it unlinked.
    for (const bool byClear : {true, false}) {
        SCOPED_TRACE(byClear);
        auto mesh = boost::intrusive_ptr<CBatchMesh>(new CBatchMesh);
        mesh->addBatch();
        mesh->addSegment(3, 3);
        mesh->addSegment(3, 3);
        mesh->getSegment(1)->setSourceBuffer(source.get(), &nodeBox);
        // Giving the segment its buffer makes no link yet; sort() does.
        EXPECT_EQ(source->getSegmentLink().Mesh, nullptr);
        mesh->sort(&driver);
        EXPECT_EQ(source->getSegmentLink().Mesh, mesh.get());
        EXPECT_EQ(source->getSegmentLink().Segment, 1u);
        if (byClear) {
            mesh->clear();
            EXPECT_EQ(mesh->getBatchCount(), 0u);
            EXPECT_EQ(mesh->getSegmentCount(), 0u);
            EXPECT_EQ(mesh->getSegment(0), nullptr);
        } else {
            mesh.reset();
        }
        EXPECT_EQ(source->getSegmentLink().Mesh, nullptr);
        EXPECT_EQ(source->getSegmentLink().Segment, 0u);
    }
    // A clone of a linked buffer is not linked.
    auto mesh = boost::intrusive_ptr<CBatchMesh>(new CBatchMesh);
    mesh->addBatch();
    mesh->addSegment(3, 3);
    mesh->addSegment(3, 3);
    // Now the dynamic segment is added first. sort() moves it behind the static one, so the link
    // reads segment 1 although the buffer was set on segment 0.
    mesh->getSegment(0)->setSourceBuffer(source.get(), &nodeBox);
    mesh->sort(&driver);
    EXPECT_EQ(source->clone()->getSegmentLink().Mesh, nullptr);
    // A segment that lets go of its buffer takes the link back, and only its own: the dynamic
    // segment went behind the static one.
    ASSERT_EQ(source->getSegmentLink().Segment, 1u);
    const auto other = source->clone();
    // After the sort segment 0 is the static one. It takes another buffer and lets it go, and the
    // link of source, which belongs to segment 1, stays.
    mesh->getSegment(0)->setSourceBuffer(other.get(), &nodeBox);
    mesh->getSegment(0)->setSourceBuffer(nullptr, nullptr);
    EXPECT_EQ(source->getSegmentLink().Mesh, mesh.get());
    // Replacing the buffer of the segment that source is linked to clears the link, without
    // waiting for the next sort().
    mesh->getSegment(1)->setSourceBuffer(other.get(), &nodeBox);
    EXPECT_EQ(source->getSegmentLink().Mesh, nullptr);
    // A buffer batched into a second mesh keeps that link when the first one goes.
    auto second = boost::intrusive_ptr<CBatchMesh>(new CBatchMesh);
    second->addBatch();
    second->addSegment(3, 3);
    second->getSegment(0)->setSourceBuffer(other.get(), &nodeBox);
    // A buffer has one link, and the later sort() takes it over: first it names mesh, then second.
    mesh->sort(&driver);
    second->sort(&driver);
    // The link names second by now, so the destruction of mesh must not clear it.
    mesh.reset();
    EXPECT_EQ(other->getSegmentLink().Mesh, second.get());
    second.reset();
    EXPECT_EQ(other->getSegmentLink().Mesh, nullptr);
}

}  // namespace
