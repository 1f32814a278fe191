/*
 * Exercises a stream over a block of memory that is either lent by the caller or owned by the
 * stream. Ownership decides most edge cases: an owned writable buffer grows when a write or seek
 * needs room and is freed by Close, while a lent one keeps its size and cuts writes short. Reads
 * stop at the end of the data and report how much they got.
 */
#include "generic/io/BufferStream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "testsupport/LogCapture.h"

namespace {

constexpr int kReadOnly = 1;
constexpr int kWritable = BufferStream::kModeWritable;

TEST(BufferStreamTest, ReadAtTheEndIsShort)
{
    unsigned char data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    BufferStream stream(kReadOnly, 10, data);
    // From position 6 only 4 of the 10 bytes are left, so a request for 10 is answered with 4.
    stream.Seek(6, 0);
    unsigned char out[10] = {};
    EXPECT_EQ(stream.Read(out, 10), 4);
    EXPECT_EQ(out[0], 6);
    EXPECT_EQ(out[3], 9);
    EXPECT_TRUE(stream.IsAtEnd());
    EXPECT_EQ(stream.Read(out, 1), 0);
    // A stored zero byte gives the same result, so only IsAtEnd can tell the two apart.
    EXPECT_EQ(stream.Read(), 0) << "a one-byte read past the end gives 0";
}

TEST(BufferStreamTest, OneByteReadIsSignExtended)
{
    unsigned char data[] = {0xFF, 0x7F};
    BufferStream stream(kReadOnly, 2, data);
    // The byte 0xFF reads as -1, which therefore does not signal the end.
    EXPECT_EQ(stream.Read(), -1);
    EXPECT_EQ(stream.Read(), 127);
}

TEST(BufferStreamTest, OwnedStreamGrowsToExactlyWhatEachWriteNeeds)
{
    // A null block makes the stream allocate its own, with room for one byte even at size 0.
    BufferStream stream(kWritable, 0, nullptr);
    EXPECT_EQ(stream.GetCapacity(), 1);
    const char bytes[7] = "abcdef";
    // The capacity goes 1, 3, 6, 9 and keeps no reserve, so each of these writes enlarges the
    // buffer.
    for (int expected : {3, 6, 9}) {
        EXPECT_EQ(stream.Write(bytes, 3), 3);
        EXPECT_EQ(stream.GetCapacity(), expected);
        EXPECT_EQ(stream.Size(), expected);
    }
    stream.Seek(0, 0);
    char out[10] = {};
    EXPECT_EQ(stream.Read(out, 9), 9);
    EXPECT_STREQ(out, "abcabcabc");
}

TEST(BufferStreamTest, SeekTable)
{
    // A target before the start stops at 0. One past the end is accepted only by a writable owned
    // stream: seeking to 100 raises the capacity to 100, yet the position stops at the size, 10.
    // Refused seeks stay at 4, including 4 + 0x7FFFFFFF, which does not fit an int.
    struct Case {
        const char* name;
        bool owned;
        int mode;
        int offset;
        int whence;
        int position;
        int capacity;
    };
    // Every stream holds 10 bytes and stands at 4 before the seek.
    const Case cases[] = {
        {"start", true, kWritable, 7, 0, 7, 10},
        {"current", true, kWritable, 3, 1, 7, 10},
        {"end", true, kWritable, -2, 2, 8, 10},
        {"before the start", true, kWritable, -5, 0, 0, 10},
        {"past the end, writable owned", true, kWritable, 100, 0, 10, 100},
        {"past the end, read-only owned", true, kReadOnly, 100, 0, 4, 10},
        {"past the end, writable lent", false, kWritable, 100, 0, 4, 10},
        {"unknown whence", true, kWritable, 2, 7, 4, 10},
        {"overflowing offset", true, kWritable, 0x7FFFFFFF, 1, 4, 10},
    };
    for (const Case& c : cases) {
        unsigned char lent[10] = {};
        BufferStream stream(c.mode, 10, c.owned ? nullptr : lent);
        stream.Seek(4, 0);
        stream.Seek(c.offset, c.whence);
        EXPECT_EQ(stream.Tell(), c.position) << c.name;
        EXPECT_EQ(stream.GetCapacity(), c.capacity) << c.name;
        EXPECT_EQ(stream.Size(), 10) << c.name;
    }
}

TEST(BufferStreamTest, LentBufferTakesWhatFitsAndLogs)
{
    testsupport::LogCapture log;
    char lent[4] = {};
    BufferStream stream(kWritable, 4, lent);
    stream.Seek(2, 0);
    // From position 2 the buffer of 4 has room for "xy"; the "z" is dropped and logged.
    EXPECT_EQ(stream.Write("xyz", 3), 2);
    EXPECT_EQ(std::string(lent, 4), std::string("\0\0xy", 4));
    EXPECT_EQ(stream.Size(), 4);
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{"BufferStream::Write: 2 of 3 bytes fit the buffer", "\n"}));
    EXPECT_EQ(stream.Write("a", 1), 0);
}

TEST(BufferStreamTest, CloseFreesAnOwnedBufferAndKeepsALentOne)
{
    char lent[3] = {'a', 'b', 'c'};
    BufferStream borrowed(kReadOnly, 3, lent);
    // Closing does not touch memory that belongs to the caller, so the size stays 3.
    borrowed.Close();
    EXPECT_EQ(borrowed.Size(), 3);

    // A block the caller hands over is freed by the stream (the sanitizers see a leak otherwise).
    void* block = std::malloc(16);
    // The last argument passes ownership to the stream, so the test must not free the block
    // itself.
    BufferStream handed(kWritable, 16, block, true);
    EXPECT_TRUE(handed.IsOwned());
    handed.Close();
    EXPECT_EQ(handed.Size(), 0);
    EXPECT_EQ(handed.GetCapacity(), 1);
}

TEST(BufferStreamTest, GetBytesSkipsAndGivesNullWhenShort)
{
    unsigned char data[6] = {1, 2, 3, 4, 5, 6};
    BufferStream stream(kReadOnly, 6, data);
    // The result points into the buffer itself and is no copy, so it is valid only as long as the
    // buffer.
    EXPECT_EQ(stream.GetBytes(2), data);
    EXPECT_EQ(stream.GetPtr(), data + 2);
    // 4 bytes are left, so asking for 5 gives null and leaves the position at 2.
    EXPECT_EQ(stream.GetBytes(5), nullptr);
    EXPECT_EQ(stream.GetBytes(-1), nullptr);
    EXPECT_EQ(stream.Tell(), 2);
    EXPECT_EQ(stream.GetBytes(4), data + 2);
    EXPECT_TRUE(stream.IsAtEnd());
}

TEST(BufferStreamTest, ReadStringTable)
{
    struct Case {
        const char* name;
        std::string bytes;
        int result;
        const char* text;
        int position;
    };
    // The result counts the length byte and the text: 1 + 3 = 4 for "abc", with the X left unread.
    // A length of 127 is cut to the 2 bytes there are, and 0xFF is -1 and gives an empty string.
    const Case cases[] = {
        {"whole",
         std::string("\x03"
                     "abcX",
                     5),
         4, "abc", 4},
        {"empty",
         std::string("\x00"
                     "X",
                     2),
         1, "", 1},
        {"longer than what is left",
         std::string("\x7F"
                     "ab",
                     3),
         3, "ab", 3},
        {"negative length",
         std::string("\xFF"
                     "ab",
                     3),
         1, "", 1},
        {"nothing left", std::string(), 0, nullptr, 0},
    };
    for (const Case& c : cases) {
        std::string bytes = c.bytes;
        BufferStream stream(kReadOnly, static_cast<int>(bytes.size()), &bytes[0]);
        // Starts as a non-null value, so the null expected from an empty stream must have been
        // written by ReadString.
        char* text = reinterpret_cast<char*>(1);
        EXPECT_EQ(stream.ReadString(&text), c.result) << c.name;
        if (c.text) {
            ASSERT_NE(text, nullptr) << c.name;
            EXPECT_STREQ(text, c.text) << c.name;
        } else {
            EXPECT_EQ(text, nullptr) << c.name;
        }
        EXPECT_EQ(stream.Tell(), c.position) << c.name;
        // The text is a heap copy that the caller frees; free accepts the null of the last case.
        std::free(text);
    }
}

TEST(BufferStreamTest, StreamCopyStopsAtTheSourcesEnd)
{
    unsigned char source[5] = {1, 2, 3, 4, 5};
    BufferStream from(kReadOnly, 5, source);
    BufferStream to(kWritable, 0, nullptr);
    EXPECT_EQ(to.Write(from, 8), 5);
    EXPECT_EQ(to.Size(), 5);
    EXPECT_EQ(to.Tell(), 5);
    // The write left the position at 5, so the copied bytes begin 5 before the current pointer.
    EXPECT_EQ(std::memcmp(to.GetPtr() - 5, source, 5), 0);
}

TEST(BufferStreamTest, BaseCopyStopsAtAShortRead)
{
    // The base copy (1024 bytes at a time) runs for streams without a copy of their own.
    std::string source(3000, 's');
    BufferStream from(kReadOnly, static_cast<int>(source.size()), &source[0]);
    BufferStream to(kWritable, 0, nullptr);
    // Naming the base class bypasses BufferStream's own copy. 3000 bytes arrive as 1024, 1024 and
    // 952, and the short third read ends the loop before 5000.
    EXPECT_EQ(to.Stream::Write(from, 5000), 3000);
    EXPECT_EQ(to.Size(), 3000);
}

TEST(BufferStreamTest, PeekDoesNotMove)
{
    unsigned char data[4] = {9, 8, 7, 6};
    BufferStream stream(kReadOnly, 4, data);
    stream.Seek(1, 0);
    unsigned char out[2] = {};
    // Peek copies the 8 and the 7 as a read would, but the position stays at 1.
    EXPECT_EQ(stream.Peek(out, 2), 2);
    EXPECT_EQ(out[0], 8);
    EXPECT_EQ(stream.Tell(), 1);
}

}  // namespace
