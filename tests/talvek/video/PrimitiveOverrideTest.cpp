// A draw's primitives rewritten as 16-bit triangle-list indices in a batch's index buffer: lists,
// strips and fans, indexed by 8, 16 or 32 bits or not at all, every primitive type, corners
// outside the vertex range and the draws that do not fit, against the numpy model in
// primitive_override_model.py.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "ReferenceModelTest.h"
#include "StreamTestSupport.h"
#include "talvek/video/CPrimitiveStream.h"
#include "talvek/video/vertexDataHelpers.h"

namespace {

using namespace talvek::video;
namespace core = talvek::core;

// The using declarations make the inherited static members public here, so that PrimitiveOverride,
// which does not derive from SModel, can call them.
struct SModel : videotest::ReferenceModelTest<SModel> {
    static constexpr const char* kScript = "talvek/video/primitive_override_model.py";
    using ReferenceModelTest::cases;
    using ReferenceModelTest::SetUpTestSuite;
    using ReferenceModelTest::TearDownTestSuite;
};

// The tests need the engine fixture as their base, so the model's suite-wide setup and teardown
// are forwarded instead of inherited. GoogleTest runs each once for the whole suite, not per test.
class PrimitiveOverride : public streamtest::EngineTest {
protected:
    static void SetUpTestSuite() { SModel::SetUpTestSuite(); }
    static void TearDownTestSuite() { SModel::TearDownTestSuite(); }
};

// Converts each index to T, so one list of unsigned values can feed buffers of 8, 16 or 32 bits. T
// cannot be deduced and must be named by the caller; a value too large for it would be cut down
// silently.
template <class T> streamtest::BufferPtr indexBuffer(const std::vector<unsigned>& indices)
{
    return streamtest::bufferOf(std::vector<T>(indices.begin(), indices.end()), EBT_INDEX);
}

// Each case line describes a source stream, a range of primitives and a destination; the
// expectation line at the same position gives the byte count, the kind of log output and the full
// contents of the destination buffer afterwards.
TEST_F(PrimitiveOverride, WritesWhatTheModelPredicts)
{
    const std::vector<std::string> cases = SModel::cases("case");
    const std::vector<std::string> expectations = SModel::cases("expect");
    // Guards against a model that yields too few lines: with none, the loop below would not run
    // and the test would pass without checking anything. Adding a case to the model means raising
    // this number.
    ASSERT_EQ(cases.size(), 23u);
    ASSERT_EQ(expectations.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::istringstream in(cases[i]);
        int id;
        unsigned type, bits, start, end, count, first, last, firstTriangle, offset, words;
        // Signed, unlike the other fields, so that a case can also move the indices downwards.
        int shift;
        in >> id >> type >> bits >> start >> end >> count >> first >> last >> firstTriangle >>
            shift >> offset >> words;
        std::vector<unsigned> indices;
        // The fixed fields come first and the rest of the line is the index list, read until
        // extraction fails at its end.
        for (unsigned index; in >> index;)
            indices.push_back(index);
        SCOPED_TRACE(cases[i]);
        // With 0 bits the source is not indexed: the line then lists no indices, while count still
        // gives the number of corners.
        ASSERT_EQ(indices.size(), bits ? count : 0u);

        std::istringstream out(expectations[i]);
        int expectedId;
        unsigned bytes;
        std::string logged;
        out >> expectedId >> bytes >> logged;
        // The two lists are paired by position, so the ids must agree before any result is
        // compared.
        ASSERT_EQ(expectedId, id);
        std::vector<unsigned> expected;
        for (unsigned word; out >> word;)
            expected.push_back(word);
        // The model describes every word of the buffer, including those the call leaves alone,
        // which must show the 0xFFFF fill.
        ASSERT_EQ(expected.size(), words);

        // Starts as a stream without indices, which is already complete for 0 bits; the branches
        // below add a buffer and its matching index type together.
        CPrimitiveStream source(nullptr, 0, count, start, end, EIT_NONE, E_PRIMITIVE_TYPE(type));
        if (bits == 8) {
            source.IndexBuffer = indexBuffer<std::uint8_t>(indices);
            source.IndexType = EIT_8BIT;
        } else if (bits == 16) {
            source.IndexBuffer = indexBuffer<std::uint16_t>(indices);
            source.IndexType = EIT_16BIT;
        } else if (bits == 32) {
            source.IndexBuffer = indexBuffer<std::uint32_t>(indices);
            source.IndexType = EIT_32BIT;
        }
        // Exactly as large as the model's words, so that a write past them is caught.
        CPrimitiveStream destination(
            streamtest::bufferOf(std::vector<std::uint16_t>(words, 0xFFFF), EBT_INDEX), offset, 0,
            0, 0, EIT_16BIT, EPT_TRIANGLES);

        EXPECT_EQ(
            core::overridePrimitiveStream(source, first, last, destination, firstTriangle, shift),
            bytes);
        // Reads back the whole buffer rather than just the returned bytes, so a write in front of
        // the target position is noticed too.
        const std::vector<std::uint16_t> written =
            streamtest::contentsOf<std::uint16_t>(*destination.IndexBuffer);
        EXPECT_EQ(std::vector<unsigned>(written.begin(), written.end()), expected);
        // Three outcomes: silence, the exact warning about degenerate triangles, or for any other
        // word exactly one message whose text is not compared.
        if (logged == "none") {
            EXPECT_EQ(log.count(), 0u) << testing::PrintToString(log.texts());
        } else if (logged == "degenerate") {
            EXPECT_EQ(log.texts(),
                      std::vector<std::string>{
                          "overridePrimitiveStream: primitives of type " + std::to_string(type) +
                          " or with vertices outside " + std::to_string(start) + " to " +
                          std::to_string(end) + " became degenerate triangles"});
        } else {
            EXPECT_EQ(log.count(), 1u) << testing::PrintToString(log.texts());
        }
        // The log outlives the iteration, so without this the next case would count these messages
        // as its own.
        log.clear();
    }
}

TEST_F(PrimitiveOverride, SourcesThatCannotBeReadWriteNothing)
{
    // Twelve words hold four triangles, and the fill of 0xFFFF makes any write visible. Each case
    // gets a new buffer.
    const auto fresh = [] {
        return CPrimitiveStream(
            streamtest::bufferOf(std::vector<std::uint16_t>(12, 0xFFFF), EBT_INDEX), 0, 0, 0, 0,
            EIT_16BIT, EPT_TRIANGLES);
    };
    // The sources fail for different reasons. Offset 8 in a 12-byte buffer leaves room for one
    // 32-bit index where three are needed. A count of 0x40000002 times 4 bytes wraps to 8 in 32
    // bits, which would seem to fit. Five triangles need 15 words of the 12 available.
    const struct {
        const char* what;
        CPrimitiveStream source;
        unsigned end;
        const char* line;
    } cases[] = {
        {"an unknown primitive type has no primitives",
         CPrimitiveStream(nullptr, 0, 9, 0, 9, EIT_NONE, E_PRIMITIVE_TYPE(9)), 1,
         "overridePrimitiveStream: primitives up to 1 asked of a stream of 0"},
        {"an unknown index type",
         CPrimitiveStream(indexBuffer<std::uint16_t>({0, 1, 2}), 0, 3, 0, 3, E_INDEX_TYPE(7),
                          EPT_TRIANGLES),
         1, "overridePrimitiveStream: the source's indices do not fit its index buffer"},
        {"indices past the end of their buffer",
         CPrimitiveStream(indexBuffer<std::uint32_t>({0, 1, 2}), 8, 3, 0, 3, EIT_32BIT,
                          EPT_TRIANGLES),
         1, "overridePrimitiveStream: the source's indices do not fit its index buffer"},
        {"an index count that overflows 32-bit byte arithmetic",
         CPrimitiveStream(indexBuffer<std::uint32_t>({0, 1, 2}), 0, 0x40000002u, 0, 3, EIT_32BIT,
                          EPT_TRIANGLES),
         1, "overridePrimitiveStream: the source's indices do not fit its index buffer"},
        {"more triangles than the batch holds",
         CPrimitiveStream(nullptr, 0, 15, 0, 15, EIT_NONE, EPT_TRIANGLES), 5,
         "overridePrimitiveStream: the destination index buffer is missing or too small"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CPrimitiveStream destination = fresh();
        EXPECT_EQ(core::overridePrimitiveStream(c.source, 0, c.end, destination, 0, 0), 0u);
        EXPECT_EQ(log.texts(), std::vector<std::string>{c.line});
        // A refusal must come before the first write: the case with five triangles may not leave
        // the four that would fit.
        EXPECT_EQ(streamtest::contentsOf<std::uint16_t>(*destination.IndexBuffer),
                  std::vector<std::uint16_t>(12, 0xFFFF));
        log.clear();
    }
}

}  // namespace
