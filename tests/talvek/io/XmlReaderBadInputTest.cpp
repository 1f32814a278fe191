// Malformed and cut-off input: the reader ends the document and never reads outside its text
// (run under ASan/UBSan in the sanitizer build).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "XmlReaderTestSupport.h"
#include "testsupport/LogCapture.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"
#include "testsupport/talvek/ScopedEngineLogger.h"

namespace {

using Nodes = std::vector<std::string>;

const char* const kSample = "<?xml version=\"1.0\"?>\n"
                            "<!DOCTYPE scene>\n"
                            "<!-- a <commented/> element -->\n"
                            "<scene name=\"main\" flags='a&amp;b'>\n"
                            "   <node id=\"7\"/><![CDATA[x]]y]]>\n"
                            "   <text>x &lt; y &#65;</text>\n"
                            "</scene>\n";

// Encodes 8-bit text as UTF-16 or UTF-32 (each byte zero-extended) with a signature.
std::string encode(const std::string& text, int unitSize, bool bigEndian)
{
    std::string out;
    auto put = [&](unsigned long unit) {
        for (int i = 0; i < unitSize; ++i) {
            const int shift = 8 * (bigEndian ? unitSize - 1 - i : i);
            out += static_cast<char>((unit >> shift) & 0xFF);
        }
    };
    put(0xFEFF);
    for (unsigned char c : text)
        put(c);
    return out;
}

// The nodes of a cut-off text, but for its last, are the first nodes of the whole text: only the
// node that the cut runs through may differ.
void expectPrefixOfWhole(const Nodes& cut, const Nodes& whole, const std::string& what)
{
    ASSERT_LE(cut.size(), whole.size() + 1) << what;
    for (size_t i = 0; i + 1 < cut.size(); ++i)
        ASSERT_EQ(cut[i], whole[i]) << what << ", node " << i;
}

template <class char_type> class XmlReaderBadInput : public ::testing::Test {
};

using CharTypes = ::testing::Types<char, char16_t>;
TYPED_TEST_SUITE(XmlReaderBadInput, CharTypes);

TYPED_TEST(XmlReaderBadInput, EveryPrefixOfTheSampleEndsTheDocument)
{
    const std::string sample = kSample;
    const Nodes whole = xmltest::parse<TypeParam>(sample);
    ASSERT_EQ(whole.size(), 13u);
    for (size_t length = 0; length <= sample.size(); ++length) {
        const std::string prefix = sample.substr(0, length);
        expectPrefixOfWhole(xmltest::parse<TypeParam>(prefix), whole,
                            "prefix of " + std::to_string(length));
    }
}

// Every byte count of the wide forms, odd and partial units included.
TYPED_TEST(XmlReaderBadInput, EveryPrefixOfTheWideFormsEndsTheDocument)
{
    const Nodes whole = xmltest::parse<TypeParam>(kSample);
    for (int unitSize : {2, 4}) {
        for (bool bigEndian : {false, true}) {
            const std::string bytes = encode(kSample, unitSize, bigEndian);
            EXPECT_EQ(xmltest::parse<TypeParam>(bytes), whole);
            for (size_t length = 0; length <= bytes.size(); ++length) {
                expectPrefixOfWhole(xmltest::parse<TypeParam>(bytes.substr(0, length)), whole,
                                    std::to_string(unitSize * 8) + (bigEndian ? "BE" : "LE") +
                                        " prefix of " + std::to_string(length));
            }
        }
    }
}

struct SBadCase {
    const char* what;
    std::string input;
    Nodes nodes;
};

// A tag cut off in its attributes is an element with the attributes read so far and the name of
// the node before it; other cut-off constructs end with an empty string.
const SBadCase kBadCases[] = {
    {"unterminated double quote", "<r><a b=\"1", {"ELEMENT r", "ELEMENT r"}},
    {"unterminated single quote after an attribute", "<a k='v' b='1>text</a>", {"ELEMENT  k=v"}},
    {"attribute without a quote", "<a b=1>", {"ELEMENT "}},
    {"attribute name at the end", "<a b", {"ELEMENT "}},
    {"unterminated tag name", "<r><abc", {"ELEMENT r", "ELEMENT r"}},
    {"slash cut off in the name", "<a/", {"ELEMENT "}},
    {"unterminated attributes then slash", "<a b='1' /", {"ELEMENT a / b=1", "END a"}},
    {"unterminated closing tag", "<a></a", {"ELEMENT a", "END a"}},
    {"unterminated declaration", "<?xml version", {"UNKNOWN "}},
    {"unterminated comment", "<r><!-- c", {"ELEMENT r", "COMMENT "}},
    {"shortest comment", "<!-->", {"COMMENT "}},
    {"comment of one dash", "<!--->", {"COMMENT "}},
    {"comment of two dashes", "<!---->", {"COMMENT "}},
    {"comment left open by a nested tag", "<!-- <b --> x", {"COMMENT "}},
    {"bare '<!'", "<r><!", {"ELEMENT r", "COMMENT "}},
    {"unterminated CDATA", "<r><![CDATA[abc", {"ELEMENT r", "CDATA "}},
    {"CDATA cut in its opening", "<r>x<![CDA", {"ELEMENT r", "TEXT x", "CDATA x"}},
    {"CDATA closed by one bracket", "<![CDATA[a]>", {"CDATA "}},
    {"lone '<' at the end", "<a><", {"ELEMENT a"}},
    {"lone '<' then one character", "<a><b", {"ELEMENT a", "ELEMENT a"}},
    {"only text", "just text", {}},
    {"empty", "", {}},
    {"NUL ends the text", std::string("<a>\0<b/>", 8), {"ELEMENT a"}},
    {"NUL in a value", std::string("<a b='x\0y'/>", 12), {"ELEMENT "}},
    {"NUL in a comment", std::string("<!-- a\0 -->", 11), {"COMMENT "}},
    {"NUL in a closing tag", std::string("<a></a\0>", 8), {"ELEMENT a", "END a"}},
};

TYPED_TEST(XmlReaderBadInput, CutOffConstructsEndTheDocument)
{
    for (const SBadCase& c : kBadCases)
        EXPECT_EQ(xmltest::parse<TypeParam>(c.input), c.nodes) << c.what;
}

TYPED_TEST(XmlReaderBadInput, OddSizedUtf16DropsTheHalfUnit)
{
    const std::string le = encode("<a>xy</a>", 2, false);
    EXPECT_EQ(xmltest::parse<TypeParam>(le + "<"), xmltest::parse<TypeParam>(le));
    // The odd byte cannot join the zeros behind the data to form a character.
    const std::string cut = encode("<a>x", 2, false) + "<";
    EXPECT_EQ(xmltest::parse<TypeParam>(cut), (Nodes{"ELEMENT a"}));
    // A UTF-32 file of 4n + 3 bytes.
    const std::string be32 = encode("<b/>", 4, true) + std::string("\0\0<", 3);
    EXPECT_EQ(xmltest::parse<TypeParam>(be32), (Nodes{"ELEMENT b /", "END b"}));
}

TYPED_TEST(XmlReaderBadInput, SignatureOnlyFilesHaveNoNodes)
{
    for (const std::string& bytes :
         {std::string("\xFF\xFE"), std::string("\xFE\xFF"), std::string("\xFF\xFE\0\0", 4),
          std::string("\0\0\xFE\xFF", 4), std::string("\xFF")}) {
        EXPECT_EQ(xmltest::parse<TypeParam>(bytes), Nodes{});
    }
}

class XmlReaderSources : public ::testing::Test {
protected:
    testsupport::ScopedEngineLogger m_logger;
};

TEST_F(XmlReaderSources, SourceWithoutTextGivesNoNodesAndOneLine)
{
    struct SCase {
        std::string bytes;
        int claimedSize;
        const char* line;
    };
    const SCase cases[] = {
        {"", 0, "CXMLReaderImpl::readFile: the source gave no text"},
        {"<a/>", -1, "CXMLReaderImpl::readFile: the source has no size"},
        {"", 100, "CXMLReaderImpl::readFile: the source gave no text"},
    };
    for (const SCase& c : cases) {
        testsupport::LogCapture capture;
        xmltest::CStringSource source(c.bytes, c.claimedSize);
        xmltest::Reader<char16_t> reader(source);
        EXPECT_FALSE(reader.read());
        EXPECT_EQ(capture.texts(), std::vector<std::string>{c.line});
    }
}

TEST_F(XmlReaderSources, ShortReadParsesOnlyTheBytesRead)
{
    // The source claims more than it has: nothing behind what it delivered is parsed.
    testsupport::LogCapture capture;
    xmltest::CStringSource source("<a/><b", 4096);
    xmltest::Reader<char> reader(source);
    EXPECT_EQ(xmltest::readAll(reader), (Nodes{"ELEMENT a /", "END a", "ELEMENT a"}));
    EXPECT_EQ(capture.count(), 0u);
}

}  // namespace
