/*
 * Checks a read file laid over a block of bytes in memory: where reads stop, which seeks are
 * refused, what it reports about itself and who frees the block. Most tests share ten digits whose
 * value equals their index, so a byte read names the position it came from. The fixture opens an
 * allocation scope before the test body and looks for leaked blocks after it, so files and blocks
 * made in a test must be gone when its body ends.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "IoTestFixture.h"
#include "talvek/TalvekAlloc.h"
#include "talvek/io/CMemoryReadFile.h"
#include "testsupport/talvek/Adopt.h"

namespace {

using talvek::io::CMemoryReadFile;
using talvek::io::IReadFile;

class CMemoryReadFileTest : public ::testing::Test {
protected:
    // Runs after the body's local handles are destroyed, but before the member scope is, so the
    // scope can still be asked.
    ~CMemoryReadFileTest() override { EXPECT_EQ(allocations.leakedBlocks(), 0); }

    testsupport::TalvekAllocScope allocations;
    char data[10] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
};

TEST_F(CMemoryReadFileTest, ReadsStopAtTheEndOfTheBlock)
{
    const auto file =
        testsupport::adopt(talvek::io::createMemoryReadFile(data, 10, "mem.bin", false));
    ASSERT_TRUE(file->seek(8, false));
    char buffer[4] = {};
    // Two bytes remain from 8 to 10, so a request for four is cut short and the count tells how
    // many are valid.
    EXPECT_EQ(file->read(buffer, 4), 2);
    EXPECT_EQ(std::string(buffer, 2), "89");
    EXPECT_EQ(file->read(buffer, 4), 0);
    EXPECT_EQ(file->getPos(), 10);
    // The end itself is a valid position, one past the last byte; 11 is refused and leaves the
    // position at 10.
    EXPECT_TRUE(file->seek(10, false));
    EXPECT_FALSE(file->seek(11, false));
    EXPECT_EQ(file->getPos(), 10);
}

TEST_F(CMemoryReadFileTest, SeeksOutsideTheBlockFailAndKeepThePosition)
{
    // Relative targets count from 4: -4 lands on 0 and 6 on 10, while -5 gives -1 and 7 gives 11,
    // both outside. Adding LONG_MAX to 4 would overflow a long, so a range check cannot rely on
    // the plain sum.
    struct SCase {
        long target;
        bool relative;
        bool succeeds;
        long positionAfter;
    };
    // Each case starts at position 4.
    const SCase cases[] = {
        {0, false, true, 0},        {10, false, true, 10},       {11, false, false, 4},
        {-1, false, false, 4},      {-4, true, true, 0},         {-5, true, false, 4},
        {6, true, true, 10},        {7, true, false, 4},         {LONG_MAX, true, false, 4},
        {LONG_MIN, true, false, 4}, {LONG_MIN, false, false, 4}, {LONG_MAX, false, false, 4},
    };
    for (const SCase& c : cases) {
        CMemoryReadFile file(data, 10, "mem.bin", false);
        ASSERT_TRUE(file.seek(4, false));
        EXPECT_EQ(file.seek(c.target, c.relative), c.succeeds)
            << c.target << (c.relative ? " relative" : " absolute");
        EXPECT_EQ(file.getPos(), c.positionAfter) << c.target;
        char byte = 0;
        // At position 10 the read returns 0 and the comparison is skipped, since data[10] lies
        // outside the array.
        if (file.read(&byte, 1) == 1) {
            EXPECT_EQ(byte, data[c.positionAfter]);
        }
    }
}

TEST_F(CMemoryReadFileTest, DescribesItsData)
{
    CMemoryReadFile file(data, 10, "dir/mem.bin", false);
    EXPECT_EQ(file.getSize(), 10);
    EXPECT_STREQ(file.getFileName(), "dir/mem.bin");
    EXPECT_STREQ(file.getFullPath(), "dir/mem.bin");
    EXPECT_TRUE(file.isAllInMemory());
    EXPECT_TRUE(file.isValid());
    ASSERT_TRUE(file.seek(3, false));
    long pos = -1;
    // The buffer is the start of the block, not the current position, which comes back through the
    // pointer if one is given.
    EXPECT_EQ(file.getBuffer(&pos), data);
    EXPECT_EQ(pos, 3);
    EXPECT_EQ(file.getBuffer(nullptr), data);
    long size = -1;
    // The refused request leaves size untouched, so a caller cannot take it for a length.
    EXPECT_EQ(file.getExternalBuffer("other", &size), nullptr);
    EXPECT_EQ(size, -1);
}

TEST_F(CMemoryReadFileTest, SetReplacesTheDataAndRewinds)
{
    CMemoryReadFile file;
    EXPECT_FALSE(file.isValid());
    char buffer[4];
    EXPECT_EQ(file.read(buffer, 4), 0);
    file.set(data + 5, 5, "tail");
    EXPECT_TRUE(file.isValid());
    ASSERT_TRUE(file.seek(4, false));
    // The old position 4 would lie beyond the new length of 3, so the position has to go back to
    // zero.
    file.set(data, 3, "head");
    EXPECT_EQ(file.getPos(), 0);
    EXPECT_EQ(file.getSize(), 3);
    EXPECT_STREQ(file.getFileName(), "head");
    EXPECT_EQ(file.read(buffer, 4), 3);
    EXPECT_EQ(std::string(buffer, 3), "012");
}

TEST_F(CMemoryReadFileTest, NegativeLengthOrNoDataReadsNothing)
{
    CMemoryReadFile negative(data, -5, "negative", false);
    EXPECT_FALSE(negative.isValid());
    char buffer[4];
    EXPECT_EQ(negative.read(buffer, 4), 0);
    // Even position 0, valid in a block of length zero or more, is refused here.
    EXPECT_FALSE(negative.seek(0, false));
    EXPECT_FALSE(negative.seek(2, true));

    CMemoryReadFile empty(nullptr, 10, "null", false);
    EXPECT_FALSE(empty.isValid());
    EXPECT_EQ(empty.read(buffer, 4), 0);
}

TEST_F(CMemoryReadFileTest, CloneStartsAtThePositionAndMovesOnItsOwn)
{
    const auto file =
        testsupport::adopt(talvek::io::createMemoryReadFile(data, 10, "mem.bin", false));
    ASSERT_TRUE(file->seek(6, false));
    const auto copy = testsupport::adopt(file->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getPos(), 6);
    EXPECT_EQ(copy->getSize(), 10);
    EXPECT_STREQ(copy->getFileName(), "mem.bin");
    // Four bytes remain from 6 to 10; reading them moves the copy and leaves the original at 6.
    EXPECT_EQ(iotest::readAll(copy.get()), "6789");
    EXPECT_EQ(file->getPos(), 6);
    EXPECT_EQ(iotest::readAll(file.get(), 3), "6789");
}

TEST_F(CMemoryReadFileTest, ClonesOfAnOwningFileKeepTheBlockAliveUntilTheLastGoes)
{
    // The hinted new is counted by the test allocation hooks, so the block's release shows.
    char* block = new (talvek::memory::EMH_DEFAULT) char[4]{'a', 'b', 'c', 'd'};
    // Taken after the block is allocated, so the count includes it.
    const long blocksWithData = testsupport::talvekAllocCounts().blocks;
    auto file = testsupport::adopt(talvek::io::createMemoryReadFile(block, 4, "owned", true));
    auto first = testsupport::adopt(file->clone());
    // Cloned from a clone, so the shared hold on the block must pass down the chain and not depend
    // on the original.
    auto second = testsupport::adopt(first->clone());
    file.reset();
    first.reset();
    EXPECT_EQ(testsupport::talvekAllocCounts().blocks, blocksWithData);
    EXPECT_EQ(iotest::readAll(second.get()), "abcd");
    second.reset();
    // Exactly one block fewer: the last holder released the data, and did so once.
    EXPECT_EQ(testsupport::talvekAllocCounts().blocks, blocksWithData - 1);
}

TEST_F(CMemoryReadFileTest, AFileWithoutTheDeleteFlagLeavesTheBlockToItsOwner)
{
    char* block = new (talvek::memory::EMH_DEFAULT) char[4]{'a', 'b', 'c', 'd'};
    const long blocksWithData = testsupport::talvekAllocCounts().blocks;
    auto file = testsupport::adopt(talvek::io::createMemoryReadFile(block, 4, "lent", false));
    auto copy = testsupport::adopt(file->clone());
    copy.reset();
    file.reset();
    EXPECT_EQ(testsupport::talvekAllocCounts().blocks, blocksWithData);
    // The block is counted, so leaving it would fail the leak check of the fixture.
    delete[] block;
}

}  // namespace
