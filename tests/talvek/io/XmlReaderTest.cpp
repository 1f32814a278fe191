// The parse rules of the XML pull reader, run through both the 8-bit and the 16-bit reader.
#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <string>
#include <vector>

#include "XmlReaderTestSupport.h"
#include "testsupport/CommaLocale.h"

using talvek::io::EXNT_ELEMENT;
using talvek::io::EXNT_NONE;
using talvek::io::EXNT_UNKNOWN;
using xmltest::parse;
using xmltest::Reader;

namespace {

using Nodes = std::vector<std::string>;

// One input and the nodes that reading it to the end must give, in the form parse prints: the
// kind, the node's name, a '/' for an element closed in its own tag, then name=value pairs. An
// element such as <a/> still gives an END node, so its case lists two strings.
struct SParseCase {
    const char* what;
    std::string input;
    Nodes nodes;
};

// Text of one or two characters is dropped only when it is all white space, so "\r\n" vanishes
// while "ab" and "\n\n\n" stay. Comment text is cut by two characters at either end, where the
// dashes would be: "DOCTYPE x" loses "DO" and " x" and leaves "CTYPE". An attribute name runs to
// white space or '=', and its value starts at the next quote found, so in b"1" c="2" the name is
// b"1" and the value 2, with c skipped over.
const SParseCase kParseCases[] = {
    {"empty element with attributes", "<a b='1' c='2'/>", {"ELEMENT a / b=1 c=2", "END a"}},
    {"one line feed is no text", "<a>\n</a>", {"ELEMENT a", "END a"}},
    {"two white-space characters are no text", "<a>\r\n</a>", {"ELEMENT a", "END a"}},
    {"three line feeds are text", "<a>\n\n\n</a>", {"ELEMENT a", "TEXT \n\n\n", "END a"}},
    {"two other characters are text", "<a>ab</a>", {"ELEMENT a", "TEXT ab", "END a"}},
    {"entities in text", "<a>x &lt; y &amp; z</a>", {"ELEMENT a", "TEXT x < y & z", "END a"}},
    {"every entity", "<a>&lt;&gt;&amp;&quot;&apos;</a>", {"ELEMENT a", "TEXT <>&\"'", "END a"}},
    {"unknown and numeric references stay",
     "<a>&unknown; &#65; &gt;</a>",
     {"ELEMENT a", "TEXT &unknown; &#65; >", "END a"}},
    {"entity names are case-sensitive",
     "<a>&LT;&Amp;</a>",
     {"ELEMENT a", "TEXT &LT;&Amp;", "END a"}},
    {"an entity that ends the text", "<a>a&lt;</a>", {"ELEMENT a", "TEXT a<", "END a"}},
    {"an entity without its semicolon", "<a>x&lt</a>", {"ELEMENT a", "TEXT x&lt", "END a"}},
    {"an ampersand near the end", "<a>a&b</a>", {"ELEMENT a", "TEXT a&b", "END a"}},
    {"entity in a value", "<a v=\"x&amp;y\"/>", {"ELEMENT a / v=x&y", "END a"}},
    {"declaration before the root",
     "<?xml version=\"1.0\"?><r/>",
     {"UNKNOWN ", "ELEMENT r /", "END r"}},
    {"CDATA keeps markup and entities",
     "<r><![CDATA[a<b &amp;]]></r>",
     {"ELEMENT r", "CDATA a<b &amp;", "END r"}},
    {"empty CDATA", "<r><![CDATA[]]></r>", {"ELEMENT r", "CDATA ", "END r"}},
    {"comment", "<r><!-- c --></r>", {"ELEMENT r", "COMMENT  c ", "END r"}},
    {"comment holding a tag",
     "<!-- <b>x</b> --><r/>",
     {"COMMENT  <b>x</b> ", "ELEMENT r /", "END r"}},
    {"declaration read as a comment",
     "<!DOCTYPE x><r/>",
     {"COMMENT CTYPE", "ELEMENT r /", "END r"}},
    {"text after the last tag is never reported", "<a>tail", {"ELEMENT a"}},
    {"text before the first tag", "lead<a/>", {"TEXT lead", "ELEMENT a /", "END a"}},
    {"closing tag keeps its spaces", "<a></a >", {"ELEMENT a", "END a "}},
    {"spaces around '='", "<a  b = \"1\"\tc\n=\n'2' >", {"ELEMENT a b=1 c=2"}},
    {"'=' is not required", "<a b\"1\" c=\"2\">", {"ELEMENT a b\"1\"=2"}},
    {"the other quote inside a value",
     "<a b=\"it's\" c='say \"hi\"'/>",
     {"ELEMENT a / b=it's c=say \"hi\"", "END a"}},
    {"slash before '>' after a space", "<a />", {"ELEMENT a /", "END a"}},
    {"slash at the end of the name", "<a/ >", {"ELEMENT a /", "END a"}},
    {"tab-separated name", "<a\tb='1'></a>", {"ELEMENT a b=1", "END a"}},
    {"nested elements",
     "<a><b><c/></b></a>",
     {"ELEMENT a", "ELEMENT b", "ELEMENT c /", "END c", "END b", "END a"}},
};

// Empty on purpose: TYPED_TEST needs a class template to instantiate for each character type, and
// the tests build their own source and reader.
template <class char_type> class XmlReaderRules : public ::testing::Test {
};

using CharTypes = ::testing::Types<char, char16_t>;
TYPED_TEST_SUITE(XmlReaderRules, CharTypes);

TYPED_TEST(XmlReaderRules, NodesFollowTheParseRules)
{
    // EXPECT rather than ASSERT lets the remaining cases run after a failure, and c.what tells
    // which row failed.
    for (const SParseCase& c : kParseCases)
        EXPECT_EQ(parse<TypeParam>(c.input), c.nodes) << c.what;
}

// Before the first read() the accessors must already be usable: no node type, an empty name and no
// attributes.
TYPED_TEST(XmlReaderRules, StartsBeforeTheFirstNodeAndStaysEnded)
{
    xmltest::CStringSource source("<a/>");
    Reader<TypeParam> reader(source);
    EXPECT_EQ(reader.getNodeType(), EXNT_NONE);
    EXPECT_EQ(xmltest::printable(reader.getNodeName()), "");
    EXPECT_EQ(reader.getAttributeCount(), 0);
    // <a/> is two nodes, the element and its end, so the third read() fails, and a further call
    // must fail again rather than restart or run past the text.
    ASSERT_TRUE(reader.read());
    ASSERT_TRUE(reader.read());
    EXPECT_FALSE(reader.read());
    EXPECT_FALSE(reader.read());
}

// An UNKNOWN node changes only the node type. The name and attributes are those of the element
// before it, so callers must check the type before they use them; a declaration at the very start
// has an empty name because nothing came before.
TYPED_TEST(XmlReaderRules, ProcessingInstructionKeepsThePreviousNode)
{
    xmltest::CStringSource source("<a k='v'><?pi x?></a>");
    Reader<TypeParam> reader(source);
    ASSERT_TRUE(reader.read());
    ASSERT_TRUE(reader.read());
    EXPECT_EQ(reader.getNodeType(), EXNT_UNKNOWN);
    EXPECT_EQ(xmltest::printable(reader.getNodeName()), "a");
    ASSERT_EQ(reader.getAttributeCount(), 1);
    EXPECT_EQ(xmltest::printable(reader.getAttributeValue(0)), "v");
}

TYPED_TEST(XmlReaderRules, NodeDataIsTheNodeName)
{
    xmltest::CStringSource source("<r>some text</r>");
    Reader<TypeParam> reader(source);
    ASSERT_TRUE(reader.read());
    ASSERT_TRUE(reader.read());
    EXPECT_EQ(reader.getNodeData(), reader.getNodeName());
    EXPECT_EQ(xmltest::printable(reader.getNodeData()), "some text");
}

// Attribute names and values of the reader's width from ASCII text.
template <class char_type> std::basic_string<char_type> text(const char* ascii)
{
    // Converts character by character, which is right for ASCII only. The result is a temporary in
    // most calls below, and its c_str() stays valid just until the end of the full expression.
    return std::basic_string<char_type>(ascii, ascii + std::strlen(ascii));
}

TYPED_TEST(XmlReaderRules, AttributesByIndexAndByName)
{
    // "ab" stands before "a" so that a lookup matching by prefix would return 1 instead of 2.
    xmltest::CStringSource source("<a ab='1' a='2' a='3'/>");
    Reader<TypeParam> reader(source);
    ASSERT_TRUE(reader.read());
    ASSERT_EQ(reader.getAttributeCount(), 3);
    EXPECT_EQ(xmltest::printable(reader.getAttributeName(0)), "ab");
    // With three attributes the valid indexes are 0 to 2; -1 and 3 are the nearest ones outside on
    // either side.
    EXPECT_EQ(reader.getAttributeName(-1), nullptr);
    EXPECT_EQ(reader.getAttributeName(3), nullptr);
    EXPECT_EQ(reader.getAttributeValue(-1), nullptr);
    EXPECT_EQ(reader.getAttributeValue(3), nullptr);

    // Names match exactly (not by prefix); the first of equal names wins.
    EXPECT_EQ(xmltest::printable(reader.getAttributeValue(text<TypeParam>("a").c_str())), "2");
    EXPECT_EQ(reader.getAttributeValue(text<TypeParam>("b").c_str()), nullptr);
    EXPECT_EQ(reader.getAttributeValue(text<TypeParam>("abc").c_str()), nullptr);
    // The cast selects the lookup by name, where a null name matches nothing.
    EXPECT_EQ(reader.getAttributeValue(static_cast<const TypeParam*>(nullptr)), nullptr);
    EXPECT_EQ(xmltest::printable(reader.getAttributeValueSafe(text<TypeParam>("b").c_str())), "");
    EXPECT_EQ(
        xmltest::printable(reader.getAttributeValueSafe(static_cast<const TypeParam*>(nullptr))),
        "");
    EXPECT_EQ(xmltest::printable(reader.getAttributeValueSafe(text<TypeParam>("ab").c_str())), "1");
}

// Lookup by name and by index parse numbers with different grammars, so each value needs its own
// pair of expectations. The integers are the matching float cut toward zero: -3.9 gives -3.
struct SNumberCase {
    const char* value;
    float byName;   // strtod's grammar
    float byIndex;  // fast_atof_move's grammar
    int intByName;
    int intByIndex;
};

// By index, an exponent counts in "1.5e2" but not in "1e5", which stops at 1; a leading '+' or
// space gives 0, and "0x10" stops after its first 0. By name, the same values give 100000, 2, 7
// and 16. Floats beyond the int range are clamped, so 1.0e30 becomes INT_MAX.
const SNumberCase kNumberCases[] = {
    {"3.9", 3.9f, 3.9f, 3, 3},
    {"-3.9", -3.9f, -3.9f, -3, -3},
    {"1.5e2", 150.0f, 150.0f, 150, 150},
    {"1e5", 100000.0f, 1.0f, 100000, 1},
    {"2E3", 2000.0f, 2.0f, 2000, 2},
    {"+2", 2.0f, 0.0f, 2, 0},
    {" 7", 7.0f, 0.0f, 7, 0},
    {".5", 0.5f, 0.5f, 0, 0},
    {"0x10", 16.0f, 0.0f, 16, 0},
    {"abc", 0.0f, 0.0f, 0, 0},
    {"", 0.0f, 0.0f, 0, 0},
    {"1.0e30", 1e30f, 1e30f, INT_MAX, INT_MAX},
    {"-1.0e30", -1e30f, -1e30f, INT_MIN, INT_MIN},
};

TYPED_TEST(XmlReaderRules, NumbersFromAttributes)
{
    for (const SNumberCase& c : kNumberCases) {
        // The value goes between single quotes unescaped, so a table value must not hold a single
        // quote or an entity.
        xmltest::CStringSource source(std::string("<a v='") + c.value + "'/>");
        Reader<TypeParam> reader(source);
        ASSERT_TRUE(reader.read());
        const auto name = text<TypeParam>("v");
        EXPECT_FLOAT_EQ(reader.getAttributeValueAsFloat(name.c_str()), c.byName) << c.value;
        // A literal 0 is an int, so it selects the lookup by index and not a null name.
        EXPECT_FLOAT_EQ(reader.getAttributeValueAsFloat(0), c.byIndex) << c.value;
        EXPECT_EQ(reader.getAttributeValueAsInt(name.c_str()), c.intByName) << c.value;
        EXPECT_EQ(reader.getAttributeValueAsInt(0), c.intByIndex) << c.value;
    }
}

TYPED_TEST(XmlReaderRules, NumbersOfMissingAttributesAreZero)
{
    xmltest::CStringSource source("<a v='nan'/>");
    Reader<TypeParam> reader(source);
    ASSERT_TRUE(reader.read());
    const auto missing = text<TypeParam>("w");
    EXPECT_EQ(reader.getAttributeValueAsFloat(missing.c_str()), 0.0f);
    EXPECT_EQ(reader.getAttributeValueAsInt(missing.c_str()), 0);
    // Index 1 is one past the only attribute.
    EXPECT_EQ(reader.getAttributeValueAsFloat(1), 0.0f);
    EXPECT_EQ(reader.getAttributeValueAsInt(-1), 0);
    // strtod reads "nan"; no integer stands for it.
    EXPECT_TRUE(std::isnan(reader.getAttributeValueAsFloat(text<TypeParam>("v").c_str())));
    // NaN compares false with both int limits, so clamping alone would not catch it, and
    // converting it to int is undefined in C++.
    EXPECT_EQ(reader.getAttributeValueAsInt(text<TypeParam>("v").c_str()), 0);
}

// Under a decimal comma, a strtod that follows the locale would stop at the '.' and give 1.
TYPED_TEST(XmlReaderRules, NumbersIgnoreTheProcessLocale)
{
    REQUIRE_COMMA_LOCALE(locale);
    xmltest::CStringSource source("<a v='1.5'/>");
    Reader<TypeParam> reader(source);
    ASSERT_TRUE(reader.read());
    const float byName = reader.getAttributeValueAsFloat(text<TypeParam>("v").c_str());
    const float byIndex = reader.getAttributeValueAsFloat(0);
    // 1.5 is exact in binary, so plain equality is enough.
    EXPECT_EQ(byName, 1.5f);
    EXPECT_EQ(byIndex, 1.5f);
}

// The parser format depends on the reader's character type, the source format on the stored bytes:
// the same unsigned 8-bit text is EXTF_ASCII to both readers.
TEST(XmlReaderFormats, ParserFormatFollowsTheWidth)
{
    xmltest::CStringSource narrowSource("<a/>");
    Reader<char> narrow(narrowSource);
    EXPECT_EQ(narrow.getParserFormat(), talvek::io::EXTF_UTF8);
    EXPECT_EQ(narrow.getSourceFormat(), talvek::io::EXTF_ASCII);
    xmltest::CStringSource wideSource("<a/>");
    Reader<char16_t> wide(wideSource);
    EXPECT_EQ(wide.getParserFormat(), talvek::io::EXTF_UTF16_LE);
    EXPECT_EQ(wide.getSourceFormat(), talvek::io::EXTF_ASCII);
}

TEST(XmlReaderFormats, HighBytesWidenBySignExtension)
{
    // As a signed 8-bit value 0xE9 is -23, which in 16 bits is 0xFFE9 and not U+00E9.
    EXPECT_EQ(parse<char16_t>("<a>\xE9\xE9\xE9</a>"),
              (Nodes{"ELEMENT a", "TEXT \\u{ffe9}\\u{ffe9}\\u{ffe9}", "END a"}));
    EXPECT_EQ(parse<char>("<a>\xE9\xE9\xE9</a>"),
              (Nodes{"ELEMENT a", "TEXT \\u{e9}\\u{e9}\\u{e9}", "END a"}));
}

// The three signature bytes are not recognised as a mark. They are ordinary characters in front of
// the first tag, so they come out as a text node, and the source still counts as EXTF_ASCII.
TEST(XmlReaderFormats, Utf8SignatureStaysInTheText)
{
    const std::string signed8 = "\xEF\xBB\xBF<a/>";
    EXPECT_EQ(parse<char>(signed8), (Nodes{"TEXT \\u{ef}\\u{bb}\\u{bf}", "ELEMENT a /", "END a"}));
    xmltest::CStringSource source(signed8);
    Reader<char> reader(source);
    EXPECT_EQ(reader.getSourceFormat(), talvek::io::EXTF_ASCII);
}

TEST(XmlReaderFormats, WideValuesNarrowToTheirLowBytesForNumbers)
{
    // UTF-16LE with signature: <a v='Ĳ.5'/> where U+0132 narrows to '2'.
    const std::u16string wide = u"\uFEFF<a v='\u0132.5'/>";
    std::string bytes;
    // Writing the low byte first gives UTF-16LE on a host of either byte order; the leading U+FEFF
    // becomes FF FE.
    for (char16_t unit : wide) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    xmltest::CStringSource source(bytes);
    Reader<char16_t> reader(source);
    ASSERT_TRUE(reader.read());
    // The value itself keeps the whole character. Only the number conversion cuts it: 0x0132 &
    // 0xFF is 0x32, the digit '2', so both lookups read "2.5".
    EXPECT_EQ(xmltest::printable(reader.getAttributeValue(0)), "\\u{132}.5");
    EXPECT_EQ(reader.getAttributeValueAsFloat(u"v"), 2.5f);
    EXPECT_EQ(reader.getAttributeValueAsFloat(0), 2.5f);
}

}  // namespace
