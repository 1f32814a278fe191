/*
 * Checks the stream that serves bytes from a memory block, and the cursors that walk over it.
 * Cursors keep a position of their own and share the block, which they can copy out with Read or
 * point into with ReadRef. The creation parameters decide whether the stream copies the block,
 * borrows it or takes it over, and so who frees it. A stream that ends up with no bytes reports
 * size 0 and makes no cursors, so callers have to check for null.
 */
#include "streams/StreamMemoryBuffer.h"

#include "testsupport/sonvel/SonvelTestSupport.h"

namespace {

using sonveltest::SonvelTest;
using sonveltest::StreamHolder;

// Each value equals its offset, so the bytes read show where the cursor stood.
const std::vector<uint8_t> kTen = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

using StreamMemoryBufferTest = SonvelTest;

TEST_F(StreamMemoryBufferTest, SeeksFollowTheEndRuleAndFailedSeeksKeepThePosition)
{
    StreamHolder source(kTen);
    sonvel::StreamCursorInterface* cursor = source.cursor;
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(source.stream->GetType(), sonvel::SONVEL_STREAM_MEMORY_BUFFER);
    EXPECT_EQ(source.stream->Size(), 10);

    // Origin 2 counts back from the last byte: 9 - 0 = 9, and the offset 3 below gives 9 - 3 = 6.
    EXPECT_EQ(cursor->Seek(0, 2), 0);
    EXPECT_EQ(cursor->Tell(), 9);
    EXPECT_EQ(cursor->Seek(3, 2), 0);
    EXPECT_EQ(cursor->Tell(), 6);
    EXPECT_EQ(cursor->Seek(-2, 1), 0);
    EXPECT_EQ(cursor->Tell(), 4);
    // The position just past the last byte is allowed and counts as end of stream.
    EXPECT_EQ(cursor->Seek(10, 0), 0);
    EXPECT_TRUE(cursor->EndOfStream());
    // 11 is refused and the cursor stays at 10, unlike in a file stream, where a failed seek drops
    // the cached position.
    EXPECT_EQ(cursor->Seek(11, 0), -1);
    EXPECT_EQ(cursor->Tell(), 10);
    EXPECT_EQ(cursor->Seek(-1, 0), -1);
    EXPECT_EQ(cursor->Seek(-1, 2), 0);  // size - 1 - (-1): the end itself
    EXPECT_EQ(cursor->Tell(), 10);
    EXPECT_EQ(cursor->Seek(4, 7), 0);  // any other origin stays put
    EXPECT_EQ(cursor->Tell(), 10);
}

TEST_F(StreamMemoryBufferTest, ReadsCopyUpToTheEnd)
{
    StreamHolder source(kTen);
    sonvel::StreamCursorInterface* cursor = source.cursor;
    unsigned char buffer[16] = {};
    EXPECT_EQ(cursor->Read(buffer, 4), 4);
    EXPECT_EQ(buffer[3], 3);
    EXPECT_FALSE(cursor->EndOfStream());
    // Six of the ten bytes are left, so the request is cut to 6, and they land at the start of the
    // buffer.
    EXPECT_EQ(cursor->Read(buffer, 16), 6);
    EXPECT_EQ(buffer[0], 4);
    EXPECT_EQ(buffer[5], 9);
    EXPECT_TRUE(cursor->EndOfStream());
    EXPECT_EQ(cursor->Read(buffer, 16), 0);
    EXPECT_EQ(cursor->Read(nullptr, 4), 0);
    // Back to the start, so the zero and negative counts below return 0 because of the count and
    // not because the data has run out.
    cursor->Seek(0, 0);
    EXPECT_EQ(cursor->Read(buffer, 0), 0);
    EXPECT_EQ(cursor->Read(buffer, -3), 0);
    EXPECT_EQ(cursor->Tell(), 0);
}

TEST_F(StreamMemoryBufferTest, ReadRefPointsIntoTheStreamWithoutCopying)
{
    StreamHolder source(kTen);
    sonvel::StreamCursorInterface* cursor = source.cursor;
    ASSERT_TRUE(cursor->AllowBufferReference());
    unsigned char own[4];
    unsigned char* data = own;
    cursor->Seek(6, 0);
    // From position 6 four bytes remain, so 8 is cut to 4. The pointer now leads into the stream's
    // block, own is left unused, and the data lasts no longer than that block.
    EXPECT_EQ(cursor->ReadRef(data, 8), 4);
    // GetBuffer belongs to the concrete class, so the interface pointer is cast down to compare
    // addresses.
    auto* memory = static_cast<sonvel::StreamMemoryBuffer*>(source.stream);
    EXPECT_EQ(data, memory->GetBuffer() + 6);
    EXPECT_EQ(data[0], 6);
    EXPECT_TRUE(cursor->EndOfStream());
    EXPECT_EQ(cursor->ReadRef(data, 0), 0);
}

TEST_F(StreamMemoryBufferTest, CursorsOfOneStreamMoveIndependently)
{
    StreamHolder source(kTen);
    sonvel::StreamCursorInterface* second = source.stream->CreateNewCursor();
    unsigned char byte;
    source.cursor->Seek(5, 0);
    // A new cursor starts at 0 wherever the others stand, and its read leaves the first one at 5.
    ASSERT_EQ(second->Read(&byte, 1), 1);
    EXPECT_EQ(byte, 0);
    EXPECT_EQ(source.cursor->Tell(), 5);
    source.stream->DestroyCursor(second);
    // DestroyCursor accepts null, so the null result of a failed CreateNewCursor can be passed to
    // it.
    source.stream->DestroyCursor(nullptr);
}

TEST_F(StreamMemoryBufferTest, OwnershipFollowsTheCopyAndTakeFlags)
{
    // Kept, not owned: the caller's block is read in place and survives the stream.
    std::vector<uint8_t> block = kTen;
    // The fields are the block, its size, the copy flag and the take flag. With both flags false
    // the caller must keep the block alive for as long as the stream.
    sonvel::StreamMemoryBufferParams kept = {block.data(), 10, false, false};
    auto* keeping =
        static_cast<sonvel::StreamMemoryBuffer*>(sonvel::StreamMemoryBufferFactory(&kept));
    EXPECT_EQ(keeping->GetBuffer(), block.data());
    sonvel::Delete(keeping);

    // Taken: freed with the stream.
    void* given = SonvelAlloc(10);
    sonvel::StreamMemoryBufferParams taken = {given, 10, false, true};
    auto* taking =
        static_cast<sonvel::StreamMemoryBuffer*>(sonvel::StreamMemoryBufferFactory(&taken));
    EXPECT_EQ(taking->GetBuffer(), given);
    sonvel::Delete(taking);

    // Both flags: kept and owned.
    void* both = SonvelAlloc(10);
    // Taking wins over copying: the stream uses this very block and makes no second one.
    sonvel::StreamMemoryBufferParams bothFlags = {both, 10, true, true};
    auto* owning =
        static_cast<sonvel::StreamMemoryBuffer*>(sonvel::StreamMemoryBufferFactory(&bothFlags));
    EXPECT_EQ(owning->GetBuffer(), both);
    sonvel::Delete(owning);
}

TEST_F(StreamMemoryBufferTest, EmptyAndFailedCopiesMakeNoCursors)
{
    uint8_t byte = 1;
    // A copy of zero bytes is asked for from a valid pointer, so it is the size alone that makes
    // the stream empty.
    sonvel::StreamMemoryBufferParams empty = {&byte, 0, true, false};
    StreamHolder unused(kTen);
    sonvel::StreamInterface* zero = sonvel::StreamMemoryBufferFactory(&empty);
    EXPECT_EQ(zero->Size(), 0);
    EXPECT_EQ(zero->CreateNewCursor(), nullptr);
    sonvel::Delete(zero);

    sonvel::StreamInterface* none = sonvel::StreamMemoryBufferFactory(nullptr);
    EXPECT_EQ(none->Size(), 0);
    EXPECT_EQ(none->CreateNewCursor(), nullptr);
    sonvel::Delete(none);

    // The stream itself is allocated, its copy is not.
    sonvel::StreamMemoryBufferParams copy = {const_cast<uint8_t*>(kTen.data()), 10, true, false};
    sonvel::StreamInterface* failed;
    {
        // The argument is the number of allocations that still succeed: one, for the stream
        // object, after which the copy of the block fails. The braces end the shortage before the
        // checks.
        testsupport::SonvelAllocationFailure noMemory(1);
        failed = sonvel::StreamMemoryBufferFactory(&copy);
    }
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->Size(), 0);
    // A failed copy leaves a live but empty stream, so callers notice it by the size or the null
    // cursor and still have to delete it.
    EXPECT_EQ(failed->CreateNewCursor(), nullptr);
    sonvel::Delete(failed);

    // Now not even the stream object can be allocated, and this is the case where the factory
    // itself returns null.
    testsupport::SonvelAllocationFailure noMemory(0);
    EXPECT_EQ(sonvel::StreamMemoryBufferFactory(&copy), nullptr);
}

}  // namespace
