// Saved segment records against the independent reader and writer in batch_segment.py, in both
// byte orders: what the mesh saves is what the reader reads, what the writer writes loads. Then
// records cut short at every byte, hostile ranges and numbers, and saves that cannot be made.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "BatchMeshTestSupport.h"
#include "talvek/io/CMemoryReadFile.h"
#include "testsupport/Tools.h"

namespace {

using namespace batchmeshtest;

constexpr const char* kScript = "talvek/scene/batch_segment.py";

// The words of a record's fields as batch_segment.py reads and writes them.
std::string wordsOf(const SRecordFields& f)
{
    // Fifteen words in the order fieldsOf() reads them back: the number, six corners, three index
    // values, visible, layer, three vertex values. A change of order here needs the same change
    // there and in the script.
    std::string words = std::to_string(f.Number);
    for (float v : f.Corners) {
        char text[32];
        // Nine significant digits are enough to bring each finite float back to the same bits,
        // subnormals such as 1e-45 included, and -0 keeps its sign. The longest such text is well
        // under 32 characters.
        std::snprintf(text, sizeof text, " %.9g", double(v));
        words += text;
    }
    for (unsigned v : {unsigned(f.IndexStart), unsigned(f.IndexEnd), unsigned(f.ReservedIndexEnd),
                       f.Visible, f.Layer, f.VertexStart, f.VertexEnd, f.ReservedVertexEnd})
        words += " " + std::to_string(v);
    return words;
}

SRecordFields fieldsOf(const std::vector<std::string>& words)
{
    SRecordFields f{};
    // EXPECT does not stop the function, so a wrong word count also returns early, with all fields
    // zero, rather than reading past the list.
    EXPECT_EQ(words.size(), 15u);
    if (words.size() != 15)
        return f;
    f.Number = std::uint32_t(std::stoul(words[0]));
    // strtof also takes inf and nan, and returns a subnormal value where std::stof may throw
    // out_of_range.
    for (int i = 0; i < 6; ++i)
        f.Corners[i] = std::strtof(words[1 + i].c_str(), nullptr);
    f.IndexStart = std::uint32_t(std::stoul(words[7]));
    f.IndexEnd = std::uint32_t(std::stoul(words[8]));
    f.ReservedIndexEnd = std::uint32_t(std::stoul(words[9]));
    f.Visible = unsigned(std::stoul(words[10]));
    f.Layer = unsigned(std::stoul(words[11]));
    f.VertexStart = unsigned(std::stoul(words[12]));
    f.VertexEnd = unsigned(std::stoul(words[13]));
    f.ReservedVertexEnd = unsigned(std::stoul(words[14]));
    return f;
}

// NaN keeps its bits through both sides: comparisons are bit for bit.
bool sameBits(const SRecordFields& a, const SRecordFields& b)
{
    // Compared as floats, a NaN would differ from itself and -0 would equal 0.
    return a == b;
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// A mesh whose batch 0 has 100 vertices and 300 indices in four segments of 25 and 75, and
// whose batch 1 has no buffer and one empty segment (number 4).
class BatchMeshRecords : public BatchMeshTest {
protected:
    // Segment n of batch 0 gets indices 75n to 75n + 75 and vertices 25n to 25n + 25, so segment 2
    // lies at 150 to 225 and 50 to 75; the records below build on these numbers.
    BatchMeshRecords()
    {
        mesh->addBatch();
        for (int i = 0; i < 4; ++i)
            mesh->addSegment(25, 75);
        mesh->addBatch();
        mesh->addSegment(0, 0);
        std::vector<float> positions(300, 0.0f);
        std::vector<std::uint16_t> indices(300, 0);
        EXPECT_TRUE(mesh->setBuffer(0, positionBuffer(positions, indices), solid()));
    }

    // Loads the bytes into the segment; the file is dropped afterwards.
    bool load(SSegment& segment, const std::vector<unsigned char>& bytes, bool swap)
    {
        // Declared before the file, so the bytes outlive it. An empty record is passed as a null
        // pointer with size 0.
        std::vector<unsigned char> copy = bytes;
        const auto file = testsupport::adopt(new io::CMemoryReadFile(
            copy.empty() ? nullptr : copy.data(), long(copy.size()), "segment.bin", false));
        return segment.load(file.get(), swap);
    }

    // The writer's bytes of the fields.
    std::vector<std::vector<unsigned char>> written(const std::vector<SRecordFields>& fields,
                                                    bool swap)
    {
        std::vector<std::string> lines;
        for (const SRecordFields& f : fields)
            lines.push_back(std::string("write ") + (swap ? "be " : "le ") + wordsOf(f));
        std::vector<std::vector<unsigned char>> records;
        // Each answer is one hex word. A missing word has already failed the check and is read as
        // an empty string, so answer[0] is not touched.
        for (const auto& answer : testsupport::modelAnswers(kScript, lines)) {
            EXPECT_EQ(answer.size(), 1u);
            records.push_back(testsupport::bytesOfHex(answer.empty() ? std::string() : answer[0]));
        }
        EXPECT_EQ(records.size(), fields.size());
        return records;
    }

    const boost::intrusive_ptr<CBatchMesh> mesh{new CBatchMesh};
};

// Fields that fit segment 2 of the mesh (indices 150.. of 300, vertices 50.. of 100), with the
// box and the small fields varied.
std::vector<SRecordFields> fittingFields()
{
    // Each row keeps start <= end <= reserved end <= batch size, with the batch sizes 300 and 100
    // allowed as ends. Ranges may be empty (0 to 0, 3 to 3) and need not be those the segment was
    // added with. The box may hold NaN and infinities, as load() does not judge corners.
    return {
        {2, {-1, -2, -3, 4, 5, 6}, 150, 225, 225, 1, 0, 50, 75, 75},
        {2, {0.1f, -0.0f, 1e-38f, 3.4e38f, 1e-45f, 123456.789f}, 0, 0, 300, 0, 65535, 0, 0, 100},
        {2, {kNaN, -kInf, kInf, -kNaN, 0, 0}, 299, 300, 300, 255, 0x1234, 99, 100, 100},
        {2, {1, 1, 1, 1, 1, 1}, 3, 3, 3, 7, 1, 17, 17, 17},
    };
}

// Fields are set straight on segment 0 and saved, and the script decodes the bytes. save() checks
// no ranges: the second case ends at 0xFFFFFFFF with a reserved end of 0x80000000 and is still
// written.
TEST_F(BatchMeshRecords, WhatTheMeshSavesIsWhatTheReaderReads)
{
    // The third case has a different value in every byte of its number, 01 02 03 04, and of
    // several ranges, so reversed bytes or exchanged fields show.
    const std::vector<SRecordFields> cases = {
        {0, {-1, -2, -3, 4, 5, 6}, 0, 75, 75, 1, 0, 0, 25, 25},
        {0xFFFFFFFFu,
         {0.1f, -0.0f, 1e-38f, 3.4e38f, 1e-45f, 123456.789f},
         0xFFFFFFFEu,
         0xFFFFFFFFu,
         0x80000000u,
         255,
         65535,
         65535,
         1,
         0x8000},
        {0x01020304u,
         {kNaN, -kInf, kInf, 0, 0, 0},
         0x0A0B0C0Du,
         2,
         3,
         0,
         0x0102,
         0x0304,
         0x0506,
         0x0708},
    };
    for (const bool swap : {false, true}) {
        std::vector<std::string> lines;
        std::vector<SRecordFields> saved;
        for (const SRecordFields& f : cases) {
            SSegment& s = *mesh->getSegment(0);
            // The segment borrows this local box: OwnsBox is 0 so that it is not freed, and the
            // pointer is cleared again before the box goes out of scope.
            const Box box(f.Corners[0], f.Corners[1], f.Corners[2], f.Corners[3], f.Corners[4],
                          f.Corners[5]);
            s.Number = f.Number;
            s.Box = &box;
            s.IndexStart = f.IndexStart;
            s.IndexEnd = f.IndexEnd;
            s.ReservedIndexEnd = f.ReservedIndexEnd;
            s.Visible = static_cast<std::uint8_t>(f.Visible);
            s.RenderingLayer = static_cast<std::uint16_t>(f.Layer);
            s.VertexStart = static_cast<std::uint16_t>(f.VertexStart);
            s.VertexEnd = static_cast<std::uint16_t>(f.VertexEnd);
            s.ReservedVertexEnd = static_cast<std::uint16_t>(f.ReservedVertexEnd);
            // Fields the record does not keep.
            s.LastVisibleTick = 77;
            s.OwnsBox = 0;
            CMemoryWriteFile file;
            ASSERT_TRUE(s.save(&file, swap));
            ASSERT_EQ(file.bytes().size(), SSegment::SAVED_SIZE);
            lines.push_back(std::string("read ") + (swap ? "be " : "le ") +
                            testsupport::hexOf(file.bytes()));
            saved.push_back(SRecordFields::of(s));
            s.Box = nullptr;
        }
        const auto answers = testsupport::modelAnswers(kScript, lines);
        ASSERT_EQ(answers.size(), cases.size());
        for (size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(std::string(swap ? "big-endian " : "little-endian ") + std::to_string(i));
            EXPECT_TRUE(sameBits(fieldsOf(answers[i]), saved[i]))
                << wordsOf(fieldsOf(answers[i])) << " against " << wordsOf(saved[i]);
        }
    }
    EXPECT_TRUE(log.texts().empty());
}

TEST_F(BatchMeshRecords, WhatTheWriterWritesLoads)
{
    for (const bool swap : {false, true}) {
        const std::vector<SRecordFields> cases = fittingFields();
        const auto records = written(cases, swap);
        for (size_t i = 0; i < records.size(); ++i) {
            SCOPED_TRACE(std::string(swap ? "big-endian " : "little-endian ") + std::to_string(i));
            ASSERT_EQ(records[i].size(), SSegment::SAVED_SIZE);
            // The same segment takes one record after another, so from the second load on a box it
            // already owns is replaced.
            SSegment& s = *mesh->getSegment(2);
            // The record does not keep the tick; 99 must still be there after the load.
            s.LastVisibleTick = 99;
            ASSERT_TRUE(load(s, records[i], swap));
            EXPECT_TRUE(sameBits(SRecordFields::of(s), cases[i])) << wordsOf(SRecordFields::of(s));
            EXPECT_EQ(s.OwnsBox, 1u);
            EXPECT_EQ(s.LastVisibleTick, 99u);
            EXPECT_EQ(s.Table, &mesh->getSegmentTable());
            EXPECT_EQ(s.SourceBuffer, nullptr);
        }
    }
    EXPECT_TRUE(log.texts().empty());
}

TEST_F(BatchMeshRecords, RecordsCutShortLeaveTheSegmentAsItWas)
{
    const std::vector<unsigned char> record = written({fittingFields()[0]}, false).at(0);
    SSegment& s = *mesh->getSegment(2);
    const Box box(9, 9, 9, 10, 10, 10);
    s.Box = &box;
    const SRecordFields before = SRecordFields::of(s);
    // Lengths 0 to 48, all too short for a whole record, with the byte order alternating: odd
    // lengths are read swapped.
    for (unsigned length = 0; length < SSegment::SAVED_SIZE; ++length) {
        SCOPED_TRACE(length);
        log.clear();
        EXPECT_FALSE(load(s, std::vector<unsigned char>(record.begin(), record.begin() + length),
                          length % 2 == 1));
        EXPECT_EQ(log.texts(), std::vector<std::string>{"SSegment::load: a segment record is 49 "
                                                        "bytes, " +
                                                        std::to_string(length) + " read"});
        EXPECT_TRUE(sameBits(SRecordFields::of(s), before));
        EXPECT_EQ(s.Box, &box);
        EXPECT_EQ(s.OwnsBox, 0u);
    }
    // The full 49 bytes load into the same segment, which shows that the refusals above came from
    // the length alone. After it the segment no longer points at the local box.
    log.clear();
    EXPECT_TRUE(load(s, record, false));
    EXPECT_NE(s.Box, &box);
}

// The failure line of a record whose ranges do not fit its segment's batch.
std::string notFitting(const SRecordFields& f)
{
    char line[200];
    std::snprintf(
        line, sizeof line,
        "SSegment::load: segment %u: indices %u to %u (reserved %u) and vertices %u to %u "
        "(reserved %u) do not fit its batch",
        unsigned(f.Number), unsigned(f.IndexStart), unsigned(f.IndexEnd),
        unsigned(f.ReservedIndexEnd), f.VertexStart, f.VertexEnd, f.ReservedVertexEnd);
    return line;
}

TEST_F(BatchMeshRecords, HostileRangesAndNumbersAreRefused)
{
    // Segment is the one loaded into; Fields.Number is the one the record names, and the two
    // differ in the first case alone.
    struct SCase {
        const char* Name;
        std::uint32_t Segment;
        SRecordFields Fields;
        std::string Line;
    };
    // Segment n's record of a unit box, visible, in layer 0, with indices i0 to i1 (reserved ir)
    // and vertices v0 to v1 (reserved vr).
    const auto ranges = [](std::uint32_t n, std::uint32_t i0, std::uint32_t i1, std::uint32_t ir,
                           unsigned v0, unsigned v1, unsigned vr) {
        return SRecordFields{n, {0, 0, 0, 1, 1, 1}, i0, i1, ir, 1, 0, v0, v1, vr};
    };
    // The ranges would fit segment 2, so the number is the sole reason for the refusal.
    const SCase another{"another segment's number", 2, ranges(3, 150, 225, 225, 50, 75, 75),
                        "SSegment::load: the record of segment 3 was read into segment 2"};
    // Each row breaks a single link of start <= end <= reserved end <= batch size. The rows at
    // 0xFFFFFFFF and 65535 are in order among themselves and fail on the batch size, 300 or 100,
    // which a check that adds to them could miss by wrapping.
    const struct {
        const char* Name;
        SRecordFields Fields;
    } outside[] = {
        {"index start past the end", ranges(2, 226, 225, 225, 50, 75, 75)},
        {"index end past the reserved end", ranges(2, 150, 226, 225, 50, 75, 75)},
        {"reserved indices past the batch", ranges(2, 150, 225, 301, 50, 75, 75)},
        {"indices at the 32-bit end", ranges(2, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 50, 75, 75)},
        {"vertex start past the end", ranges(2, 150, 225, 225, 76, 75, 75)},
        {"vertex end past the reserved end", ranges(2, 150, 225, 225, 50, 76, 75)},
        {"reserved vertices past the batch", ranges(2, 150, 225, 225, 50, 75, 101)},
        {"vertices at the 16-bit end", ranges(2, 150, 225, 225, 65535, 65535, 65535)},
        {"any range in a batch without buffer", ranges(4, 0, 0, 3, 0, 0, 0)},
    };
    std::vector<SCase> cases = {another};
    // The record goes into the segment it names, so the number check passes and the ranges are
    // what is refused.
    for (const auto& o : outside)
        cases.push_back({o.Name, o.Fields.Number, o.Fields, notFitting(o.Fields)});
    std::vector<SRecordFields> fields;
    for (const SCase& c : cases)
        fields.push_back(c.Fields);
    for (const bool swap : {false, true}) {
        const auto records = written(fields, swap);
        for (size_t i = 0; i < records.size(); ++i) {
            const SCase& c = cases[i];
            SCOPED_TRACE(std::string(c.Name) + (swap ? ", big-endian" : ", little-endian"));
            log.clear();
            SSegment& s = *mesh->getSegment(c.Segment);
            const SRecordFields before = SRecordFields::of(s);
            const Box* box = s.Box;
            EXPECT_FALSE(load(s, records[i], swap));
            EXPECT_EQ(log.texts(), std::vector<std::string>{c.Line});
            EXPECT_TRUE(sameBits(SRecordFields::of(s), before));
            EXPECT_EQ(s.Box, box);
        }
    }
    // An empty segment of the bufferless batch loads, as does a record filling batch 0.
    log.clear();
    // Segment 0's record spans all 300 indices and 100 vertices although segments 1 to 3 lie there
    // too: overlap with neighbours is not refused.
    const auto accepted = written({{4, {0, 0, 0, 1, 1, 1}, 0, 0, 0, 1, 0, 0, 0, 0},
                                   {0, {0, 0, 0, 1, 1, 1}, 0, 300, 300, 1, 0, 0, 100, 100}},
                                  false);
    EXPECT_TRUE(load(*mesh->getSegment(4), accepted.at(0), false));
    EXPECT_TRUE(load(*mesh->getSegment(0), accepted.at(1), false));
    EXPECT_TRUE(log.texts().empty());
}

TEST_F(BatchMeshRecords, RecordsWithoutBoxOrRoomOrMeshFail)
{
    // Without a box save() fails before it writes a byte.
    SSegment& s = *mesh->getSegment(1);
    CMemoryWriteFile file;
    EXPECT_FALSE(s.save(&file, false));
    EXPECT_TRUE(file.bytes().empty());
    const Box box(0, 0, 0, 1, 1, 1);
    s.Box = &box;
    // Takes 48 bytes, one less than a record.
    CMemoryWriteFile full(48);
    EXPECT_FALSE(s.save(&full, true));
    EXPECT_FALSE(s.save(nullptr, false));
    EXPECT_FALSE(s.load(nullptr, false));

    // A segment outside any mesh has no batch to check a record against.
    SSegment loose = s;
    // The record names segment 2 and loose is segment 1, yet the log tells of the missing batch:
    // the table is checked before the number.
    loose.Table = nullptr;
    const auto record = written({fittingFields()[0]}, false).at(0);
    EXPECT_FALSE(load(loose, record, false));
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{"SSegment::save: segment 1 has no box",
                                        "SSegment::save: segment 1: 48 of 49 bytes written",
                                        "SSegment::save: no file for segment 1",
                                        "SSegment::load: no file for segment 1",
                                        "SSegment::load: segment 1 belongs to no batch"}));
    // The local box ends before the mesh of the fixture does.
    s.Box = nullptr;
}

}  // namespace
