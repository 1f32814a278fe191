// Lookups by name, which ZIP and PACK archives share: the case and path options, and the signed
// byte order in which members are kept.
#include <gtest/gtest.h>

#include "ZipPakTestSupport.h"
#include "talvek/io/CPakReader.h"
#include "talvek/io/CZipReader.h"
#include "testsupport/talvek/Adopt.h"

namespace {

using talvek::io::CPakReader;
using talvek::io::CZipReader;

// Mixed case and two folders in one name, so both the case option and the path option change which
// requests reach this member.
const char kRock[] = "Data/Tex/Rock.TGA";
// "été.txt" in UTF-8: its first byte is negative as a signed byte.
const char kAccented[] = "\xc3\xa9t\xc3\xa9.txt";
// This is not the order in which the readers list the members, so MembersSortBySignedBytes would
// notice names left in this order.
const std::vector<std::string> kNames = {kRock, "top.txt", "B", "a", "z", kAccented};

// Builds one archive holding kNames per test, in the format of the Reader under test. Each
// TYPED_TEST body runs once per type in Readers, and only the makeArchive specialisation differs
// between the formats.
template <class Reader> class ZipPakLookupTest : public iotest::ArchiveToolsTest {
protected:
    // The tree must be on disk before makeArchive runs, since the packing tools read the files
    // from there. makeArchive is not virtual but specialised per Reader, so calling it from the
    // constructor picks the right one.
    ZipPakLookupTest()
    {
        std::map<std::string, std::string> members;
        for (const std::string& name : kNames)
            members[name] = name + "!";
        writeTree("src", members);
        m_archive = makeArchive();
    }

    // Each member's content is its name and "!".
    std::string makeArchive();

    // The caller owns the returned reader and adopts it. The local handle on the file ends with
    // this function, so the reader has to hold its own reference to go on reading.
    Reader* openReader(bool ignoreCase, bool ignorePaths)
    {
        const auto file = testsupport::adopt(talvek::io::createReadFile(m_archive.c_str()));
        EXPECT_NE(file, nullptr);
        Reader* reader = new Reader(file.get(), ignoreCase, ignorePaths);
        return reader;
    }

private:
    std::string m_archive;
};

template <> std::string ZipPakLookupTest<CZipReader>::makeArchive()
{
    // Packs the whole of src, so the member names are the paths below it. The returned disk path
    // is dropped: m_archive keeps the name relative to the data root, which createReadFile is
    // given.
    pythonZip("deflated", false, "src", "names.zip");
    return "names.zip";
}

template <> std::string ZipPakLookupTest<CPakReader>::makeArchive()
{
    std::string arguments;
    // Each argument is name=disk path, quoted as one shell word, for example
    // top.txt=<root>/src/top.txt. Here the member name is given outright instead of coming from
    // the folder walk.
    for (const std::string& name : kNames)
        arguments += " " + testsupport::shellQuote(name + "=" + root.file("src/" + name));
    pak("names.pak", arguments);
    return "names.pak";
}

using Readers = ::testing::Types<CZipReader, CPakReader>;
TYPED_TEST_SUITE(ZipPakLookupTest, Readers);

TYPED_TEST(ZipPakLookupTest, CaseAndPathOptionsDecideWhichRequestsFindAMember)
{
    struct Case {
        bool ignoreCase;
        bool ignorePaths;
        const char* request;
        bool found;
    };
    // With paths ignored, a request counts only from its last slash or backslash on:
    // "x\y\Rock.Tga" becomes "Rock.Tga", and with case ignored it matches "rock.tga". With paths
    // kept, the whole stored name must match, so a bare "rock.tga" misses.
    const Case cases[] = {
        {true, true, "rock.tga", true},
        {true, true, "ROCK.TGA", true},
        {true, true, "x/y/rock.tga", true},
        {true, true, "x\\y\\Rock.Tga", true},
        {true, true, kRock, true},
        {true, true, "rock.tg", false},
        // A separator in first place is no folder.
        {true, true, "/rock.tga", false},
        {true, false, "data/tex/rock.tga", true},
        {true, false, "DATA/TEX/ROCK.TGA", true},
        {true, false, "rock.tga", false},
        {false, false, kRock, true},
        {false, false, "data/tex/rock.tga", false},
        {false, false, "Rock.TGA", false},
        {false, true, "Rock.TGA", true},
        {false, true, "other/Rock.TGA", true},
        {false, true, "rock.tga", false},
    };
    for (const Case& c : cases) {
        const auto reader = testsupport::adopt(this->openReader(c.ignoreCase, c.ignorePaths));
        const std::string label = std::string(c.request) + " case " +
                                  (c.ignoreCase ? "ignored" : "kept") + ", paths " +
                                  (c.ignorePaths ? "ignored" : "kept");
        EXPECT_EQ(reader->findFile(c.request) != -1, c.found) << label;
        // Opening by name must agree with findFile: a hit yields the content of kRock and no other
        // member, a miss yields no file at all.
        const std::optional<std::string> content = iotest::readMember(*reader, c.request);
        if (c.found)
            EXPECT_EQ(content, std::optional<std::string>(std::string(kRock) + "!")) << label;
        else
            EXPECT_FALSE(content) << label;
    }
    // A request that finds nothing is an ordinary answer and leaves no log record.
    EXPECT_TRUE(this->log.records().empty());
}

// 0xc3 is -61 as a signed byte, so the accented name comes before "B" (66). Compared as unsigned
// bytes it would be 195 and come last, after "z".
TYPED_TEST(ZipPakLookupTest, MembersSortBySignedBytes)
{
    const auto reader = testsupport::adopt(this->openReader(false, false));
    const std::vector<std::string> expected = {kAccented, "B", kRock, "a", "top.txt", "z"};
    // Stops here on a wrong count, because the loop below indexes expected by the reader's count.
    ASSERT_EQ(reader->getFileCount(), static_cast<int>(expected.size()));
    for (int i = 0; i < reader->getFileCount(); ++i) {
        // With paths kept, simpleName still carries the folders, which is why it can equal kRock
        // in full.
        EXPECT_EQ(reader->getFileInfo(i).simpleName.c_str(), expected[i]) << i;
        EXPECT_EQ(reader->findFile(expected[i].c_str()), i);
    }
    EXPECT_EQ(iotest::readMember(*reader, kAccented),
              std::optional<std::string>(std::string(kAccented) + "!"));
    // Empty and null requests are plain misses.
    EXPECT_EQ(reader->findFile(""), -1);
    EXPECT_EQ(reader->findFile(nullptr), -1);
}

TYPED_TEST(ZipPakLookupTest, IgnoredCaseLowersTheStoredNames)
{
    const auto reader = testsupport::adopt(this->openReader(true, true));
    const int index = reader->findFile("rock.tga");
    ASSERT_NE(index, -1);
    // The folders are lowered along with the file name. Path keeps its closing slash, so path
    // followed by simpleName gives storedName again.
    EXPECT_EQ(reader->getFileInfo(index).storedName, "data/tex/rock.tga");
    EXPECT_EQ(reader->getFileInfo(index).simpleName, "rock.tga");
    EXPECT_EQ(reader->getFileInfo(index).path, "data/tex/");
}

}  // namespace
