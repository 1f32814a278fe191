/*
 * Checks the reader for pack archives: the header with its tag, directory offset and length, the
 * fixed-size directory records, and members read as windows onto the archive file. Archives are
 * packed from files on disk; damaged ones come from options of the packing tool or from altered
 * bytes of a good archive read from memory. A rejected archive still gives a reader, but one
 * without members, so the tests look at the file count and the log. The last tests put pack
 * archives into a file system.
 */
#include <gtest/gtest.h>

#include "ZipPakTestSupport.h"
#include "talvek/io/CFileSystem.h"
#include "talvek/io/CPakReader.h"
#include "testsupport/talvek/Adopt.h"

namespace {

using iotest::readMember;
using talvek::io::CPakReader;
using talvek::io::IReadFile;

class PakArchiveTest : public iotest::ArchiveToolsTest {
protected:
    PakArchiveTest() { writeTree("src", iotest::sampleMembers()); }

    // NAME=SOURCE arguments for members of src.
    std::string members(const std::vector<std::string>& names) const
    {
        // Each argument starts with a space, so the result can be appended directly to an option
        // such as "--directory-length 100".
        std::string arguments;
        for (const std::string& name : names)
            arguments += " " + testsupport::shellQuote(name + "=" + root.file("src/" + name));
        return arguments;
    }

    std::string sampleArguments() const
    {
        std::vector<std::string> names;
        for (const auto& member : iotest::sampleMembers())
            names.push_back(member.first);
        return members(names);
    }

    boost::intrusive_ptr<CPakReader> openArchive(const std::string& name, bool ignoreCase = false,
                                                 bool ignorePaths = false)
    {
        // This handle ends with the function, so the reader must hold the file itself for its
        // members to stay readable.
        const auto file = testsupport::adopt(talvek::io::createReadFile(name.c_str()));
        EXPECT_NE(file, nullptr) << name;
        return testsupport::adopt(new CPakReader(file.get(), ignoreCase, ignorePaths));
    }

    // Takes altered bytes without a file on disk; log lines call such an archive "archive".
    boost::intrusive_ptr<CPakReader> readerOver(const std::string& bytes)
    {
        const auto file = iotest::memoryFile(bytes);
        return testsupport::adopt(new CPakReader(file.get(), false, false));
    }
};

TEST_F(PakArchiveTest, ListsAndReadsEveryMember)
{
    pak("sample.pak", sampleArguments());
    auto reader = openArchive("sample.pak");
    ASSERT_EQ(reader->getFileCount(), static_cast<int>(iotest::sampleMembers().size()));
    for (const auto& member : iotest::sampleMembers()) {
        const auto file = testsupport::adopt(reader->openFile(member.first.c_str()));
        ASSERT_NE(file, nullptr) << member.first;
        EXPECT_EQ(file->getSize(), static_cast<long>(member.second.size()));
        EXPECT_STREQ(file->getFileName(), member.first.c_str());
        // Comparing inside EXPECT_TRUE keeps a failure from printing the whole contents of a
        // member.
        EXPECT_TRUE(iotest::readAll(file.get(), 4096) == member.second) << member.first;
        // A window onto the archive: it ends with the member.
        EXPECT_FALSE(file->seek(static_cast<long>(member.second.size()) + 1, false));
    }
    EXPECT_STREQ(reader->getArchiveName(), "sample.pak");
    EXPECT_TRUE(log.records().empty());
}

TEST_F(PakArchiveTest, AFiftySixCharacterNameNeedsNoTerminator)
{
    // The 7 characters of "folder/" and 49 more make 56, which fills the name field and leaves no
    // room for a zero byte. Reading on to a terminator would run into the offset that follows the
    // name.
    const std::string longest = "folder/" + std::string(49, 'n');
    ASSERT_EQ(longest.size(), CPakReader::NAME_SIZE);
    root.write("src/" + longest, "long");
    pak("long.pak", members({longest, "small.txt"}));
    const auto reader = openArchive("long.pak");
    EXPECT_EQ(readMember(*reader, longest.c_str()), std::optional<std::string>("long"));
    // The record after the full name must still be found at its own place.
    EXPECT_EQ(readMember(*reader, "small.txt"), std::optional<std::string>("hello, archive\n"));
}

TEST_F(PakArchiveTest, TheDirectoryHoldsItsLengthOverSixtyFourRecordsRoundedDown)
{
    // Two records, of which a length of 100 covers one.
    pak("two.pak", "--directory-length 100" + members({"small.txt", "empty.txt"}));
    const auto reader = openArchive("two.pak");
    // 100 / 64 is 1 with 36 left over, and the partial record is dropped although the file holds
    // it whole.
    ASSERT_EQ(reader->getFileCount(), 1);
    EXPECT_EQ(reader->getFileInfo(0).simpleName, "small.txt");
}

TEST_F(PakArchiveTest, OnlyTheFirstTwoTagBytesAreTested)
{
    // The third and fourth bytes differ from the usual tag and are ignored.
    pak("other-tag.pak", "--tag PAXY" + members({"small.txt"}));
    auto reader = openArchive("other-tag.pak");
    EXPECT_EQ(reader->getFileCount(), 1);

    // A zip archive also starts with "PK", so the second byte alone tells the two kinds apart.
    pak("no-pack.pak", "--tag PKCA" + members({"small.txt"}));
    infoZip("", "src", {"small.txt"}, "small.zip");
    for (const char* name : {"no-pack.pak", "small.zip"}) {
        reader = openArchive(name);
        EXPECT_EQ(reader->getFileCount(), 0) << name;
        EXPECT_EQ(reader->openFile("small.txt"), nullptr) << name;
    }
    // All three are shorter than the header, whose tag, offset and length take four bytes each.
    for (const std::string& bytes : {std::string(), std::string("PA"), std::string(11, 'P')}) {
        reader = readerOver(bytes);
        EXPECT_EQ(reader->getFileCount(), 0);
    }
    // A file of another kind is no damage, so nothing is logged for it.
    EXPECT_TRUE(log.records().empty());
}

TEST_F(PakArchiveTest, ADirectoryLengthBeyondTheFileIsBoundedByWhatTheFileHolds)
{
    // The directory is the last thing in the file: its three records are all it can hold.
    const struct {
        // Three records take 192 bytes. A length of 256 claims a fourth record and is logged,
        // while 200 still rounds down to three and passes without a line. The first value is just
        // below 2^32, so as a signed 32-bit number it would be negative.
        const char* length;
        bool beyond;
    } cases[] = {{"4294967232", true}, {"1048576", true}, {"256", true}, {"200", false}};
    for (const auto& c : cases) {
        log.clear();
        pak("huge.pak", std::string("--directory-length ") + c.length +
                            members({"small.txt", "empty.txt", "dir/text.txt"}));
        auto reader = openArchive("huge.pak");
        EXPECT_EQ(reader->getFileCount(), 3) << c.length;
        EXPECT_EQ(readMember(*reader, "dir/text.txt"),
                  std::optional<std::string>(iotest::sampleMembers().at("dir/text.txt")));
        const std::vector<std::string> line = {
            "CPakReader: directory extends beyond the end of the file: huge.pak"};
        EXPECT_EQ(log.texts(), c.beyond ? line : std::vector<std::string>()) << c.length;
    }
}

TEST_F(PakArchiveTest, DamagedDirectoriesAndMembersGiveALogLineAndNoData)
{
    pak("sample.pak", members({"small.txt", "empty.txt"}));
    const std::string good = testsupport::readFile(root.file("sample.pak"));

    // The directory cut inside its second record: one whole record is left.
    auto reader = readerOver(good.substr(0, good.size() - 10));
    // Two records take 128 bytes; without the last 10, 118 remain, which is one whole record and a
    // part that must not be read as a member.
    EXPECT_EQ(reader->getFileCount(), 1);

    // A directory offset beyond the file.
    std::string moved = good;
    // Bytes 4 to 7 hold the directory offset, lowest byte first, so this moves it past eight
    // million, far beyond this small file.
    moved[4] = moved[5] = moved[6] = '\x7f';
    reader = readerOver(moved);
    EXPECT_EQ(reader->getFileCount(), 0);
    // One line for each of the two damaged archives.
    EXPECT_EQ(log.count(), 2u);

    // A member whose length or offset runs past the end of the file does not open, whatever
    // file the archive is read from.
    log.clear();
    pak("long-member.pak", "--member-length small.txt=4000000000" + members({"small.txt"}));
    reader = openArchive("long-member.pak");
    // The directory itself is sound, so the member is listed; its length is tested when it is
    // opened.
    ASSERT_EQ(reader->getFileCount(), 1);
    EXPECT_EQ(reader->openFile("small.txt"), nullptr);
    std::string farOffset = good;
    // The directory closes the file, so its first record starts two records before the end.
    const size_t firstRecord = good.size() - 2 * CPakReader::RECORD_SIZE;
    // The offset follows the name, lowest byte first: 0x7FFFFFFF, the largest signed 32-bit
    // number. Adding the 15 bytes of the member would overflow a 32-bit position, so the test
    // cannot rely on that sum.
    farOffset.replace(firstRecord + CPakReader::NAME_SIZE, 4, "\xff\xff\xff\x7f");
    reader = readerOver(farOffset);
    EXPECT_EQ(reader->openFile("small.txt"), nullptr);
    // Which limit is met first depends on the platform: where positions stop at 2 GiB the member
    // cannot be addressed, elsewhere it merely lies past the end of the archive.
    const std::string farEnd =
        iotest::kPositionsStopAtTwoGiB
            ? "CPakReader::openFile: member lies beyond the largest file position: small.txt"
            : "CPakReader::openFile: member extends beyond the end of the archive: small.txt";
    EXPECT_EQ(log.texts(), std::vector<std::string>(2, farEnd));
}

TEST_F(PakArchiveTest, ADirectoryFromTwoGiBOnHoldsNoMembers)
{
    pak("sample.pak", members({"small.txt", "empty.txt"}));
    std::string moved = testsupport::readFile(root.file("sample.pak"));
    // The offset becomes 0x80000000, one more than a signed 32-bit position can hold. The explicit
    // length is needed because the literal starts with a zero byte, which would otherwise end it
    // at once.
    moved.replace(4, 4, std::string("\x00\x00\x00\x80", 4));
    auto reader = readerOver(moved);
    EXPECT_EQ(reader->getFileCount(), 0);
    EXPECT_EQ(log.texts(),
              std::vector<std::string>{
                  iotest::kPositionsStopAtTwoGiB
                      ? "CPakReader: directory lies beyond the largest file position: archive"
                      : "CPakReader: directory extends beyond the end of the file: archive"});
}

TEST_F(PakArchiveTest, FileSystemSearchesPackArchivesAfterZipArchivesAndBeforeTheDisk)
{
    // shared.txt decides between zip and pack, pak-only.txt between pack and disk.
    writeTree("zip", {{"shared.txt", "zip"}});
    writeTree("pak", {{"shared.txt", "pak"}, {"pak-only.txt", "pak only"}});
    infoZip("", "zip", {"shared.txt"}, "first.zip");
    root.write("pak-only.txt", "disk");
    pak("second.pak", testsupport::shellQuote("shared.txt=" + root.file("pak/shared.txt")) + " " +
                          testsupport::shellQuote("pak-only.txt=" + root.file("pak/pak-only.txt")));

    talvek::io::CFileSystem fileSystem;
    EXPECT_FALSE(fileSystem.addPakFileArchive("missing.pak", false, false));
    // Added before the zip, so the zip's win below comes from its kind and not from the order of
    // adding.
    ASSERT_TRUE(fileSystem.addPakFileArchive("second.pak", false, false));
    ASSERT_TRUE(fileSystem.addZipFileArchive("first.zip", false, false));
    auto readThrough = [&](const char* name) { return iotest::readThrough(fileSystem, name); };
    EXPECT_EQ(readThrough("shared.txt"), "zip");
    EXPECT_EQ(readThrough("pak-only.txt"), "pak only");
    EXPECT_TRUE(fileSystem.removeFileArchive("second.pak"));
    // With the archive gone, the same name falls through to the loose file on disk.
    EXPECT_EQ(readThrough("pak-only.txt"), "disk");
    EXPECT_TRUE(log.records().empty());
}

TEST_F(PakArchiveTest, APackArchiveInsideAZipArchiveOpens)
{
    // Written into src, so that on disk it is not at the data root and the name inner.pak can be
    // found through the zip alone.
    pak("src/inner.pak", members({"dir/text.txt"}));
    infoZip("", "src", {"inner.pak"}, "outer.zip");
    talvek::io::CFileSystem fileSystem;
    // The zip has to be added first, as the next line opens inner.pak through it.
    ASSERT_TRUE(fileSystem.addZipFileArchive("outer.zip", false, false));
    ASSERT_TRUE(fileSystem.addPakFileArchive("inner.pak", true, true));
    // Case and paths are both ignored in the inner archive, so this name reaches dir/text.txt.
    const auto file = testsupport::adopt(fileSystem.createAndOpenFile("TEXT.TXT"));
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(iotest::readAll(file.get(), 4096) == iotest::sampleMembers().at("dir/text.txt"));
}

}  // namespace
