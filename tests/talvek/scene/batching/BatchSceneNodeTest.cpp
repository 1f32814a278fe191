// The batch scene node on the recording driver: its registrations (solid batches once or one by
// one, transparent segments at their centres and layers), the draws of each render entry, the
// visible index cache rebuilt only when the set of visible segments changes, transparent
// neighbours of one batch sharing a draw, run-time batching off around its draws, ranges past
// the buffers, the debug boxes, and what it answers of its box, materials and type.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "BatchSceneNodeTestSupport.h"
#include "talvek/io/IWriteFile.h"

namespace {

using namespace talvek;
using namespace talvek::scene;
using namespace batchnodetest;
using Segments = std::vector<unsigned>;
using Draws = std::vector<std::pair<int, Segments>>;

class BatchSceneNode : public BatchNodeTest {
protected:
    // The recorded draws as pairs of batch and segments, in drawing order. The segments are worked
    // out from the index values drawn, so overwritten indices show up as another segment's number.
    Draws draws() const
    {
        Draws out;
        for (const auto& draw : driver.draws)
            out.push_back(segmentsOf(draw));
        return out;
    }
    // Where the sort put the built batch of `count` segments.
    int batchWithSegments(unsigned count) const
    {
        // Batches are told apart by size alone, so each size looked up must occur once in the
        // build; otherwise the first match is returned. A size that does not occur gives -1.
        for (unsigned b = 0; b < mesh->getBatchCount(); ++b)
            if (mesh->getBatch(b)->getSegmentCount() == count)
                return static_cast<int>(b);
        return -1;
    }
};

TEST_F(BatchSceneNode, RegistersItsSolidBatchesOnceOrOneByOne)
{
    // The batches have 2, 3, 4 and 1 segments, all different, so each can be found again after the
    // sort whatever its new number.
    const std::vector<Box> inView = boxesInView(2);
    const Box behind(-1, -1, -30, 1, 1, -20);
    for (bool once : {true, false}) {
        SCOPED_TRACE(once ? "once" : "one by one");
        if (node)
            node->remove();
        // Seen twice, seen once of two, not seen, and one transparent segment.
        build({{false, {inView[0], inView[1]}},
               {false, {inView[0], behind, behind}},
               {false, {behind, behind, behind, behind}},
               {true, {inView[1]}}},
              once);
        ASSERT_EQ(node->getSolidBatchCount(), 3);
        mesh->getSegment(batchWithSegments(1), 0)->RenderingLayer = 7;
        frame();
        const int two = batchWithSegments(2), three = batchWithSegments(3);
        const int glass = batchWithSegments(1);
        std::vector<std::uintptr_t> data;
        for (const SRegistration& r : manager->registrations)
            data.push_back(r.RenderData);
        // A transparent entry holds the batch in its low 16 bits and the segment number plus one
        // above them. Segment 0 of batch 3 would be 0x00010003; the added one keeps it distinct
        // from a solid entry.
        const std::uintptr_t glassData = std::uintptr_t(glass) | 1u << 16;
        if (once) {
            // One entry with data 0 stands for all the solid batches. It carries no material, as
            // the batches behind it may differ in theirs.
            EXPECT_EQ(data, (std::vector<std::uintptr_t>{0, glassData}));
            const SRegistration& all = manager->registrations[0];
            EXPECT_EQ(all.Material, nullptr);
            EXPECT_EQ(all.Pass, ESNRP_AUTOMATIC);
            EXPECT_FALSE(all.HasPosition);
            EXPECT_EQ(all.Layer, 0x7FFFFFFF);
        } else {
            // Here a solid batch is registered as its number plus one, because 0 already means all
            // of them. The batch of four has no segment in view and gets no entry.
            EXPECT_EQ(data, (std::vector<std::uintptr_t>{std::uintptr_t(two) + 1,
                                                         std::uintptr_t(three) + 1, glassData}));
            for (int i = 0; i < 2; ++i) {
                const SRegistration& r = manager->registrations[i];
                // Taking the one off again gives the batch, whose own material the entry must
                // carry.
                EXPECT_EQ(r.Material, mesh->getMaterial(unsigned(r.RenderData - 1)).get());
                EXPECT_EQ(r.Pass, ESNRP_SOLID);
                EXPECT_FALSE(r.HasPosition);
                EXPECT_EQ(r.Layer, 0x7FFFFFFF);
            }
        }
        const SRegistration& segment = manager->registrations.back();
        EXPECT_EQ(segment.Material, mesh->getMaterial(glass).get());
        EXPECT_EQ(segment.Pass, ESNRP_TRANSPARENT);
        ASSERT_TRUE(segment.HasPosition);
        EXPECT_EQ(segment.Position, inView[1].getCenter());
        EXPECT_EQ(segment.Layer, 7);
        // The same draws either way: solids first, the transparent segment last.
        const Draws all = draws();
        ASSERT_EQ(all.size(), 3u);
        Draws solids(all.begin(), all.end() - 1);
        std::sort(solids.begin(), solids.end());
        // The solids are sorted before the comparison, so only their content counts, not their
        // order. The batch of three draws just its segment 0, as the other two are behind the
        // camera.
        Draws expected = {{two, {0, 1}}, {three, {0}}};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(solids, expected);
        EXPECT_EQ(all.back(), (std::pair<int, Segments>{glass, {0}}));

        // No solid segment seen: no solid registration at all.
        for (std::uint32_t s = 0; s < mesh->getSegmentCount(); ++s)
            if (static_cast<int>(mesh->getSegmentTable().Entries[s].Batch) != glass)
                mesh->getSegment(s)->Visible = 0;
        // With every solid segment hidden, even the shared entry with data 0 is gone, and the
        // transparent segment is the only one left to register.
        frame();
        ASSERT_EQ(manager->registrations.size(), 1u);
        EXPECT_EQ(manager->registrations[0].Pass, ESNRP_TRANSPARENT);
        EXPECT_EQ(draws(), (Draws{{glass, {0}}}));
    }
}

TEST_F(BatchSceneNode, TheIndexCacheIsRebuiltOnlyWhenTheVisibleSetChanges)
{
    for (bool once : {true, false}) {
        SCOPED_TRACE(once ? "registered once" : "one by one");
        if (node)
            node->remove();
        build({{false, boxesInView(4)}}, once);
        // Each step changes something, then draws a frame; the source indices of segment 0 are
        // sometimes made to name segment 3's vertices, which only a rebuilt list shows.
        const auto visible = [&](unsigned segment, std::uint8_t on) {
            // Returns the change instead of making it, so the table can hold it until its step
            // runs. The segment and flag are captured by value because they are gone by then.
            return [this, segment, on] { mesh->getSegment(segment)->Visible = on; };
        };
        const auto cache = [&](bool on) { return [this, on] { node->setVisibleIndexCache(on); }; };
        const std::function<void()> nothing = [] {};
        // Steps build on each other, so their order matters. A leading 3 means the list was
        // rebuilt while segment 0's indices were overwritten. After the invalidated batch it stays
        // even with the source restored, because an unchanged set keeps the old list. Hiding 2
        // while showing 1 leaves the count at three, so comparing counts alone would miss it.
        const struct {
            const char* Step;
            std::function<void()> Change;
            bool Overwrite;
            Segments Expected;
        } steps[] = {
            {"first frame", nothing, false, {0, 1, 2, 3}},
            {"source changed, same set", nothing, true, {0, 1, 2, 3}},
            {"batch invalidated",
             [this] { node->invalidateVisibleIndexCache(0); },
             true,
             {3, 1, 2, 3}},
            {"source restored, same set", nothing, false, {3, 1, 2, 3}},
            {"segment 1 hidden: fewer", visible(1, 0), false, {0, 2, 3}},
            {"source changed, same set", nothing, true, {0, 2, 3}},
            {"segment 1 shown, 2 hidden: as many, another set",
             [=] {
                 visible(1, 1)();
                 visible(2, 0)();
             },
             true,
             {3, 1, 3}},
            {"cache off: fresh every frame", cache(false), false, {0, 1, 3}},
            {"cache off, source changed", nothing, true, {3, 1, 3}},
            {"cache on again: rebuilt", cache(true), false, {0, 1, 3}},
        };
        for (const auto& step : steps) {
            SCOPED_TRACE(step.Step);
            step.Change();
            // Runs in every step, after the change and before the frame. An offset of 3 *
            // QUAD_VERTICES moves segment 0's indices onto segment 3's vertices; an offset of 0
            // restores them.
            overwriteIndices(0, 0, step.Overwrite ? 3 * QUAD_VERTICES : 0);
            frame();
            EXPECT_EQ(draws(), (Draws{{0, step.Expected}}));
        }
        EXPECT_TRUE(node->hasVisibleIndexCache());
    }
}

TEST_F(BatchSceneNode, TransparentNeighboursOfOneBatchShareADraw)
{
    const auto at = [](float z) { return Box(-1, -1, z, 1, 1, z + 1); };
    // Neighbours in the back-to-front order merge only while they belong to the same batch. With
    // the other segment at 40 the order is 60, 50, 40, 30, so the three split into {0, 1} and {2}.
    // At 20 or 80 it lies outside them and they share one draw.
    const struct {
        float Other;
        // As (spec batch: 3 for the three-segment batch, 1 for the other), positions.
        std::vector<std::pair<unsigned, Segments>> Expected;
    } cases[] = {
        {40, {{3, {0, 1}}, {1, {0}}, {3, {2}}}},
        {20, {{3, {0, 1, 2}}, {1, {0}}}},
        {55, {{3, {0}}, {1, {0}}, {3, {1, 2}}}},
        {80, {{1, {0}}, {3, {0, 1, 2}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Other);
        if (node)
            node->remove();
        // Back to front: 60, 50, 30 for the three, the other's in between or around.
        build({{true, {at(60), at(50), at(30)}}, {true, {at(c.Other)}}});
        EXPECT_EQ(node->getSolidBatchCount(), 0);
        frame();
        Draws expected;
        // The table names a batch by its size; the number it really has is known only after the
        // build has sorted the mesh.
        for (const auto& e : c.Expected)
            expected.push_back({batchWithSegments(e.first), e.second});
        EXPECT_EQ(draws(), expected);
        // One segment is drawn straight from its batch's index buffer.
        for (const auto& draw : driver.draws) {
            const auto segments = segmentsOf(draw);
            const auto& own = mesh->getMeshBuffer(segments.first)->getPrimitiveStream();
            // A lone segment needs no copy: its offset is its position in the batch times the
            // bytes of its indices, two for each. Several segments are gathered into another
            // buffer, so that one draw can cover them.
            if (segments.second.size() == 1) {
                EXPECT_EQ(draw.Primitives.IndexBuffer, own.IndexBuffer);
                EXPECT_EQ(draw.Primitives.Offset, segments.second[0] * QUAD_INDICES * 2);
            } else {
                EXPECT_NE(draw.Primitives.IndexBuffer, own.IndexBuffer);
            }
            // Whichever buffer the indices come from, they still refer to the batch's own
            // vertices, so the vertex range stays that of the whole batch.
            EXPECT_EQ(draw.Primitives.VertexEnd, own.VertexEnd);
            EXPECT_EQ(draw.Primitives.PrimitiveType, video::EPT_TRIANGLES);
        }
    }
}

TEST_F(BatchSceneNode, RenderDataNamesAllSolidsOneSolidOrOneTransparentSegment)
{
    const std::vector<Box> boxes = boxesInView(3);
    build({{false, {boxes[0]}}, {false, {boxes[1]}}, {false, {boxes[2]}}, {true, boxes}});
    ASSERT_EQ(node->getSolidBatchCount(), 3);
    frame();
    // Batches 0 to 2 are solid and 3 is transparent. 0x00020003 means batch 3, segment 2 - 1 = 1,
    // while plain 2 means solid batch 1. Data that names nothing drawable must draw nothing: 4
    // would be batch 3 as a solid one, and 0x00010001 takes solid batch 1 for a transparent one.
    const struct {
        std::uintptr_t Data;
        Draws Expected;
    } cases[] = {
        {0x00020003, {{3, {1}}}},
        {0x00010003, {{3, {0}}}},
        {0x00030003, {{3, {2}}}},
        {0, {{0, {0}}, {1, {0}}, {2, {0}}}},
        {2, {{1, {0}}}},
        // Past the segments, a solid batch named as transparent, past the batches.
        {0x00040003, {}},
        {0x00010001, {}},
        {0x00010009, {}},
        {4, {}},
        {0xFFFF, {}},
        {0xFFFF0003, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Data);
        // The driver adds to its list with each draw, so the entries of the previous case have to
        // go first.
        driver.draws.clear();
        node->render(reinterpret_cast<void*>(c.Data));
        EXPECT_EQ(draws(), c.Expected);
    }
}

TEST_F(BatchSceneNode, RunTimeBatchingIsOffAroundItsDraws)
{
    build({{false, boxesInView(2)}, {true, boxesInView(1)}});
    driver.setOption(video::EDO_BATCHING, true);
    frame();
    // Drawn, not baked into the driver's batch.
    EXPECT_EQ(draws(), (Draws{{0, {0, 1}}, {1, {0}}}));
    // The node has to put back the value it found. The second frame starts with the option off and
    // must leave it off, which shows that it is restored and not simply switched on.
    EXPECT_TRUE(driver.getOption(video::EDO_BATCHING));
    driver.setOption(video::EDO_BATCHING, false);
    frame();
    EXPECT_FALSE(driver.getOption(video::EDO_BATCHING));
    EXPECT_EQ(draws().size(), 2u);
}

TEST_F(BatchSceneNode, RangesPastTheBuffersDrawOnlyWhatTheyHold)
{
    const std::vector<Box> boxes = boxesInView(3);
    build({{false, boxes}, {true, {boxes[0]}}, {true, {boxes[1], boxes[2]}}});
    // Solid batches come first, so the only one is 0. The other two are found by their sizes, 1
    // and 2.
    const std::uint32_t solid = 0, single = batchWithSegments(1), pair = batchWithSegments(2);
    // In order: an end far past the buffer, a start and end both past it, an end before its start,
    // and a range of two indices, less than one triangle. Values near 0xFFFFFFFF are close enough
    // to the limit of 32 bits for a sum to wrap round.
    const struct {
        std::uint32_t Start, End;
    } ranges[] = {{6, 0xFFFFFFF0u}, {0xFFFFFFF0u, 0xFFFFFFFFu}, {12, 6}, {17, 19}};
    for (const auto& r : ranges) {
        SCOPED_TRACE(::testing::Message() << r.Start << ".." << r.End);
        for (std::uint32_t b : {solid, single, pair}) {
            SSegment& first = *mesh->getSegment(b, 0);
            first.IndexStart = r.Start;
            first.IndexEnd = r.End;
        }
        // Both the cached and the uncached way of gathering have to clamp the ranges.
        for (bool cache : {true, false}) {
            node->setVisibleIndexCache(cache);
            frame();
            for (const auto& draw : driver.draws) {
                const auto& own = mesh->getMeshBuffer(segmentsOf(draw).first)->getPrimitiveStream();
                // The offset is in bytes and halved to count 16-bit indices. Start plus count must
                // not pass the end of the batch's indices, and below the driver must have been
                // able to read as many indices as the draw claims.
                EXPECT_LE(draw.Primitives.Offset / 2 + draw.Primitives.IndexCount, own.IndexCount);
                EXPECT_EQ(draw.Indices.size(), draw.Primitives.IndexCount);
            }
        }
    }
}

TEST_F(BatchSceneNode, DebugBoxesAreTheGatheredSegmentsBoxes)
{
    std::vector<Box> boxes = boxesInView(2);
    boxes.push_back(Box(-1, -1, -30, 1, 1, -20));
    build({{false, boxes}});
    frame();
    // The boxes come from the segments gathered by the frame above, so that frame has to run
    // first; its own draws are then dropped to leave only the lines. The box behind the camera was
    // not gathered, which leaves two.
    driver.draws.clear();
    node->renderBatchBBoxes(&driver, 0);
    ASSERT_EQ(driver.draws.size(), 2u);
    for (unsigned i = 0; i < 2; ++i) {
        const std::vector<float>& p = driver.draws[i].Positions;
        ASSERT_FALSE(p.empty());
        // Started from the first vertex, not from an empty box at the origin, which would stretch
        // the result to include the point (0, 0, 0).
        Box drawn(p[0], p[1], p[2], p[0], p[1], p[2]);
        for (std::size_t v = 0; v + 2 < p.size(); v += 3)
            drawn.addInternalPoint(V3(p[v], p[v + 1], p[v + 2]));
        EXPECT_EQ(drawn.MinEdge, boxes[i].MinEdge);
        EXPECT_EQ(drawn.MaxEdge, boxes[i].MaxEdge);
        EXPECT_EQ(driver.draws[i].Primitives.PrimitiveType, video::EPT_LINES);
    }
    driver.draws.clear();
    node->renderBatchBBoxes(&driver, 1);
    EXPECT_TRUE(driver.draws.empty());
}

TEST_F(BatchSceneNode, BoxMaterialsTypeAndTheNodesLifecycle)
{
    build({{false, boxesInView(2)}, {true, boxesInView(1)}});
    EXPECT_EQ(node->getType(), makeSceneNodeType('b', 'a', 's', 'n'));
    // Baked in world space: the transformed box is the mesh's, wherever the node stands.
    node->setPosition(V3(100, 0, 0));
    node->updateAbsolutePosition(false);
    // The addresses are compared: the node hands out the mesh's own box and keeps no copy that
    // could fall behind.
    EXPECT_EQ(&node->getBoundingBox(), &mesh->getBoundingBox());
    EXPECT_EQ(node->getTransformedBoundingBox().MinEdge, mesh->getBoundingBox().MinEdge);
    EXPECT_EQ(node->getTransformedBoundingBox().MaxEdge, mesh->getBoundingBox().MaxEdge);
    EXPECT_EQ(node->getMaterialCount(), 2u);
    EXPECT_EQ(node->getMaterial(1), mesh->getMaterial(1));
    EXPECT_EQ(node->getMaterial(2), nullptr);
    EXPECT_EQ(node->getMesh(), mesh);
    // A node always keeps its batch mesh: setting null is ignored, and the index counts below
    // still describe the old one.
    node->setMesh(nullptr);
    EXPECT_EQ(node->getBatchMesh(), mesh);
    EXPECT_EQ(node->getMaxSolidIndexCount(), 2 * QUAD_INDICES);
    EXPECT_EQ(node->getMaxTransparentIndexCount(), QUAD_INDICES);

    // Saving writes nothing.
    io::IWriteFile* file = device.getFileSystem()->createAndWriteFile("node.bin", false);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(node->save(file));
    // Saving reports success, yet the file position has not moved from the start.
    EXPECT_EQ(file->getPos(), 0);
    file->drop();

    // Made from an id alone: an empty mesh, culled by its frustum box, set up by a load.
    auto alone = testsupport::adopt(new CBatchSceneNode(5));
    EXPECT_EQ(alone->getID(), 5);
    EXPECT_EQ(alone->getAutomaticCulling(), EAC_FRUSTUM_BOX);
    EXPECT_EQ(alone->getSegmentCulling(), EAC_FRUSTUM_BOX);
    EXPECT_TRUE(alone->getRegisterSolidBatchesOnce());
    EXPECT_TRUE(alone->hasVisibleIndexCache());
    ASSERT_NE(alone->getBatchMesh(), nullptr);
    EXPECT_EQ(alone->getMaterialCount(), 0u);
    // -1 marks a node that has not been set up, as opposed to 0, which the load below finds in an
    // empty mesh.
    EXPECT_EQ(alone->getSolidBatchCount(), -1);
    EXPECT_TRUE(alone->load(nullptr, &driver, nullptr));
    EXPECT_EQ(alone->getSolidBatchCount(), 0);
    auto around = testsupport::adopt(new CBatchSceneNode(6, mesh, manager.get(), false));
    EXPECT_EQ(around->getSceneManager(), manager.get());
    EXPECT_EQ(around->getAutomaticCulling(), EAC_OFF);
    EXPECT_FALSE(around->getRegisterSolidBatchesOnce());
    // Not set up: postCompile finds the transparent batch by its material.
    around->postCompile();
    // The mesh has two batches. Only the opaque one counts as solid, so the count goes from not
    // set up to 1.
    EXPECT_EQ(around->getSolidBatchCount(), 1);
}

}  // namespace
