/*
 * Checks a read file that shows one stretch of another file as if it were a file of its own. The
 * fixture places the source at offset 100 and makes a window of 50 bytes there, whose bytes are
 * known from their offsets. The tests then read, seek and clone through the window and compare
 * positions relative to its start. Areas that are negative, too long or without a source have to
 * stay harmless to use.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "IoTestFixture.h"
#include "talvek/io/CLimitReadFile.h"
#include "talvek/io/CMemoryReadFile.h"
#include "testsupport/talvek/Adopt.h"

namespace {

using talvek::io::CLimitReadFile;
using talvek::io::CMemoryReadFile;
using talvek::io::IReadFile;

// 200 bytes whose value is their offset, and a window over bytes 100 to 149.
class CLimitReadFileTest : public ::testing::Test {
protected:
    CLimitReadFileTest()
    {
        // Values above 127 do not fit a signed char, so the expectations cast in the same way as
        // this loop.
        for (int i = 0; i < 200; ++i)
            data[i] = static_cast<char>(i);
        // Has to come before the window is made, because the window starts at the position the
        // source has at that moment.
        whole.seek(100, false);
        window = testsupport::adopt(talvek::io::createLimitReadFile("member.bin", &whole, 50));
    }

    ~CLimitReadFileTest() override
    {
        // Members are destroyed after this body has run, so without the reset the window would
        // still be alive when the leaks are counted.
        window.reset();
        EXPECT_EQ(allocations.leakedBlocks(), 0);
    }

    // Declared first so that it is constructed before the window and destroyed after it.
    testsupport::TalvekAllocScope allocations;
    char data[200];
    CMemoryReadFile whole{data, 200, "archive.bin", false};
    boost::intrusive_ptr<IReadFile> window;
};

TEST_F(CLimitReadFileTest, ReadsOnlyItsArea)
{
    EXPECT_EQ(window->getSize(), 50);
    EXPECT_EQ(window->getPos(), 0);
    EXPECT_STREQ(window->getFileName(), "member.bin");
    EXPECT_STREQ(window->getFullPath(), "archive.bin");
    char buffer[80] = {};
    // The read asks for 80 bytes and gets the 50 that exist. The next one gets 0 and leaves the
    // position at the end.
    EXPECT_EQ(window->read(buffer, 80), 50);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(buffer[i], static_cast<char>(100 + i)) << i;
    EXPECT_EQ(window->read(buffer, 80), 0);
    EXPECT_EQ(window->getPos(), 50);
}

TEST_F(CLimitReadFileTest, SeeksStayInTheArea)
{
    // An absolute target outside 0 to 50 fails and leaves the position at 45. A relative one
    // succeeds but is held at the borders: 45 + 10 stops at 50 and 45 - 100 at 0. The LONG_MAX and
    // LONG_MIN cases need this to work without overflowing the sum.
    struct SCase {
        long target;
        bool relative;
        bool succeeds;
        long positionAfter;
    };
    // Each case starts at position 45 of the window.
    const SCase cases[] = {
        {0, false, true, 0},        {50, false, true, 50},        {60, false, false, 45},
        {-1, false, false, 45},     {LONG_MIN, false, false, 45}, {LONG_MAX, false, false, 45},
        {10, true, true, 50},       {-5, true, true, 40},         {-100, true, true, 0},
        {LONG_MAX, true, true, 50}, {LONG_MIN, true, true, 0},
    };
    for (const SCase& c : cases) {
        ASSERT_TRUE(window->seek(45, false));
        EXPECT_EQ(window->seek(c.target, c.relative), c.succeeds)
            << c.target << (c.relative ? " relative" : " absolute");
        EXPECT_EQ(window->getPos(), c.positionAfter) << c.target;
        char byte = 0;
        const int count = window->read(&byte, 1);
        // Position 50 can be reached but has no byte behind it. Before that, the byte read proves
        // that the underlying position moved along with the reported one.
        if (c.positionAfter < 50) {
            ASSERT_EQ(count, 1) << c.target;
            EXPECT_EQ(byte, static_cast<char>(100 + c.positionAfter)) << c.target;
        } else {
            EXPECT_EQ(count, 0) << c.target;
        }
    }
}

TEST_F(CLimitReadFileTest, KeepsNoReferenceOnTheFileItWasGivenAndIgnoresItsPosition)
{
    // The window and the source have separate positions: moving the source to 3 does not change
    // what the window reads, and that read leaves the source at 3.
    EXPECT_EQ(whole.getReferenceCount(), 1);
    ASSERT_TRUE(whole.seek(3, false));
    char buffer[4];
    EXPECT_EQ(window->read(buffer, 4), 4);
    EXPECT_EQ(buffer[0], 100);
    EXPECT_EQ(whole.getPos(), 3);
}

TEST_F(CLimitReadFileTest, CloneKeepsTheAreaAndThePosition)
{
    ASSERT_TRUE(window->seek(47, false));
    const auto copy = testsupport::adopt(window->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getSize(), 50);
    EXPECT_EQ(copy->getPos(), 47);
    EXPECT_STREQ(copy->getFileName(), "member.bin");
    // Positions 47 to 49 of the window are offsets 147 to 149 of the source, which is 93 to 95 in
    // hex.
    EXPECT_EQ(iotest::readAll(copy.get()), std::string("\x93\x94\x95", 3));
    EXPECT_TRUE(copy->seek(0, false));
    EXPECT_EQ(iotest::readAll(copy.get()).size(), 50u);
    EXPECT_EQ(window->getPos(), 47);
}

TEST_F(CLimitReadFileTest, AnAreaPastTheEndOfTheFileReadsWhatTheFileHas)
{
    ASSERT_TRUE(whole.seek(190, false));
    // The window starts at 190 and claims 50 bytes, but the source has 10 left. The size stays at
    // 50, so a reader has to go by the count that read() returns.
    CLimitReadFile tail(&whole, 50, "tail");
    EXPECT_EQ(tail.getSize(), 50);
    EXPECT_EQ(iotest::readAll(&tail).size(), 10u);
}

TEST_F(CLimitReadFileTest, BadAreasAreEmpty)
{
    // A negative length is treated as 0, so even position 1 is out of range.
    CLimitReadFile negative(&whole, -10, "negative");
    EXPECT_EQ(negative.getSize(), 0);
    char byte;
    EXPECT_EQ(negative.read(&byte, 1), 0);
    EXPECT_FALSE(negative.seek(1, false));

    // Without a source even a seek to 0 fails, but the path is an empty string and not null, and a
    // clone can still be made and read.
    CLimitReadFile none(nullptr, 10, "none");
    EXPECT_EQ(none.getSize(), 0);
    EXPECT_EQ(none.read(&byte, 1), 0);
    EXPECT_FALSE(none.seek(0, false));
    EXPECT_FALSE(none.seek(1, true));
    EXPECT_STREQ(none.getFullPath(), "");
    auto copy = testsupport::adopt(none.clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->read(&byte, 1), 0);
    copy.reset();

    ASSERT_TRUE(whole.seek(150, false));
    // Starting at 150, a length of LONG_MAX would put the end past the largest long. The size is
    // therefore cut so that the end falls exactly on LONG_MAX, and reading gives the 50 bytes from
    // 150 to 199.
    CLimitReadFile huge(&whole, LONG_MAX, "huge");
    EXPECT_EQ(huge.getSize(), LONG_MAX - 150);
    EXPECT_EQ(iotest::readAll(&huge).size(), 50u);
    // The position is already 50, so adding LONG_MAX would overflow; the seek has to stop at the
    // window's end, where nothing can be read.
    EXPECT_TRUE(huge.seek(LONG_MAX, true));
    EXPECT_EQ(huge.read(&byte, 1), 0);
}

}  // namespace
