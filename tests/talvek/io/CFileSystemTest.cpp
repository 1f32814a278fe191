/*
 * Checks how a file system object turns names into open files: it asks the archives first, grouped
 * by type, and then the disk below the data root. The fixture supplies the data root, the captured
 * log and one file system; a test writes files, adds test archives that count their calls, and
 * reads names back through the file system. Names that would leave the root or overflow the path
 * buffer must fail with a log line, while a file that is simply absent fails silently. Path
 * splitting, memory files and the file list are covered as well. The working directory belongs to
 * the whole process, so its tests use a derived fixture that puts it back.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <string>

#include "IoTestFixture.h"
#include "talvek/io/CFileSystem.h"
#include "talvek/io/IFileList.h"
#include "talvek/io/IWriteFile.h"
#include "testsupport/talvek/Adopt.h"

namespace {

using iotest::CTestArchive;
using talvek::core::stringc;
using talvek::io::CFileSystem;
using talvek::io::IReadFile;
using talvek::io::IWriteFile;

class CFileSystemTest : public iotest::DataRootTest {
protected:
    std::string readThrough(const char* name) { return iotest::readThrough(fileSystem, name); }

    // Added with the file system's own reference; the test's is dropped at once.
    CTestArchive* addArchive(talvek::io::E_FILE_ARCHIVE_TYPE type, const std::string& name,
                             std::map<std::string, std::string> members)
    {
        const auto archive = testsupport::adopt(new CTestArchive(name, std::move(members)));
        fileSystem.addFileArchive(type, archive.get());
        // The pointer is valid only as long as the archive stays in the file system, so a test has
        // to read the call counters before it removes the archive.
        return archive.get();
    }

    // Made on the stack for the test's own calls: its count starts at 0 and no pointer takes it.
    CFileSystem fileSystem;
};

TEST_F(CFileSystemTest, StartsWithoutReferences)
{
    boost::intrusive_ptr<talvek::io::IFileSystem> made = talvek::io::createFileSystem();
    ASSERT_TRUE(made);
    // The one reference is the one that `made` holds, so letting go of it releases the object.
    EXPECT_EQ(made->getReferenceCount(), 1);
}

TEST_F(CFileSystemTest, OpensDiskNamesBelowTheDataRoot)
{
    root.write("data/x.bin", "x");
    auto file = testsupport::adopt(fileSystem.createAndOpenFile("data/x.bin"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->getFullPath(), diskPath("data/x.bin"));
    file.reset();
    // A file that is not there is an ordinary result: null and no log line, unlike the refused
    // names tested below.
    EXPECT_EQ(fileSystem.createAndOpenFile("data/missing.bin"), nullptr);
    EXPECT_TRUE(log.records().empty());
}

TEST_F(CFileSystemTest, AbsoluteNamesArePlacedUnderTheDataRoot)
{
    // A leading slash does not start at the disk's root; the name is still looked up below the
    // data root.
    root.write("sub/f.bin", "inside");
    EXPECT_EQ(readThrough("/sub/f.bin"), "inside");
    // Backslash and colon are ordinary characters in a POSIX file name, so this makes a single
    // file directly in the data root.
    root.write("C:\\f.bin", "colon");
    EXPECT_EQ(readThrough("C:\\f.bin"), "colon");
    EXPECT_EQ(readThrough("/etc/passwd"), "<none>");
}

TEST_F(CFileSystemTest, NamesWithAParentComponentAreRefusedWithALogLine)
{
    // The folder has to exist so that names such as "inside/.." fail because of the rule and not
    // because a folder is missing.
    root.write("inside/x.bin", "x");
    // A name is refused for containing a parent component, wherever the path would end:
    // "inside/.." leads back to the root itself and is still refused. Backslashes count as
    // separators for this check although the disk treats them as plain characters.
    for (const char* name : {"..", "../x.bin", "inside/../../x.bin", "inside/..", "..\\x.bin",
                             "inside\\..\\..\\x.bin", "./../x.bin"}) {
        // Cleared for each name, so that the three calls below account for exactly three lines:
        // one each for reading, writing and the existence test.
        log.clear();
        EXPECT_EQ(fileSystem.createAndOpenFile(name), nullptr) << name;
        EXPECT_EQ(fileSystem.createAndWriteFile(name, false), nullptr) << name;
        EXPECT_FALSE(fileSystem.existFile(name)) << name;
        const std::string line =
            std::string("CFileSystem::open: name leaves the data root: ") + name;
        ASSERT_EQ(log.texts(), std::vector<std::string>(3, line)) << name;
        EXPECT_EQ(log.records()[0].tag, "Torvanel");
        EXPECT_EQ(log.records()[0].priority, 4);
    }
    // Dots that are no parent component are ordinary names.
    log.clear();
    root.write("..a", "1");
    root.write("a../...", "2");
    EXPECT_EQ(readThrough("..a"), "1");
    EXPECT_EQ(readThrough("a../..."), "2");
    EXPECT_EQ(readThrough("./inside/./x.bin"), "x");
    EXPECT_TRUE(log.records().empty());
}

TEST_F(CFileSystemTest, ANameTooLongForThePathBufferFailsWithALogLine)
{
    // The path is the data root (ending in '/'), a '/' and the name, and must leave room for
    // the terminating zero of the 512-byte buffer.
    const size_t nameRoom = talvek::APP_PATH_SIZE - 1 - std::string(m_gAppPath).size() - 1;
    std::string folders;
    // The name is split into folders of 100 letters because file systems also limit each single
    // component, often to 255 bytes. The loop stops with 1 to 101 characters left: for 490 it
    // makes four folders, 404 characters, and the file name gets the other 86.
    while (folders.size() + 101 < nameRoom)
        folders += std::string(100, 'd') + "/";
    const std::string longest = folders + std::string(nameRoom - folders.size(), 'f');
    // Guards the arithmetic above: if the name were not exactly at the limit, the two cases below
    // would prove nothing about it.
    ASSERT_EQ(diskPath(longest).size(), talvek::APP_PATH_SIZE - 1);
    root.write(longest, "fits");
    EXPECT_EQ(readThrough(longest.c_str()), "fits");
    EXPECT_TRUE(log.records().empty());

    // One character more is the smallest name that no longer fits. It is tried for reading and for
    // writing, hence two equal log lines.
    const std::string tooLong = longest + "f";
    EXPECT_EQ(readThrough(tooLong.c_str()), "<none>");
    EXPECT_EQ(fileSystem.createAndWriteFile(tooLong.c_str(), false), nullptr);
    EXPECT_EQ(log.texts(),
              std::vector<std::string>(2, "CFileSystem::open: name too long for the path buffer: " +
                                              tooLong));

    log.clear();
    // A name far larger than the buffer has to fail in the same way; here just the number of log
    // lines is compared.
    const std::string huge(100000, 'h');
    EXPECT_FALSE(fileSystem.existFile(huge.c_str()));
    EXPECT_EQ(log.count(), 1u);
}

TEST_F(CFileSystemTest, ArchivesAreSearchedBeforeTheDisk)
{
    root.write("shared.txt", "disk");
    root.write("disk-only.txt", "disk only");
    addArchive(talvek::io::EFAT_ZIP, "first.zip", {{"shared.txt", "zip"}});
    EXPECT_EQ(readThrough("shared.txt"), "zip");
    EXPECT_EQ(readThrough("disk-only.txt"), "disk only");
    // With the archive gone, the file on disk becomes visible again. The second removal below
    // finds nothing of that name and reports false.
    EXPECT_TRUE(fileSystem.removeFileArchive("first.zip"));
    EXPECT_EQ(readThrough("shared.txt"), "disk");
    EXPECT_FALSE(fileSystem.removeFileArchive("first.zip"));
}

TEST_F(CFileSystemTest, ZipThenPackThenFolderArchivesEachInTheOrderAdded)
{
    // The archives are added in the reverse of the order in which their types are searched, so a
    // search by order of adding alone would fail here.
    CTestArchive* folder = addArchive(talvek::io::EFAT_FOLDER, "levels/", {{"a", "folder"}});
    CTestArchive* pack = addArchive(talvek::io::EFAT_PAK, "data.pak", {{"a", "pack"}});
    CTestArchive* secondZip = addArchive(talvek::io::EFAT_ZIP, "second.zip", {{"b", "zip 2"}});
    CTestArchive* thirdZip =
        addArchive(talvek::io::EFAT_ZIP, "third.zip", {{"a", "zip 3"}, {"b", "zip 3"}});
    // Both zips have "b", and the one added first answers. The search ends there, so the later zip
    // is not even asked.
    EXPECT_EQ(readThrough("b"), "zip 2");
    EXPECT_EQ(thirdZip->openCalls, 0);
    EXPECT_EQ(readThrough("a"), "zip 3");
    EXPECT_EQ(pack->openCalls, 0);
    EXPECT_EQ(folder->openCalls, 0);
    EXPECT_TRUE(fileSystem.removeFileArchive("third.zip"));
    EXPECT_EQ(readThrough("a"), "pack");
    EXPECT_EQ(folder->openCalls, 0);
    EXPECT_TRUE(fileSystem.removeFileArchive("data.pak"));
    EXPECT_EQ(readThrough("a"), "folder");
    // The counter includes attempts that found nothing: one hit for "b", then three misses for "a"
    // while the third zip, the pack and the folder archive answered in turn.
    EXPECT_EQ(secondZip->openCalls, 4);
    // The name has to match in full, so the trailing slash cannot be left out.
    EXPECT_FALSE(fileSystem.removeFileArchive("levels"));
    EXPECT_TRUE(fileSystem.removeFileArchive("levels/"));
    EXPECT_EQ(readThrough("a"), "<none>");
    EXPECT_FALSE(fileSystem.removeFileArchive(nullptr));
}

TEST_F(CFileSystemTest, RemovalTakesTheArchiveAddedLast)
{
    addArchive(talvek::io::EFAT_ZIP, "same.zip", {{"m", "older"}});
    // Under one name, reading takes the archive added first and removal the one added last. That
    // is why the content is still "older" after the first removal.
    addArchive(talvek::io::EFAT_ZIP, "same.zip", {{"m", "newer"}});
    EXPECT_EQ(readThrough("m"), "older");
    EXPECT_TRUE(fileSystem.removeFileArchive("same.zip"));
    EXPECT_EQ(readThrough("m"), "older");
    EXPECT_TRUE(fileSystem.removeFileArchive("same.zip"));
    EXPECT_EQ(readThrough("m"), "<none>");
}

TEST_F(CFileSystemTest, HoldsOneReferenceOnEachArchive)
{
    // The test keeps its own reference, so the count can still be read after the file system has
    // let go of the archive.
    const auto archive = testsupport::adopt(new CTestArchive("kept.zip", {}));
    {
        CFileSystem local;
        local.addFileArchive(talvek::io::EFAT_ZIP, archive.get());
        // A null archive is ignored; the count of 2 below is the test's reference plus the one
        // from the first add.
        local.addFileArchive(talvek::io::EFAT_PAK, nullptr);
        EXPECT_EQ(archive->getReferenceCount(), 2);
    }
    EXPECT_EQ(archive->getReferenceCount(), 1);
    fileSystem.addFileArchive(talvek::io::EFAT_ZIP, archive.get());
    EXPECT_TRUE(fileSystem.removeFileArchive("kept.zip"));
    EXPECT_EQ(archive->getReferenceCount(), 1);
}

TEST_F(CFileSystemTest, ExistFileAsksTheArchivesThenTheDisk)
{
    // Both files are empty on purpose: a file exists whether or not it has content.
    root.write("on-disk.bin", "");
    CTestArchive* archive = addArchive(talvek::io::EFAT_PAK, "a.pak", {{"packed.bin", ""}});
    EXPECT_TRUE(fileSystem.existFile("packed.bin"));
    EXPECT_TRUE(fileSystem.existFile("on-disk.bin"));
    EXPECT_TRUE(fileSystem.existFile(stringc("on-disk.bin")));
    EXPECT_FALSE(fileSystem.existFile("missing.bin"));
    // Four questions reached the archive, one for each call above, and none of them opened a file.
    // Names that are on disk or missing cost an archive lookup too.
    EXPECT_EQ(archive->findCalls, 4);
    EXPECT_EQ(archive->openCalls, 0);
}

TEST_F(CFileSystemTest, WritesGoToTheDisk)
{
    // The archive holds the same name, yet writing must go past it. The results are read directly
    // from disk, since a read through the file system would get the archive's copy.
    addArchive(talvek::io::EFAT_ZIP, "a.zip", {{"out.txt", "archived"}});
    auto file = testsupport::adopt(fileSystem.createAndWriteFile("out.txt", false));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->write("written", 7), 7);
    // The file is closed before its content is checked, so that nothing written can still be
    // waiting in a buffer.
    file.reset();
    EXPECT_EQ(testsupport::readFile(root.file("out.txt")), "written");
    // With true the existing content is kept and the new text goes behind it, giving "written+".
    file = testsupport::adopt(fileSystem.createAndWriteFile("out.txt", true));
    ASSERT_NE(file, nullptr);
    file->write("+", 1);
    file.reset();
    EXPECT_EQ(testsupport::readFile(root.file("out.txt")), "written+");
}

TEST_F(CFileSystemTest, MemoryFiles)
{
    EXPECT_EQ(fileSystem.createMemoryReadFile(nullptr, 4, "none", false), nullptr);
    char data[] = "abcd";
    // The length of 4 leaves out the array's terminating zero. The array is declared before the
    // file and so outlives it.
    const auto file = testsupport::adopt(fileSystem.createMemoryReadFile(data, 4, "mem", false));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(iotest::readAll(file.get()), "abcd");
    EXPECT_STREQ(file->getFileName(), "mem");
}

TEST_F(CFileSystemTest, FileDirectory)
{
    // The name is cut at its last slash or backslash, whichever comes later. Without any separator
    // the result is ".", but for "/c.txt" it is empty, because nothing stands before the slash.
    const std::pair<const char*, const char*> cases[] = {
        {"a/b\\c.txt", "a/b"}, {"a\\b/c.txt", "a\\b"}, {"c.txt", "."},  {"", "."},
        {"/c.txt", ""},        {"dir/", "dir"},        {"a/b/", "a/b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fileSystem.getFileDir(c.first), c.second) << c.first;
}

TEST_F(CFileSystemTest, FileBasename)
{
    struct SCase {
        const char* path;
        bool keepExtension;
        const char* basename;
    };
    // The extension starts at the last dot behind the last separator: "name.tar.gz" becomes
    // "name.tar", while the dot in "d.x/name" belongs to the folder and does not count. A name
    // that begins with its only dot is all extension, so ".hidden" leaves nothing.
    const SCase cases[] = {
        {"dir/name.ext", false, "name"},
        {"dir/name.ext", true, "name.ext"},
        {"plain", false, "plain"},
        {"plain", true, "plain"},
        {"d.x/name", false, "name"},
        {"name.tar.gz", false, "name.tar"},
        {"a\\b/c.d", false, "c"},
        {"a/b\\c.d", true, "c.d"},
        {".hidden", false, ""},
        {"dir/.hidden", false, ""},
        {"dir/", false, ""},
        {"", false, ""},
        {"name.", false, "name"},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(fileSystem.getFileBasename(c.path, c.keepExtension), c.basename)
            << c.path << (c.keepExtension ? " keeping the extension" : "");
}

TEST_F(CFileSystemTest, AbsolutePathIsThePathUnchanged)
{
    EXPECT_EQ(fileSystem.getAbsolutePath("x/y/z.bdae"), "x/y/z.bdae");
}

TEST_F(CFileSystemTest, FileListIsEmpty)
{
    const auto list = testsupport::adopt(fileSystem.createFileList());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getFileCount(), 0u);
    // An empty list has no valid index, so asking for entry 0 has to give null or false and must
    // not read anything.
    EXPECT_EQ(list->getFileName(0), nullptr);
    EXPECT_EQ(list->getFullFileName(0), nullptr);
    EXPECT_FALSE(list->isDirectory(0));
}

class WorkingDirectoryTest : public CFileSystemTest {
protected:
    // EXPECT and not ASSERT, because gtest's fatal assertions return from the function and cannot
    // be used in a constructor or destructor.
    WorkingDirectoryTest() { EXPECT_NE(getcwd(saved, sizeof(saved)), nullptr); }
    // Runs before the base fixture is destroyed, so the process has left the data root's folders
    // by then, and later tests start from the directory they expect.
    ~WorkingDirectoryTest() override { EXPECT_EQ(chdir(saved), 0); }

    std::string currentDirectory() const
    {
        char current[PATH_MAX];
        return getcwd(current, sizeof(current)) ? current : "";
    }

    char saved[PATH_MAX] = {};
};

TEST_F(WorkingDirectoryTest, IsTheDataRoot)
{
    EXPECT_STREQ(fileSystem.getWorkingDirectory(), m_gAppPath);
    // Read after the call on purpose: the static buffer is expected to be empty as long as no call
    // has filled it, as the test for refused paths shows.
    EXPECT_STREQ(CFileSystem::WorkingDirectory, m_gAppPath);
}

TEST_F(WorkingDirectoryTest, ChangesTheProcessDirectory)
{
    const std::string folder = root.makeDir("levels");
    ASSERT_TRUE(fileSystem.changeWorkingDirectoryTo(folder.c_str()));
    // getcwd() gives a path with symbolic links resolved, so this comparison needs a test folder
    // whose own path contains none.
    EXPECT_EQ(currentDirectory(), folder);
    EXPECT_EQ(CFileSystem::WorkingDirectory, folder);
    // The working directory is never put in front of names: they stay below the data root.
    root.write("x.bin", "root");
    // The same name exists in both places with different text, so the content read shows which
    // folder was used.
    root.write("levels/x.bin", "levels");
    EXPECT_EQ(readThrough("x.bin"), "root");
    EXPECT_STREQ(fileSystem.getWorkingDirectory(), m_gAppPath);
}

TEST_F(WorkingDirectoryTest, RefusesMissingAndOverlongPaths)
{
    const std::string before = currentDirectory();
    EXPECT_FALSE(fileSystem.changeWorkingDirectoryTo(root.file("missing").c_str()));
    EXPECT_FALSE(fileSystem.changeWorkingDirectoryTo(nullptr));
    // A missing folder and a null path fail without a log line; the overlong path below is the one
    // that is reported.
    EXPECT_TRUE(log.records().empty());
    // The slash makes the path one character longer than the whole buffer, even before a
    // terminating zero is counted.
    const std::string tooLong = "/" + std::string(CFileSystem::WORKING_DIRECTORY_SIZE, 'w');
    EXPECT_FALSE(fileSystem.changeWorkingDirectoryTo(tooLong.c_str()));
    EXPECT_EQ(log.texts(), std::vector<std::string>{
                               "CFileSystem::changeWorkingDirectoryTo: path too long: " + tooLong});
    // A refused change must leave both the process directory and the stored path as they were.
    EXPECT_EQ(currentDirectory(), before);
    EXPECT_STREQ(CFileSystem::WorkingDirectory, "");
}

}  // namespace
