/*
 * Checks the stream that reads from a file on disk, and the cursors that do the reading. The
 * stream measures the file when it is made, and each cursor opens the file again for itself, so
 * the two steps can fail separately: a file absent from the start gives size 0 and no cursor,
 * while one removed later gives a cursor that reads nothing. Cursors cache their position and drop
 * it after a failed seek. Tests that make extra cursors return them with DestroyCursor before the
 * stream is deleted.
 */
#include "streams/StreamCFile.h"

#include "testsupport/LogCapture.h"
#include "testsupport/sonvel/SonvelTestSupport.h"

namespace {

using sonveltest::SonvelTest;
using sonveltest::StreamHolder;

class StreamCFileTest : public SonvelTest {
protected:
    testsupport::TempDir dir;
    // Each digit equals its offset in the file, so a byte that was read tells the position it came
    // from.
    std::string tenBytes() { return dir.write("ten.bin", std::string("0123456789")); }
};

TEST_F(StreamCFileTest, MeasuresTheFileAndReadsIt)
{
    StreamHolder source(tenBytes());
    ASSERT_NE(source.cursor, nullptr);
    EXPECT_EQ(source.stream->GetType(), sonvel::SONVEL_STREAM_CFILE);
    EXPECT_EQ(source.stream->Size(), 10);
    unsigned char buffer[16] = {};
    EXPECT_EQ(source.cursor->Read(buffer, 4), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), "0123");
    EXPECT_EQ(source.cursor->Tell(), 4);
    // Six bytes are left after the first four, so the request for 16 is cut to 6 and is not an
    // error.
    EXPECT_EQ(source.cursor->Read(buffer, 16), 6);
    EXPECT_EQ(source.cursor->Tell(), 10);
    EXPECT_EQ(source.cursor->Read(buffer, 0), 0);
    EXPECT_TRUE(source.cursor->IsSeekable());
    EXPECT_FALSE(source.cursor->AllowBufferReference());
}

TEST_F(StreamCFileTest, EndOfStreamHoldsFromTheLastByteOn)
{
    StreamHolder source(tenBytes());
    unsigned char buffer[9];
    ASSERT_EQ(source.cursor->Read(buffer, 8), 8);
    EXPECT_FALSE(source.cursor->EndOfStream());
    ASSERT_EQ(source.cursor->Read(buffer, 1), 1);
    EXPECT_TRUE(source.cursor->EndOfStream());  // position 9 = size - 1
}

TEST_F(StreamCFileTest, SeeksFollowTheEndRuleAndFailuresForgetThePosition)
{
    StreamHolder source(tenBytes());
    sonvel::StreamCursorInterface* cursor = source.cursor;
    unsigned char byte = 0;
    // Origin 2 counts backwards from the last byte, unlike fseek: the target is size - 1 - offset,
    // so 0 gives 9 and the offset 2 further down gives 7.
    EXPECT_EQ(cursor->Seek(0, 2), 0);
    EXPECT_EQ(cursor->Tell(), 9);
    ASSERT_EQ(cursor->Read(&byte, 1), 1);
    EXPECT_EQ(byte, '9');
    EXPECT_EQ(cursor->Seek(2, 2), 0);
    EXPECT_EQ(cursor->Tell(), 7);
    EXPECT_EQ(cursor->Seek(-3, 1), 0);
    EXPECT_EQ(cursor->Tell(), 4);
    // Position 10, just past the last byte, is still a legal target; 11 is the first one refused.
    EXPECT_EQ(cursor->Seek(10, 0), 0);
    EXPECT_EQ(cursor->Tell(), 10);

    // A failed seek forgets the cached position; the next call asks the file, which has not
    // moved.
    EXPECT_EQ(cursor->Seek(11, 0), -1);
    EXPECT_EQ(cursor->Tell(), 10);
    EXPECT_EQ(cursor->Seek(3, 0), 0);
    // 3 - 4 = -1 lies before the start, so the seek is refused and the file stays at 3, as the
    // next read shows.
    EXPECT_EQ(cursor->Seek(-4, 1), -1);
    EXPECT_EQ(cursor->Tell(), 3);
    ASSERT_EQ(cursor->Read(&byte, 1), 1);
    EXPECT_EQ(byte, '3');
}

TEST_F(StreamCFileTest, ReadRefFillsTheCallersBuffer)
{
    StreamHolder source(tenBytes());
    unsigned char own[4];
    unsigned char* data = own;
    // ReadRef takes the pointer by reference and may redirect it. This cursor does not allow
    // buffer references, so it copies into the caller's block and leaves the pointer alone.
    EXPECT_EQ(source.cursor->ReadRef(data, 4), 4);
    EXPECT_EQ(data, own);
    EXPECT_EQ(own[3], '3');
}

TEST_F(StreamCFileTest, EachCursorHasItsOwnFile)
{
    StreamHolder source(tenBytes());
    sonvel::StreamCursorInterface* second = source.stream->CreateNewCursor();
    unsigned char a = 0;
    unsigned char b = 0;
    // Moves one cursor before the other reads: with a shared file position the second would get
    // '6' and not '0'.
    source.cursor->Seek(6, 0);
    second->Read(&b, 1);
    source.cursor->Read(&a, 1);
    EXPECT_EQ(a, '6');
    EXPECT_EQ(b, '0');
    source.stream->DestroyCursor(second);
}

TEST_F(StreamCFileTest, AMissingFileGivesSizeZeroAndNoCursors)
{
    // The capture starts before the stream is made, because the line is written while the stream
    // measures the file.
    testsupport::LogCapture log;
    const std::string path = dir.file("missing.wav");
    StreamHolder source(path);
    EXPECT_EQ(source.stream->Size(), 0);
    EXPECT_EQ(source.cursor, nullptr);
    const auto records = log.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].priority, 6);
    EXPECT_EQ(records[0].tag, "SONVEL");
    EXPECT_EQ(records[0].text, "Init could not access " + path + "\n");
}

TEST_F(StreamCFileTest, ACursorWhoseFileVanishedReadsNothing)
{
    const std::string path = tenBytes();
    sonvel::StreamInterface* stream = sonvel::StreamCFileFactory(const_cast<char*>(path.c_str()));
    // The size was taken while the file existed and is not measured again, which is why a cursor
    // is still handed out after the removal below.
    ASSERT_EQ(stream->Size(), 10);
    std::remove(path.c_str());
    // Started after the stream was made, so the records hold just what opening the cursor logs, at
    // priority 5 where the stream's own failure has 6.
    testsupport::LogCapture log;
    sonvel::StreamCursorInterface* cursor = stream->CreateNewCursor();
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(log.texts(), std::vector<std::string>{"Could not load file " + path + "\n\n"});
    EXPECT_EQ(log.records()[0].priority, 5);
    unsigned char buffer[4];
    EXPECT_EQ(cursor->Read(buffer, 4), 0);
    EXPECT_EQ(cursor->Tell(), -1);
    EXPECT_EQ(cursor->Seek(0, 0), -1);
    // With no file there is nothing left to read, so a loop that runs until EndOfStream stops at
    // once.
    EXPECT_TRUE(cursor->EndOfStream());
    stream->DestroyCursor(cursor);
    sonvel::Delete(stream);
}

TEST_F(StreamCFileTest, AStreamWithoutPathIsEmpty)
{
    sonvel::StreamInterface* stream = sonvel::StreamCFileFactory(nullptr);
    // A null path still gives a stream object that has to be deleted; it is just empty.
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->Size(), 0);
    EXPECT_EQ(stream->CreateNewCursor(), nullptr);
    sonvel::Delete(stream);
}

}  // namespace
