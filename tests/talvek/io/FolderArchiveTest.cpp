/*
 * Checks an archive that is really a folder on disk: names are looked up below its base path,
 * opened files carry the name inside the archive but the full path on disk, and names that climb
 * out are refused. The last test puts such a folder into a file system beside a zip archive and
 * loose files, and checks which of them answers.
 */
#include <gtest/gtest.h>

#include "ZipPakTestSupport.h"
#include "talvek/io/CFileSystem.h"
#include "talvek/io/CUnZipReader.h"
#include "testsupport/talvek/Adopt.h"

namespace {

using talvek::io::CUnZipReader;
using talvek::io::IReadFile;

class FolderArchiveTest : public iotest::ArchiveToolsTest {
protected:
    std::string readThrough(const char* name) { return iotest::readThrough(fileSystem, name); }

    talvek::io::CFileSystem fileSystem;
};

TEST_F(FolderArchiveTest, FindsFilesBelowItsFolderAndNamesThemWithoutIt)
{
    root.write("levels/a.bin", "level a");
    root.write("levels/sub/b.bin", "level b");
    // With or without the closing separator, the base path ends up as "levels/".
    for (const char* basePath : {"levels", "levels/"}) {
        const auto folder = testsupport::adopt(new CUnZipReader(basePath, false, false));
        EXPECT_STREQ(folder->getArchiveName(), "levels/");
        // A found file gives 1 as a plain yes, not an index into a list: the file count below
        // stays 0.
        EXPECT_EQ(folder->findFile("a.bin"), 1);
        EXPECT_EQ(folder->findFile("missing.bin"), -1);
        EXPECT_EQ(folder->findFile("sub"), -1) << "a folder is no file";
        EXPECT_EQ(folder->getFileCount(), 0);

        const auto file = testsupport::adopt(folder->openFile("sub/b.bin"));
        ASSERT_NE(file, nullptr);
        EXPECT_STREQ(file->getFileName(), "sub/b.bin");
        EXPECT_EQ(file->getFullPath(), diskPath("levels/sub/b.bin"));
        // From position 2 of "level b" the clone has "vel b" left, which shows that it takes over
        // the position as well as the name.
        file->seek(2, false);
        const auto copy = testsupport::adopt(file->clone());
        ASSERT_NE(copy, nullptr);
        EXPECT_STREQ(copy->getFileName(), "sub/b.bin");
        EXPECT_EQ(iotest::readAll(copy.get()), "vel b");
    }
    EXPECT_TRUE(log.records().empty());
}

TEST_F(FolderArchiveTest, CaseAndPathOptionsHaveNoEffect)
{
    root.write("levels/sub/b.bin", "b");
    const auto folder = testsupport::adopt(new CUnZipReader("levels", true, true));
    EXPECT_EQ(folder->findFile("sub/b.bin"), 1);
    // Ignoring paths would find this name and ignoring case the next one, so both misses show the
    // options at work nowhere.
    EXPECT_EQ(folder->findFile("b.bin"), -1);
    EXPECT_EQ(folder->findFile("SUB/B.BIN"), -1);
}

TEST_F(FolderArchiveTest, NamesCannotLeaveTheFolder)
{
    root.write("secret.bin", "secret");
    root.write("levels/a.bin", "a");
    const auto folder = testsupport::adopt(new CUnZipReader("levels", false, false));
    // The file exists one level above the folder, so null means refused and not missing. The third
    // name goes down one level and up two, which ends at the same file.
    for (const char* name : {"../secret.bin", "..\\secret.bin", "sub/../../secret.bin"}) {
        log.clear();
        EXPECT_EQ(folder->openFile(name), nullptr) << name;
        EXPECT_EQ(log.texts(),
                  std::vector<std::string>{"CFileSystem::open: name leaves the data root: levels/" +
                                           std::string(name)});
    }
    // An absolute name stays inside the folder.
    log.clear();
    // This looks for levels/secret.bin, which does not exist, so it is a quiet miss without a log
    // line.
    EXPECT_EQ(folder->openFile("/secret.bin"), nullptr);
    EXPECT_EQ(folder->findFile("/a.bin"), 1);
    EXPECT_TRUE(log.records().empty());
}

TEST_F(FolderArchiveTest, FileSystemSearchesFoldersAfterTheOtherArchivesAndBeforeTheDisk)
{
    writeTree("zip", {{"shared.txt", "zip"}});
    infoZip("", "zip", {"shared.txt"}, "first.zip");
    // Each name exists in two places: shared.txt decides between zip and folder, level.txt between
    // folder and disk.
    root.write("levels/shared.txt", "folder");
    root.write("levels/level.txt", "folder level");
    root.write("level.txt", "disk level");

    // The folder is added first and still loses to the zip, so the kind of archive decides and not
    // the order of adding.
    ASSERT_TRUE(fileSystem.addFolderFileArchive("levels", false, false));
    ASSERT_TRUE(fileSystem.addZipFileArchive("first.zip", false, false));
    EXPECT_EQ(readThrough("shared.txt"), "zip");
    EXPECT_EQ(readThrough("level.txt"), "folder level");
    EXPECT_TRUE(fileSystem.existFile("shared.txt"));

    // Removed only by its base path with the separator.
    EXPECT_FALSE(fileSystem.removeFileArchive("levels"));
    EXPECT_TRUE(fileSystem.removeFileArchive("levels/"));
    EXPECT_EQ(readThrough("level.txt"), "disk level");
    EXPECT_TRUE(log.records().empty());
}

}  // namespace
