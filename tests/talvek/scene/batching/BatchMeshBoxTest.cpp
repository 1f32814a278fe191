// The boxes of a batch mesh: the default boxes of an empty mesh, the static box from the static
// segments' vertices, the bounding box grown by the dynamic segments' boxes and recomputed once a
// timer tick while mixed batches exist, a box set by hand, each static segment's own box, and
// segment centres.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BatchMeshTestSupport.h"
#include "talvek/os/Timer.h"

namespace {

using namespace batchmeshtest;

void expectBox(const Box& actual, const Box& expected)
{
    EXPECT_EQ(actual.MinEdge, expected.MinEdge);
    EXPECT_EQ(actual.MaxEdge, expected.MaxEdge);
}

// Batch 0 (static): a segment of three vertices around (1..3, 1..2, 5), an empty one, and one of
// three around (-4..-2, 0, 7..8). Batch 1 (mixed): a static segment at (20..21, 0..1, 0) and a
// dynamic one whose node box is `nodeBox`.
class BatchMeshBoxes : public BatchMeshTest {
protected:
    BatchMeshBoxes()
    {
        mesh->addBatch();
        mesh->addSegment(3, 3);
        mesh->addSegment(0, 0);
        mesh->addSegment(3, 3);
        EXPECT_TRUE(mesh->setBuffer(
            0,
            positionBuffer({1, 1, 5, 3, 2, 5, 2, 1, 5, -4, 0, 7, -2, 0, 8, -3, 0, 7},
                           {0, 1, 2, 3, 4, 5}),
            solid()));
        mesh->addBatch();
        mesh->addSegment(3, 3);
        mesh->addSegment(3, 3);
        EXPECT_TRUE(mesh->setBuffer(
            1,
            positionBuffer({20, 0, 0, 21, 1, 0, 20, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                           {0, 1, 2, 3, 4, 5}),
            solid()));
        mesh->getSegment(4)->setSourceBuffer(source.get(), &nodeBox);
    }

    const boost::intrusive_ptr<CBatchMesh> mesh{new CBatchMesh};
    const boost::intrusive_ptr<CMeshBuffer> source =
        positionBuffer({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, video::EPT_TRIANGLES, true);
    Box nodeBox{-1, 50, -1, 1, 60, 1};
};

TEST_F(BatchMeshBoxes, AnEmptyMeshKeepsTheDefaultBoxes)
{
    const auto empty = boost::intrusive_ptr<CBatchMesh>(new CBatchMesh);
    EXPECT_EQ(empty->sort(&driver), 0u);
    empty->updateBoundingBox();
    empty->initStaticSegmentBoundingBoxes();
    expectBox(empty->getBoundingBox(), Box(-1, -1, -1, 1, 1, 1));
    expectBox(empty->getStaticBoundingBox(), Box(-1, -1, -1, 1, 1, 1));
    EXPECT_EQ(empty->getMixedBatchCount(), 0u);
}

TEST_F(BatchMeshBoxes, StaticAndDynamicSegmentsMakeTheBoxOnceATick)
{
    EXPECT_EQ(mesh->sort(&driver), 2u);
    EXPECT_EQ(mesh->getMixedBatchCount(), 1u);
    mesh->updateBoundingBox();
    // Static segments only; the empty one adds no point at the origin.
    const Box statics(-4, 0, 0, 21, 2, 8);
    expectBox(mesh->getStaticBoundingBox(), statics);
    Box all = statics;
    all.addInternalBox(nodeBox);
    expectBox(mesh->getBoundingBox(), all);

    // The node moves: the box follows at the next tick, not within this one.
    nodeBox = Box(0, -70, 0, 1, -60, 1);
    expectBox(mesh->getBoundingBox(), all);
    os::Timer::tick();
    Box moved = statics;
    moved.addInternalBox(nodeBox);
    expectBox(mesh->getBoundingBox(), moved);

    // A box set by hand holds for the rest of the tick.
    const Box byHand(0, 0, 0, 1, 1, 1);
    mesh->setBoundingBox(byHand);
    expectBox(mesh->getBoundingBox(), byHand);
    os::Timer::tick();
    expectBox(mesh->getBoundingBox(), moved);
    expectBox(mesh->getStaticBoundingBox(), statics);
}

TEST_F(BatchMeshBoxes, WithoutMixedBatchesTheBoxIsMadeOnce)
{
    mesh->getSegment(4)->setSourceBuffer(nullptr, nullptr);
    mesh->sort(&driver);
    EXPECT_EQ(mesh->getMixedBatchCount(), 0u);
    const Box statics(-4, 0, 0, 21, 2, 8);
    expectBox(mesh->getBoundingBox(), statics);
    const Box byHand(0, 0, 0, 1, 1, 1);
    mesh->setBoundingBox(byHand);
    os::Timer::tick();
    expectBox(mesh->getBoundingBox(), byHand);
    // Sorting again makes the static box anew.
    mesh->sort(&driver);
    expectBox(mesh->getBoundingBox(), statics);
}

TEST_F(BatchMeshBoxes, EachStaticSegmentGetsTheBoxOfItsVerticesAndCentres)
{
    // Before the first sort there is no box: centres come from the vertices.
    EXPECT_EQ(mesh->getSegmentCenter(0), V3(2, 1.5f, 5));
    EXPECT_EQ(mesh->getSegmentCenter(2), V3(-3, 0, 7.5f));
    mesh->sort(&driver);
    mesh->initStaticSegmentBoundingBoxes();
    struct SCase {
        std::uint32_t Segment;
        Box Expected;
    };
    // Segment 4 is batch 1's dynamic one, after its static segment 3.
    const SCase cases[] = {
        {0, Box(1, 1, 5, 3, 2, 5)},
        {1, Box()},
        {2, Box(-4, 0, 7, -2, 0, 8)},
        {3, Box(20, 0, 0, 21, 1, 0)},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.Segment);
        const SSegment& s = *mesh->getSegment(c.Segment);
        ASSERT_NE(s.Box, nullptr);
        EXPECT_EQ(s.OwnsBox, 0u);
        expectBox(*s.Box, c.Expected);
        EXPECT_EQ(mesh->getSegmentCenter(c.Segment), c.Expected.getCenter());
    }
    EXPECT_EQ(mesh->getSegment(4)->Box, &nodeBox);
    EXPECT_EQ(mesh->getSegmentCenter(4), nodeBox.getCenter());
    EXPECT_TRUE(log.texts().empty());
    EXPECT_EQ(mesh->getSegmentCenter(5), V3(0, 0, 0));
    EXPECT_EQ(log.texts(), std::vector<std::string>{
                               "CBatchMesh::getSegmentCenter: segment 5 of 5 does not exist"});
}

}  // namespace
