/*
 * Checks the Musepack decoder against reference audio and against damaged or foreign input. A
 * holder builds the stream, decoder and cursor from a fixture path or from bytes; the tests then
 * read the track parameters and pull 16-bit PCM through the cursor. Input that cannot be opened
 * still yields a cursor, one with 0 channels and no data, so the tests look at the channel count
 * to tell failure from success. Decoding advances the cursor, hence the Seek(0) before a test
 * plays the same cursor again.
 */
#include "decoders/DecoderMPC8.h"

#include "decoders/DecoderMSWav.h"
#include "testsupport/LogCapture.h"
#include "testsupport/sonvel/SonvelTestSupport.h"

namespace {

using sonveltest::bytesOf;
using sonveltest::DecoderHolder;
using sonveltest::fixture;
using sonveltest::samplesOf;

using DecoderMPC8Test = sonveltest::SonvelTest;

// mpcdec's decode of a fixture, read back from its WAV file.
std::vector<int16_t> mpcdecReference(const std::string& name, int* channels)
{
    // The reference passes through the WAV decoder, so a fault there would show up as a mismatch
    // in the Musepack test.
    DecoderHolder wav(sonvel::DecoderMSWavFactory, nullptr, fixture(name + ".wav"));
    *channels = wav.params().channels;
    return samplesOf(wav.decodeAll());
}

TEST_F(DecoderMPC8Test, MatchesMpcdecInLengthAndWithinOneStep)
{
    for (const char* name : {"mpc_1_44100", "mpc_2_44100"}) {
        SCOPED_TRACE(name);
        int channels = 0;
        const std::vector<int16_t> reference = mpcdecReference(name, &channels);
        DecoderHolder mpc(sonvel::DecoderMPC8Factory, nullptr, fixture(std::string(name) + ".mpc"));
        EXPECT_EQ(mpc.decoder->GetType(), sonvel::SONVEL_DECODER_MPC8);
        EXPECT_EQ(mpc.params().channels, channels);
        EXPECT_EQ(mpc.params().sampleRate, 44100);
        EXPECT_EQ(mpc.params().bitsPerSample, 16);
        // numSamples counts frames, not single values: a stereo reference of 2,000 values stands
        // for 1,000 frames.
        EXPECT_EQ(static_cast<size_t>(mpc.params().numSamples), reference.size() / channels);
        // Each request asks for 1,000 frames of 2-byte samples.
        const std::vector<int16_t> decoded = samplesOf(mpc.decodeAll(1000 * 2 * channels));
        ASSERT_EQ(decoded.size(), reference.size());
        int worst = 0;
        // The subtraction is done in int, so even samples at opposite ends of the 16-bit range
        // cannot overflow.
        for (size_t i = 0; i < decoded.size(); ++i)
            worst = std::max(worst, std::abs(decoded[i] - reference[i]));
        EXPECT_LE(worst, 1);
        EXPECT_FALSE(mpc.cursor->HasData());
    }
}

TEST_F(DecoderMPC8Test, ASampleRateSettingReplacesTheFilesRate)
{
    // The setting changes the reported rate alone; the frame count and the decoded bytes have to
    // stay those of the plain cursor.
    sonvel::DecoderMPC8Params params = {22050};
    DecoderHolder overridden(sonvel::DecoderMPC8Factory, &params, fixture("mpc_2_44100.mpc"));
    DecoderHolder plain(sonvel::DecoderMPC8Factory, nullptr, fixture("mpc_2_44100.mpc"));
    EXPECT_EQ(overridden.params().sampleRate, 22050);
    EXPECT_EQ(overridden.params().numSamples, plain.params().numSamples);
    EXPECT_TRUE(overridden.decodeAll() == plain.decodeAll());  // not resampled

    // A rate of 0 counts as not set, and the file's own rate applies.
    sonvel::DecoderMPC8Params unset = {0};
    DecoderHolder zero(sonvel::DecoderMPC8Factory, &unset, fixture("mpc_2_44100.mpc"));
    EXPECT_EQ(zero.params().sampleRate, 44100);
}

TEST_F(DecoderMPC8Test, ALoopingCursorEndsTheRequestAtTheEndAndStartsOver)
{
    DecoderHolder mpc(sonvel::DecoderMPC8Factory, nullptr, fixture("mpc_2_44100.mpc"));
    const std::vector<uint8_t> all = mpc.decodeAll();
    const int total = mpc.params().numSamples;
    ASSERT_EQ(mpc.cursor->Seek(0), 0);
    mpc.cursor->SetLoop(true);
    const int request = 1000;
    // Four bytes make one frame of 16-bit stereo.
    std::vector<uint8_t> out(request * 4);
    int played = 0;
    // Stops with 1 to 1,000 frames left, so the next request reaches the end. With 2,500 frames in
    // total it would leave 500, and that request would return 2,000 bytes.
    while (total - played > request) {
        ASSERT_EQ(mpc.cursor->Decode(out.data(), request * 4), request * 4);
        played += request;
    }
    // This request passes the end: it gives the frames up to it.
    ASSERT_EQ(mpc.cursor->Decode(out.data(), request * 4), (total - played) * 4);
    EXPECT_TRUE(
        std::equal(out.begin(), out.begin() + (total - played) * 4, all.begin() + played * 4));
    // A looping cursor has data even at the end; the next request then starts from the first
    // frame.
    EXPECT_TRUE(mpc.cursor->HasData());
    ASSERT_EQ(mpc.cursor->Decode(out.data(), request * 4), request * 4);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), all.begin()));
}

TEST_F(DecoderMPC8Test, NothingPlaysPastTheSampleCount)
{
    // The header claims 500 frames fewer than the audio holds.
    DecoderHolder whole(sonvel::DecoderMPC8Factory, nullptr, fixture("mpc_2_44100.mpc"));
    DecoderHolder cut(sonvel::DecoderMPC8Factory, nullptr, fixture("mpc_2_44100_short.mpc"));
    ASSERT_EQ(cut.params().numSamples, whole.params().numSamples - 500);
    const std::vector<uint8_t> all = whole.decodeAll();
    // Asks for 1,152 frames at a time, so the last request may reach past the claimed end and has
    // to be cut there.
    const std::vector<uint8_t> shortened = cut.decodeAll(4 * 1152);
    EXPECT_EQ(shortened.size(), static_cast<size_t>(cut.params().numSamples) * 4);
    EXPECT_TRUE(std::equal(shortened.begin(), shortened.end(), all.begin()));
    EXPECT_FALSE(cut.cursor->HasData());
    std::vector<uint8_t> out(64);
    EXPECT_EQ(cut.cursor->Decode(out.data(), 64), 0);
}

TEST_F(DecoderMPC8Test, OnlyTheStartCanBeSought)
{
    DecoderHolder mpc(sonvel::DecoderMPC8Factory, nullptr, fixture("mpc_1_44100.mpc"));
    const std::vector<uint8_t> all = mpc.decodeAll();
    // A refused seek returns -1, and the cursor must still accept the rewind that follows.
    EXPECT_EQ(mpc.cursor->Seek(100), -1);
    EXPECT_EQ(mpc.cursor->Seek(0), 0);
    std::vector<uint8_t> out(3000);
    ASSERT_EQ(mpc.cursor->Decode(out.data(), 3000), 3000);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), all.begin()));
}

TEST_F(DecoderMPC8Test, ShortFilesFailOrPlayWhatTheyHold)
{
    const std::string whole = testsupport::readFile(fixture("mpc_2_44100.mpc"));
    // The cuts run from a single byte to a file that lacks its last three, to stop the decoder in
    // the headers as well as in the audio.
    for (size_t cut : {size_t(1), size_t(3), size_t(4), size_t(6), size_t(10), size_t(20),
                       size_t(40), size_t(100), size_t(1000), whole.size() / 2, whole.size() - 3}) {
        SCOPED_TRACE(cut);
        testsupport::LogCapture log;
        DecoderHolder mpc(sonvel::DecoderMPC8Factory, nullptr, bytesOf(whole.substr(0, cut)));
        ASSERT_NE(mpc.cursor, nullptr);
        // The stream could not be opened: one log line, then a cursor that gives nothing.
        if (mpc.params().channels == 0) {
            EXPECT_EQ(log.texts(),
                      std::vector<std::string>{"DecoderMPC8Cursor: no Musepack stream\n"});
            std::vector<uint8_t> out(64);
            EXPECT_EQ(mpc.cursor->Decode(out.data(), 64), 0);
            EXPECT_FALSE(mpc.cursor->HasData());
            continue;
        }
        // Enough was left to open the stream, so the header's sample count is just an upper limit
        // for what the shortened audio gives.
        EXPECT_LE(mpc.decodeAll().size(), static_cast<size_t>(mpc.params().numSamples) * 4);
        EXPECT_FALSE(mpc.cursor->HasData());
        mpc.cursor->SetLoop(true);
        mpc.decodeAll(4096, 1u << 20);  // loops over what there is, without hanging
    }
}

TEST_F(DecoderMPC8Test, FloatsBecomeSixteenBitsByTruncationAndSaturation)
{
    // The scale is 32,768: 0.5 gives 16,384, while 1.0 gives 32,768, one too many for 16 bits, and
    // is held at 32,767.
    EXPECT_EQ(sonvel::DecoderMPC8Cursor::FloatToShort(1.0f), 32767);
    EXPECT_EQ(sonvel::DecoderMPC8Cursor::FloatToShort(-1.0f), -32768);
    EXPECT_EQ(sonvel::DecoderMPC8Cursor::FloatToShort(1.5f), 32767);
    EXPECT_EQ(sonvel::DecoderMPC8Cursor::FloatToShort(-7.0f), -32768);
    EXPECT_EQ(sonvel::DecoderMPC8Cursor::FloatToShort(0.5f), 16384);
    EXPECT_EQ(sonvel::DecoderMPC8Cursor::FloatToShort(0.99999f), 32767);
    EXPECT_EQ(sonvel::DecoderMPC8Cursor::FloatToShort(-0.00002f), 0);  // towards zero
    // 0.00004 x 32,768 is about 1.31, cut to 1; the line before gives about -0.66, cut to 0.
    EXPECT_EQ(sonvel::DecoderMPC8Cursor::FloatToShort(0.00004f), 1);
}

TEST_F(DecoderMPC8Test, NotMusepackGivesNoChannels)
{
    // The capture has to stand before the holder, since the line is logged while the cursor is
    // being created.
    testsupport::LogCapture log;
    DecoderHolder mpc(sonvel::DecoderMPC8Factory, nullptr, fixture("vorbis_1_22050.ogg"));
    EXPECT_EQ(mpc.params().channels, 0);
    EXPECT_EQ(log.texts(), std::vector<std::string>{"DecoderMPC8Cursor: no Musepack stream\n"});
}

}  // namespace
