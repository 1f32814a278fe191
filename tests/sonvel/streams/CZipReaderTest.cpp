/*
 * Opens zip archives with CZipReader and checks which members it finds and where it says their
 * data lies. The member helper looks a name up and cuts the reported range out of the archive file
 * itself, so a wrong offset or size shows as wrong bytes. The archives are fixtures, files written
 * by Python, or headers put together by localHeader for damaged input. The two constructor flags
 * ignore case and paths, and they change both the names that match and the number of members
 * counted.
 */
#include "streams/CZipReader.h"

#include "streams/FileInterface.h"
#include "testsupport/LogCapture.h"
#include "testsupport/sonvel/SonvelTestSupport.h"

namespace {

using sonvel::CZipReader;

class CZipReaderTest : public sonveltest::SonvelTest {
protected:
    // The bytes of a member as the reader locates it.
    std::string member(CZipReader& zip, const std::string& archive, const char* name)
    {
        // Start as impossible values, so a lookup that reports success without setting them is
        // caught by the range check.
        int offset = -1;
        int size = -1;
        if (!zip.getFileInfo(name, offset, size))
            return "<not found>";
        const std::string bytes = testsupport::readFile(archive);
        // The signs are tested first, because a negative value turned into size_t would become a
        // huge number.
        if (offset < 0 || size < 0 || static_cast<size_t>(offset) + size > bytes.size())
            return "<outside the archive>";
        return bytes.substr(static_cast<size_t>(offset), static_cast<size_t>(size));
    }

    testsupport::TempDir dir;
};

TEST_F(CZipReaderTest, FindsStoredMembersOfInfoZipIgnoringCaseAndPaths)
{
    const std::string archive = sonveltest::fixture("stored.zip");
    const std::string theme = testsupport::readFile(sonveltest::fixture("pcm_16_1_22050.wav"));
    CZipReader zip(archive.c_str(), true, true);
    ASSERT_TRUE(zip.isOpen());
    // "sounds/" and "sounds/Music/" are members too, both under the empty simple name.
    EXPECT_EQ(zip.getFileCount(), 3);
    // The name asked for is reduced like the stored ones: case is ignored and everything up to the
    // last slash or backslash is dropped.
    EXPECT_EQ(member(zip, archive, "theme.wav"), theme);
    EXPECT_EQ(member(zip, archive, "THEME.WAV"), theme);
    EXPECT_EQ(member(zip, archive, "other/dir/Theme.wav"), theme);
    EXPECT_EQ(member(zip, archive, "c:\\sounds\\THEME.wav"), theme);
    EXPECT_EQ(member(zip, archive, "click.wav"),
              testsupport::readFile(sonveltest::fixture("pcm_8_1_22050.wav")));
    EXPECT_EQ(member(zip, archive, "theme.ogg"), "<not found>");
}

TEST_F(CZipReaderTest, WithoutIgnoringMembersNeedTheirStoredName)
{
    const std::string archive = sonveltest::fixture("stored.zip");
    CZipReader zip(archive.c_str(), false, false);
    // One more than with paths ignored, because the two directories now keep separate names.
    EXPECT_EQ(zip.getFileCount(), 4);
    EXPECT_EQ(member(zip, archive, "sounds/Music/Theme.WAV"),
              testsupport::readFile(sonveltest::fixture("pcm_16_1_22050.wav")));
    EXPECT_EQ(member(zip, archive, "Theme.WAV"), "<not found>");
    EXPECT_EQ(member(zip, archive, "sounds/music/theme.wav"), "<not found>");

    // With case alone ignored the full path is still needed.
    CZipReader caseOnly(archive.c_str(), true, false);
    EXPECT_NE(member(caseOnly, archive, "SOUNDS/MUSIC/THEME.WAV"), "<not found>");
    EXPECT_EQ(member(caseOnly, archive, "theme.wav"), "<not found>");
}

TEST_F(CZipReaderTest, DeflatedMembersAreNeverFound)
{
    const std::string archive = sonveltest::fixture("deflated.zip");
    CZipReader zip(archive.c_str(), true, true);
    // The count does not show that a member's data can be had: the lookups below fail although the
    // archive counts three.
    EXPECT_EQ(zip.getFileCount(), 3);
    int offset = 0;
    int size = 0;
    EXPECT_FALSE(zip.getFileInfo("theme.wav", offset, size));
    EXPECT_FALSE(zip.getFileInfo("click.wav", offset, size));
}

TEST_F(CZipReaderTest, MembersWithADataDescriptorAreReadAtTheirRealOffsetAndSize)
{
    // Python's zipfile on an unseekable stream: flag bit 3, zero sizes in the local headers, a
    // descriptor after each member's data.
    const std::string archive = sonveltest::fixture("descriptor.zip");
    CZipReader zip(archive.c_str(), true, true);
    EXPECT_EQ(zip.getFileCount(), 3);
    std::string first;
    // Builds the expected content, all 256 byte values three times over, 768 bytes in all.
    for (int i = 0; i < 3; ++i)
        for (int b = 0; b < 256; ++b)
            first += static_cast<char>(b);
    EXPECT_EQ(member(zip, archive, "first.bin"), first);
    EXPECT_EQ(member(zip, archive, "last.wav"),
              testsupport::readFile(sonveltest::fixture("pcm_16_2_22050.wav")));
    EXPECT_EQ(member(zip, archive, "packed.txt"), "<not found>");
}

TEST_F(CZipReaderTest, ADataDescriptorWithoutCentralDirectoryEndsTheScan)
{
    std::string bytes = testsupport::readFile(sonveltest::fixture("descriptor.zip"));
    // An end record without a comment is 22 bytes long and is the last thing in the archive.
    bytes.resize(bytes.size() - 22);  // no end record
    const std::string path = dir.write("cut.zip", bytes);
    // The capture has to exist before the reader, which scans the archive in its constructor.
    testsupport::LogCapture log;
    CZipReader zip(path.c_str(), true, true);
    EXPECT_TRUE(zip.isOpen());
    // The local headers carry no sizes, so without the directory the scan can't get past the first
    // member and counts none.
    EXPECT_EQ(zip.getFileCount(), 0);
    EXPECT_EQ(
        log.texts(),
        std::vector<std::string>{
            "CZipReader::takeSizesFromCentralDirectory: no central directory in " + path + "\n"});
}

TEST_F(CZipReaderTest, ALaterMemberOfTheSameKeyReplacesTheEarlier)
{
    // Two stored members a/x.bin and b/X.BIN: with case and paths ignored both are "x.bin".
    const std::string script = "import zipfile\n"
                               "with zipfile.ZipFile('" +
                               dir.file("twice.zip") +
                               "', 'w') as z:\n"
                               "    z.writestr('a/x.bin', b'first')\n"
                               "    z.writestr('b/X.BIN', b'second!')\n";
    // zipfile stores members uncompressed by default, which the lookup below relies on.
    dir.write("twice.py", script);
    ASSERT_EQ(testsupport::runCommand(std::string(testsupport::kPython) + " " +
                                      testsupport::shellQuote(dir.file("twice.py"))),
              0);
    CZipReader zip(dir.file("twice.zip").c_str(), true, true);
    EXPECT_EQ(zip.getFileCount(), 1);
    EXPECT_EQ(member(zip, dir.file("twice.zip"), "x.bin"), "second!");
}

// Builds a local header of 30 fixed bytes plus the name. Both sizes are equal and the method is 0,
// as for a stored member; extra sets just the length field, and no extra bytes follow.
std::string localHeader(const std::string& name, uint32_t size, uint16_t extra = 0)
{
    using sonveltest::le16;
    using sonveltest::le32;
    return le32(0x04034B50) + le16(10) + le16(0) + le16(0) + le16(0) + le16(0) + le32(0) +
           le32(size) + le32(size) + le16(static_cast<unsigned>(name.size())) + le16(extra) + name;
}

TEST_F(CZipReaderTest, DamagedArchivesEndTheScanWithoutReadingOutside)
{
    const std::string longName(1500, 'n');
    // The cuts are measured against the 30 fixed bytes: 20 bytes end inside them, and 31 leave one
    // letter of a three-letter name. The size 0x80000000 is one more than a signed 32-bit int can
    // hold.
    struct Case {
        const char* what;
        std::string bytes;
        // Expected count. A member whose extra field or data runs past the end still counts, while
        // one with an incomplete header or name does not. After the name that is too long, the
        // scan goes on and finds the next member.
        int members;
    } cases[] = {
        {"empty file", "", 0},
        {"short header", localHeader("a", 3).substr(0, 20), 0},
        {"name past the end", localHeader("abc", 0).substr(0, 31), 0},
        {"extra field past the end", localHeader("a", 0, 50), 1},
        {"data past the end", localHeader("a", 1000) + "xy", 1},
        {"member over 2 GB", localHeader("a", 0x80000000u), 0},
        {"name too long for the buffer", localHeader(longName, 1) + "z" + localHeader("b", 1) + "y",
         1},
        {"garbage after a member", localHeader("a", 1) + "z" + "garbage-garbage-garbage-garbage",
         1},
    };
    // Every case writes over the same file, so its reader must be gone before the next round.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.write("damaged.zip", c.bytes);
        testsupport::LogCapture log;
        CZipReader zip(path.c_str(), true, true);
        EXPECT_EQ(zip.getFileCount(), c.members);
    }
}

TEST_F(CZipReaderTest, AMissingArchiveIsNotOpen)
{
    CZipReader zip(dir.file("none.zip").c_str(), true, true);
    EXPECT_FALSE(zip.isOpen());
    int offset = 0;
    int size = 0;
    // A lookup in an archive that did not open simply finds nothing.
    EXPECT_FALSE(zip.getFileInfo("a", offset, size));
    CZipReader nothing(nullptr, true, true);
    EXPECT_FALSE(nothing.isOpen());
}

TEST_F(CZipReaderTest, StringCompIsByteOrderThenLength)
{
    const sonvel::StringComp before;
    // When one name is the beginning of the other, the shorter comes first.
    EXPECT_TRUE(before("ab", 2, "abc", 3));
    EXPECT_FALSE(before("abc", 3, "ab", 2));
    // Case is not folded here: B is 0x42 and sorts before a, which is 0x61.
    EXPECT_TRUE(before("B", 1, "a", 1));
    // The bytes have to be compared as unsigned; as a signed char 0x80 would be -128 and sort
    // before 0x7f.
    EXPECT_TRUE(before("a\x7f", 2, "a\x80", 2));
    // Equal names are not before each other, as an ordered container requires of its comparison.
    EXPECT_FALSE(before("same", 4, "same", 4));
}

}  // namespace
