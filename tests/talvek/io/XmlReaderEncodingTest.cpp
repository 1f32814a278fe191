// One document stored as 8-bit text and as UTF-16 and UTF-32 in both byte orders with their
// byte-order signatures (made by iconv) reads to the same nodes in the 8-bit and the 16-bit
// reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "XmlReaderTestSupport.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

using testsupport::commandOutput;
using testsupport::shellQuote;

namespace {

using Nodes = std::vector<std::string>;

const char* const kDocument = "<?xml version=\"1.0\"?>\n"
                              "<!-- sample scene -->\n"
                              "<scene name=\"main\" version='2'>\n"
                              "\t<node type=\"mesh\" id=\"7\" scale=\"1.5\">\n"
                              "\t\t<attribute name=\"a&amp;b\" value=\"x &lt; y\"/>\n"
                              "\t\t<text>x &lt; y &amp; z</text>\n"
                              "\t\t<![CDATA[raw <b> & ]]>\n"
                              "\t</node>\n"
                              "\t<empty />\n"
                              "\t<unknown>&unknown; &#65;</unknown>\n"
                              "</scene>\n";

// Line breaks with one tab make no node; with two tabs they are three characters of text.
const Nodes kNodes = {
    "UNKNOWN ",
    "COMMENT  sample scene ",
    "ELEMENT scene name=main version=2",
    "ELEMENT node type=mesh id=7 scale=1.5",
    "TEXT \n\t\t",
    "ELEMENT attribute / name=a&b value=x < y",
    "END attribute",
    "TEXT \n\t\t",
    "ELEMENT text",
    "TEXT x < y & z",
    "END text",
    "TEXT \n\t\t",
    "CDATA raw <b> & ",
    "END node",
    "ELEMENT empty /",
    "END empty",
    "ELEMENT unknown",
    "TEXT &unknown; &#65;",
    "END unknown",
    "END scene",
};

struct SStored {
    const char* iconvName;  // null: the document as it is
    talvek::io::E_XML_TEXT_FORMAT format;
};

const SStored kStorings[] = {
    {nullptr, talvek::io::EXTF_ASCII},       {"UTF-16LE", talvek::io::EXTF_UTF16_LE},
    {"UTF-16BE", talvek::io::EXTF_UTF16_BE}, {"UTF-32LE", talvek::io::EXTF_UTF32_LE},
    {"UTF-32BE", talvek::io::EXTF_UTF32_BE},
};

// The document converted by iconv, led by the byte-order signature U+FEFF in that encoding.
std::string stored(const testsupport::TempDir& dir, const SStored& storing)
{
    if (!storing.iconvName)
        return kDocument;
    const std::string source = dir.write("source.xml", std::string("\xEF\xBB\xBF") + kDocument);
    return commandOutput("iconv -f UTF-8 -t " + std::string(storing.iconvName) + " " +
                         shellQuote(source));
}

template <class char_type> void expectSameNodes(const std::string& bytes, const SStored& storing)
{
    xmltest::CStringSource source(bytes);
    xmltest::Reader<char_type> reader(source);
    EXPECT_EQ(reader.getSourceFormat(), storing.format);
    EXPECT_EQ(xmltest::readAll(reader), kNodes) << (storing.iconvName ? storing.iconvName : "8-bit")
                                                << ", " << sizeof(char_type) * 8 << "-bit reader";
}

TEST(XmlReaderEncodings, EveryStoredFormReadsToTheSameNodesInBothReaders)
{
    testsupport::TempDir dir;
    for (const SStored& storing : kStorings) {
        const std::string bytes = stored(dir, storing);
        if (storing.iconvName) {
            // iconv wrote the signature and nothing else in front of the document.
            ASSERT_GT(bytes.size(), 4u);
            ASSERT_NE(bytes.substr(0, 4), kDocument);
        }
        expectSameNodes<char>(bytes, storing);
        expectSameNodes<char16_t>(bytes, storing);
    }
}

// Characters beyond the reader's width are cut to their low bits, never decoded.
TEST(XmlReaderEncodings, WideCharactersAreCutToTheReaderWidth)
{
    testsupport::TempDir dir;
    // U+00E9, U+0141 and U+1F600 (a UTF-16 surrogate pair).
    const std::string source =
        dir.write("wide.xml", "\xEF\xBB\xBF<a>\xC3\xA9\xC5\x81\xF0\x9F\x98\x80</a>");
    const std::string utf16 = commandOutput("iconv -f UTF-8 -t UTF-16BE " + shellQuote(source));
    const std::string utf32 = commandOutput("iconv -f UTF-8 -t UTF-32LE " + shellQuote(source));

    EXPECT_EQ(xmltest::parse<char16_t>(utf16),
              (Nodes{"ELEMENT a", "TEXT \\u{e9}\\u{141}\\u{d83d}\\u{de00}", "END a"}));
    EXPECT_EQ(xmltest::parse<char16_t>(utf32),
              (Nodes{"ELEMENT a", "TEXT \\u{e9}\\u{141}\\u{f600}", "END a"}));
    // In the 8-bit reader U+0141 becomes 'A' and U+D83D '='; U+DE00 and U+1F600 cut to zero,
    // which ends the text there.
    EXPECT_EQ(xmltest::parse<char>(utf16), (Nodes{"ELEMENT a"}));
    const std::string latin = dir.write("latin.xml", "\xEF\xBB\xBF<a>\xC3\xA9\xC5\x81</a>");
    EXPECT_EQ(
        xmltest::parse<char>(commandOutput("iconv -f UTF-8 -t UTF-16LE " + shellQuote(latin))),
        (Nodes{"ELEMENT a", "TEXT \\u{e9}A", "END a"}));
}

}  // namespace
