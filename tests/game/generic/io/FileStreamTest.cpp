/*
 * Checks FileStream against real files in a temporary folder: what the open modes permit,
 * positions and sizes, whole-file loading, and creating and deleting by name. Most tests write a
 * file, work on it through the stream, then compare results or read the file back independently.
 * Failures are judged by the return value and often by the captured log line too. One test changes
 * the process's working directory and has to put it back before it ends.
 */
#include "generic/io/FileStream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "testsupport/LogCapture.h"
#include "testsupport/TempDir.h"

namespace {

using testsupport::readFile;

// The log is captured from before the test body starts, so lines from the first open are included.
// Tests that look for a line from one particular call clear it first.
class FileStreamTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    testsupport::LogCapture log;
};

// The rows fall into four groups: 0 and 1 read an existing file, 2 and 3 also overwrite it in
// place, 8 and 10 append, and 0x10, 0x20 and 0x21 empty it on opening.
TEST_F(FileStreamTest, ModeTable)
{
    struct Case {
        int mode;
        bool opensMissing;  // the mode creates a file that does not exist
        bool reads;         // an existing "abc" can be read
        bool writes;        // a write succeeds
        const char* after;  // the file after writing "XY" at the opening position
    };
    const Case cases[] = {
        {0, false, true, false, "abc"},  {1, false, true, false, "abc"},
        {2, false, true, true, "XYc"},   {3, false, true, true, "XYc"},
        {8, true, false, true, "abcXY"}, {10, true, false, true, "abcXY"},
        {0x10, true, true, true, "XY"},  {0x20, true, true, true, "XY"},
        {0x21, true, true, true, "XY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // The mode is part of the name, so a file created by one row cannot make the next row's
        // open succeed.
        const std::string missing = dir.file("missing" + std::to_string(c.mode));
        FileStream created;
        EXPECT_EQ(created.Open(missing.c_str(), c.mode), c.opensMissing);
        created.Close();

        const std::string path = dir.write("file" + std::to_string(c.mode), "abc");
        FileStream stream;
        ASSERT_TRUE(stream.Open(path.c_str(), c.mode));
        // A row whose result is "XY" emptied the file on opening, so there is no 'a' left to read.
        if (c.reads && std::strcmp(c.after, "XY") != 0) {
            char first = 0;
            EXPECT_EQ(stream.Read(&first, 1), 1);
            EXPECT_EQ(first, 'a');
            // Back to the start, or the write would land after the byte just read and give "aXY"
            // instead of "XYc".
            stream.Seek(0, 0);
        }
        EXPECT_EQ(stream.Write("XY", 2), c.writes ? 2 : 0);
        // Closed before the file is read back, so that no written bytes are still waiting in the
        // stream.
        stream.Close();
        EXPECT_EQ(readFile(path), c.after);
    }
}

TEST_F(FileStreamTest, InvalidModesAreRefused)
{
    const std::string path = dir.write("file", "abc");
    // Validity goes by the whole value, not by single bits: 9 is refused although 8 and 1 are both
    // accepted, while 0x21 is accepted.
    for (int mode : {4, 5, 9, 0x40}) {
        log.clear();
        FileStream stream;
        EXPECT_FALSE(stream.Open(path.c_str(), mode)) << mode;
        EXPECT_FALSE(stream.IsValid());
        EXPECT_TRUE(log.contains("FileStream::Open: invalid mode")) << mode;
    }
    FileStream none;
    EXPECT_FALSE(none.Open(nullptr, 1));
    EXPECT_TRUE(log.contains("FileStream::Open: no path"));
}

TEST_F(FileStreamTest, PlainFileSizeTellSeekAndLoad)
{
    const std::string path = dir.write("seven", "0123456");
    FileStream stream(path.c_str(), FileStream::kModeRead);
    ASSERT_TRUE(stream.IsValid());
    EXPECT_FALSE(stream.IsInMemory());
    stream.Seek(2, 0);
    EXPECT_EQ(stream.Size(), 7);
    EXPECT_EQ(stream.Tell(), 2) << "Size goes back to where the stream was";
    // Origin 2 counts from the end, so -1 lands on offset 6, the last byte of seven. IsAtEnd is
    // true right after that byte is read, without a failed read first.
    stream.Seek(-1, 2);
    EXPECT_EQ(stream.Read(), '6');
    EXPECT_TRUE(stream.IsAtEnd());
    EXPECT_EQ(stream.Read(), 0);

    // Starts at -1, so the checked value must have been stored by Load.
    int size = -1;
    void* block = FileStream::Load(path.c_str(), &size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(size, 7);
    EXPECT_EQ(std::string(static_cast<char*>(block), 7), "0123456");
    FileStream::Unload(block);

    const std::string empty = dir.write("empty", "");
    block = FileStream::Load(empty.c_str(), nullptr);
    EXPECT_NE(block, nullptr) << "an empty file loads as an empty block";
    FileStream::Unload(block);
}

TEST_F(FileStreamTest, LoadOfAnUnopenablePathIsNull)
{
    int size = -1;
    const std::string path = dir.file("nowhere/file.bin");
    EXPECT_EQ(FileStream::Load(path.c_str(), &size), nullptr);
    // The size is set to 0 on failure too, so a caller does not keep its old value.
    EXPECT_EQ(size, 0);
    EXPECT_TRUE(
        log.contains("ERROR: unable to open the file " + path + " [], baseFileName = NULL"));
}

TEST_F(FileStreamTest, ClosedStreamAnswersNothing)
{
    FileStream stream;
    char byte = 0;
    EXPECT_EQ(stream.Read(&byte, 1), 0);
    EXPECT_EQ(stream.Write("a", 1), 0);
    // Ignored without an open file: Tell stays 0.
    stream.Seek(3, 0);
    EXPECT_EQ(stream.Tell(), 0);
    EXPECT_EQ(stream.Size(), 0);
    EXPECT_FALSE(stream.IsValid());
}

TEST_F(FileStreamTest, CreateAndDeleteWorkBelowTheWorkingDirectory)
{
    // With a null buffer getcwd allocates the result, which is freed at the end of the test.
    char* previous = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    EXPECT_TRUE(FileStream::Create("SaveGame.bin"));
    EXPECT_EQ(readFile(dir.file("SaveGame.bin")), "");
    EXPECT_TRUE(FileStream::Delete("SaveGame.bin"));
    EXPECT_FALSE(FileStream::Delete("SaveGame.bin"));
    EXPECT_FALSE(FileStream::Create("no/such/folder/SaveGame.bin"));

    log.clear();
    // 258 characters are already refused, so the 260-byte limit leaves room for more than the name
    // and its terminator.
    const std::string longName(258, 'n');
    EXPECT_FALSE(FileStream::Delete(longName.c_str()));
    EXPECT_TRUE(log.contains("FileStream::Delete: the name does not fit 260 bytes"));
    // Must come before the fixture goes, because its temporary folder is the current directory
    // until then.
    ASSERT_EQ(chdir(previous), 0);
    free(previous);
}

}  // namespace
