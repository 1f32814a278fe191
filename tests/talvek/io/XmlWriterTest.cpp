// The UTF-16LE XML writer: exact output, escapes and indentation, and acceptance of what it
// writes by xmllint and Python's XML parser with the structure that was written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IoTestFixture.h"
#include "XmlReaderTestSupport.h"
#include "talvek/io/CXMLWriter.h"
#include "talvek/io/IWriteFile.h"
#include "testsupport/LogCapture.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/ScopedEngineLogger.h"
#include "testsupport/talvek/TestTalvekAlloc.h"

using talvek::io::CXMLWriter;

namespace {

// Collects what is written, and counts flushes.
class CByteSink : public talvek::io::IWriteFile {
public:
    int write(const void* buffer, unsigned int sizeToWrite) override
    {
        // Reports the full size each time, so the writer under test meets no short write here.
        m_bytes.append(static_cast<const char*>(buffer), sizeToWrite);
        return static_cast<int>(sizeToWrite);
    }
    // Only counted; the bytes are in m_bytes as soon as write returns.
    void flush() override { ++m_flushes; }
    // Seeking is refused, so the collected bytes stand in the order of the write calls and getPos
    // can return the size.
    bool seek(long, bool) override { return false; }
    long getPos() const override { return static_cast<long>(m_bytes.size()); }
    const char* getFileName() const override { return "sink"; }
    const char* getFullPath() const override { return "sink"; }

    const std::string& bytes() const { return m_bytes; }
    int flushes() const { return m_flushes; }

    // The bytes as little-endian 16-bit units (an odd byte would be a writer fault).
    std::u16string units() const
    {
        // A failed EXPECT does not end the function. The loop bound i + 1 < size then leaves out
        // the odd last byte instead of reading past the end.
        EXPECT_EQ(m_bytes.size() % 2, 0u);
        std::u16string out;
        // Each byte goes through unsigned char first, because a signed char of 0xFF would widen to
        // -1 and fill the high half as well. The bytes FF FE give 0xFF | 0xFE << 8 = 0xFEFF.
        for (size_t i = 0; i + 1 < m_bytes.size(); i += 2)
            out += static_cast<char16_t>(static_cast<unsigned char>(m_bytes[i]) |
                                         static_cast<unsigned char>(m_bytes[i + 1]) << 8);
        return out;
    }

private:
    std::string m_bytes;
    int m_flushes = 0;
};

// The text of a u16string for failure messages.
std::string shown(const std::u16string& text)
{
    // printable stops at the first zero unit, so a message may show less than was compared; the
    // tests compare the whole u16string.
    return xmltest::printable(text.c_str());
}

class XmlWriter : public ::testing::Test {
protected:
    // The writer holds a reference to the sink; the sink lives on the stack of the fixture, so
    // it takes one more reference that is never dropped.
    XmlWriter() { m_sink.grab(); }

    std::u16string written() const { return m_sink.units(); }

    CByteSink m_sink;
};

// The signature is checked twice: as raw bytes, which fixes the byte order without relying on
// units(), and again as U+FEFF at the head of the decoded text.
TEST_F(XmlWriter, HeaderElementsAndLineBreaks)
{
    CXMLWriter writer(&m_sink);
    writer.writeXMLHeader();
    writer.writeElement(u"r");
    writer.writeLineBreak();
    writer.writeElement(u"a", true, u"k", u"1");
    writer.writeLineBreak();
    writer.writeClosingTag(u"r");
    ASSERT_GE(m_sink.bytes().size(), 2u);
    EXPECT_EQ(m_sink.bytes().substr(0, 2), "\xFF\xFE");
    const std::u16string expected = u"\uFEFF<?xml version=\"1.0\"?>\n<r>\n\t<a k=\"1\" />\n</r>";
    EXPECT_EQ(written(), expected) << shown(written());
}

// Tabs equal the number of open parents: none for r, one for a, two for b and c. A closing tag
// directly after text or a comment gets none, since a tab there would become part of the element's
// content. The rule ends with that tag: after </b> and a line break, <c> is indented by two tabs
// again, and </a> by one.
TEST_F(XmlWriter, IndentationFollowsTheDepthExceptAfterText)
{
    CXMLWriter writer(&m_sink);
    writer.writeElement(u"r");
    writer.writeLineBreak();
    writer.writeElement(u"a");
    writer.writeLineBreak();
    writer.writeElement(u"b");
    writer.writeText(u"t");
    writer.writeClosingTag(u"b");  // closed at depth 2, right after text
    writer.writeLineBreak();
    writer.writeElement(u"c");
    writer.writeComment(u"note");
    writer.writeClosingTag(u"c");  // a comment counts as text
    writer.writeLineBreak();
    writer.writeClosingTag(u"a");
    writer.writeLineBreak();
    writer.writeClosingTag(u"r");
    const std::u16string expected =
        u"<r>\n\t<a>\n\t\t<b>t</b>\n\t\t<c><!--note--></c>\n\t</a>\n</r>";
    EXPECT_EQ(written(), expected) << shown(written());
}

// The apostrophe stays as it is, which is valid because values are written between double quotes.
// An ampersand made by an escape must not be escaped again: < becomes &lt; and not &amp;lt;.
TEST_F(XmlWriter, ValuesTextAndCommentsAreEscaped)
{
    CXMLWriter writer(&m_sink);
    writer.writeElement(u"e", true, u"v", u"a<b&\"c\">'");
    writer.writeText(u"x<y & 'z' > \"q\"");
    writer.writeComment(u"1 < 2");
    const std::u16string expected = u"<e v=\"a&lt;b&amp;&quot;c&quot;&gt;'\" />"
                                    u"x&lt;y &amp; 'z' &gt; &quot;q&quot;"
                                    u"<!--1 &lt; 2-->";
    EXPECT_EQ(written(), expected) << shown(written());
}

// A pair with a null name or a null value is left out whole, and the pairs after it still follow:
// a and the nameless 3 vanish, while b, d and e keep their order. A null element name suppresses
// the element with its attributes, and null text, comment and closing tag add no units at all.
TEST_F(XmlWriter, AttributePairsNeedBothHalves)
{
    CXMLWriter writer(&m_sink);
    writer.writeElement(u"e", true, u"a", nullptr, u"b", u"2", nullptr, u"3", u"d", u"4", u"e",
                        u"5");
    writer.writeElement(nullptr, true, u"x", u"y");
    writer.writeText(nullptr);
    writer.writeComment(nullptr);
    writer.writeClosingTag(nullptr);
    EXPECT_EQ(written(), u"<e b=\"2\" d=\"4\" e=\"5\" />") << shown(written());
}

// The name c has no value and the lone value 1 has no name, so both are dropped. The tab before <f
// /> appears without a line break, which shows that writeElement does the indenting, not
// writeLineBreak. Values from lists are escaped like those passed singly.
TEST_F(XmlWriter, AttributeListsPairUpToTheShorterList)
{
    using List =
        std::vector<talvek::core::stringw, talvek::core::SAllocator<talvek::core::stringw>>;
    CXMLWriter writer(&m_sink);
    writer.writeElement(u"e", false, List{u"a", u"b", u"c"}, List{u"1", u"<2>"});
    writer.writeElement(u"f", true, List{}, List{u"1"});
    EXPECT_EQ(written(), u"<e a=\"1\" b=\"&lt;2&gt;\">\t<f />") << shown(written());
}

// Neither an opened nor an empty element flushes, so the single flush comes from writeClosingTag.
TEST_F(XmlWriter, ClosingTagsFlushTheFile)
{
    CXMLWriter writer(&m_sink);
    writer.writeElement(u"r");
    writer.writeElement(u"a", true);
    EXPECT_EQ(m_sink.flushes(), 0);
    writer.writeClosingTag(u"r");
    EXPECT_EQ(m_sink.flushes(), 1);
}

// Closing tags with nothing open are still written, but must not leave a depth that puts tabs
// before </y> or <z />.
TEST_F(XmlWriter, ExtraClosingTagsIndentNothing)
{
    CXMLWriter writer(&m_sink);
    writer.writeClosingTag(u"x");
    writer.writeClosingTag(u"y");
    writer.writeElement(u"z", true);
    EXPECT_EQ(written(), u"</x></y><z />") << shown(written());
}

TEST(XmlWriterWithoutFile, WritesNothingAndFailsNothing)
{
    testsupport::ScopedEngineLogger logger;
    testsupport::LogCapture log;
    testsupport::TalvekAllocScope allocations;
    {
        // The inner block ends the writer before the checks, so its construction and destruction
        // are held to the same rule as the calls between them.
        CXMLWriter writer(nullptr);
        writer.writeXMLHeader();
        writer.writeElement(u"r", false, u"a", u"1");
        writer.writeText(u"t");
        writer.writeComment(u"c");
        writer.writeLineBreak();
        writer.writeClosingTag(u"r");
    }
    // Every call returns before it formats anything: no text is built, no line logged.
    EXPECT_EQ(allocations.allocationsSince(), 0);
    EXPECT_TRUE(log.records().empty());
}

TEST_F(XmlWriter, HoldsOneReferenceToItsFile)
{
    // The count is compared with its value before the writer exists, because the fixture already
    // holds a reference of its own.
    const int before = m_sink.getReferenceCount();
    {
        CXMLWriter writer(&m_sink);
        EXPECT_EQ(m_sink.getReferenceCount(), before + 1);
    }
    EXPECT_EQ(m_sink.getReferenceCount(), before);
}

// A document with nesting, every escaped character, text, a comment and characters outside
// ASCII (é, 中 and a surrogate pair for U+1F600).
void writeSampleDocument(CXMLWriter& writer)
{
    // Three tests spell out the result of these calls, whitespace included: the xmllint and Python
    // tests and the read-back by the engine's reader. A changed call or line break here must be
    // followed there.
    writer.writeXMLHeader();
    writer.writeElement(u"scene", false, u"name", u"main \u00E9", u"q", u"say \"hi\" & 'bye'");
    writer.writeLineBreak();
    writer.writeComment(u"a <comment> & more");
    writer.writeLineBreak();
    writer.writeElement(u"node", false, u"id", u"7");
    writer.writeLineBreak();
    writer.writeElement(u"attribute", true, u"name", u"a&b", u"value", u"x < y > z");
    writer.writeLineBreak();
    // No line break stands between this element and its closing tag, so its text reaches the
    // parsers without added whitespace.
    writer.writeElement(u"text");
    writer.writeText(u"x < y & z \u4E2D \U0001F600");
    writer.writeClosingTag(u"text");
    writer.writeLineBreak();
    writer.writeClosingTag(u"node");
    writer.writeLineBreak();
    writer.writeElement(u"empty", true);
    writer.writeLineBreak();
    writer.writeClosingTag(u"scene");
    writer.writeLineBreak();
}

// Writes the sample through the engine's disk file below a fresh data root.
class XmlWriterPeers : public iotest::DataRootTest {
protected:
    std::string writeSampleFile()
    {
        // ASSERT_NE needs a function returning void, hence EXPECT_NE followed by the if. The file
        // is released when this function returns, before the caller starts a tool on it.
        const auto file = testsupport::adopt(talvek::io::createWriteFile("sample.xml", false));
        EXPECT_NE(file, nullptr);
        if (file) {
            CXMLWriter writer(file.get());
            writeSampleDocument(writer);
        }
        return diskPath("sample.xml");
    }
};

TEST_F(XmlWriterPeers, XmllintAcceptsTheDocument)
{
    const std::string path = writeSampleFile();
    // With --noout nothing is printed, and exit status 0 means that the document is well-formed.
    EXPECT_EQ(testsupport::runCommand("xmllint --noout " + testsupport::shellQuote(path)), 0);
    // xmllint saw UTF-16 from the signature and kept every character.
    const std::string utf8 =
        testsupport::commandOutput("xmllint --encode UTF-8 " + testsupport::shellQuote(path));
    // E4 B8 AD is U+4E2D and F0 9F 98 80 is U+1F600 in UTF-8. Only this stretch is searched for,
    // so the test does not depend on how xmllint lays out the rest.
    EXPECT_NE(utf8.find("x &lt; y &amp; z \xE4\xB8\xAD \xF0\x9F\x98\x80"), std::string::npos)
        << utf8;
}

// Python's parser reports elements (with attributes in order), texts and tails.
const char* const kPythonDump = R"(
import json, sys
import xml.etree.ElementTree as ET
def dump(e, depth):
    print(depth, e.tag, json.dumps(list(e.attrib.items())), json.dumps(e.text))
    for child in e:
        dump(child, depth + 1)
        print(depth + 1, 'tail', json.dumps(child.tail))
dump(ET.parse(sys.argv[1]).getroot(), 0)
)";

TEST_F(XmlWriterPeers, PythonReadsTheStructureThatWasWritten)
{
    const std::string path = writeSampleFile();
    const std::string script = root.write("dump.py", kPythonDump);
    const std::string dump = testsupport::commandOutput(std::string(testsupport::kPython) + " " +
                                                        testsupport::shellQuote(script) + " " +
                                                        testsupport::shellQuote(path));
    const std::string expected =
        // The comment is dropped and the texts around it joined.
        "0 scene [[\"name\", \"main \\u00e9\"], [\"q\", \"say \\\"hi\\\" & 'bye'\"]] "
        "\"\\n\\n\\t\"\n"
        "1 node [[\"id\", \"7\"]] \"\\n\\t\\t\"\n"
        "2 attribute [[\"name\", \"a&b\"], [\"value\", \"x < y > z\"]] null\n"
        "2 tail \"\\n\\t\\t\"\n"
        "2 text [] \"x < y & z \\u4e2d \\ud83d\\ude00\"\n"
        "2 tail \"\\n\\t\"\n"
        "1 tail \"\\n\\t\"\n"
        "1 empty [] null\n"
        "1 tail \"\\n\"\n";
    EXPECT_EQ(dump, expected);
}

TEST_F(XmlWriter, TheEngineReaderReadsBackWhatWasWritten)
{
    {
        CXMLWriter writer(&m_sink);
        writeSampleDocument(writer);
    }
    // The first entry is the XML header, whose node name prints as empty. Whitespace is listed
    // only where it is three units long, as in a line break with two tabs; the shorter runs, such
    // as the line break and tab before <node>, yield no node. Empty elements are followed by an
    // END of their own. Attribute values and text come back unescaped, unlike the comment, and
    // U+1F600 shows as two units because this reader works in char16_t.
    EXPECT_EQ(xmltest::parse<char16_t>(m_sink.bytes()),
              (std::vector<std::string>{
                  "UNKNOWN ",
                  "ELEMENT scene name=main \\u{e9} q=say \"hi\" & 'bye'",
                  // Comments keep their text as written.
                  "COMMENT a &lt;comment&gt; &amp; more",
                  "ELEMENT node id=7",
                  "TEXT \n\t\t",
                  "ELEMENT attribute / name=a&b value=x < y > z",
                  "END attribute",
                  "TEXT \n\t\t",
                  "ELEMENT text",
                  "TEXT x < y & z \\u{4e2d} \\u{d83d}\\u{de00}",
                  "END text",
                  "END node",
                  "ELEMENT empty /",
                  "END empty",
                  "END scene",
              }));
}

}  // namespace
