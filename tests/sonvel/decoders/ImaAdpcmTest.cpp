/*
 * Checks IMA ADPCM decoding at two levels: single codes and blocks given straight to AdpcmDecoder,
 * and whole WAV files read through the decoder's cursor. The files are fixtures with stored PCM
 * and frame counts, or are assembled in memory, where the fact count can be set apart from the
 * data. A counting stream cursor placed between decoder and stream shows how many blocks a loop or
 * a seek really reads.
 */
#include "decoders/AdpcmDecoder.h"
#include "decoders/DecoderMSWav.h"

#include <fstream>

#include "testsupport/LogCapture.h"
#include "testsupport/sonvel/SonvelTestSupport.h"

namespace {

using sonveltest::bytesOf;
using sonveltest::chunk;
using sonveltest::DecoderHolder;
using sonveltest::fixture;
using sonveltest::fmtBody;
using sonveltest::le32;
using sonveltest::riffWave;

using ImaAdpcmTest = sonveltest::SonvelTest;

// A stream cursor that counts the bytes read through it: each block decoded is read once.
class CountingCursor : public sonvel::StreamCursorInterface {
public:
    explicit CountingCursor(sonvel::StreamCursorInterface* inner) : m_inner(inner) {}
    int Seek(int offset, int origin) override { return m_inner->Seek(offset, origin); }
    bool IsSeekable() override { return m_inner->IsSeekable(); }
    int Tell() override { return m_inner->Tell(); }
    int Read(unsigned char* dst, int len) override
    {
        const int got = m_inner->Read(dst, len);
        // A failed read may return a negative value, which must not lower the count.
        bytesRead += got > 0 ? got : 0;
        return got;
    }
    bool EndOfStream() override { return m_inner->EndOfStream(); }

    // Counts header reads too, so a test that wants block reads alone sets it back to 0 once the
    // decoder's cursor exists.
    long long bytesRead = 0;

private:
    // Never deleted here: the wrapped cursor must outlive this object.
    sonvel::StreamCursorInterface* m_inner;
};

// With 4 header bytes a channel and two codes a byte, a block holds 3996 x 2 + 1 = 7993 mono
// frames, or 3992 x 2 / 2 + 1 = 3993 stereo frames.
constexpr int kBlockBytes = 4000;

// IMA ADPCM in blocks of 4000 bytes of varied codes, `frames` in its fact chunk.
std::string blocksFile(int channels, int blocks, uint32_t frames)
{
    std::string data;
    for (int b = 0; b < blocks; ++b) {
        // Each channel's header is its first sample as 16 bits, the step index 0x14 (20) and a
        // zero byte. The first sample depends on the block, so that a wrong block shows at once:
        // channel 0 starts at 1000 in block 0 and at 1007 in block 1.
        for (int c = 0; c < channels; ++c)
            data += sonveltest::le16(static_cast<unsigned>(1000 * (c + 1) + 7 * b)) + "\x14" + '\0';
        // Codes start behind the headers and fill the block to exactly kBlockBytes.
        for (int i = 4 * channels; i < kBlockBytes; ++i)
            data += static_cast<char>((i * 37 + b * 11) & 0xFF);
    }
    return riffWave(
        chunk("fmt ", fmtBody(0x11, static_cast<unsigned>(channels), 44100, kBlockBytes, 4)) +
        chunk("fact", le32(frames)) + chunk("data", data));
}

int factOf(const std::string& name)
{
    std::ifstream in(fixture(name + ".fact"));
    // Stays -1 if the file cannot be opened, which no decoded frame count equals.
    int frames = -1;
    in >> frames;
    return frames;
}

TEST_F(ImaAdpcmTest, SoxFilesDecodeToTheFactCountAndMatchAnIndependentDecoder)
{
    for (const char* name : {"ima_1_22050", "ima_2_44100", "ima_2_2048"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> expected =
            sonveltest::readBytes(fixture(std::string(name) + ".ref"));
        DecoderHolder wav(sonvel::DecoderMSWavFactory, nullptr,
                          fixture(std::string(name) + ".wav"));
        ASSERT_GT(wav.params().channels, 0);
        EXPECT_EQ(wav.params().bitsPerSample, 16);
        EXPECT_EQ(wav.params().numSamples, factOf(name));
        // Requests of 1234 frames do not line up with the blocks. With 2041 frames a block, the
        // second request starts in block 0 and ends in block 1, so the cursor has to carry on
        // across the border.
        const std::vector<uint8_t> decoded = wav.decodeAll(1234 * wav.frameBytes());
        EXPECT_EQ(decoded.size(), static_cast<size_t>(factOf(name) * wav.frameBytes()));
        EXPECT_TRUE(decoded == expected);
        EXPECT_FALSE(wav.cursor->HasData());
    }
}

TEST_F(ImaAdpcmTest, SeekingToABlockStartDecodesThatBlockFromItsFirstSample)
{
    const std::vector<uint8_t> expected = sonveltest::readBytes(fixture("ima_2_2048.ref"));
    DecoderHolder wav(sonvel::DecoderMSWavFactory, nullptr, fixture("ima_2_2048.wav"));
    ASSERT_EQ(sonvel::AdpcmDecoder::SamplesPerBlock(2048, 2), 2041);
    // With 2041 frames a block these are the first frame of block 1, the last of block 0, frame
    // 918 of block 2 (5000 - 4082), the first of block 3 (3 x 2041 = 6123) and the start again.
    // Going backwards as well shows that a seek does not depend on the block decoded before.
    for (unsigned sample : {2041u, 2040u, 5000u, 6123u, 0u}) {
        SCOPED_TRACE(sample);
        ASSERT_EQ(wav.cursor->Seek(sample), 0);
        std::vector<uint8_t> out(400);
        const int got = wav.cursor->Decode(out.data(), 400);
        const size_t at = sample * 4u;
        // Near the end fewer than 400 bytes may be left, and the call then gives just those.
        const size_t want = std::min<size_t>(400, expected.size() - at);
        ASSERT_EQ(static_cast<size_t>(got), want);
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + got, expected.begin() + at));
    }
    // Valid positions run from 0 to numSamples - 1, so the count itself is refused.
    EXPECT_EQ(wav.cursor->Seek(static_cast<unsigned>(wav.params().numSamples)), -1);
}

TEST_F(ImaAdpcmTest, AMono36ByteBlockHolds65Samples)
{
    std::string block = sonveltest::le16(1000) + "\x10" + std::string(1, '\0');
    // The 32 code bytes carry two codes each, 64 samples; with the one stored in the header that
    // makes 65.
    for (int i = 0; i < 32; ++i)
        block += static_cast<char>(i * 37);
    ASSERT_EQ(block.size(), 36u);
    sonvel::AdpcmState state;
    int16_t out[65 + 8];
    EXPECT_EQ(sonvel::AdpcmDecoder::DecodeBlock(reinterpret_cast<const uint8_t*>(block.data()), 36,
                                                1, &state, out),
              65);
    // The header's predictor is itself the first sample, not merely the value from which the first
    // code starts.
    EXPECT_EQ(out[0], 1000);
    EXPECT_EQ(sonvel::AdpcmDecoder::SamplesPerBlock(36, 1), 65);

    // The same block is wrapped in a file, so that the cursor's output can be held against the
    // direct decode: 65 samples of 2 bytes are 130.
    const std::string file = riffWave(chunk("fmt ", fmtBody(0x11, 1, 8000, 36, 4)) +
                                      chunk("fact", le32(65)) + chunk("data", block));
    DecoderHolder wav(sonvel::DecoderMSWavFactory, nullptr, bytesOf(file));
    EXPECT_EQ(wav.params().numSamples, 65);
    const std::vector<uint8_t> decoded = wav.decodeAll();
    ASSERT_EQ(decoded.size(), 130u);
    EXPECT_EQ(std::memcmp(decoded.data(), out, 130), 0);
}

TEST_F(ImaAdpcmTest, OnlyWholeGroupsOfAShortBlockAreDecoded)
{
    // Header plus 6 code bytes: one whole group of 4 bytes (8 samples), 2 bytes left over.
    std::string block = sonveltest::le16(0) + std::string(2, '\0') + "\x77\x77\x77\x77\x11\x22";
    sonvel::AdpcmState state;
    int16_t out[17];
    // One sample from the header and 8 from the whole group make 9; the two bytes left over add
    // nothing.
    EXPECT_EQ(sonvel::AdpcmDecoder::DecodeBlock(reinterpret_cast<const uint8_t*>(block.data()),
                                                static_cast<int>(block.size()), 1, &state, out),
              9);
    // Three bytes do not even hold the 4-byte header of a mono block, so there are no samples.
    EXPECT_EQ(sonvel::AdpcmDecoder::DecodeBlock(reinterpret_cast<const uint8_t*>(block.data()), 3,
                                                1, &state, out),
              0);
}

TEST_F(ImaAdpcmTest, CodesFollowTheStandardStepTables)
{
    sonvel::AdpcmState state;
    state.predictor = 0;
    state.stepIndex = 0;
    // The step at index 0 is 7, and whole-number shifts give 0 + 1 + 3 + 7 = 11. Exact fractions
    // would come to 13.
    EXPECT_EQ(sonvel::AdpcmDecoder::DecodeCode(state, 7), 11);  // 7/8 + 7/4 + 7/2 + 7 with shifts
    EXPECT_EQ(state.stepIndex, 8);
    // Both limits are met at once: the sum would pass 32767, and the index, which code 7 raises by
    // 8, already stands at its highest value.
    state.predictor = 32760;
    state.stepIndex = 88;
    EXPECT_EQ(sonvel::AdpcmDecoder::DecodeCode(state, 7), 32767);  // clamped
    EXPECT_EQ(state.stepIndex, 88);
    state.predictor = -32760;
    // Code 15 is code 7 with the sign bit set, so the same large step goes down and stops at
    // -32768.
    EXPECT_EQ(sonvel::AdpcmDecoder::DecodeCode(state, 15), -32768);
    state.stepIndex = 0;
    // Code 1 lowers the index by 1, which at 0 has to stay at 0.
    sonvel::AdpcmDecoder::DecodeCode(state, 1);
    EXPECT_EQ(state.stepIndex, 0);
}

TEST_F(ImaAdpcmTest, AStepIndexBeyondTheTableIsClamped)
{
    // The header asks for step index 255 where the last valid one is 88. A code lowers the index
    // by at most 1, so after these 8 codes an unclamped index would still be 247 or more and fail
    // the check below.
    const std::string block =
        sonveltest::le16(5) + "\xff" + std::string(1, '\0') + "\x01\x02\x03\x04";
    sonvel::AdpcmState state;
    int16_t out[9];
    ASSERT_EQ(sonvel::AdpcmDecoder::DecodeBlock(reinterpret_cast<const uint8_t*>(block.data()), 8,
                                                1, &state, out),
              9);
    EXPECT_LE(state.stepIndex, 88);
}

TEST_F(ImaAdpcmTest, LoopingRestartsAtTheFirstSample)
{
    const std::vector<uint8_t> expected = sonveltest::readBytes(fixture("ima_1_22050.ref"));
    DecoderHolder wav(sonvel::DecoderMSWavFactory, nullptr, fixture("ima_1_22050.wav"));
    wav.cursor->SetLoop(true);
    const int frames = wav.params().numSamples;
    // One request for 100 frames more than the sound has: the cursor must wrap inside the call and
    // still fill the buffer completely.
    std::vector<uint8_t> out(static_cast<size_t>(frames + 100) * 2);
    ASSERT_EQ(wav.cursor->Decode(out.data(), static_cast<int>(out.size())),
              static_cast<int>(out.size()));
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + frames * 2, expected.begin()));
    EXPECT_TRUE(std::equal(out.begin() + frames * 2, out.end(), expected.begin()));
    EXPECT_TRUE(wav.cursor->HasData());
}

// A loop that starts in the block last decoded takes its frames from that block again: a sound
// shorter than its block wraps at every frame or so and reads (and decodes) the block once. The
// frames are those a plain decode of every block gives.
TEST_F(ImaAdpcmTest, ALoopStartingInTheDecodedBlockDecodesItOnce)
{
    struct Case {
        const char* what;
        int channels;
        int blocks;
        int frames;
        int blockReads;  // over the three requests
    };
    const int mono = sonvel::AdpcmDecoder::SamplesPerBlock(kBlockBytes, 1);
    const Case cases[] = {
        {"one frame", 1, 1, 1, 1},
        {"three frames", 1, 1, 3, 1},
        {"one stereo frame", 2, 1, 1, 1},
        {"the whole block", 1, 1, mono, 1},
        // The loop start is not in the block last decoded: the wrap reads block 0 again.
        {"two blocks", 1, 2, mono + 5, 3},
    };
    // Three requests make 15000 frames. The two-block sound has 7993 + 5 = 7998 frames: it reads
    // block 0, block 1 at frame 7993, and block 0 again at the wrap. The second pass then stops at
    // frame 7002, before block 1, which gives the 3 reads expected above.
    constexpr int kRequestFrames = 5000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int perBlock = sonvel::AdpcmDecoder::SamplesPerBlock(kBlockBytes, c.channels);
        // The same data with a fact count covering all of it gives the reference; the looped file
        // differs only in its smaller count, so its track is the front part of this decode.
        DecoderHolder plain(sonvel::DecoderMSWavFactory, nullptr,
                            bytesOf(blocksFile(c.channels, c.blocks, perBlock * c.blocks)));
        const std::vector<int16_t> every = sonveltest::samplesOf(plain.decodeAll());
        ASSERT_EQ(every.size(), static_cast<size_t>(perBlock * c.blocks * c.channels));
        const std::vector<int16_t> track(every.begin(), every.begin() + c.frames * c.channels);

        sonveltest::StreamHolder source(bytesOf(blocksFile(c.channels, c.blocks, c.frames)));
        // Decoder and cursor are made by hand here so that the counter can stand between them and
        // the stream.
        CountingCursor counting(source.cursor);
        sonvel::DecoderInterface* decoder = sonvel::DecoderMSWavFactory(nullptr);
        sonvel::DecoderCursorInterface* cursor = decoder->CreateNewCursor(&counting);
        ASSERT_EQ(cursor->GetTrackParams().numSamples, c.frames);
        cursor->SetLoop(true);
        // Making the cursor has read the WAV header through the counter; from here on only block
        // reads add up.
        counting.bytesRead = 0;
        std::vector<int16_t> looped;
        std::vector<int16_t> request(static_cast<size_t>(kRequestFrames * c.channels));
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(cursor->Decode(request.data(), static_cast<int>(request.size()) * 2),
                      static_cast<int>(request.size()) * 2);
            looped.insert(looped.end(), request.begin(), request.end());
        }
        for (size_t i = 0; i < looped.size(); ++i)
            ASSERT_EQ(looped[i], track[i % track.size()]) << "sample " << i;
        EXPECT_EQ(counting.bytesRead, static_cast<long long>(c.blockReads) * kBlockBytes);

        // Seeks into the decoded block read nothing.
        const long long before = counting.bytesRead;
        // The two-block sound stands at frame 7002, in block 0, after the loop above. Seeking to 0
        // therefore costs nothing, while frame 7997 needs block 1 and its 4000 bytes.
        for (unsigned sample : {0u, static_cast<unsigned>(c.frames - 1)}) {
            ASSERT_EQ(cursor->Seek(sample), 0);
            ASSERT_EQ(cursor->Decode(request.data(), c.channels * 2), c.channels * 2);
            EXPECT_TRUE(std::equal(request.begin(), request.begin() + c.channels,
                                   track.begin() + sample * c.channels))
                << sample;
        }
        // (The last frame of the two-block sound lies in the other block.)
        EXPECT_EQ(counting.bytesRead - before, c.blocks == 1 ? 0 : kBlockBytes);
        // The cursor goes before the decoder that made it, and both before the streams declared
        // above.
        decoder->DestroyCursor(cursor);
        sonvel::Delete(decoder);
    }
}

TEST_F(ImaAdpcmTest, AMisfitBlockSizeIsReportedAndDecodingGoesOn)
{
    // Three channels, block align 13: (13 - 12) x 2 is not a multiple of 3.
    std::string block(13, '\0');
    testsupport::LogCapture log;
    const std::string file = riffWave(chunk("fmt ", fmtBody(0x11, 3, 8000, 13, 4)) +
                                      chunk("fact", le32(1)) + chunk("data", block));
    DecoderHolder wav(sonvel::DecoderMSWavFactory, nullptr, bytesOf(file));
    EXPECT_EQ(wav.params().channels, 3);
    // The misfit is only reported: the cursor still has its 3 channels and decodes.
    EXPECT_EQ(log.texts(), std::vector<std::string>{
                               "Block size of adpcm is not compatible with 3 channels, may cause "
                               "seek issues\n"});
    EXPECT_EQ(log.records()[0].priority, 4);
    // One frame of 3 channels x 2 bytes, and its samples are the ones the three headers hold.
    EXPECT_EQ(wav.decodeAll().size(), 6u);
}

TEST_F(ImaAdpcmTest, AFactCountBeyondTheDataEndsWithTheData)
{
    // 4 header bytes and 32 code bytes: 65 frames, against the 100000 the fact chunk claims.
    std::string block = sonveltest::le16(0) + std::string(2, '\0') + std::string(32, '\x35');
    const std::string file = riffWave(chunk("fmt ", fmtBody(0x11, 1, 8000, 36, 4)) +
                                      chunk("fact", le32(100000)) + chunk("data", block));
    DecoderHolder wav(sonvel::DecoderMSWavFactory, nullptr, bytesOf(file));
    EXPECT_EQ(wav.decodeAll().size(), 130u);
    EXPECT_FALSE(wav.cursor->HasData());
    wav.cursor->SetLoop(true);
    std::vector<uint8_t> out(1000);
    // 1000 bytes are 500 frames, seven whole passes of 65 and 45 frames more. The wrap has to come
    // where the data ends, as the claimed count is never reached.
    EXPECT_EQ(wav.cursor->Decode(out.data(), 1000), 1000);  // loops over the 65 frames it has
}

}  // namespace
