/*
 * Checks the ZIP reader against archives made by Info-ZIP and Python, with unzip's listing and
 * output as the reference. The tests write a source tree below the data root, pack it with an
 * outside tool, open the result by name and compare members, header fields and log lines. Later
 * tests mount archives in a file system, where the order of adding decides which copy of a name is
 * found. The log collects over a whole test, so a check for an empty log at the end covers all the
 * steps before it.
 */
#include <gtest/gtest.h>

#include "ZipPakTestSupport.h"
#include "talvek/io/CFileSystem.h"
#include "talvek/io/CZipReader.h"
#include "testsupport/talvek/Adopt.h"

namespace {

using iotest::compressibleText;
using iotest::readMember;
using talvek::io::CZipReader;
using talvek::io::IReadFile;

class ZipArchiveTest : public iotest::ArchiveToolsTest {
protected:
    // A reader over the archive's disk file, below the data root.
    boost::intrusive_ptr<CZipReader> openArchive(const std::string& name, bool ignoreCase = false,
                                                 bool ignorePaths = false)
    {
        return testsupport::adopt(new CZipReader(name.c_str(), ignoreCase, ignorePaths));
    }

    // Every member unzip lists reads through the reader exactly as unzip -p gives it.
    void expectSameAsUnzip(const std::string& archiveName)
    {
        // unzip runs as a separate process and gets the path from root.file, while the reader gets
        // the bare name.
        const std::string archive = root.file(archiveName);
        auto reader = openArchive(archiveName);
        const std::vector<std::string> names = unzipNames(archive);
        // Catches members that only the reader lists, which the loop over unzip's names would
        // miss. For folders.zip both sides must also agree on whether folder entries count.
        EXPECT_EQ(reader->getFileCount(), static_cast<int>(names.size()));
        for (const std::string& name : names) {
            const std::optional<std::string> content = readMember(*reader, name.c_str());
            // Has to be an ASSERT, since the next line dereferences the optional. It leaves only
            // this helper; the calling test goes on with its next archive.
            ASSERT_TRUE(content) << archiveName << ": " << name;
            // Compared inside EXPECT_TRUE so that a failure prints the archive and member name
            // rather than two whole contents.
            EXPECT_TRUE(*content == unzipMember(archive, name)) << archiveName << ": " << name;
        }
        EXPECT_TRUE(log.records().empty());
    }

    std::vector<std::string> sampleNames() const
    {
        std::vector<std::string> names;
        for (const auto& member : iotest::sampleMembers())
            names.push_back(member.first);
        return names;
    }
};

TEST_F(ZipArchiveTest, InfoZipArchivesReadLikeUnzip)
{
    writeTree("src", iotest::sampleMembers());
    // Stored, deflated at two levels, and with the folders' own entries (-r).
    infoZip("-0", "src", sampleNames(), "stored.zip");
    // No option means zip's default compression level.
    infoZip("", "src", sampleNames(), "deflated.zip");
    infoZip("-9", "src", sampleNames(), "best.zip");
    infoZip("-r", "src", {"dir", "Upper", "small.txt"}, "folders.zip");
    // Written to a pipe, zip cannot go back to its headers: data descriptors follow the data.
    std::string piped = "zip -q -";
    for (const std::string& name : sampleNames())
        piped += " " + testsupport::shellQuote(name);
    // Going through cat makes zip's output a pipe although the result ends up in a file.
    runIn(root.file("src"), piped + " | cat > " + testsupport::shellQuote(root.file("piped.zip")));

    const auto streamed = openArchive("piped.zip");
    ASSERT_GT(streamed->getFileCount(), 0);
    // Bit 3 of the flags (value 8) announces a data descriptor. Without this check the test could
    // pass on an archive that has none.
    EXPECT_TRUE(streamed->getFileInfo(0).header.flags & 8);
    for (const char* archive :
         {"stored.zip", "deflated.zip", "best.zip", "folders.zip", "piped.zip"})
        expectSameAsUnzip(archive);
}

TEST_F(ZipArchiveTest, PythonArchivesReadLikeUnzipWithAndWithoutDataDescriptors)
{
    writeTree("src", iotest::sampleMembers());
    pythonZip("stored", false, "src", "stored.zip");
    pythonZip("deflated", false, "src", "deflated.zip");
    // Stored data has no end mark of its own, so with a descriptor after it the reader must learn
    // the size elsewhere.
    pythonZip("stored", true, "src", "streamed-stored.zip");
    pythonZip("deflated", true, "src", "streamed-deflated.zip");

    const auto streamed = openArchive("streamed-deflated.zip");
    // With no members the loop below would check nothing and pass.
    ASSERT_GT(streamed->getFileCount(), 0);
    for (int i = 0; i < streamed->getFileCount(); ++i)
        EXPECT_TRUE(streamed->getFileInfo(i).header.flags & 8) << i;

    for (const char* archive :
         {"stored.zip", "deflated.zip", "streamed-stored.zip", "streamed-deflated.zip"})
        expectSameAsUnzip(archive);
}

TEST_F(ZipArchiveTest, StoredMembersReadThroughTheArchiveAndDeflatedOnesFromMemory)
{
    writeTree("src", {{"dir/plain.txt", compressibleText(5000, 4)}});
    infoZip("-0", "src", {"dir/plain.txt"}, "stored.zip");
    infoZip("", "src", {"dir/plain.txt"}, "deflated.zip");

    // The last argument ignores paths, so plain.txt finds dir/plain.txt.
    const auto stored = openArchive("stored.zip", false, true);
    auto member = testsupport::adopt(stored->openFile("plain.txt"));
    ASSERT_NE(member, nullptr);
    EXPECT_FALSE(member->isAllInMemory());
    // The file's name depends on how the member is read: a stored one reports plain.txt, the
    // deflated one below its full path dir/plain.txt.
    EXPECT_STREQ(member->getFileName(), "plain.txt");
    EXPECT_EQ(member->getSize(), 5000);
    // Each field has a 4-byte header: UT holds a flag byte and two 4-byte times (13 in all), ux a
    // version and two sized 4-byte ids (15), together 28.
    EXPECT_EQ(stored->getFileInfo(0).header.extraLength, 28) << "Info-ZIP's UT and ux fields";

    const auto deflated = openArchive("deflated.zip", false, true);
    member = testsupport::adopt(deflated->openFile("plain.txt"));
    ASSERT_NE(member, nullptr);
    EXPECT_TRUE(member->isAllInMemory());
    EXPECT_STREQ(member->getFileName(), "dir/plain.txt");
    EXPECT_EQ(member->getSize(), 5000);
    // The folder part keeps its closing slash, so path and simpleName joined give the stored name.
    EXPECT_EQ(deflated->getFileInfo(0).path, "dir/");
    EXPECT_EQ(deflated->getFileInfo(0).simpleName, "plain.txt");
}

TEST_F(ZipArchiveTest, ABzip2MemberIsListedButDoesNotOpen)
{
    writeTree("src", {{"packed.txt", compressibleText(20000, 5)}, {"plain.txt", "plain"}});
    infoZip("-Z bzip2", "src", {"packed.txt"}, "bzip2.zip");
    // Adds to the archive made above, giving one member that is refused beside one that must still
    // open.
    infoZip("", "src", {"plain.txt"}, "bzip2.zip");

    const auto reader = openArchive("bzip2.zip");
    const int index = reader->findFile("packed.txt");
    ASSERT_NE(index, -1);
    // 12 is the ZIP format's number for bzip2.
    EXPECT_EQ(reader->getFileInfo(index).header.compressionMethod, 12);
    EXPECT_EQ(reader->openFile("packed.txt"), nullptr);
    EXPECT_EQ(log.texts(),
              std::vector<std::string>{"file has unsupported compression method.: packed.txt"});
    EXPECT_EQ(log.records()[0].tag, "Torvanel");
    EXPECT_EQ(readMember(*reader, "plain.txt"), std::optional<std::string>("plain"));
}

TEST_F(ZipArchiveTest, AnArchiveInsideAnArchiveOpensThroughTheFileSystem)
{
    writeTree("src", {{"inner/deep.txt", compressibleText(10000, 6)}});
    // Written into src so that the next two calls can pack it as a member. No inner.zip lies
    // directly below the root, so the file system can only find it inside the outer archive.
    infoZip("", "src", {"inner/deep.txt"}, "src/inner.zip");
    infoZip("-0", "src", {"inner.zip"}, "outer-stored.zip");
    infoZip("-9", "src", {"inner.zip"}, "outer-deflated.zip");

    for (const char* outer : {"outer-stored.zip", "outer-deflated.zip"}) {
        // A new file system for each round keeps the previous outer archive out of the search.
        talvek::io::CFileSystem fileSystem;
        ASSERT_TRUE(fileSystem.addZipFileArchive(outer, false, false));
        // Must come after the outer archive, which supplies inner.zip. Case and paths are ignored
        // here, so DEEP.TXT finds inner/deep.txt.
        ASSERT_TRUE(fileSystem.addZipFileArchive("inner.zip", true, true)) << outer;
        auto file = testsupport::adopt(fileSystem.createAndOpenFile("DEEP.TXT"));
        ASSERT_NE(file, nullptr) << outer;
        EXPECT_TRUE(iotest::readAll(file.get(), 4096) == compressibleText(10000, 6)) << outer;
        file.reset();
        // The inner archive is known by the name of the member it reads.
        EXPECT_TRUE(fileSystem.removeFileArchive("inner.zip")) << outer;
        EXPECT_EQ(fileSystem.createAndOpenFile("deep.txt"), nullptr);
    }
    EXPECT_TRUE(log.records().empty());
}

TEST_F(ZipArchiveTest, IsValidTestsTheSignatureAndKeepsThePosition)
{
    writeTree("src", {{"a.txt", "a"}});
    infoZip("", "src", {"a.txt"}, "a.zip");
    // Begins with PK like a real archive, so testing just the first two bytes would wrongly accept
    // it.
    root.write("text.txt", "PK no zip here");

    const auto zip = testsupport::adopt(talvek::io::createReadFile("a.zip"));
    const auto text = testsupport::adopt(talvek::io::createReadFile("text.txt"));
    ASSERT_TRUE(zip && text);
    EXPECT_TRUE(CZipReader::isValid(zip.get()));
    EXPECT_EQ(zip->getPos(), 0);
    // Starting at 3 tells restoring the position apart from rewinding to 0.
    text->seek(3, false);
    EXPECT_FALSE(CZipReader::isValid(text.get()));
    EXPECT_EQ(text->getPos(), 3);

    EXPECT_TRUE(CZipReader::isValid("a.zip"));
    EXPECT_FALSE(CZipReader::isValid("text.txt"));
    EXPECT_FALSE(CZipReader::isValid("missing.zip"));
    // The cast picks the overload, as a bare nullptr could also mean the file name.
    EXPECT_FALSE(CZipReader::isValid(static_cast<IReadFile*>(nullptr)));

    // Constructing a reader over a foreign or missing file gives an empty archive that can still
    // be queried.
    const auto foreign = openArchive("text.txt");
    EXPECT_EQ(foreign->getFileCount(), 0);
    const auto missing = openArchive("missing.zip");
    EXPECT_EQ(missing->getFileCount(), 0);
    EXPECT_EQ(missing->openFile("a.txt"), nullptr);
    EXPECT_STREQ(missing->getArchiveName(), "");
}

TEST_F(ZipArchiveTest, FileSystemAddsZipArchivesAheadOfTheDisk)
{
    writeTree("one", {{"shared.txt", "from one"}, {"only-one.txt", "1"}});
    writeTree("two", {{"shared.txt", "from two"}});
    infoZip("", "one", {"shared.txt", "only-one.txt"}, "one.zip");
    infoZip("", "two", {"shared.txt"}, "two.zip");
    root.write("shared.txt", "from disk");

    talvek::io::CFileSystem fileSystem;
    EXPECT_FALSE(fileSystem.addZipFileArchive("missing.zip", false, false));
    // Added first, so its shared.txt wins over those in one.zip and on disk; each removal below
    // uncovers the next copy.
    ASSERT_TRUE(fileSystem.addZipFileArchive("two.zip", false, false));
    ASSERT_TRUE(fileSystem.addZipFileArchive("one.zip", false, false));
    auto readThrough = [&](const char* name) { return iotest::readThrough(fileSystem, name); };
    EXPECT_EQ(readThrough("shared.txt"), "from two");
    EXPECT_TRUE(fileSystem.existFile("only-one.txt"));
    EXPECT_TRUE(fileSystem.removeFileArchive("two.zip"));
    EXPECT_EQ(readThrough("shared.txt"), "from one");
    EXPECT_TRUE(fileSystem.removeFileArchive("one.zip"));
    EXPECT_EQ(readThrough("shared.txt"), "from disk");
    // The disk holds this file only as one/only-one.txt, so the plain name is gone with its
    // archive.
    EXPECT_FALSE(fileSystem.existFile("only-one.txt"));
    EXPECT_TRUE(log.records().empty());
}

}  // namespace
