// Dynamic segments re-baked in place: a buffer flagged dynamic baked into its segment through the
// positions-only baker of the material's shader (in world space, re-indexed to the segment),
// smaller sources drawing the segment back, sources past the reservation refused, the update
// callback; then batches of static segments quantised.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "BatchMeshTestSupport.h"

namespace {

using namespace batchmeshtest;

// The positions-only baker, recording what each bake is handed.
class CRecordingBaker : public testsupport::CPositionBaker {
public:
    // One record per bake, holding the arguments the tests compare: the map's address, the source
    // ranges, the offsets into the destination and the mode. The streams and materials are left
    // out, since the baked buffer itself shows what became of them.
    struct SCall {
        const unsigned char* SourceMap;
        // The map's position slot as the bake read it: a default map lives only for the bake.
        int SourcePosition;
        unsigned VertexStart, VertexEnd, FirstPrimitive, PrimitiveCount, VertexOffset,
            TriangleOffset, Mode;
    };

    void bake(const boost::intrusive_ptr<video::CVertexStreams>& sourceStreams,
              const video::CPrimitiveStream& sourcePrimitives, const video::CMaterial* material,
              unsigned char technique, const unsigned char* sourceMap,
              const boost::intrusive_ptr<video::CVertexStreams>& destinationStreams,
              video::CPrimitiveStream& destinationPrimitives, const video::CMaterial* batchMaterial,
              const unsigned char* destinationMap, const video::IVideoDriver* driver,
              unsigned vertexStart, unsigned vertexEnd, unsigned firstPrimitive,
              unsigned primitiveCount, unsigned vertexOffset, unsigned triangleOffset,
              unsigned mode) const override
    {
        // The slot is copied out before the base class runs, while the map can still be read. A
        // null map is recorded as -1, which cannot be mistaken for a slot, as slots are unsigned
        // bytes.
        calls.push_back({sourceMap, sourceMap ? sourceMap[video::EVA_POSITION] : -1, vertexStart,
                         vertexEnd, firstPrimitive, primitiveCount, vertexOffset, triangleOffset,
                         mode});
        // The real bake still runs, so a test can check both the arguments and the vertices and
        // indices they produce.
        CPositionBaker::bake(sourceStreams, sourcePrimitives, material, technique, sourceMap,
                             destinationStreams, destinationPrimitives, batchMaterial,
                             destinationMap, driver, vertexStart, vertexEnd, firstPrimitive,
                             primitiveCount, vertexOffset, triangleOffset, mode);
    }

    // Mutable because bake is const in the interface, yet has to append here.
    mutable std::vector<SCall> calls;
};

// Keeps the calls in order. The third value is true when the update baked and false when mode 0
// skipped the bake; the fourth is the bool the caller passed to updateSegmentContent, handed on
// unchanged.
struct SUpdateRecorder : scene::ISegmentUpdateCallback {
    void operator()(CBatchMesh* mesh, std::uint32_t segment, bool rebaked, bool notify) override
    {
        calls.emplace_back(mesh, segment, rebaked, notify);
    }
    std::vector<std::tuple<CBatchMesh*, std::uint32_t, bool, bool>> calls;
};

// One solid batch as a compile leaves it: a dynamic segment of 4 vertices and 6 indices first,
// then a static one of 3 and 3 (vertex v at x = 100 + v); sorted, so the static one now lies
// at vertices 0..3 and indices 0..3, the dynamic one at vertices 3..7 and indices 3..9.
class BatchMeshUpdates : public BatchMeshTest {
protected:
    // Leaves the mesh ready for an update: the recording baker registered, one batch filled and
    // sorted, the callback set and a world transform on the driver. The tests then address the
    // dynamic segment as 1, although it was added as segment 0.
    BatchMeshUpdates()
    {
        BakerMap[BAKER_KEY] = recorder;
        mesh->addBatch();
        mesh->addSegment(4, 6);
        mesh->addSegment(3, 3);
        std::vector<float> positions;
        for (int v = 0; v < 7; ++v)
            positions.insert(positions.end(), {float(100 + v), 0, 0});
        // Seven vertices and nine indices, exactly the sums of the two reservations. The first six
        // indices use vertices 0 to 3 for the dynamic segment, the last three use 4 to 6 for the
        // static one.
        EXPECT_TRUE(
            mesh->setBuffer(0, positionBuffer(positions, {0, 1, 2, 2, 1, 3, 4, 5, 6}), material));
        // Only this segment gets a source buffer, which is what makes it the dynamic one. It must
        // happen before the sort, while the segment still has number 0; the sort carries the
        // source along to number 1.
        mesh->getSegment(0)->setSourceBuffer(source.get(), &nodeBox);
        mesh->setSegmentUpdateCallback(&updates);
        mesh->sort(&driver);
        core::CMatrix4<float> world;
        // A different shift on each axis, so a swapped or dropped axis shows in the result: source
        // vertex (1, 1, 0) has to come out at (11, 21, 30).
        world.setTranslation(V3(10, 20, 30));
        driver.setTransform(video::ETS_WORLD, world);
    }

    const boost::intrusive_ptr<CRecordingBaker> recorder = testsupport::adopt(new CRecordingBaker);
    const boost::intrusive_ptr<video::CMaterial> material = solid();
    // Four vertices and two triangles, which fill the segment's reservation of 4 and 6 to the last
    // element. One more of either is refused.
    const boost::intrusive_ptr<CMeshBuffer> source = positionBuffer(
        {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, {0, 1, 2, 2, 1, 3}, video::EPT_TRIANGLES, true);
    const Box nodeBox{0, 0, 0, 1, 1, 0};
    const boost::intrusive_ptr<CBatchMesh> mesh{new CBatchMesh};
    SUpdateRecorder updates;
};

TEST_F(BatchMeshUpdates, ADynamicBufferIsBakedIntoItsSegment)
{
    // A reference, not a copy: the ends checked after the update are read from the live segment.
    // The three assertions first confirm where the sort put it, since the expected offsets depend
    // on that.
    const SSegment& s = *mesh->getSegment(1);
    ASSERT_EQ(s.SourceBuffer, source.get());
    ASSERT_EQ(s.VertexStart, 3u);
    ASSERT_EQ(s.IndexStart, 3u);
    const auto map = video::CMaterialVertexAttributeMap::allocate(solidRenderer,
                                                                  source->getVertexStreams().get());
    ASSERT_TRUE(mesh->updateSegmentContent(1, source.get(), 5, true, material, map, &driver));
    ASSERT_EQ(recorder->calls.size(), 1u);
    const CRecordingBaker::SCall& call = recorder->calls[0];
    // The caller's own attribute map reaches the baker by address; no default map is made when one
    // is given.
    EXPECT_EQ(call.SourceMap, map->get(0, 0)->getBytes());
    EXPECT_EQ(call.VertexStart, 0u);
    EXPECT_EQ(call.VertexEnd, 4u);
    EXPECT_EQ(call.FirstPrimitive, 0u);
    EXPECT_EQ(call.PrimitiveCount, 2u);
    // The offsets say where the segment starts in the batch: vertex 3, and triangle 1 because its
    // first index is 3 and a triangle takes three. The source ranges above count from the source's
    // own start instead.
    EXPECT_EQ(call.VertexOffset, 3u);
    EXPECT_EQ(call.TriangleOffset, 1u);
    EXPECT_EQ(call.Mode, 5u);

    // The three static vertices at x = 104 to 106 come first and are untouched. The four after
    // them are the source's vertices moved by (10, 20, 30), replacing the placeholders at x = 100
    // to 103.
    const std::vector<float> expected = {104, 0,  0,  105, 0,  0,  106, 0,  0,  10, 20,
                                         30,  11, 20, 30,  10, 21, 30,  11, 21, 30};
    EXPECT_EQ(positionsOf(*mesh->getMeshBuffer(0)), expected);
    // The source's indices 0, 1, 2, 2, 1, 3 each gain the segment's first vertex, 3, giving 3, 4,
    // 5, 5, 4, 6. The static triangle was 4, 5, 6 before the sort moved its vertices to the front
    // and now reads 0, 1, 2.
    const std::vector<std::uint16_t> indices = {0, 1, 2, 3, 4, 5, 5, 4, 6};
    EXPECT_EQ(indicesOf(*mesh->getMeshBuffer(0)), indices);
    EXPECT_EQ(s.VertexEnd, 7u);
    EXPECT_EQ(s.IndexEnd, 9u);
    EXPECT_EQ(updates.calls, (std::vector<std::tuple<CBatchMesh*, std::uint32_t, bool, bool>>{
                                 {mesh.get(), 1, true, true}}));
    EXPECT_TRUE(log.texts().empty());
}

TEST_F(BatchMeshUpdates, ASmallerSourceDrawsTheSegmentBackAndModeZeroOnlyTells)
{
    // Three vertices and three indices against a reservation of 4 and 6. Both used ends become 3 +
    // 3 = 6, while the reserved ends stay at 7 and 9, so a later and larger source can still use
    // the full room.
    const auto smaller =
        positionBuffer({5, 5, 5, 6, 5, 5, 5, 6, 5}, {0, 1, 2}, video::EPT_TRIANGLES, true);
    ASSERT_TRUE(mesh->updateSegmentContent(1, smaller.get(), 1, false, material, nullptr, &driver));
    const SSegment& s = *mesh->getSegment(1);
    EXPECT_EQ(s.VertexEnd, 6u);
    EXPECT_EQ(s.ReservedVertexEnd, 7u);
    EXPECT_EQ(s.IndexEnd, 6u);
    EXPECT_EQ(s.ReservedIndexEnd, 9u);
    // Without an attribute map the bake reads a default map of the source's streams.
    ASSERT_EQ(recorder->calls.size(), 1u);
    ASSERT_NE(recorder->calls[0].SourceMap, nullptr);
    // The source has positions as its only stream, so the default map puts them in slot 0. A
    // result of -1 would mean that no map was passed.
    EXPECT_EQ(recorder->calls[0].SourcePosition, 0);
    const std::vector<float> positions = positionsOf(*mesh->getMeshBuffer(0));
    // Floats 9 to 17 are vertices 3 to 5, the part just baked: (5, 5, 5) moved by (10, 20, 30) is
    // (15, 25, 35). Vertex 6 is left out because it now lies past the used end.
    EXPECT_EQ(std::vector<float>(positions.begin() + 9, positions.begin() + 18),
              (std::vector<float>{15, 25, 35, 16, 25, 35, 15, 26, 35}));

    // Mode 0 succeeds without baking. The larger source is passed on purpose: the call count stays
    // at 1 and the vertex end at 6, so neither the content nor the ranges follow it, and only the
    // callback runs.
    ASSERT_TRUE(mesh->updateSegmentContent(1, source.get(), 0, true, material, nullptr, &driver));
    EXPECT_EQ(recorder->calls.size(), 1u);
    EXPECT_EQ(s.VertexEnd, 6u);
    EXPECT_EQ(updates.calls, (std::vector<std::tuple<CBatchMesh*, std::uint32_t, bool, bool>>{
                                 {mesh.get(), 1, true, false}, {mesh.get(), 1, false, true}}));
    EXPECT_TRUE(log.texts().empty());
}

TEST_F(BatchMeshUpdates, SourcesPastTheReservationAreRefused)
{
    // One refused call: the segment number, source and material to pass, and the one log line that
    // must come out.
    struct SCase {
        const char* Name;
        std::uint32_t Segment;
        boost::intrusive_ptr<CMeshBuffer> Source;
        boost::intrusive_ptr<video::CMaterial> Material;
        const char* Line;
    };
    // Each row breaks a single rule. Fifteen floats make five vertices, one over the reserved
    // four. The strip's five indices would fit in six, but a strip is measured as the triangle
    // list it becomes: five indices give three triangles, hence the 9 in its message.
    const SCase cases[] = {
        {"a vertex too many", 1,
         positionBuffer(std::vector<float>(15, 0.0f), {0, 1, 2}, video::EPT_TRIANGLES, true),
         material,
         "CBatchMesh::updateSegmentContent: segment 1 reserves 4 vertices and 6 indices; the "
         "source has 5 and 3"},
        {"a triangle too many", 1,
         positionBuffer(std::vector<float>(12, 0.0f), {0, 1, 2, 0, 2, 3, 1, 2, 3},
                        video::EPT_TRIANGLES, true),
         material,
         "CBatchMesh::updateSegmentContent: segment 1 reserves 4 vertices and 6 indices; the "
         "source has 4 and 9"},
        {"a strip too long", 1,
         positionBuffer(std::vector<float>(12, 0.0f), {0, 1, 2, 3, 0}, video::EPT_TRIANGLE_STRIP,
                        true),
         material,
         "CBatchMesh::updateSegmentContent: segment 1 reserves 4 vertices and 6 indices; the "
         "source has 4 and 9"},
        {"no segment", 2, source, material,
         "CBatchMesh::updateSegmentContent: segment 2 of 2 does not exist"},
        {"no source", 1, nullptr, material,
         "CBatchMesh::updateSegmentContent: segment 1 needs a source buffer with streams, a "
         "material and a batch buffer"},
        {"no material", 1, source, nullptr,
         "CBatchMesh::updateSegmentContent: segment 1 needs a source buffer with streams, a "
         "material and a batch buffer"},
    };
    // Taken before the loop, so that the comparison after it proves no refused call wrote even
    // part of a source into the batch.
    const std::vector<float> positions = positionsOf(*mesh->getMeshBuffer(0));
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Cleared for each case, because the whole log is compared and must hold exactly one line.
        log.clear();
        EXPECT_FALSE(mesh->updateSegmentContent(c.Segment, c.Source.get(), 1, true, c.Material,
                                                nullptr, &driver));
        EXPECT_EQ(log.texts(), std::vector<std::string>{c.Line});
    }
    // A refusal comes before any effect: nothing was baked, nobody was notified and the segment's
    // end did not move.
    EXPECT_TRUE(recorder->calls.empty());
    EXPECT_TRUE(updates.calls.empty());
    EXPECT_EQ(positionsOf(*mesh->getMeshBuffer(0)), positions);
    EXPECT_EQ(mesh->getSegment(1)->VertexEnd, 7u);

    // Reservations that pass the batch's buffer (a record loaded from elsewhere) are refused too.
    log.clear();
    // The source fits the reservation here, so the earlier checks pass. The reserved indices end
    // at 9 while the stream now claims only 6, and baking would write beyond that count.
    mesh->getMeshBuffer(0)->getPrimitiveStream().IndexCount = 6;
    EXPECT_FALSE(mesh->updateSegmentContent(1, source.get(), 1, true, material, nullptr, &driver));
    EXPECT_EQ(log.texts(), std::vector<std::string>{
                               "CBatchMesh::updateSegmentContent: segment 1: its reserved ranges "
                               "do not fit batch 0"});
}

TEST_F(BatchMeshUpdates, OnlyBatchesOfStaticSegmentsAreQuantised)
{
    // This second batch has no source buffer on its segment, so all of it is static. Batch 0 keeps
    // its dynamic segment, which is baked again as plain float positions, and so it must be passed
    // over.
    mesh->addBatch();
    mesh->addSegment(3, 3);
    EXPECT_TRUE(
        mesh->setBuffer(1, positionBuffer({-10, 0, 5, 30, 2, 5, 0, 1, 6}, {0, 1, 2}), material));
    const auto mixed = mesh->getMeshBuffer(0);
    const auto statics = mesh->getMeshBuffer(1);
    mesh->quantizeComponents(false, true, &driver);
    // The mixed batch keeps the very same buffer object, whereas the static one below is given a
    // new buffer instead of being changed in place.
    EXPECT_EQ(mesh->getMeshBuffer(0), mixed);
    const auto quantized = mesh->getMeshBuffer(1);
    ASSERT_NE(quantized, statics);
    const video::CVertexStreams& streams = *quantized->getVertexStreams();
    EXPECT_TRUE(streams.hasFlag(video::CVertexStreams::EVSF_QUANTIZED_POSITION));
    EXPECT_EQ(streams.getStream(video::EVA_POSITION)->ValueType, video::EVAVT_SHORT);
    // Its vertices come back within half a step of each axis.
    Box box;
    streams.computeBoundingBox(0, 3, box);
    // A 16-bit value has 65535 steps across the box's extent on each axis. X runs from -10 to 30,
    // so its step is 40 / 65535, about 0.0006. The checks allow one whole step, which leaves room
    // for float rounding on top of the half step.
    const V3 step(40.0f / 65535, 2.0f / 65535, 1.0f / 65535);
    EXPECT_NEAR(box.MinEdge.X, -10, step.X);
    EXPECT_NEAR(box.MaxEdge.X, 30, step.X);
    EXPECT_NEAR(box.MaxEdge.Y, 2, step.Y);
    EXPECT_NEAR(box.MinEdge.Z, 5, step.Z);
    // Only the vertex streams are rebuilt. The vertex order is unchanged, so the new buffer can
    // share the old one's indices.
    EXPECT_EQ(quantized->getPrimitiveStream().IndexBuffer,
              statics->getPrimitiveStream().IndexBuffer);
}

}  // namespace
