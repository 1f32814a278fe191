// The game's platform file system over a data root in a temporary folder: its three folders, and
// its stdio handles held against Python's file operations on the same files; names that leave the
// data root or do not fit are refused with a line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "FileSystemTestSupport.h"
#include "generic/io/FileSystem/FileSystemLinux.h"
#include "testsupport/LogCapture.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

namespace {

using filesystemtest::DataRoot;
using filesystemtest::lines;

// "-" stands for no bytes.
std::string hex(const std::vector<unsigned char>& bytes)
{
    return bytes.empty() ? "-" : testsupport::hexOf(bytes);
}

// What the handle answers to each op, as file_ops.py writes Python's answers.
std::vector<std::string> run(IFileStream& file, const std::vector<std::string>& ops)
{
    std::vector<std::string> answers;
    for (const std::string& op : ops) {
        // Without a colon, find gives npos, so substr takes the whole op as the name and the
        // argument stays empty: "seek:600" splits into "seek" and "600", "size" into "size" and
        // "".
        const std::string name = op.substr(0, op.find(':'));
        const std::string arg =
            op.find(':') == std::string::npos ? "" : op.substr(op.find(':') + 1);
        if (name == "size") {
            answers.push_back(std::to_string(file.size()));
        } else if (name == "tell") {
            answers.push_back(std::to_string(file.tell()));
        } else if (name == "seek") {
            answers.push_back(std::to_string(file.seek(std::stoull(arg))));
        } else if (name == "read") {
            // The buffer has the size asked for and is then cut to the count the handle returns,
            // so a short read answers with just the bytes delivered.
            std::vector<unsigned char> bytes(std::stoul(arg));
            bytes.resize(file.read(bytes.data(), bytes.size()));
            answers.push_back(hex(bytes));
        } else if (name == "write") {
            const std::vector<unsigned char> bytes = testsupport::bytesOfHex(arg);
            answers.push_back(std::to_string(file.write(bytes.data(), bytes.size())));
        }
    }
    return answers;
}

// The script gets the path, the mode and the ops as arguments, and its output is split into one
// answer per line, so the result compares with run() entry by entry. Paths and ops are
// shell-quoted; the mode goes in bare, which suits "rb" and "w+b".
std::vector<std::string> python(const std::string& path, const std::string& mode,
                                const std::vector<std::string>& ops)
{
    std::string command = std::string(testsupport::kPython) + " " +
                          testsupport::shellQuote(testsupport::testSourceDir() +
                                                  "/game/generic/io/FileSystem/file_ops.py") +
                          " " + testsupport::shellQuote(path) + " " + mode;
    for (const std::string& op : ops)
        command += " " + testsupport::shellQuote(op);
    // Inside this function the local name hides the lines(log) helper.
    std::istringstream lines(testsupport::commandOutput(command));
    std::vector<std::string> answers;
    for (std::string line; std::getline(lines, line);)
        answers.push_back(line);
    return answers;
}

// Byte i is i * 13 + 1 modulo 256: 1, 14, 27 and so on. As 13 is odd, all 256 values come up
// before the pattern repeats, so a read from a nearby wrong offset gives different bytes.
std::string content()
{
    std::string bytes(700, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 13 + 1);
    return bytes;
}

// The members are built in this order: the folder, the data root pointing at it, then the file
// system, which must come after the root is set. The log comes last, so it holds what is logged
// after the file system was built. Destruction runs backwards and puts the old root back before
// the folder goes.
class FileSystemLinuxOnRoot : public ::testing::Test {
protected:
    testsupport::TempDir root;
    DataRoot dataRoot{root.path()};
    FileSystemLinux files;
    testsupport::LogCapture log;
};

TEST_F(FileSystemLinuxOnRoot, TheThreeFoldersAreTheDataRootWithOneMoreSlash)
{
    // DataRoot ends the folder with one slash and the file system adds the second.
    const std::string folder = root.path() + "//";
    EXPECT_EQ(files.getRootPath(), folder);
    EXPECT_EQ(files.getResourcesPath(), folder);
    EXPECT_EQ(files.getSaveFilesPath(), folder);
    files._trace("nothing happens");
    EXPECT_EQ(lines(log).size(), 0u);
}

TEST_F(FileSystemLinuxOnRoot, ReadOnlyHandlesAnswerAsPythonsFiles)
{
    root.write("data/file.bin", content());
    // The file has 700 bytes, so after "seek:600" a "read:200" yields 100 bytes and leaves the
    // position at 700, where "read:5" yields none. The third program also seeks past the end, to
    // 1000, and reads there.
    const std::vector<std::vector<std::string>> programs = {
        {"size", "tell", "read:10", "tell", "size", "tell"},
        {"seek:600", "read:200", "tell", "read:5", "tell"},
        {"seek:699", "read:1", "seek:0", "read:3", "seek:1000", "tell", "read:4", "tell"},
        // A write to a read-only handle moves nothing.
        {"read:2", "tell", "size"},
    };
    // Both read-only openers go through the same programs. Each program gets a fresh handle, so it
    // starts at position 0.
    for (auto open : {&FileSystemBase::openFile, &FileSystemBase::openResource}) {
        for (const std::vector<std::string>& ops : programs) {
            SCOPED_TRACE(::testing::PrintToString(ops));
            IFileStream* file = (files.*open)("data/file.bin");
            ASSERT_NE(file, nullptr);
            EXPECT_TRUE(file->canRead());
            EXPECT_FALSE(file->canWrite());
            EXPECT_EQ(run(*file, ops), python(root.file("data/file.bin"), "rb", ops));
            // Python raises an error when a file opened with "rb" is written, so the refused write
            // is checked here and not as an op.
            const unsigned char byte = 0;
            EXPECT_EQ(file->write(&byte, 1), 0u);
            // closeFile takes the pointer by reference and sets it to null.
            files.closeFile(file);
            EXPECT_EQ(file, nullptr);
        }
    }
    EXPECT_EQ(testsupport::readFile(root.file("data/file.bin")), content());
}

TEST_F(FileSystemLinuxOnRoot, SaveFilesAreEmptiedThenReadAndWrittenAsPythonsW_B)
{
    // The file starts empty, and five bytes are written. "seek:1" and "read:3" give 020304 and
    // stop at 4, where ff replaces 05. "read:10" from 0 then finds 01020304ff. Writing aa at 9
    // leaves zeros in bytes 5 to 8, so size and position end at 10. Stdio wants a repositioning
    // between a read and a write, and the ops give none before "write:ff": the handle has to see
    // to it.
    const std::vector<std::string> ops = {
        "size",     "write:0102030405", "tell",    "size",   "seek:1",   "read:3", "tell",
        "write:ff", "seek:0",           "read:10", "seek:9", "write:aa", "size",   "tell"};
    // Both files start with 700 bytes, so the first "size" answers 0 only if opening emptied them.
    root.write("ours.bin", content());
    root.write("python.bin", content());
    IFileStream* file = files.openSavefile("ours.bin");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->canRead());
    EXPECT_TRUE(file->canWrite());
    EXPECT_EQ(run(*file, ops), python(root.file("python.bin"), "w+b", ops));
    // Closing comes before the comparison, since written bytes may still sit in the stdio buffer
    // until then.
    files.closeFile(file);
    EXPECT_EQ(testsupport::readFile(root.file("ours.bin")),
              testsupport::readFile(root.file("python.bin")));
    // A new save file is created.
    file = files.openSavefile("new.bin");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->size(), 0);
    files.closeFile(file);
    EXPECT_EQ(testsupport::readFile(root.file("new.bin")), "");
    EXPECT_EQ(lines(log).size(), 0u) << ::testing::PrintToString(lines(log));
}

TEST_F(FileSystemLinuxOnRoot, FilesThatDoNotOpenGiveNull)
{
    root.makeDir("folder");
    EXPECT_EQ(files.openFile("missing.bin"), nullptr);
    EXPECT_EQ(files.openResource("folder/missing.bin"), nullptr);
    // No folder to create the save file in.
    EXPECT_EQ(files.openSavefile("nofolder/save.bin"), nullptr);
    // A file that merely fails to open leaves no line, unlike a refused name.
    EXPECT_EQ(lines(log).size(), 0u) << ::testing::PrintToString(lines(log));
    IFileStream* none = nullptr;
    files.closeFile(none);
    EXPECT_EQ(none, nullptr);
}

TEST_F(FileSystemLinuxOnRoot, NamesThatLeaveTheRootOrDoNotFitAreRefusedWithALine)
{
    root.write("inside.bin", "x");
    const std::string folder = files.getRootPath();
    // The handle's buffer holds 255 characters and the terminator.
    const std::string fits(FileSystemLinux::_FileHandle::kPathSize - 1 - folder.size(), 'n');
    const std::string tooLong = fits + "n";
    root.write(fits, "fits");
    struct Case {
        std::string name;
        bool opens;
        std::string line;
    };
    // Each climbing name is refused whether it climbs at once or after going down a folder, and
    // with a backslash too, although Linux takes that for an ordinary character. A leading "./"
    // stays inside the root and opens.
    const Case cases[] = {
        {"../outside.bin", false,
         "FileSystemLinux::_FileHandle: name leaves the data root: ../outside.bin"},
        {"data/../../outside.bin", false,
         "FileSystemLinux::_FileHandle: name leaves the data root: data/../../outside.bin"},
        {"..\\outside.bin", false,
         "FileSystemLinux::_FileHandle: name leaves the data root: ..\\outside.bin"},
        {tooLong, false, "FileSystemLinux::_FileHandle: path too long: " + folder + tooLong},
        {fits, true, ""},
        {"./inside.bin", true, ""},
    };
    for (const Case& c : cases) {
        for (auto open : {&FileSystemBase::openFile, &FileSystemBase::openResource,
                          &FileSystemBase::openSavefile}) {
            SCOPED_TRACE(c.name);
            log.clear();
            IFileStream* file = (files.*open)(c.name.c_str());
            EXPECT_EQ(file != nullptr, c.opens);
            // Refused names pass a null pointer here, which closeFile accepts.
            files.closeFile(file);
            EXPECT_EQ(lines(log), c.line.empty() ? std::vector<std::string>{}
                                                 : std::vector<std::string>{c.line});
        }
    }
    log.clear();
    EXPECT_EQ(files.openFile(nullptr), nullptr);
    EXPECT_EQ(lines(log), std::vector<std::string>{"FileSystemLinux::_FileHandle: no name"});
}

TEST(FileSystemLinux, ADataRootTooLongForTheFoldersOpensNothing)
{
    testsupport::TempDir root;
    // With the two slashes the folders add, 254 characters: the longest root that fits.
    const std::string longest = root.makeDir(std::string(251 - root.path().size(), 'r'));
    {
        // The inner scope puts the earlier data root back before the longer one is set below.
        DataRoot dataRoot{longest};
        FileSystemLinux files;
        EXPECT_EQ(files.getRootPath(), longest + "//");
    }
    // One character more makes 255 with the two slashes, which no longer fits.
    const std::string tooLong = longest + "r";
    DataRoot dataRoot{tooLong};
    // The capture has to exist before the file system, because the line about the long root is the
    // first one expected below, ahead of those from the two opens.
    testsupport::LogCapture log;
    FileSystemLinux files;
    EXPECT_STREQ(files.getRootPath(), "");
    EXPECT_STREQ(files.getResourcesPath(), "");
    EXPECT_STREQ(files.getSaveFilesPath(), "");
    EXPECT_EQ(files.openFile("x.bin"), nullptr);
    EXPECT_EQ(files.openSavefile("save.bin"), nullptr);
    EXPECT_EQ(lines(log),
              (std::vector<std::string>{"FileSystemLinux: data root too long: " + tooLong + "/",
                                        "FileSystemLinux: no data root to open x.bin in",
                                        "FileSystemLinux: no data root to open save.bin in"}));
}

}  // namespace
