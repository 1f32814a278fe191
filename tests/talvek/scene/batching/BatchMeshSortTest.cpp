// Sorting a batch mesh against the model in batch_sort_model.py, over a table of meshes: blending
// batches last, the segments of mixed batches static first with their vertices and indices
// packed and rewritten, records (with a derived mesh's extra bytes) moved whole, the segment
// table, the source buffers' links and the static boxes. Then batches whose ranges cannot be
// packed.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "BatchMeshTestSupport.h"
#include "testsupport/Tools.h"

namespace {

using namespace batchmeshtest;

// One segment to build. Vertices and Indices are the amounts reserved through addSegment; the
// Unused counts are taken off the used ends afterwards, so {true, 5, 9, 2, 3} at the start of a
// batch uses vertices 0 to 3 of 5 and indices 0 to 6 of 9.
struct SSegmentCase {
    bool Dynamic;
    std::uint16_t Vertices;
    std::uint32_t Indices;
    // Drawn back from the reserved end, as after a smaller re-bake.
    std::uint16_t UnusedVertices = 0;
    std::uint32_t UnusedIndices = 0;
};

// One batch to build. Segments may be empty, which leaves a buffer made of the tail alone, or of
// nothing.
struct SBatchCase {
    bool Transparent;
    std::vector<SSegmentCase> Segments;
    // Vertices and indices after the last segment's.
    unsigned TailVertices = 0;
    unsigned TailIndices = 0;
};

struct SMeshCase {
    const char* Name;
    std::vector<SBatchCase> Batches;
};

// The digit is the vertex count, and S or D tells static from dynamic. The index counts differ
// from the vertex counts in S4 and D5, so that mixing up the two ranges shows.
const SSegmentCase S3{false, 3, 3};
const SSegmentCase S4{false, 4, 6};
const SSegmentCase D3{true, 3, 3};
const SSegmentCase D5{true, 5, 9};

const std::vector<SMeshCase>& meshCases()
{
    // The position in this table matters: the sorting test builds two meshes per case and finds
    // the case of mesh m at m / 2.
    static const std::vector<SMeshCase> cases = {
        {"no batches", {}},
        {"one static batch", {{false, {S3, S4, S3}}}},
        {"all blending", {{true, {S3}}, {true, {S4, S3}}}},
        {"dynamic first and between", {{false, {D3, S4, S3, D5, S4}}}},
        {"blending batches swapped to the end",
         {{true, {S3}},
          {false, {S4}},
          {true, {D3, S3}},
          {true, {S4}},
          {false, {S3, D5}},
          {false, {S3}}}},
        {"all dynamic stays", {{false, {D3, D5, D3}}, {false, {S3, D3}}}},
        {"reserved ends and tails",
         {{false, {{true, 5, 9, 2, 3}, S4, {true, 4, 6, 0, 3}, {false, 3, 6, 1, 0}}, 7, 5}}},
        {"empty batch and empty segments",
         {{false, {}}, {false, {{true, 0, 0}, S3, {false, 0, 3}, {true, 2, 0}}}, {true, {}}}},
    };
    return cases;
}

// A mesh built from a case: every vertex of batch b at (1000 b + v, b, 0), indices made from
// each segment's vertex range, one dynamic source buffer and node box per dynamic segment, and
// every segment's layer its number + 1, so that records are known wherever they go.
struct SBuiltMesh {
    // Builds batch by batch: the segments are reserved first, then their used ends are drawn back,
    // and last a buffer is filled to fit the resulting ranges and set with its material.
    SBuiltMesh(const SMeshCase& c, std::uint32_t recordSize,
               const boost::intrusive_ptr<video::CMaterial>& solid,
               const boost::intrusive_ptr<video::CMaterial>& blending)
        : mesh(new CBatchMesh(recordSize))
    {
        for (size_t b = 0; b < c.Batches.size(); ++b) {
            const SBatchCase& batch = c.Batches[b];
            // addSegment takes no batch number, so the batch has to be added before its segments.
            mesh->addBatch();
            for (const SSegmentCase& segment : batch.Segments) {
                // n counts segments over the whole mesh, not within the batch. It is the identity
                // that the layer, the extra bytes, the sources and the node boxes are all keyed
                // by.
                const std::uint32_t n = mesh->addSegment(segment.Vertices, segment.Indices);
                SSegment& s = *mesh->getSegment(n);
                s.RenderingLayer = static_cast<std::uint16_t>(n + 1);
                // A record of the plain size has no bytes after its SSegment, so writing there
                // would run past the record.
                if (recordSize > sizeof(SSegment))
                    std::memcpy(extra(s), &n, sizeof n);
                if (segment.Dynamic) {
                    // The triangle in the source buffer plays no part in the checks; what counts
                    // is which buffer a segment points at.
                    sources[n] = positionBuffer({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2},
                                                video::EPT_TRIANGLES, true);
                    // The segment is given the address of the map's entry. Entries of a std::map
                    // stay in place while others are added, so earlier segments' boxes remain
                    // valid.
                    nodeBoxes[n] = Box(float(n), 0, 0, float(n) + 1, 1, 1);
                    s.setSourceBuffer(sources[n].get(), &nodeBoxes[n]);
                }
            }
            const scene::SBatch& made = *mesh->getBatch(static_cast<std::uint32_t>(b));
            // Ends drawn back once the reservations are made.
            for (unsigned p = 0; p < made.getSegmentCount(); ++p) {
                SSegment& s = *mesh->getSegment(made.FirstSegment + p);
                // The subtraction is done in int, hence the cast back. Only the used end moves;
                // ReservedVertexEnd still marks the space held for the segment.
                s.VertexEnd =
                    static_cast<std::uint16_t>(s.VertexEnd - batch.Segments[p].UnusedVertices);
                s.IndexEnd -= batch.Segments[p].UnusedIndices;
            }
            // Without segments, EndSegment - 1 would name another batch's segment, or wrap round
            // in the first batch.
            const SSegment* last =
                made.getSegmentCount() ? mesh->getSegment(made.EndSegment - 1u) : nullptr;
            // The buffer covers the reserved ranges, not just the used ones. In "reserved ends and
            // tails" the segments reserve 5 + 4 + 4 + 3 = 16 vertices and 27 indices, and the
            // tails of 7 and 5 make it 23 and 32.
            const unsigned vertices = (last ? last->ReservedVertexEnd : 0) + batch.TailVertices;
            const unsigned indices = (last ? last->ReservedIndexEnd : 0) + batch.TailIndices;
            std::vector<float> positions;
            // The x coordinate is a vertex's identity, distinct between batches while a batch has
            // at most 1000 vertices, and y repeats the batch number for a separate check.
            for (unsigned v = 0; v < vertices; ++v)
                positions.insert(positions.end(), {float(1000 * b + v), float(b), 0.0f});
            std::vector<std::uint16_t> values(indices, 0);
            for (unsigned n = made.FirstSegment; n < made.EndSegment; ++n) {
                const SSegment& s = *mesh->getSegment(n);
                // Indices point anywhere in the reserved vertices. For segment 1 with vertices 3
                // to 7, index 3 becomes 3 + (21 + 1) % 4 = 5. A segment with indices but no
                // vertices, as {false, 0, 3}, would divide by zero, so its indices are VertexStart
                // itself.
                const unsigned range = s.ReservedVertexEnd - s.VertexStart;
                for (unsigned i = s.IndexStart; i < s.ReservedIndexEnd; ++i)
                    values[i] = static_cast<std::uint16_t>(s.VertexStart +
                                                           (range ? (i * 7 + n) % range : 0));
            }
            // Tail indices belong to no segment and so range over all the buffer's vertices. The
            // divisor 1 stands in when there are none.
            for (unsigned i = last ? last->ReservedIndexEnd : 0; i < indices; ++i)
                values[i] = static_cast<std::uint16_t>(i % (vertices ? vertices : 1));
            // An EXPECT is used because gtest's ASSERT macros return from the function and cannot
            // be used in a constructor.
            EXPECT_TRUE(mesh->setBuffer(static_cast<std::uint32_t>(b),
                                        positionBuffer(positions, values),
                                        batch.Transparent ? blending : solid));
        }
    }

    // The bytes just behind the SSegment part of a record. They exist only when the mesh was made
    // with a record size above sizeof(SSegment).
    static unsigned char* extra(SSegment& s) { return reinterpret_cast<unsigned char*>(&s + 1); }

    // The model's case line for the mesh as it is now, made from the case `c`.
    std::string caseLine(const SMeshCase& c) const
    {
        // The line is "m" and the batch count, then for each batch its blending flag, first
        // segment and counts, seven numbers per segment, the vertex identities and the indices. A
        // mesh with the single batch {S3} gives "m 1 0 0 1 3 3 0 0 3 3 0 3 3 0 1 2 0 1 2".
        std::string line = "m";
        line += " " + std::to_string(mesh->getBatchCount());
        for (unsigned b = 0; b < mesh->getBatchCount(); ++b) {
            const scene::SBatch& batch = *mesh->getBatch(b);
            const std::vector<float> positions = positionsOf(*batch.MeshBuffer);
            const std::vector<std::uint16_t> indices = indicesOf(*batch.MeshBuffer);
            // The flag comes from the case by batch number, which matches the mesh only until its
            // batches are reordered. The line must therefore be made before sorting.
            line += c.Batches[b].Transparent ? " 1" : " 0";
            line += " " + std::to_string(batch.FirstSegment) + " " +
                    std::to_string(batch.getSegmentCount()) + " " +
                    std::to_string(positions.size() / 3) + " " + std::to_string(indices.size());
            for (unsigned n = batch.FirstSegment; n < batch.EndSegment; ++n) {
                const SSegment& s = *mesh->getSegment(n);
                for (unsigned value :
                     {unsigned(s.SourceBuffer != nullptr), unsigned(s.VertexStart),
                      unsigned(s.VertexEnd), unsigned(s.ReservedVertexEnd), unsigned(s.IndexStart),
                      unsigned(s.IndexEnd), unsigned(s.ReservedIndexEnd)})
                    line += " " + std::to_string(value);
            }
            // Steps over y and z; x alone identifies the vertex, and whole numbers this small are
            // exact in a float.
            for (size_t v = 0; v < positions.size(); v += 3)
                line += " " + std::to_string(int(positions[v]));
            for (std::uint16_t i : indices)
                line += " " + std::to_string(i);
        }
        return line;
    }

    boost::intrusive_ptr<CBatchMesh> mesh;
    // Keyed by the segment's number before sorting. Only dynamic segments have an entry, so a
    // failed lookup means the segment is static.
    std::map<std::uint32_t, boost::intrusive_ptr<CMeshBuffer>> sources;
    // Segments hold the addresses of these boxes, so the map has to live as long as the mesh uses
    // them.
    std::map<std::uint32_t, Box> nodeBoxes;
};

// Reads the model's words in order.
struct SWords {
    // at() throws when the answer is too short, so the test fails instead of reading beyond the
    // words.
    unsigned next() { return unsigned(std::stoul(words.at(at++))); }
    // -1 for an undefined value.
    long nextOrUndefined()
    {
        const std::string& word = words.at(at++);
        return word == "*" ? -1 : long(std::stoul(word));
    }
    // A reference, not a copy: the answers must outlive the reader.
    const std::vector<std::string>& words;
    size_t at = 0;
};

class BatchMeshSort : public BatchMeshTest {};

TEST_F(BatchMeshSort, SortingIsTheModels)
{
    // The second size stands for a derived mesh with 8 extra bytes per record, of which the test
    // fills the first four.
    const std::vector<std::uint32_t> recordSizes = {std::uint32_t(sizeof(SSegment)),
                                                    std::uint32_t(sizeof(SSegment) + 8)};
    std::vector<SBuiltMesh> meshes;
    std::vector<std::string> lines;
    for (const SMeshCase& c : meshCases()) {
        for (std::uint32_t size : recordSizes) {
            meshes.emplace_back(c, size, solid(), transparent());
            // The state is written down here, before the loop below sorts the mesh. All lines then
            // go to the model in one call, and answer m belongs to mesh m.
            lines.push_back(meshes.back().caseLine(c));
        }
    }
    const auto answers =
        testsupport::modelAnswers("talvek/scene/batching/batch_sort_model.py", lines);
    // Stops the test on a mismatch, since the loop indexes the answers by mesh.
    ASSERT_EQ(answers.size(), meshes.size());

    for (size_t m = 0; m < meshes.size(); ++m) {
        SBuiltMesh& built = meshes[m];
        CBatchMesh& mesh = *built.mesh;
        SCOPED_TRACE(std::string(meshCases()[m / 2].Name) + ", record size " +
                     std::to_string(mesh.getSegmentRecordSize()));
        // Taken before sorting, to show later that a batch which changes place keeps its range of
        // record slots.
        std::vector<unsigned> firstSegments;
        for (unsigned b = 0; b < mesh.getBatchCount(); ++b)
            firstSegments.push_back(mesh.getBatch(b)->FirstSegment);
        // The batch order alone, from a twin of the mesh.
        CBatchMesh::BatchOrder order;
        // The twin is needed because sorting changes the mesh. It dies with this statement, but
        // order keeps, for each new batch place, the old batch number. The variable hides the
        // fixture's solid() already in its own initializer, hence this->.
        const unsigned solid = SBuiltMesh(meshCases()[m / 2], mesh.getSegmentRecordSize(),
                                          this->solid(), transparent())
                                   .mesh->sortBatches(&driver, &order);
        const unsigned sorted = mesh.sort(&driver);
        EXPECT_EQ(sorted, solid);

        // From here on each next() consumes a word, so the checks must stay in the order in which
        // the model writes its answer.
        SWords words{answers[m]};
        EXPECT_EQ(sorted, words.next());
        EXPECT_EQ(mesh.getMixedBatchCount(), words.next());
        std::vector<const Box*> staticBoxes;
        for (unsigned b = 0; b < mesh.getBatchCount(); ++b) {
            SCOPED_TRACE("batch " + std::to_string(b));
            const scene::SBatch& batch = *mesh.getBatch(b);
            // The number that the batch now at place b had before sorting.
            const unsigned old = words.next();
            EXPECT_EQ(order[b], old);
            EXPECT_EQ(batch.FirstSegment, firstSegments[old]);
            EXPECT_EQ(batch.StaticSegmentCount, words.next());
            for (unsigned p = 0; p < batch.getSegmentCount(); ++p) {
                const std::uint32_t slot = batch.FirstSegment + p;
                SSegment& s = *mesh.getSegment(slot);
                // The slot this record came from, which is also the n it was built with.
                const std::uint32_t previous = words.next();
                SCOPED_TRACE("slot " + std::to_string(slot) + ", was " + std::to_string(previous));
                EXPECT_EQ(s.RenderingLayer, previous + 1);
                if (mesh.getSegmentRecordSize() > sizeof(SSegment)) {
                    // Copied out with memcpy, as it was written, since the extra bytes are raw
                    // storage and not a declared object.
                    std::uint32_t carried;
                    std::memcpy(&carried, SBuiltMesh::extra(s), sizeof carried);
                    EXPECT_EQ(carried, previous);
                }
                EXPECT_EQ(s.VertexStart, words.next());
                EXPECT_EQ(s.VertexEnd, words.next());
                EXPECT_EQ(s.ReservedVertexEnd, words.next());
                EXPECT_EQ(s.IndexStart, words.next());
                EXPECT_EQ(s.IndexEnd, words.next());
                EXPECT_EQ(s.ReservedIndexEnd, words.next());
                // Number and the table entry follow the new place, unlike the layer and the extra
                // bytes, which travel with the record.
                EXPECT_EQ(s.Number, slot);
                EXPECT_EQ(s.Table, &mesh.getSegmentTable());
                EXPECT_EQ(mesh.getSegmentTable().Entries[slot].Batch, b);
                EXPECT_EQ(mesh.getSegmentTable().Entries[slot].Position, p);
                // Looked up by the old number, since the sources were stored under it. What is
                // found must now link back to the new slot.
                const auto source = built.sources.find(previous);
                if (source != built.sources.end()) {
                    EXPECT_EQ(s.SourceBuffer, source->second.get());
                    EXPECT_EQ(source->second->getSegmentLink().Mesh, &mesh);
                    EXPECT_EQ(source->second->getSegmentLink().Segment, slot);
                    EXPECT_EQ(s.Box, &built.nodeBoxes[previous]);
                    // Together with the EXPECT_LT for static segments, this proves that the static
                    // ones come first in the batch.
                    EXPECT_GE(p, unsigned(batch.StaticSegmentCount));
                } else {
                    EXPECT_EQ(s.SourceBuffer, nullptr);
                    EXPECT_EQ(s.OwnsBox, 0u);
                    EXPECT_NE(s.Box, nullptr);
                    // Gathered over all batches, because the check after the loop is about the
                    // storage of the whole mesh.
                    staticBoxes.push_back(s.Box);
                    EXPECT_LT(p, unsigned(batch.StaticSegmentCount));
                }
            }
            const std::vector<float> positions = positionsOf(*batch.MeshBuffer);
            // A wrong size would put every later word out of step, so this stops the test.
            ASSERT_EQ(positions.size() / 3, words.next());
            for (size_t v = 0; v < positions.size(); v += 3) {
                // Vertices for which the model gives no value are skipped, but their word is still
                // consumed.
                const long id = words.nextOrUndefined();
                if (id >= 0) {
                    EXPECT_EQ(positions[v], float(id)) << "vertex " << v / 3;
                }
                // Checked even where the identity is undefined: whatever lies there must still
                // come from this batch's own vertices.
                EXPECT_EQ(positions[v + 1], float(old)) << "vertex " << v / 3;
            }
            const std::vector<std::uint16_t> indices = indicesOf(*batch.MeshBuffer);
            ASSERT_EQ(indices.size(), words.next());
            for (size_t i = 0; i < indices.size(); ++i) {
                const long index = words.nextOrUndefined();
                if (index >= 0) {
                    EXPECT_EQ(indices[i], index) << "index " << i;
                }
            }
        }
        // Catches an answer with more words than the mesh accounts for.
        EXPECT_EQ(words.at, words.words.size());
        // The static segments, in storage order, own consecutive entries of one storage.
        std::sort(staticBoxes.begin(), staticBoxes.end());
        for (size_t i = 1; i < staticBoxes.size(); ++i)
            EXPECT_EQ(staticBoxes[i], staticBoxes[0] + i);
    }
    // The log is not cleared between meshes, so this holds for the whole table: no batch in it is
    // refused packing.
    EXPECT_TRUE(log.texts().empty());
}

TEST_F(BatchMeshSort, MixedBatchesWhoseRangesCannotBePackedKeepTheirGeometry)
{
    // Each case spoils the mixed batch {static 3, dynamic 3, static 3} after it is made.
    struct SCase {
        const char* Name;
        // A plain function pointer is enough, as the lambdas capture nothing.
        void (*Spoil)(CBatchMesh&);
    };
    // Before spoiling, the three segments hold 0 to 3, 3 to 6 and 6 to 9 of both vertices and
    // indices, and the buffers end at 9. So a VertexStart of 2 cuts into segment 0, an IndexStart
    // of 4 into segment 1, a VertexEnd of 5 lies before its start at 6, and a reserved end of 10
    // is one too far.
    const SCase cases[] = {
        {"overlapping vertex ranges", [](CBatchMesh& m) { m.getSegment(1)->VertexStart = 2; }},
        {"overlapping index ranges", [](CBatchMesh& m) { m.getSegment(2)->IndexStart = 4; }},
        {"an end before its start", [](CBatchMesh& m) { m.getSegment(2)->VertexEnd = 5; }},
        {"reserved vertices past the buffer",
         [](CBatchMesh& m) { m.getSegment(2)->ReservedVertexEnd = 10; }},
        {"reserved indices past the buffer",
         [](CBatchMesh& m) { m.getSegment(2)->ReservedIndexEnd = 10; }},
        {"32-bit indices",
         [](CBatchMesh& m) {
             // Only the declared type changes. The buffer still holds 16-bit values, so indicesOf
             // can compare them before and after.
             m.getMeshBuffer(0)->getPrimitiveStream().IndexType = video::EIT_32BIT;
         }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The log is compared whole below, so the message of the previous case must be gone.
        log.clear();
        const SMeshCase mixed{"mixed", {{false, {S3, D3, S3}}}};
        SBuiltMesh built(mixed, sizeof(SSegment), solid(), transparent());
        CBatchMesh& mesh = *built.mesh;
        // Spoiled only once built, because the constructor fills the buffer from these ranges.
        c.Spoil(mesh);
        // The snapshots are taken after spoiling, so the spoiled ranges themselves are what must
        // survive the sort.
        const std::vector<float> positions = positionsOf(*mesh.getMeshBuffer(0));
        const std::vector<std::uint16_t> indices = indicesOf(*mesh.getMeshBuffer(0));
        std::vector<SRecordFields> records;
        for (std::uint32_t n = 0; n < 3; ++n)
            records.push_back(SRecordFields::of(*mesh.getSegment(n)));

        // The batch still counts as sorted; only the packing of its geometry is given up.
        EXPECT_EQ(mesh.sort(&driver), 1u);
        EXPECT_EQ(log.texts(), std::vector<std::string>{
                                   "CBatchMesh::sort: batch 0: segment ranges overlap or pass its "
                                   "buffers with 16-bit indices; its geometry stays where it is"});
        EXPECT_EQ(positionsOf(*mesh.getMeshBuffer(0)), positions);
        EXPECT_EQ(indicesOf(*mesh.getMeshBuffer(0)), indices);
        // The records are still static first, their ranges as they were.
        EXPECT_EQ(mesh.getMixedBatchCount(), 1u);
        EXPECT_EQ(mesh.getBatch(0)->StaticSegmentCount, 2u);
        // Old slot by new slot: the static segments 0 and 2 come first in their old order, then
        // the dynamic segment 1.
        const std::uint32_t previous[] = {0, 2, 1};
        for (std::uint32_t n = 0; n < 3; ++n) {
            SRecordFields expected = records[previous[n]];
            SRecordFields actual = SRecordFields::of(*mesh.getSegment(n));
            expected.Number = n;
            // The boxes are left out of this comparison. operator== compares all the bytes, so the
            // corners are zeroed on both sides.
            std::fill(std::begin(expected.Corners), std::end(expected.Corners), 0.0f);
            std::fill(std::begin(actual.Corners), std::end(actual.Corners), 0.0f);
            EXPECT_TRUE(actual == expected) << "slot " << n;
        }
        // The dynamic segment's source buffer has to follow its record from slot 1 to slot 2 even
        // though the vertices did not move.
        EXPECT_EQ(built.sources[1]->getSegmentLink().Segment, 2u);
    }
}

}  // namespace
