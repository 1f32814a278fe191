// Primitive streams: primitive counts per type, the name tables, the index mapping guard, and the
// attribute form in memory and through an attribute XML file (checked by xmllint) under the
// locale the environment names, with the sets it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AttributeFileSupport.h"
#include "talvek/io/CAttributes.h"
#include "talvek/io/IoTestFixture.h"
#include "talvek/video/CPrimitiveStream.h"
#include "talvek/video/StreamTestSupport.h"
#include "testsupport/Tools.h"
#include "testsupport/talvek/Adopt.h"

namespace {

using namespace talvek;
using namespace talvek::video;

// Copies a name table up to the null pointer that ends it; the table carries no length, so that
// terminator is required.
std::vector<std::string> names(const char* const* table)
{
    std::vector<std::string> out;
    for (; *table; ++table)
        out.emplace_back(*table);
    return out;
}

TEST(PrimitiveStream, NameTables)
{
    // The null pointer is only a tag whose type selects the overload. Comparing whole vectors
    // checks the order of the names as well as their number, so an extra or missing entry fails
    // too.
    EXPECT_EQ(
        names(getStringsInternal(static_cast<E_PRIMITIVE_TYPE*>(nullptr))),
        (std::vector<std::string>{"Points", "Line Strip", "Line Loop", "Lines", "Triangle Strip",
                                  "Triangle Fan", "Triangles", "Quad Strip", "Quads"}));
    EXPECT_EQ(names(getStringsInternal(static_cast<E_INDEX_TYPE*>(nullptr))),
              (std::vector<std::string>{"u8", "u16", "u32"}));
    EXPECT_EQ(getIndexSize(EIT_8BIT), 1u);
    EXPECT_EQ(getIndexSize(EIT_16BIT), 2u);
    EXPECT_EQ(getIndexSize(EIT_32BIT), 4u);
    // A stream without indices takes no index bytes.
    EXPECT_EQ(getIndexSize(EIT_NONE), 0u);
}

TEST(PrimitiveStream, PrimitiveCountsNeverGoBelowZero)
{
    // Primitives of 0, 1, 2, 5 and 7 indices per type.
    const struct {
        unsigned type;
        unsigned counts[5];
    } table[] = {
        {EPT_POINTS, {0, 1, 2, 5, 7}},
        {EPT_LINE_STRIP, {0, 0, 1, 4, 6}},
        {EPT_LINE_LOOP, {0, 1, 2, 5, 7}},
        {EPT_LINES, {0, 0, 1, 2, 3}},
        {EPT_TRIANGLE_STRIP, {0, 0, 0, 3, 5}},
        {EPT_TRIANGLE_FAN, {0, 0, 0, 3, 5}},
        {EPT_TRIANGLES, {0, 0, 0, 1, 2}},
        {EPT_QUAD_STRIP, {0, 0, 0, 1, 2}},
        {EPT_QUADS, {0, 0, 0, 1, 1}},
        {EPT_COUNT, {0, 0, 0, 0, 0}},
        {0xFFFF, {0, 0, 0, 0, 0}},
    };
    // Must stay in step with the columns of the table above. Strips and fans of triangles have n -
    // 2 primitives, so 7 indices give 5; a quad strip has (n - 2) / 2, so 7 give 2. With 0 or 1
    // index the subtraction would wrap to a huge unsigned number, which is why those columns
    // matter. Lists drop an incomplete last primitive: 7 indices make 2 triangles or 1 quad.
    const unsigned indexCounts[5] = {0, 1, 2, 5, 7};
    for (const auto& row : table) {
        for (unsigned i = 0; i < 5; ++i) {
            CPrimitiveStream stream;
            // Assigned as a raw number because the last row, 0xFFFF, stands for no primitive type;
            // it fits 16 bits and must count as 0 primitives.
            stream.PrimitiveType = static_cast<std::uint16_t>(row.type);
            stream.IndexCount = indexCounts[i];
            EXPECT_EQ(stream.getPrimitiveCount(), row.counts[i])
                << "type " << row.type << ", " << indexCounts[i] << " indices";
        }
    }
}

class PrimitiveStreamAttributes : public streamtest::EngineTest {
protected:
    // An indexed stream over a buffer of 64 bytes.
    CPrimitiveStream indexed() const
    {
        // The indices start at byte 4 and take 12 * 2 = 24 bytes, so they end at byte 28, well
        // inside the buffer. The refusal cases below depend on these figures.
        return CPrimitiveStream(streamtest::zeroBuffer(64), 4, 12, 2, 9, EIT_16BIT,
                                EPT_TRIANGLE_STRIP);
    }

    // The set's attributes as "kind name=value" lines, in order.
    static std::vector<std::string> contents(io::IAttributes* set)
    {
        std::vector<std::string> out;
        for (int i = 0; i < set->getAttributeCount(); ++i) {
            // Asking for text gives enumerations by name and integers in decimal, so one
            // comparison covers both kinds.
            const core::stringc value = set->getString(i);
            out.push_back(std::string(set->getAttributeName(i)) + "=" + value.c_str());
        }
        return out;
    }
};

// The form depends on whether the stream has indices: without them, no index type, offset or
// vertex end is written. The primitive count is derived, 7 - 1 = 6 for the line strip and 12 - 2 =
// 10 for the triangle strip.
TEST_F(PrimitiveStreamAttributes, NonIndexedAndIndexedForms)
{
    const auto set = testsupport::adopt(new io::CAttributes);
    const CPrimitiveStream plain(nullptr, 0, 7, 3, 10, EIT_NONE, EPT_LINE_STRIP);
    plain.serializeAttributes(set.get(), nullptr);
    EXPECT_EQ(contents(set.get()),
              (std::vector<std::string>{"PrimitiveType=Line Strip", "VertexStart=3", "IndexCount=7",
                                        "PrimitiveCount=6"}));
    set->clear();
    indexed().serializeAttributes(set.get(), nullptr);
    EXPECT_EQ(contents(set.get()),
              (std::vector<std::string>{"PrimitiveType=Triangle Strip", "IndexType=u16", "Offset=4",
                                        "IndexCount=12", "PrimitiveCount=10", "VertexStart=2",
                                        "VertexEnd=9"}));
    // The text comparison above could not tell an enumeration from a plain string, so the kind is
    // checked separately.
    EXPECT_EQ(set->getAttributeType("PrimitiveType"), io::EAK_ENUM);

    // Every compared field starts with a value different from the expected one, so a field that is
    // not read shows up. The stream also has its own index buffer, because buffers are not among
    // the attributes and a stream without one reads less.
    CPrimitiveStream read(streamtest::zeroBuffer(64), 0, 0, 0, 0, EIT_8BIT, EPT_POINTS);
    read.deserializeAttributes(set.get(), nullptr);
    const CPrimitiveStream expected = indexed();
    EXPECT_EQ(read.Offset, expected.Offset);
    EXPECT_EQ(read.IndexCount, expected.IndexCount);
    EXPECT_EQ(read.VertexStart, expected.VertexStart);
    EXPECT_EQ(read.VertexEnd, expected.VertexEnd);
    EXPECT_EQ(read.IndexType, expected.IndexType);
    EXPECT_EQ(read.PrimitiveType, expected.PrimitiveType);
}

TEST_F(PrimitiveStreamAttributes, ANonIndexedStreamReadsOnlyItsPart)
{
    const auto set = testsupport::adopt(new io::CAttributes);
    indexed().serializeAttributes(set.get(), nullptr);
    // Has neither a buffer nor an index type, so from the indexed set it may take only the
    // primitive type, the index count and the vertex start.
    CPrimitiveStream plain(nullptr, 0, 1, 1, 1, EIT_NONE, EPT_POINTS);
    plain.deserializeAttributes(set.get(), nullptr);
    EXPECT_EQ(plain.PrimitiveType, EPT_TRIANGLE_STRIP);
    EXPECT_EQ(plain.IndexCount, 12u);
    EXPECT_EQ(plain.VertexStart, 2u);
    // Keeps its old value although the start has moved to 2. The check for an inverted vertex
    // range must therefore not refuse a stream without indices.
    EXPECT_EQ(plain.VertexEnd, 1u);
    EXPECT_EQ(plain.Offset, 0u);
    EXPECT_EQ(plain.IndexType, EIT_NONE);

    // Missing and unknown values keep what the stream has.
    set->clear();
    // A name that is not in the table, in a set that lacks all the other attributes: the stream
    // must come through unchanged.
    set->addEnum("PrimitiveType", "Hexagons", nullptr);
    plain.deserializeAttributes(set.get(), nullptr);
    EXPECT_EQ(plain.PrimitiveType, EPT_TRIANGLE_STRIP);
    EXPECT_EQ(plain.IndexCount, 12u);
    // Covers both reads above: ignored, missing and unknown attributes are not worth a message.
    EXPECT_EQ(log.count(), 0u);
}

TEST_F(PrimitiveStreamAttributes, BadSetsAreRefusedWhole)
{
    // One value at a time is spoilt in an otherwise valid set. Vertex end 1 lies before start 2.
    // With offset 4, 31 indices end at 4 + 62 = 66, past the 64 bytes; with 12 indices, offset 41
    // ends at 41 + 24 = 65.
    const struct {
        const char* what;
        const char* name;
        int value;
    } cases[] = {
        {"negative index count", "IndexCount", -1},
        {"negative offset", "Offset", -4},
        {"vertex range ending before it starts", "VertexEnd", 1},
        {"indices past the buffer's end", "IndexCount", 31},
        {"offset past the buffer's end", "Offset", 41},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto set = testsupport::adopt(new io::CAttributes);
        indexed().serializeAttributes(set.get(), nullptr);
        // A valid change that accompanies the bad value. If the stream took over attributes one by
        // one before checking them all, its type would no longer be the triangle strip expected
        // below.
        set->setAttribute("PrimitiveType", "Triangles", nullptr);
        set->setAttribute(c.name, c.value);
        CPrimitiveStream stream = indexed();
        // Drops the message of the previous case, so that the comparison below sees just this one.
        log.clear();
        stream.deserializeAttributes(set.get(), nullptr);
        EXPECT_EQ(stream.PrimitiveType, EPT_TRIANGLE_STRIP);
        EXPECT_EQ(stream.IndexCount, 12u);
        EXPECT_EQ(stream.Offset, 4u);
        EXPECT_EQ(stream.VertexEnd, 9u);
        EXPECT_EQ(log.texts(),
                  (std::vector<std::string>{
                      "CPrimitiveStream::deserializeAttributes: refused a negative count, an "
                      "inverted vertex range or indices past the end of the index buffer"}));
    }
    // The last index may end exactly at the buffer's end.
    const auto set = testsupport::adopt(new io::CAttributes);
    indexed().serializeAttributes(set.get(), nullptr);
    // 4 + 30 * 2 = 64, exactly the buffer's size, which pins the limit between this count and the
    // refused 31.
    set->setAttribute("IndexCount", 30);
    CPrimitiveStream stream = indexed();
    stream.deserializeAttributes(set.get(), nullptr);
    EXPECT_EQ(stream.IndexCount, 30u);
}

TEST_F(PrimitiveStreamAttributes, TheIndexGuardStartsAtTheOffset)
{
    const std::vector<unsigned short> values = {9, 8, 7, 6};
    // The offset is in bytes: 2 skips one 16-bit index, so the three mapped indices are 8, 7 and
    // 6.
    CPrimitiveStream stream(streamtest::bufferOf(values, EBT_INDEX), 2, 3, 0, 10, EIT_16BIT,
                            EPT_TRIANGLES);
    {
        // The inner scope ends the write mapping before the same buffer is mapped for reading.
        // Element 2 of the guard is element 3 of the buffer, its last.
        CPrimitiveStream::SMapBuffer<unsigned short> write(stream, EBMA_CLIENT_WRITE);
        write[2] = 42;
    }
    CPrimitiveStream::SMapBuffer<const unsigned short> read(stream, EBRMA_CLIENT);
    EXPECT_EQ(read[0], 8);
    EXPECT_EQ(read[2], 42);
    // The guard can be emptied and then pointed at another stream; a stream without an index
    // buffer must leave it holding null.
    read.reset();
    EXPECT_EQ(read.get(), nullptr);
    const CPrimitiveStream nonIndexed;
    read.reset(&nonIndexed, EBRMA_CLIENT);
    EXPECT_EQ(read.get(), nullptr);
}

// Writes and reads attribute XML files below the data root under the environment's locale.
class PrimitiveStreamXml : public iotest::DataRootTest {
protected:
    // A member, so the locale stays in force for the whole test body, covering both the writing
    // and the reading of the file.
    attributefile::CScopedEnvironmentLocale locale;
};

TEST_F(PrimitiveStreamXml, RoundTripsThroughAnAttributeXmlFile)
{
    // 1500 indices of 4 bytes from offset 8 end at byte 6008, inside the 8192. The values above
    // 999 are useful here: a locale that groups digits would show in the file.
    const CPrimitiveStream original(streamtest::zeroBuffer(8192), 8, 1500, 40, 1234, EIT_32BIT,
                                    EPT_TRIANGLE_FAN);
    {
        const auto set = testsupport::adopt(new io::CAttributes);
        original.serializeAttributes(set.get(), nullptr);
        attributefile::write(set.get(), "primitives.xml");
    }
    const std::string file = testsupport::shellQuote(diskPath("primitives.xml"));
    // With --noout the parser only checks that the file is well formed. The path goes through a
    // shell, hence the quoting above.
    ASSERT_EQ(testsupport::runCommand("xmllint --noout " + file), 0);
    // Dropping blank nodes and cutting off the first line, the XML declaration, makes the
    // comparison independent of indentation and of the encoding the file declares. A fan of 1500
    // indices has 1498 primitives.
    EXPECT_EQ(
        testsupport::commandOutput("xmllint --noblanks --encode UTF-8 " + file + " | tail -n +2"),
        "<attributes><enum name=\"PrimitiveType\" value=\"Triangle Fan\"/>"
        "<enum name=\"IndexType\" value=\"u32\"/><int name=\"Offset\" value=\"8\"/>"
        "<int name=\"IndexCount\" value=\"1500\"/>"
        "<int name=\"PrimitiveCount\" value=\"1498\"/>"
        "<int name=\"VertexStart\" value=\"40\"/>"
        "<int name=\"VertexEnd\" value=\"1234\"/></attributes>\n");

    // A new set, so that the values can come only from the file.
    const auto set = testsupport::adopt(new io::CAttributes);
    ASSERT_TRUE(attributefile::read("primitives.xml", set.get()));
    // The buffer must be as large as the original's: with too small a one the 6008 bytes of
    // indices would not fit and the whole set would be refused. The other fields all differ from
    // what is expected.
    CPrimitiveStream copy(streamtest::zeroBuffer(8192), 0, 0, 0, 0, EIT_8BIT, EPT_POINTS);
    copy.deserializeAttributes(set.get(), nullptr);
    EXPECT_EQ(copy.Offset, 8u);
    EXPECT_EQ(copy.IndexCount, 1500u);
    EXPECT_EQ(copy.VertexStart, 40u);
    EXPECT_EQ(copy.VertexEnd, 1234u);
    EXPECT_EQ(copy.IndexType, EIT_32BIT);
    EXPECT_EQ(copy.PrimitiveType, EPT_TRIANGLE_FAN);
}

}  // namespace
