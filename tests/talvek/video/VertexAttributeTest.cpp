// The vertex attribute vocabulary: value type names and sizes, default formats, the shader-name
// aliases, and the attribute maps from shader attributes to vertex streams.
#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>
#include <string>
#include <vector>

#include "talvek/core/ProcessBufferHeap.h"
#include "talvek/video/CVertexAttributeMap.h"
#include "talvek/video/CVertexStreams.h"
#include "talvek/video/StreamTestSupport.h"
#include "talvek/video/detail/EVertexAttributeDetail.h"

namespace {

using namespace talvek::video;
using Inspection = detail::SVertexAttributeTypeInspection;

// Collects the names by walking the array until its null terminator. The null pointer argument
// only picks the overload for this enum by its type.
std::vector<std::string> valueTypeNames()
{
    std::vector<std::string> names;
    for (const char* const* p =
             getStringsInternal(static_cast<E_VERTEX_ATTRIBUTE_VALUE_TYPE*>(nullptr));
         *p; ++p)
        names.emplace_back(*p);
    return names;
}

// The names and the size table are both checked as whole lists in enum order, so adding or moving
// a value type means changing both expectations here.
TEST(VertexAttribute, ValueTypesHaveNamesAndSizes)
{
    EXPECT_EQ(valueTypeNames(),
              (std::vector<std::string>{"Byte", "Unsigned Byte", "Short", "Unsigned Short", "Int",
                                        "Unsigned Int", "Float"}));
    // The table holds one size for each type below EVAVT_COUNT, so the pointer pair copies exactly
    // that many entries.
    const std::vector<unsigned> sizes(Inspection::ValueTypeSize,
                                      Inspection::ValueTypeSize + EVAVT_COUNT);
    EXPECT_EQ(sizes, (std::vector<unsigned>{1, 1, 2, 2, 4, 4, 4}));
    // Three shorts take 3 * 2 = 6 bytes, while EVAVT_NONE takes none even when components are
    // asked for.
    EXPECT_EQ(detail::vertexValueBytes(EVAVT_SHORT, 3), 6u);
    EXPECT_EQ(detail::vertexValueBytes(EVAVT_NONE, 3), 0u);
}

TEST(VertexAttribute, DefaultFormats)
{
    // Goes through the whole table, so a new attribute must either fit one of the groups below or
    // get its own branch.
    for (unsigned a = 0; a < EVA_COUNT; ++a) {
        SCOPED_TRACE(a);
        const Inspection::SDefault& row = Inspection::Defaults[a];
        EXPECT_EQ(row.Reserved, 0);
        // Colours and skin indices default to four unsigned bytes; the other attributes default to
        // floats.
        if (a == EVA_COLOR0 || a == EVA_COLOR1 || a == EVA_SKIN_INDICES) {
            EXPECT_EQ(row.ValueType, EVAVT_UBYTE);
            EXPECT_EQ(row.ComponentCount, 4);
        } else {
            EXPECT_EQ(row.ValueType, EVAVT_FLOAT);
            // Four skin weights, two texture coordinates and three components for the rest. The
            // range test relies on the sixteen texture coordinate attributes having consecutive
            // values.
            const unsigned count = a == EVA_SKIN_WEIGHTS                       ? 4
                                   : a >= EVA_TEXCOORD0 && a <= EVA_TEXCOORD15 ? 2
                                                                               : 3;
            EXPECT_EQ(row.ComponentCount, count);
        }
    }
}

// Takes the log from EngineTest, so that a test can also check that a failed guess stays silent.
class GuessShaderVertexAttribute : public streamtest::EngineTest {};

TEST_F(GuessShaderVertexAttribute, EveryAlias)
{
    // Each row lists the names that must lead to one attribute. An unnumbered "color", "coord" or
    // "texcoord" means set 0, just like the name with the 0.
    const struct {
        unsigned attribute;
        std::vector<const char*> names;
    } groups[] = {
        {EVA_POSITION, {"vertex", "pos", "position", "vertices"}},
        {EVA_NORMAL, {"normal", "normals"}},
        {EVA_TANGENT, {"tangent", "tangents"}},
        {EVA_BINORMAL, {"binormal", "binormals"}},
        {EVA_COLOR0, {"diffuse", "color", "color0"}},
        {EVA_COLOR1, {"color1", "secondarycolor", "alternatecolor"}},
        {EVA_TEXCOORD0, {"coord", "coord0", "texcoord", "texcoord0"}},
        {EVA_SKIN_WEIGHTS, {"skinweights", "skinweight"}},
        {EVA_SKIN_INDICES, {"skinindices", "skinindex"}},
    };
    // The name is streamed into the message because a failure would otherwise show only two
    // attribute numbers.
    for (const auto& group : groups) {
        for (const char* name : group.names)
            EXPECT_EQ(guessShaderVertexAttribute(name), group.attribute) << name;
    }
    // Sets 1 to 7 are built by number, for example "coord3" and "texcoord3" both give
    // EVA_TEXCOORD0 + 3. Set 0 is already in the table above.
    for (unsigned set = 1; set <= 7; ++set) {
        const std::string number = std::to_string(set);
        EXPECT_EQ(guessShaderVertexAttribute(("coord" + number).c_str()), EVA_TEXCOORD0 + set);
        EXPECT_EQ(guessShaderVertexAttribute(("texcoord" + number).c_str()), EVA_TEXCOORD0 + set);
    }
}

TEST_F(GuessShaderVertexAttribute, CasePrefixAndUnknownNames)
{
    // Upper and lower case make no difference to the lookup.
    EXPECT_EQ(guessShaderVertexAttribute("COLOR"), EVA_COLOR0);
    // Everything up to the dot is dropped before the lookup, so "TexCoord3" decides here and the
    // "Position" in the prefix has no effect.
    EXPECT_EQ(guessShaderVertexAttribute("a_Position.TexCoord3"), EVA_TEXCOORD3);
    EXPECT_EQ(guessShaderVertexAttribute("in.Normal"), EVA_NORMAL);
    // Only the part after the first dot counts, and it must be an alias as a whole.
    EXPECT_EQ(guessShaderVertexAttribute("a.b.normal"), EVA_NONE);
    // Nothing is left after the dot, which counts as an unknown name and not as a reason to try
    // the part before it.
    EXPECT_EQ(guessShaderVertexAttribute("normal."), EVA_NONE);
    EXPECT_EQ(guessShaderVertexAttribute("uv"), EVA_NONE);
    // The numbered aliases end at 7, although the attributes themselves go on to EVA_TEXCOORD15.
    EXPECT_EQ(guessShaderVertexAttribute("texcoord8"), EVA_NONE);
    EXPECT_EQ(guessShaderVertexAttribute(""), EVA_NONE);
    EXPECT_EQ(guessShaderVertexAttribute(nullptr), EVA_NONE);
    // Unknown, empty and null names are ordinary answers: none of the calls above may log
    // anything.
    EXPECT_EQ(log.count(), 0u);
}

// Runs the lookup once with the excess setting off and once with it on. Both must give the right
// answer and leave the setting as they found it, so a version that simply switches it off at the
// end would fail the second half.
TEST_F(GuessShaderVertexAttribute, LongNamesUseExcessAndRestoreTheSetting)
{
    talvek::core::setProcessBufferHeapExcessEnabled(false);
    // The length is all in the prefix: after the first dot only "vertex" remains, which is a known
    // alias.
    const std::string longName = std::string(70000, 'x') + ".vertex";
    EXPECT_EQ(guessShaderVertexAttribute(longName.c_str()), EVA_POSITION);
    EXPECT_FALSE(talvek::core::isProcessBufferHeapExcessEnabled());
    talvek::core::setProcessBufferHeapExcessEnabled(true);
    // This time the long part comes after the dot, so the candidate alias itself is 70000
    // characters long and matches nothing.
    const std::string longAlias = "p." + std::string(70000, 'y');
    EXPECT_EQ(guessShaderVertexAttribute(longAlias.c_str()), EVA_NONE);
    EXPECT_TRUE(talvek::core::isProcessBufferHeapExcessEnabled());
}

// Streams for Position, TexCoord0, Normal and Color0: stream indices 0 to 3.
boost::intrusive_ptr<CVertexStreams> fourStreams()
{
    return CVertexStreams::allocate(
        vertexAttributeBit(EVA_POSITION) | vertexAttributeBit(EVA_TEXCOORD0) |
        vertexAttributeBit(EVA_NORMAL) | vertexAttributeBit(EVA_COLOR0));
}

// Copies the map's EVA_COUNT bytes into unsigned numbers, so they compare directly with mapWith()
// and print as numbers on failure.
std::vector<unsigned> bytesOf(const CVertexAttributeMap& map)
{
    return std::vector<unsigned>(map.getBytes(), map.getBytes() + EVA_COUNT);
}

// Builds the expected map from (shader attribute, stream index) entries. 255 stands for an
// attribute that no stream feeds, so attributes left out of the list are checked too.
std::vector<unsigned> mapWith(std::vector<std::pair<unsigned, unsigned>> entries)
{
    std::vector<unsigned> bytes(EVA_COUNT, 255);
    for (const auto& entry : entries)
        bytes[entry.first] = entry.second;
    return bytes;
}

class AttributeMap : public streamtest::EngineTest {};

TEST_F(AttributeMap, DefaultMapsFeedEachAttributeFromItsStream)
{
    const auto streams = fourStreams();
    const std::vector<unsigned> expected =
        mapWith({{EVA_POSITION, 0}, {EVA_TEXCOORD0, 1}, {EVA_NORMAL, 2}, {EVA_COLOR0, 3}});
    EXPECT_EQ(bytesOf(CVertexAttributeMap(streams.get())), expected);
    unsigned char bytes[EVA_COUNT];
    // The filler 7 is neither a stream index used here nor 255, so an entry the function failed to
    // write would show up below.
    std::memset(bytes, 7, sizeof bytes);
    // The function fills the caller's array and returns that same pointer.
    EXPECT_EQ(makeDefaultAttributeMap(streams.get(), bytes), bytes);
    EXPECT_EQ(std::vector<unsigned>(bytes, bytes + EVA_COUNT), expected);
    // Without streams the map is still fully set, with 255 in each entry.
    EXPECT_EQ(bytesOf(CVertexAttributeMap(static_cast<const CVertexStreams*>(nullptr))),
              mapWith({}));

    const CVertexAttributeMap original(streams.get());
    CVertexAttributeMap copy(original);
    EXPECT_EQ(bytesOf(copy), expected);
    // Copying takes over the mapping but not any references: the new object starts its own count
    // at 0.
    EXPECT_EQ(copy.getReferenceCount(), 0);
    CVertexAttributeMap assigned;
    assigned = original;
    EXPECT_EQ(bytesOf(assigned), expected);
    EXPECT_EQ(bytesOf(CVertexAttributeMap(original.getBytes())), expected);
}

// With the last argument false, the pairs may name the streams in any order. Here they are found
// at 2, 0, 3 and 1.
TEST_F(AttributeMap, UnsortedPairsFindEachStreamWherever)
{
    const auto streams = fourStreams();
    // (shader attribute, stream attribute): the shader reads the normal as its tangent, and so on.
    const unsigned char pairs[] = {EVA_TANGENT,  EVA_NORMAL,      EVA_POSITION,  EVA_POSITION,
                                   EVA_COLOR1,   EVA_COLOR0,      EVA_TEXCOORD1, EVA_TEXCOORD0,
                                   EVA_BINORMAL, EVA_SKIN_WEIGHTS};
    // Five pairs, ten bytes. The last one asks for skin weights, which these streams lack, so the
    // binormal entry stays at 255.
    const CVertexAttributeMap map(streams.get(), 5, pairs, false);
    EXPECT_EQ(bytesOf(map),
              mapWith({{EVA_TANGENT, 2}, {EVA_POSITION, 0}, {EVA_COLOR1, 3}, {EVA_TEXCOORD1, 1}}));
}

TEST_F(AttributeMap, SortedPairsSearchOnFromTheLastStreamFound)
{
    const auto streams = fourStreams();
    // The second value of each pair follows the stream order 0, 1, 2, 3, so a search that only
    // moves forward finds them all.
    const unsigned char inOrder[] = {EVA_POSITION, EVA_POSITION, EVA_TEXCOORD3, EVA_TEXCOORD0,
                                     EVA_NORMAL,   EVA_NORMAL,   EVA_COLOR0,    EVA_COLOR0};
    EXPECT_EQ(bytesOf(CVertexAttributeMap(streams.get(), 4, inOrder, true)),
              mapWith({{EVA_POSITION, 0}, {EVA_TEXCOORD3, 1}, {EVA_NORMAL, 2}, {EVA_COLOR0, 3}}));
    // The texture coordinates' stream lies before the normal's: not found in a sorted walk.
    const unsigned char outOfOrder[] = {EVA_NORMAL, EVA_NORMAL, EVA_TEXCOORD0, EVA_TEXCOORD0};
    EXPECT_EQ(bytesOf(CVertexAttributeMap(streams.get(), 2, outOfOrder, true)),
              mapWith({{EVA_NORMAL, 2}}));
    // The same pairs without the sorted promise find both streams, which shows that only the flag
    // made the difference.
    EXPECT_EQ(bytesOf(CVertexAttributeMap(streams.get(), 2, outOfOrder, false)),
              mapWith({{EVA_NORMAL, 2}, {EVA_TEXCOORD0, 1}}));
}

TEST_F(AttributeMap, PairsWithoutStreamOrAttributeLeaveTheMap)
{
    const auto streams = fourStreams();
    // Starts from the default map, because set() must change only the entries it can resolve and
    // keep the others.
    CVertexAttributeMap map(streams.get());
    // Position asks for a tangent stream that is not there and keeps 0. Attribute 200 is out of
    // range and is skipped. Only the third pair takes effect: Color1 reads the position stream,
    // index 0.
    const unsigned char pairs[] = {EVA_POSITION, EVA_TANGENT, 200,
                                   EVA_NORMAL,   EVA_COLOR1,  EVA_POSITION};
    map.set(streams.get(), 3, pairs, false);
    EXPECT_EQ(bytesOf(map), mapWith({{EVA_POSITION, 0},
                                     {EVA_TEXCOORD0, 1},
                                     {EVA_NORMAL, 2},
                                     {EVA_COLOR0, 3},
                                     {EVA_COLOR1, 0}}));
    // A valid pair has nothing to refer to when the streams are null, so the map stays empty.
    const unsigned char ignored[] = {EVA_POSITION, EVA_POSITION};
    EXPECT_EQ(bytesOf(CVertexAttributeMap(nullptr, 1, ignored, false)), mapWith({}));
}

}  // namespace
