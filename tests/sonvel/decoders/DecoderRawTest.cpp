/*
 * Checks the raw decoder, which passes stream bytes through unchanged and takes its format from
 * the caller's track parameters. The tests decode by copy and by reference, over memory and over a
 * file. The input bytes count upwards from 0, so a decoded value shows the offset it was read
 * from.
 */
#include "decoders/DecoderRaw.h"

#include "testsupport/sonvel/SonvelTestSupport.h"

namespace {

using sonveltest::DecoderHolder;

using DecoderRawTest = sonveltest::SonvelTest;

// Byte i holds i modulo 256; in the 40-byte streams used here value and offset are equal.
std::vector<uint8_t> bytes(int count)
{
    std::vector<uint8_t> out(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        out[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    return out;
}

// A frame is 4 bytes, so the 10 frames in these tests match a stream of 40 bytes.
sonvel::TrackParams stereo16(int frames)
{
    sonvel::TrackParams params;
    params.channels = 2;
    params.sampleRate = 44100;
    params.bitsPerSample = 16;
    params.numSamples = frames;
    return params;
}

TEST_F(DecoderRawTest, CopiesTheStreamAndItsTrackParameters)
{
    sonvel::TrackParams params = stereo16(10);
    DecoderHolder raw(sonvel::DecoderRawFactory, &params, bytes(40));
    EXPECT_EQ(raw.decoder->GetType(), sonvel::SONVEL_DECODER_RAW);
    ASSERT_NE(raw.decoder->GetParam(), nullptr);
    EXPECT_EQ(raw.decoder->GetParam()->numSamples, 10);
    EXPECT_EQ(raw.params().channels, 2);
    EXPECT_EQ(raw.params().numSamples, 10);
    EXPECT_TRUE(raw.cursor->AllowBufferReference());
    // 40 is not a multiple of 12, so the last request gets the remaining 4 bytes.
    EXPECT_EQ(raw.decodeAll(12), bytes(40));
    EXPECT_FALSE(raw.cursor->HasData());

    // Raw data has no header to read a format from, so without parameters the channel count stays
    // 0.
    DecoderHolder none(sonvel::DecoderRawFactory, nullptr, bytes(4));
    EXPECT_EQ(none.params().channels, 0);
}

TEST_F(DecoderRawTest, SeeksByFrames)
{
    sonvel::TrackParams params = stereo16(10);
    DecoderHolder raw(sonvel::DecoderRawFactory, &params, bytes(40));
    ASSERT_EQ(raw.cursor->Seek(3), 0);
    uint8_t out[4];
    ASSERT_EQ(raw.cursor->Decode(out, 4), 4);
    // Frame 3 starts at byte 3 x 4 = 12.
    EXPECT_EQ(out[0], 12);
    EXPECT_EQ(raw.cursor->Seek(10), 0);
    EXPECT_FALSE(raw.cursor->HasData());
    EXPECT_EQ(raw.cursor->Seek(11), -1);
}

TEST_F(DecoderRawTest, ALoopingCursorOverMemoryKeepsReturningData)
{
    sonvel::TrackParams params = stereo16(10);
    DecoderHolder raw(sonvel::DecoderRawFactory, &params, bytes(40));
    raw.cursor->SetLoop(true);
    std::vector<uint8_t> out(100);
    // 100 bytes from a stream of 40 make two full passes and half of a third.
    ASSERT_EQ(raw.cursor->Decode(out.data(), 100), 100);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], i % 40) << i;

    // By reference: each call points into the stream's block, rewinding at its end.
    raw.cursor->Seek(0);
    // The cast holds because the holder was built from bytes, which gives it a memory stream.
    const uint8_t* block = static_cast<sonvel::StreamMemoryBuffer*>(raw.source.stream)->GetBuffer();
    void* data = out.data();
    EXPECT_EQ(raw.cursor->DecodeRef(data, 32), 32);
    EXPECT_EQ(data, block);
    // A reference must be one unbroken piece, so this call stops at the block's end with 40 - 32 =
    // 8 bytes instead of wrapping like the copying Decode.
    EXPECT_EQ(raw.cursor->DecodeRef(data, 32), 8);
    EXPECT_EQ(data, block + 32);
    EXPECT_TRUE(raw.cursor->HasData());
    EXPECT_EQ(raw.cursor->DecodeRef(data, 32), 32);
    EXPECT_EQ(data, block);
}

TEST_F(DecoderRawTest, OverAFileReferencesFallBackToCopies)
{
    testsupport::TempDir dir;
    const std::vector<uint8_t> content = bytes(40);
    const std::string path = dir.write("raw.pcm", content);
    sonvel::TrackParams params = stereo16(10);
    DecoderHolder raw(sonvel::DecoderRawFactory, &params, path);
    EXPECT_FALSE(raw.cursor->AllowBufferReference());
    std::vector<uint8_t> out(16);
    void* data = out.data();
    // With no memory block to point into, DecodeRef fills the buffer that data already points to
    // and leaves the pointer as it was.
    EXPECT_EQ(raw.cursor->DecodeRef(data, 16), 16);
    EXPECT_EQ(data, out.data());
    EXPECT_EQ(out[15], 15);
}

}  // namespace
