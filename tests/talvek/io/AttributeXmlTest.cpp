// The attribute XML form: the exact document the writer makes (checked by xmllint and Python's
// XML parser too), every readable kind through a disk file and back, the reader's rules for
// groups, arrays, names and the outer element, and bad input.
#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>
#include <clocale>
#include <string>

#include "AttributeTestSupport.h"
#include "IoTestFixture.h"
#include "talvek/io/CAttributes.h"
#include "talvek/io/CXMLAttributesReader.h"
#include "talvek/io/CXMLAttributesWriter.h"
#include "talvek/io/CXMLWriter.h"
#include "talvek/io/IReadFile.h"
#include "talvek/io/IWriteFile.h"
#include "talvek/io/IXMLReader.h"
#include "testsupport/Tools.h"
#include "testsupport/Utf16.h"
#include "testsupport/talvek/Adopt.h"

using namespace talvek;
using namespace talvek::io;

namespace {

using XMLReader = IXMLReader<char16_t, IReferenceCounted>;

using testsupport::utf16le;

// A data root of its own, the engine logger, a leak check, and the locale the environment names.
class AttributeXml : public iotest::DataRootTest {
protected:
    // setlocale returns a pointer to storage that a later setlocale call may overwrite, so the
    // name is copied into a std::string before the body changes the locale. Reversing the two
    // steps would lose the locale to restore.
    AttributeXml() : m_previousLocale(std::setlocale(LC_ALL, nullptr))
    {
        std::setlocale(LC_ALL, "");
    }
    // The locale belongs to the whole process. Without this call the environment's locale would
    // carry over into whichever test runs next.
    ~AttributeXml() override { std::setlocale(LC_ALL, m_previousLocale.c_str()); }

    // Writes the set's current group to a disk file below the data root.
    void writeFile(IAttributes* attributes, const char* name, bool header = true,
                   const char16_t* elementName = nullptr)
    {
        auto file = testsupport::adopt(createWriteFile(name, false));
        // A fatal gtest assertion returns from this helper alone. The calling test goes on, and
        // its own comparison then fails on the file's contents.
        ASSERT_NE(file, nullptr);
        auto xml = testsupport::adopt(new CXMLWriter(file.get()));
        // Gives up the local reference, which leaves the XML writer's as the one that keeps the
        // file open. Without this line the reset at the end would not close the file, and a test
        // could read it back before its last bytes are on disk.
        file.reset();
        {
            // The inner scope ends the attribute writer before the XML writer is released, so no
            // reference it may hold can delay the closing of the file.
            CXMLAttributesWriter writer(xml.get(), header, elementName);
            EXPECT_TRUE(writer.write(attributes));
        }
        xml.reset();  // closes the file
    }

    // Reads a disk file below the data root into the set from the start of the document.
    bool readFile(const char* name)
    {
        const auto file = testsupport::adopt(createReadFile(name));
        // EXPECT is used because gtest's fatal assertions contain a plain return and do not
        // compile in a function that returns a value.
        EXPECT_NE(file, nullptr);
        const auto xml = testsupport::adopt(createIXMLReader(file.get()));
        CXMLAttributesReader reader(xml.get(), false);
        return reader.read(set.get());
    }

    // Reads an 8-bit document from memory.
    bool readText(const std::string& text, bool startsAtElement = false,
                  const char16_t* elementName = nullptr, int skipNodes = 0)
    {
        // The memory file works on a mutable pointer, which the const argument cannot give. The
        // copy is a member, so the bytes outlive the file and the readers, which are locals of
        // this call. The next call replaces the copy.
        m_text = text;
        const auto file = testsupport::adopt(createMemoryReadFile(
            &m_text[0], static_cast<long>(m_text.size()), "memory.xml", false));
        const auto xml = testsupport::adopt(createIXMLReader(file.get()));
        // Each read() moves on by one node. In "<scene><node><attributes>", 2 steps leave the
        // reader standing on <node> and 3 on <attributes>. With 0 the attribute reader gets the
        // document from its start.
        for (int i = 0; i < skipNodes; ++i) {
            xml->read();
        }
        CXMLAttributesReader reader(xml.get(), startsAtElement, elementName);
        return reader.read(set.get());
    }

    // Returns the raw bytes, so comparisons cover the encoding and the byte order mark as well as
    // the text. The qualification matters: an unqualified readFile would find the fixture's
    // member, which parses the file into the set and returns a bool.
    std::string fileBytes(const char* name) { return testsupport::readFile(diskPath(name)); }

    // The target of both read helpers and also the source in the writing tests. A read empties it
    // first, so a test may call the helpers several times without mixing the results.
    const boost::intrusive_ptr<CAttributes> set = testsupport::adopt(new CAttributes);

private:
    std::string m_previousLocale;
    std::string m_text;
};

class CTestTexture : public video::ITexture {};

// One attribute of every kind the reader reads back, in groups.
void fillEveryReadableKind(IAttributes* set)
{
    set->addInt("int", -12);
    set->addFloat("float", 0.375f);
    // Holds the characters that can break an XML attribute value: the less-than sign, the
    // ampersand and both kinds of quote. The last unit is what stringc2stringw makes of byte 0xE9:
    // as a signed char it is -23, which becomes 0xFFE9 as a char16_t. It therefore survives
    // narrowing to its low byte and widening again, where a plain 0xE9 would come back changed.
    set->addString("text", u"a < b & \"c\" 'd'\xFFE9");
    set->addBool("bool", true);
    // The null entry ends the list, as addEnum is given no count.
    const char* const literals[] = {"Point", "Spot", nullptr};
    set->addEnum("enum", "Spot", literals);
    // The arguments run red, green, blue, alpha, while the text form is hex with alpha first:
    // (255, 128, 0, 64) is written as 40ff8000. Four different values make a swapped channel show
    // up.
    set->addColor("color", video::SColor(255, 128, 0, 64));
    set->addColorf("colorf", video::SColorf(0.25f, 0.5f, 0.75f, 1));
    set->push("vectors");
    set->addVector2d("v2", core::vector2d<float>(1.5f, -2));
    set->addVector3d("v3", core::vector3d<float>(1, 2, 3));
    set->addVector4d("v4", core::vector4d<float>(1, 2, 3, 0.125f));
    set->addVector2di("v2i", core::vector2d<int>(-7, 8));
    set->addVector3di("v3i", core::vector3d<int>(1, -2, 3));
    set->addVector4di("v4i", core::vector4d<int>(1, 2, 3, -4));
    set->addPosition2d("position", core::position2d<int>(640, 480));
    set->addRect("rect", core::rect<int>(-1, -2, 30, 40));
    set->push("deeper");
    core::CMatrix4<float> matrix;
    matrix.setTranslation(core::vector3d<float>(10, 20, 30));
    // The translation fills elements 12 to 14. Together with this scale the text becomes "0.5, 0,
    // 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1", which a transposed matrix would not match.
    matrix[0] = 0.5f;
    set->addMatrix("matrix", matrix);
    set->addQuaternion("quaternion", core::quaternion(0, 0, 0.6f, 0.8f));
    // Two pops, one for "deeper" and one for "vectors", return to the group the caller had
    // current. With one fewer, the box and what follows would land inside "vectors".
    set->pop();
    set->pop();
    set->addBox3d("box", core::aabbox3d<float>(-1, -2, -3, 4, 5, 6));
    core::plane3d<float> plane;
    plane.Normal.set(0, 0, -1);
    plane.D = 2.5f;
    set->addPlane3d("plane", plane);
    set->addTriangle3d("triangle", core::triangle3d<float>(core::vector3d<float>(0, 0, 0),
                                                           core::vector3d<float>(1, 0, 0),
                                                           core::vector3d<float>(0, 1, 0)));
    set->addLine2d("line2d",
                   core::line2d<float>(core::vector2d<float>(1, 2), core::vector2d<float>(3, 4)));
    set->addLine3d("line3d", core::line3d<float>(core::vector3d<float>(1, 2, 3),
                                                 core::vector3d<float>(-4, -5, -6)));
    // Covers a zero byte, which must not end the data, and the values on both sides of the sign
    // bit, 0x7F and 0x80. The text form is 007f80ff.
    const unsigned char bytes[] = {0x00, 0x7F, 0x80, 0xFF};
    set->addBinary("binary", bytes, 4);
    // The empty text stands in the middle, so dropping it would shift the third one. That one
    // holds a quote, which has to be escaped.
    set->addArray("array", StringWArray{u"first", u"", u"x\"y"});
    set->addTexture("texture", nullptr);
    set->push("empty group");
    set->pop();
}

// Compares two sets group by group: names, kinds and every getter of every attribute.
void expectSameSets(IAttributes* expected, IAttributes* actual, const std::string& path = "/")
{
    SCOPED_TRACE("group " + path);
    // Both sets must stand at the same group on entry, and both are back there on return. The
    // count is a fatal check because the loop below uses the expected count to index the actual
    // set. The return it causes ends this level alone, so the caller still pops both sets and they
    // stay in step.
    ASSERT_EQ(actual->getAttributeCount(), expected->getAttributeCount());
    for (int i = 0; i < expected->getAttributeCount(); ++i) {
        SCOPED_TRACE(expected->getAttributeName(i));
        EXPECT_STREQ(actual->getAttributeName(i), expected->getAttributeName(i));
        EXPECT_EQ(actual->getAttributeType(i), expected->getAttributeType(i));
        // Values are compared through their text form, and arrays separately on the next line.
        // Access is by index, so the order of the attributes has to match too, and two attributes
        // of one name are compared each in its place.
        EXPECT_EQ(actual->getStringW(i), expected->getStringW(i));
        EXPECT_EQ(actual->getArray(i), expected->getArray(i));
    }
    ASSERT_EQ(actual->getGroupsCount(), expected->getGroupsCount());
    for (int g = 0; g < expected->getGroupsCount(); ++g) {
        // Children are entered by index rather than by name, so the order of the groups is
        // compared as well, and groups that share a name are not confused. Each setGroup is undone
        // by one pop below.
        expected->setGroup(static_cast<unsigned>(g));
        actual->setGroup(static_cast<unsigned>(g));
        EXPECT_EQ(actual->getGroupName(), expected->getGroupName());
        expectSameSets(expected, actual, path + expected->getGroupName().c_str() + "/");
        expected->pop();
        actual->pop();
    }
}

}  // namespace

TEST_F(AttributeXml, WritesTheDocumentExactly)
{
    set->addInt("Id", 3);
    set->push("Shader");
    // The expected "0.5" must hold under a comma-decimal locale too, which the fixture has set by
    // now if the environment names one. A locale-dependent conversion would write "0,5".
    set->addFloat("Scale", 0.5f);
    set->pop();
    writeFile(set.get(), "plain.xml", false);
    EXPECT_EQ(fileBytes("plain.xml"), utf16le(u"<attributes>\n"
                                              u"\t<int name=\"Id\" value=\"3\" />\n"
                                              u"\t<group name=\"Shader\">\n"
                                              u"\t\t<float name=\"Scale\" value=\"0.5\" />\n"
                                              u"\t</group>\n"
                                              u"</attributes>\n"));

    // A set without content still gets an opening and a closing tag on lines of their own, not a
    // self-closing element.
    const auto empty = testsupport::adopt(new CAttributes);
    writeFile(empty.get(), "empty.xml", false);
    EXPECT_EQ(fileBytes("empty.xml"), utf16le(u"<attributes>\n</attributes>\n"));
    // The header flag adds two things: the byte order mark, bytes FF FE, and the XML declaration.
    // Without it the bytes begin directly with the outer element. The last argument replaces the
    // outer element's default name, "attributes".
    writeFile(empty.get(), "header.xml", true, u"material");
    EXPECT_EQ(fileBytes("header.xml"),
              "\xFF\xFE" + utf16le(u"<?xml version=\"1.0\"?>\n<material>\n</material>\n"));
}

TEST_F(AttributeXml, WritesEveryKindsElementAndArraysWithCountAndValues)
{
    set->addArray("names", StringWArray{u"a", u"b"});
    // Any non-null pointer will do here. The expected value is empty although the pointer is set,
    // so no address reaches the document.
    set->addUserPointer("pointer", set.get());
    set->addLight("light", boost::intrusive_ptr<video::CLight>(new video::CLight));
    set->addColor("red", video::SColor(255, 0, 0, 255));
    set->push("");  // an unnamed group gets no element of its own
    set->addBool("inside", false);
    set->pop();
    writeFile(set.get(), "kinds.xml", false);
    EXPECT_EQ(fileBytes("kinds.xml"),
              utf16le(u"<attributes>\n"
                      u"\t<stringwarray name=\"names\" count=\"2\" value0=\"a\" value1=\"b\" />\n"
                      u"\t<userPointer name=\"pointer\" value=\"\" />\n"
                      u"\t<light name=\"light\" value=\"light\" />\n"
                      u"\t<color name=\"red\" value=\"ffff0000\" />\n"
                      u"\t<bool name=\"inside\" value=\"false\" />\n"
                      u"</attributes>\n"));
}

TEST_F(AttributeXml, EveryReadableKindRoundTripsThroughAFile)
{
    // The source is a set apart from the fixture's, so whatever the comparison finds in the
    // fixture's set has come from the file.
    const auto original = testsupport::adopt(new CAttributes);
    fillEveryReadableKind(original.get());
    writeFile(original.get(), "every.xml");
    ASSERT_TRUE(readFile("every.xml"));
    expectSameSets(original.get(), set.get());

    // Spot checks on values, beyond the texts the comparison above covers.
    EXPECT_EQ(set->getColor("color"), video::SColor(255, 128, 0, 64));
    EXPECT_EQ(set->getStringW("text"), u"a < b & \"c\" 'd'\xFFE9");
    EXPECT_STREQ(set->getEnum("enum"), "Spot");
    // Pushing the name of an existing group enters that group, so the getters below see what was
    // read. The two pops further down lead back to the root, where "binary" and "array" are.
    set->push("vectors");
    EXPECT_EQ(set->getVector2di("v2i"), core::vector2d<int>(-7, 8));
    EXPECT_EQ(set->getRect("rect"), core::rect<int>(-1, -2, 30, 40));
    set->push("deeper");
    EXPECT_EQ(set->getQuaternion("quaternion"), core::quaternion(0, 0, 0.6f, 0.8f));
    EXPECT_EQ(set->getMatrix("matrix").getTranslation(), core::vector3d<float>(10, 20, 30));
    set->pop();
    set->pop();
    // Starts zeroed, so bytes that were not delivered show up as a mismatch in the last three
    // places.
    unsigned char bytes[4] = {};
    set->getBinaryData("binary", bytes, 4);
    EXPECT_EQ(std::vector<int>(bytes, bytes + 4), std::vector<int>({0x00, 0x7F, 0x80, 0xFF}));
    EXPECT_EQ(set->getArray("array"), StringWArray({u"first", u"", u"x\"y"}));
}

// A real XML parser sees the same structure: Python's lists every element with its depth.
TEST_F(AttributeXml, WrittenDocumentsAreAcceptedByXmllintAndPython)
{
    fillEveryReadableKind(set.get());
    writeFile(set.get(), "peer.xml");
    const std::string path = diskPath("peer.xml");
    // An exit status of 0 means xmllint found the document well formed; --noout keeps it from
    // printing the parsed tree.
    EXPECT_EQ(testsupport::runCommand("xmllint --noout " + testsupport::shellQuote(path)), 0);

    // Prints an element before its children, so the lines follow document order. get() returns
    // None for an absent attribute, which tells a missing value from an empty one: the array
    // element prints None because its texts are in value0 and so on, while the null texture prints
    // an empty value.
    const char* const script = R"(
import sys, xml.etree.ElementTree as ET
def walk(e, depth):
    print(depth, e.tag, e.get('name'), e.get('value'))
    for child in e:
        walk(child, depth + 1)
walk(ET.parse(sys.argv[1]).getroot(), 0)
)";
    const std::string scriptPath = root.write("dump.py", script);
    // Python would otherwise choose its output encoding from the environment, and printing U+FFE9
    // could fail or give other bytes under some locales.
    const std::string dump = testsupport::commandOutput(
        "PYTHONIOENCODING=utf-8 " + std::string(testsupport::kPython) + " " +
        testsupport::shellQuote(scriptPath) + " " + testsupport::shellQuote(path));
    // Attributes come before child groups at each level, whatever the order they were added in:
    // "box" was added after "vectors" yet is listed ahead of it. The bytes EF BF A9 are the UTF-8
    // form of U+FFE9.
    EXPECT_EQ(dump, "0 attributes None None\n"
                    "1 int int -12\n"
                    "1 float float 0.375\n"
                    "1 string text a < b & \"c\" 'd'\xEF\xBF\xA9\n"
                    "1 bool bool true\n"
                    "1 enum enum Spot\n"
                    "1 color color 40ff8000\n"
                    "1 colorf colorf 0.25, 0.5, 0.75, 1\n"
                    "1 box3d box -1, -2, -3, 4, 5, 6\n"
                    "1 plane plane 0, 0, -1, 2.5\n"
                    "1 triangle triangle 0, 0, 0, 1, 0, 0, 0, 1, 0\n"
                    "1 line2d line2d 1, 2, 3, 4\n"
                    "1 line3d line3d 1, 2, 3, -4, -5, -6\n"
                    "1 binary binary 007f80ff\n"
                    "1 stringwarray array None\n"
                    "1 texture texture \n"
                    "1 group vectors None\n"
                    "2 vector2d v2 1.5, -2\n"
                    "2 vector3d v3 1, 2, 3\n"
                    "2 vector4d v4 1, 2, 3, 0.125\n"
                    "2 vector2di v2i -7, 8\n"
                    "2 vector3di v3i 1, -2, 3\n"
                    "2 vector4di v4i 1, 2, 3, -4\n"
                    "2 position position 640, 480\n"
                    "2 rect rect -1, -2, 30, 40\n"
                    "2 group deeper None\n"
                    "3 matrix matrix 0.5, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1\n"
                    "3 quaternion quaternion 0, 0, 0.6, 0.8\n"
                    "1 group empty group None\n");
}

TEST_F(AttributeXml, WritesTheCurrentGroupAndLeavesItCurrent)
{
    set->push("outer");
    set->push("inner");
    set->addInt("x", 1);
    // Leaves "outer" current with "inner" below it. The writer starts from the current group and
    // writes that group's own element too, then has to find its way back up from "inner" without
    // moving the caller's position.
    set->pop();
    writeFile(set.get(), "current.xml", false);
    EXPECT_EQ(set->getGroupName(), "outer");
    EXPECT_EQ(fileBytes("current.xml"), utf16le(u"<attributes>\n"
                                                u"\t<group name=\"outer\">\n"
                                                u"\t\t<group name=\"inner\">\n"
                                                u"\t\t\t<int name=\"x\" value=\"1\" />\n"
                                                u"\t\t</group>\n"
                                                u"\t</group>\n"
                                                u"</attributes>\n"));
}

TEST_F(AttributeXml, ReaderFollowsGroupsArraysAndNames)
{
    set->addInt("left over", 1);  // a read clears the set first
    ASSERT_TRUE(readText("<?xml version=\"1.0\"?>\n<attributes>\n"
                         "<int name=\"twice\" value=\"1\"/><int name=\"twice\" value=\"2\"/>\n"
                         "<float value=\"2.5\"/>\n"
                         "<group name=\"g\"></group>\n"
                         "<group name=\"h\"><bool name=\"b\" value=\"true\"/></group>\n"
                         "<stringwarray name=\"a\" count=\"2\" value0=\"x\"/>\n"
                         "<stringwarray name=\"none\"/>\n"
                         "<string name=\"s\">text inside is ignored<int name=\"inner\"/></string>\n"
                         "<mystery name=\"m\" value=\"1\"/>\n"
                         "<enum name=\"e\" value=\"Spot\"/>\n"
                         "</attributes>\n"
                         "<int name=\"after the end\" value=\"1\"/>"));
    // The eight are both "twice", the unnamed float, "a", "none", "s", "inner" and "e". The
    // unknown element is skipped, "b" belongs to group "h", and reading stops at the closing tag
    // of the outer element.
    EXPECT_EQ(set->getAttributeCount(), 8);
    // A lookup by name finds the first of two equal names; the second can be reached by its index.
    EXPECT_EQ(set->getInt("twice"), 1);
    EXPECT_EQ(set->getInt(1), 2);
    EXPECT_STREQ(set->getAttributeName(2), "");
    EXPECT_EQ(set->getFloat(""), 2.5f);
    // The count decides the length: value1 is absent, so its place is filled with an empty text.
    EXPECT_EQ(set->getArray("a"), StringWArray({u"x", u""}));
    EXPECT_TRUE(set->getArray("none").empty());
    EXPECT_EQ(set->getStringW("s"), u"");
    // An element nested in a string element is read like any other and lands in the same group,
    // although the text around it is ignored.
    EXPECT_EQ(set->getAttributeType("inner"), EAK_INT);
    EXPECT_FALSE(set->existsAttribute("m"));
    EXPECT_STREQ(set->getEnum("e"), "Spot");
    EXPECT_FALSE(set->existsAttribute("after the end"));
    // The entry put in beforehand shows that the call empties the list even when there are no
    // literals to report.
    StringCArray literals{"untouched"};
    set->getAttributeEnumerationLiteralsOfEnumeration("e", literals);
    EXPECT_TRUE(literals.empty());  // enums come back without their literals
    ASSERT_EQ(set->getGroupsCount(), 2);
    // Group 0 is "g", which has nothing between its tags and still has to exist after the read.
    set->setGroup(0);
    EXPECT_EQ(set->getAttributeCount(), 0);
    set->pop();
    set->push("h");
    EXPECT_TRUE(set->getBool("b"));
}

TEST_F(AttributeXml, UnnamedGroupsReadBackIntoTheirParent)
{
    auto original = testsupport::adopt(new CAttributes);
    original->addInt("a", 1);
    // The writer gives an unnamed group no element, so the file cannot show where it began. "b" is
    // written beside "a" and comes back in the root.
    original->push("");
    original->addInt("b", 2);
    original->pop();
    writeFile(original.get(), "unnamed.xml");
    original.reset();
    ASSERT_TRUE(readFile("unnamed.xml"));
    EXPECT_EQ(set->getGroupsCount(), 0);
    EXPECT_EQ(set->getInt("b"), 2);
}

TEST_F(AttributeXml, StartsAtTheOuterElementWhenAsked)
{
    const std::string document = "<scene><node><attributes><int name=\"x\" value=\"4\"/>"
                                 "</attributes><int name=\"outside\" value=\"1\"/></node></scene>";
    // Standing on <node>: not the element asked for.
    EXPECT_FALSE(readText(document, true, nullptr, 2));
    EXPECT_EQ(set->getAttributeCount(), 0);
    // Standing on <attributes>.
    EXPECT_TRUE(readText(document, true, nullptr, 3));
    EXPECT_EQ(set->getInt("x"), 4);
    EXPECT_FALSE(set->existsAttribute("outside"));
    // Another outer element, by name.
    EXPECT_TRUE(readText(document, true, u"node", 2));
    // With <node> as the outer element both "x" and "outside" lie within it. The <attributes> tag
    // in between is then just an unknown element: it is skipped, but its children are read.
    EXPECT_EQ(set->getAttributeCount(), 2);
    // A document that ends before its closing tag still reads; the unclosed group stays
    // current.
    EXPECT_TRUE(readText("<attributes><int name=\"x\" value=\"5\"/><group name=\"g\">"));
    // The "x" of this document belongs to the root, which is why a pop is needed before it can be
    // checked.
    EXPECT_EQ(set->getGroupName(), "g");
    set->pop();
    EXPECT_EQ(set->getInt("x"), 5);
}

TEST_F(AttributeXml, AnExtraClosingGroupCannotLeaveTheRoot)
{
    // The first closing tag ends "g"; the next two have no open group. They must not move the
    // position, so "root" and "k" still land in the root, and each of the two leaves one warning
    // in the log.
    ASSERT_TRUE(readText("<attributes><group name=\"g\"><int name=\"in\" value=\"1\"/></group>"
                         "</group></group><int name=\"root\" value=\"2\"/>"
                         "<group name=\"k\"></group></attributes>"));
    EXPECT_EQ(set->getGroupName(), "");
    EXPECT_EQ(set->getInt("root"), 2);
    EXPECT_FALSE(set->existsAttribute("in"));
    EXPECT_EQ(set->getGroupsCount(), 2);
    EXPECT_EQ(log.texts(),
              std::vector<std::string>(
                  2, "CXMLAttributesReader::read: closing group without an open group ignored"));
}

// A name with a unit whose low byte is 0 would narrow to a cut name: its element is refused, and a
// refused group with everything inside it; such an enum value reads as missing. Other units
// narrow to their low bytes; an empty name stays empty.
TEST_F(AttributeXml, NamesThatNarrowToANulByteAreRefused)
{
    ASSERT_TRUE(readText(
        "\xFF\xFE" + utf16le(u"<attributes>"
                             u"<int name=\"a\u0100b\" value=\"1\"/>"
                             u"<int name=\"\u0141\" value=\"2\"/>"
                             u"<int name=\"\" value=\"3\"/>"
                             u"<group name=\"\u6C00it\"><int name=\"inside\" value=\"4\"/>"
                             u"<group name=\"deeper\"><int name=\"deepest\" value=\"5\"/></group>"
                             u"<group name=\"l\u0100\"></group></group>"
                             u"<int name=\"after\" value=\"6\"/>"
                             u"<stringwarray name=\"\u0100\" count=\"1\" value0=\"x\"/>"
                             u"<enum name=\"cut\" value=\"Spot\u0100s\"/>"
                             u"<enum name=\"whole\" value=\"Sp\u016Ft\"/>"
                             u"</attributes>")));
    // The five are "A", the empty name, "after", "cut" and "whole". A refused enum value does not
    // remove its attribute: "cut" exists with an empty value.
    EXPECT_EQ(set->getAttributeCount(), 5);
    EXPECT_STREQ(set->getEnum("cut"), "");
    EXPECT_STREQ(set->getEnum("whole"), "Spot");
    EXPECT_STREQ(set->getAttributeName(0), "A");
    EXPECT_EQ(set->getInt("A"), 2);
    EXPECT_EQ(set->getInt(""), 3);
    // Stands after the refused group's closing tag. Two more groups close inside that group, so
    // the refusal has to last until the matching tag. Ending at the first one would let the next
    // nested group log a second refusal.
    EXPECT_EQ(set->getInt("after"), 6);
    EXPECT_EQ(set->getGroupsCount(), 0);
    EXPECT_FALSE(set->existsAttribute("inside"));
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{
                  "CXMLAttributesReader::read: attribute refused: its name narrows to a NUL byte",
                  "CXMLAttributesReader::read: group refused with its contents: its name narrows "
                  "to a NUL byte",
                  "CXMLAttributesReader::read: attribute refused: its name narrows to a NUL "
                  "byte",
                  "CXMLAttributesReader::read: enum value refused: it narrows to a NUL byte"}));
}

TEST_F(AttributeXml, AStringArrayCountIsBoundedByItsElement)
{
    ASSERT_TRUE(readText("<attributes>"
                         "<stringwarray name=\"huge\" count=\"2000000000\" value1=\"b\"/>"
                         "<stringwarray name=\"huger\" count=\"1e30\"/>"
                         "<stringwarray name=\"negative\" count=\"-5\" value0=\"a\"/>"
                         "<stringwarray name=\"odd names\" count=\"3\" value01=\"no\" "
                         "value2=\"c\" value2=\"second\" valueX=\"no\"/>"
                         "</attributes>"));
    // The length is cut to the number of attributes on the element: name, count and value1 make 3,
    // so the texts are "", "b" and "". For "huger" the count is first limited to 2147483647 and
    // then to 2. A negative count gives an empty array although value0 is there.
    EXPECT_EQ(set->getArray("huge"), StringWArray({u"", u"b", u""}));
    EXPECT_EQ(set->getArray("huger"), StringWArray({u"", u""}));
    EXPECT_TRUE(set->getArray("negative").empty());
    // Six attributes cover a count of 3, so nothing is cut or logged. "value01" does not stand for
    // value1, "valueX" is ignored, and the first of the two value2 attributes wins.
    EXPECT_EQ(set->getArray("odd names"), StringWArray({u"", u"", u"c"}));
    EXPECT_EQ(log.texts(),
              std::vector<std::string>(
                  {"CXMLAttributesReader::read: string array \"huge\" claims 2000000000 texts, "
                   "its element holds 3 attributes",
                   "CXMLAttributesReader::read: string array \"huger\" claims 2147483647 texts, "
                   "its element holds 2 attributes"}));
}

TEST_F(AttributeXml, NoTextMakesAUserPointerOrALight)
{
    ASSERT_TRUE(readText("<attributes>"
                         "<userPointer name=\"p\" value=\"0x1234\"/>"
                         "<light name=\"l\" value=\"light\"/>"
                         "<texture name=\"t\" value=\"wall.png;wall\"/>"
                         "</attributes>"));
    EXPECT_FALSE(set->existsAttribute("p"));
    EXPECT_FALSE(set->existsAttribute("l"));
    // Unlike the two kinds above, the texture attribute is created even when no texture can be
    // found for its text.
    EXPECT_EQ(set->getAttributeType("t"), EAK_TEXTURE);
    EXPECT_EQ(set->getTexture("t"), nullptr);  // the set has no driver to look it up
}

TEST_F(AttributeXml, UnparsableValuesBecomeZero)
{
    ASSERT_TRUE(readText("<attributes><int name=\"i\" value=\"lots\"/>"
                         "<color name=\"c\" value=\"red\"/><vector3d name=\"v\"/>"
                         "<float name=\"f\" value=\"1,5\"/></attributes>"));
    EXPECT_EQ(set->getInt("i"), 0);
    EXPECT_EQ(set->getColor("c"), video::SColor(0u));
    EXPECT_EQ(set->getVector3d("v"), core::vector3d<float>());
    // Parsing stops at the comma and keeps the 1. A conversion that followed a comma-decimal
    // locale would give 1.5.
    EXPECT_EQ(set->getFloat("f"), 1.0f);
}

// However deep a file nests its groups, reading it and dropping the set never recurses.
TEST_F(AttributeXml, DeeplyNestedGroupsReadWithoutRecursion)
{
    std::string document = "<attributes>";
    // At this depth a single stack frame per level could exhaust the stack. The groups are left
    // unclosed, so the deepest one is still current after the read and "bottom" can be looked up
    // directly.
    for (int i = 0; i < 100000; ++i) {
        document += "<group name=\"g\">";
    }
    document += "<int name=\"bottom\" value=\"1\"/>";
    ASSERT_TRUE(readText(document));
    EXPECT_EQ(set->getInt("bottom"), 1);
    set->clear();
}

TEST_F(AttributeXml, NestedGroupsRoundTrip)
{
    const auto original = testsupport::adopt(new CAttributes);
    fillEveryReadableKind(original.get());
    // A tree that goes down two levels at a time and back up one.
    int depth = 0;
    for (int i = 0; i < 300; ++i) {
        original->push(i % 5);
        original->push("child", i % 3);
        original->addInt("level", i);
        original->pop();
        ++depth;
    }
    // Each round goes down a net one level, so 300 pops are needed to return to the root. The
    // writer starts at the current group and would otherwise write just the deepest part of the
    // tree.
    for (; depth > 0; --depth) {
        original->pop();
    }
    writeFile(original.get(), "nested.xml");
    ASSERT_TRUE(readFile("nested.xml"));
    expectSameSets(original.get(), set.get());
}

TEST_F(AttributeXml, NullReaderOrWriterDoNothing)
{
    set->addInt("x", 1);
    CXMLAttributesReader reader(nullptr, false);
    // Without a document the read still succeeds and still clears the set, so "x" is gone.
    EXPECT_TRUE(reader.read(set.get()));
    EXPECT_EQ(set->getAttributeCount(), 0);
    // Asked to start at an element, the reader has none to stand on, so this read fails where the
    // one above succeeds.
    CXMLAttributesReader atElement(nullptr, true);
    EXPECT_FALSE(atElement.read(set.get()));
    CXMLAttributesWriter writer(nullptr, true);
    EXPECT_TRUE(writer.write(set.get()));
}
