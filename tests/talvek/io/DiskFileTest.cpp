// CReadFile and CWriteFile on files below a temporary data root.
#include <gtest/gtest.h>

#include <string>

#include "IoTestFixture.h"
#include "talvek/io/CReadFile.h"
#include "talvek/io/CWriteFile.h"
#include "talvek/io/IWriteFile.h"
#include "testsupport/talvek/Adopt.h"

namespace {

using talvek::io::IReadFile;
using talvek::io::IWriteFile;

using DiskFileTest = iotest::DataRootTest;

TEST_F(DiskFileTest, ReadsAFileBelowTheDataRoot)
{
    root.write("data/x.bin", "hello, disk file");
    const auto file = testsupport::adopt(talvek::io::createReadFile("data/x.bin"));
    ASSERT_NE(file, nullptr);
    // The text is 16 bytes long, so reading to the end must also leave the position at 16.
    EXPECT_EQ(file->getSize(), 16);
    EXPECT_EQ(file->getPos(), 0);
    EXPECT_STREQ(file->getFileName(), "data/x.bin");
    EXPECT_EQ(file->getFullPath(), diskPath("data/x.bin"));
    EXPECT_FALSE(file->isAllInMemory());
    // Nothing of a disk file is offered as a buffer, so callers have to go through read.
    EXPECT_EQ(file->getBuffer(nullptr), nullptr);
    // Chunks of 5 give reads of 5, 5, 5 and 1 bytes, so the last one is a short read.
    EXPECT_EQ(iotest::readAll(file.get(), 5), "hello, disk file");
    EXPECT_EQ(file->getPos(), 16);
}

TEST_F(DiskFileTest, MissingFilesAndEmptyNamesGiveNoFile)
{
    EXPECT_EQ(talvek::io::createReadFile("missing.bin"), nullptr);
    EXPECT_EQ(talvek::io::createReadFile(""), nullptr);
    EXPECT_EQ(talvek::io::createReadFile(nullptr), nullptr);
    EXPECT_EQ(talvek::io::createWriteFile("", false), nullptr);
    // Opening for writing does not create missing folders.
    EXPECT_EQ(talvek::io::createWriteFile("no/such/folder/x.bin", false), nullptr);

    // Constructing the class directly skips the null result of the factory: the object exists with
    // nothing open, and its calls must still answer with zero, false, an empty path or null.
    talvek::io::CReadFile closed("");
    EXPECT_FALSE(closed.isOpen());
    char byte;
    EXPECT_EQ(closed.read(&byte, 1), 0);
    EXPECT_FALSE(closed.seek(0, false));
    EXPECT_EQ(closed.getSize(), 0);
    EXPECT_STREQ(closed.getFullPath(), "");
    EXPECT_EQ(closed.clone(), nullptr);

    talvek::io::CWriteFile closedWrite("", false);
    EXPECT_FALSE(closedWrite.isOpen());
    EXPECT_EQ(closedWrite.write("x", 1), 0);
    EXPECT_FALSE(closedWrite.seek(0, false));
    closedWrite.flush();
    // None of these failures is logged; the caller learns of them from the return value alone.
    EXPECT_TRUE(log.records().empty());
}

TEST_F(DiskFileTest, AFolderIsNoFile)
{
    root.makeDir("levels");
    // Some systems let the C library open a folder for reading, so a successful open alone does
    // not prove that the name is a file.
    EXPECT_EQ(talvek::io::createReadFile("levels"), nullptr);
    EXPECT_EQ(talvek::io::createReadFile("."), nullptr);
}

TEST_F(DiskFileTest, SeeksBeforeTheStartFail)
{
    root.write("x.bin", "0123456789");
    const auto file = testsupport::adopt(talvek::io::createReadFile("x.bin"));
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->seek(4, false));
    EXPECT_FALSE(file->seek(-1, false));
    // From position 4, -5 leads to -1 and is refused; the -2 below leads to 2, so reading goes on
    // with the digit 2.
    EXPECT_FALSE(file->seek(-5, true));
    EXPECT_EQ(file->getPos(), 4);
    EXPECT_TRUE(file->seek(-2, true));
    EXPECT_EQ(iotest::readAll(file.get()), "23456789");
}

TEST_F(DiskFileTest, CloneOpensTheFileAgainAtThePosition)
{
    root.write("x.bin", "0123456789");
    const auto file = testsupport::adopt(talvek::io::createReadFile("x.bin"));
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->seek(7, false));
    const auto copy = testsupport::adopt(file->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getPos(), 7);
    EXPECT_EQ(copy->getSize(), 10);
    EXPECT_STREQ(copy->getFileName(), "x.bin");
    EXPECT_EQ(iotest::readAll(copy.get()), "789");
    EXPECT_EQ(file->getPos(), 7);
    // The copy has read to its end, yet the original can still rewind and read the whole file by
    // itself.
    EXPECT_TRUE(file->seek(0, false));
    EXPECT_EQ(iotest::readAll(file.get()), "0123456789");
}

TEST_F(DiskFileTest, WritesCreateAndTruncate)
{
    // Longer than what is written below, so a tail left by a missing truncation would show in the
    // final comparison.
    root.write("out.bin", "old content that is longer");
    const auto file = testsupport::adopt(talvek::io::createWriteFile("out.bin", false));
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(file->getFileName(), "out.bin");
    EXPECT_EQ(file->getFullPath(), diskPath("out.bin"));
    EXPECT_EQ(file->getPos(), 0);
    EXPECT_EQ(file->write("new", 3), 3);
    EXPECT_EQ(file->getPos(), 3);
    // Going back and writing one byte replaces the middle of the three and does not shorten the
    // file: "new" becomes "nEw".
    EXPECT_TRUE(file->seek(1, false));
    EXPECT_EQ(file->write("E", 1), 1);
    // The file is read back while still open, so buffered bytes have to reach the disk first.
    file->flush();
    EXPECT_EQ(testsupport::readFile(root.file("out.bin")), "nEw");
}

TEST_F(DiskFileTest, AppendingStartsAtPositionZeroAndWritesAtTheEnd)
{
    root.write("log.txt", "first;");
    auto file = testsupport::adopt(talvek::io::createWriteFile("log.txt", true));
    ASSERT_NE(file, nullptr);
    // The position starts at 0 although six bytes are already there; the write still lands behind
    // them.
    EXPECT_EQ(file->getPos(), 0);
    EXPECT_EQ(file->write("second;", 7), 7);
    // Releasing the handle closes the file, so the appended bytes are on disk before the
    // comparison.
    file.reset();
    EXPECT_EQ(testsupport::readFile(root.file("log.txt")), "first;second;");

    auto created = testsupport::adopt(talvek::io::createWriteFile("new.txt", true));
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->write("x", 1), 1);
    created.reset();
    EXPECT_EQ(testsupport::readFile(root.file("new.txt")), "x");
}

TEST_F(DiskFileTest, WhatIsWrittenReadsBack)
{
    std::string bytes;
    // As 7 is odd, the products run through all 256 byte values, including zeros and line ends
    // that a text mode could alter. The size also exceeds what 16 bits can count.
    for (int i = 0; i < 70000; ++i)
        bytes += static_cast<char>(i * 7);
    auto out = testsupport::adopt(talvek::io::createWriteFile("big.bin", false));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->write(bytes.data(), static_cast<unsigned int>(bytes.size())), 70000);
    out.reset();
    const auto in = testsupport::adopt(talvek::io::createReadFile("big.bin"));
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->getSize(), 70000);
    // Seventeen full chunks make 69632 bytes, and a last short read brings the remaining 368.
    EXPECT_EQ(iotest::readAll(in.get(), 4096), bytes);
}

}  // namespace
