/*
 * Checks the WAV decoder from chunk parsing to sample output, with fixture files and with RIFF
 * files assembled in memory. Most tests build a holder, read the track parameters that came from
 * the fmt, fact and data chunks, and then decode or seek through the cursor. Data chunks form one
 * continuous run of frames, which seeks, loops and frame counts have to respect. Refused files
 * report 0 channels and leave a log line: a warning for bad chunk contents, an assertion line when
 * no subdecoder could be set up.
 */
#include "decoders/DecoderMSWav.h"

#include <gmock/gmock.h>

#include <fstream>

#include "decoders/SonvelMSWavSubDecoder.h"
#include "testsupport/LogCapture.h"
#include "testsupport/sonvel/SonvelTestSupport.h"

namespace {

using sonveltest::bytesOf;
using sonveltest::chunk;
using sonveltest::DecoderHolder;
using sonveltest::fixture;
using sonveltest::fmtBody;
using sonveltest::le16;
using sonveltest::le32;
using sonveltest::riffWave;

using DecoderMSWavTest = sonveltest::SonvelTest;

// 16-bit samples 0, 1, 2, ... as little-endian bytes.
std::string ramp(int samples, int start = 0)
{
    // Each sample's value is its own index plus start, so decoded bytes reveal their position:
    // ramp(2, 5000) holds the samples 5000 and 5001. The cast to uint16_t wraps larger values.
    std::string out;
    for (int i = 0; i < samples; ++i)
        out += le16(static_cast<unsigned>(static_cast<uint16_t>(start + i)));
    return out;
}

// Adds just the RIFF wrapper; the sample format is whatever the caller's fmt chunk says.
std::vector<uint8_t> pcm16(const std::string& chunks)
{
    return bytesOf(riffWave(chunks));
}

// One fixture's source format. The three values also form its file name, so 8, 1, 22050 selects
// pcm_8_1_22050.
struct SoxCase {
    int bits;
    int channels;
    int rate;
};

// Joins the shared fixture with gtest's parameter interface, so that each SoxCase runs as a test
// of its own.
class SoxPcmTest : public sonveltest::SonvelTest, public ::testing::WithParamInterface<SoxCase> {};

TEST_P(SoxPcmTest, DecodesByteIdenticalToSoxFromMemoryAndFile)
{
    const SoxCase c = GetParam();
    const std::string name = "pcm_" + std::to_string(c.bits) + "_" + std::to_string(c.channels) +
                             "_" + std::to_string(c.rate);
    // The expected audio is 16-bit for the 8-bit sources too, so those cases also cover the
    // widening of samples.
    const std::vector<uint8_t> expected = sonveltest::readBytes(fixture(name + ".s16"));
    const std::string path = fixture(name + ".wav");
    // A byte vector makes the holder stream from memory, a path string from the file; both must
    // give the same audio.
    DecoderHolder fromMemory(sonvel::DecoderMSWavFactory, nullptr, sonveltest::readBytes(path));
    DecoderHolder fromFile(sonvel::DecoderMSWavFactory, nullptr, path);
    for (DecoderHolder* wav : {&fromMemory, &fromFile}) {
        ASSERT_NE(wav->cursor, nullptr);
        EXPECT_EQ(wav->decoder->GetType(), sonvel::SONVEL_DECODER_MSWAV);
        EXPECT_EQ(wav->params().channels, c.channels);
        EXPECT_EQ(wav->params().sampleRate, c.rate);
        EXPECT_EQ(wav->params().bitsPerSample, 16);
        // Two bytes per sample and channel: 400 bytes of stereo would be 100 frames.
        EXPECT_EQ(wav->params().numSamples, static_cast<int>(expected.size()) / (2 * c.channels));
        EXPECT_TRUE(wav->cursor->HasData());
        // Each request covers 500 frames, whatever the channel count.
        EXPECT_TRUE(wav->decodeAll(1000 * c.channels) == expected);
        EXPECT_FALSE(wav->cursor->HasData());
    }
}

INSTANTIATE_TEST_SUITE_P(Sox, SoxPcmTest,
                         ::testing::Values(SoxCase{8, 1, 22050}, SoxCase{8, 2, 22050},
                                           SoxCase{8, 1, 44100}, SoxCase{8, 2, 44100},
                                           SoxCase{16, 1, 22050}, SoxCase{16, 2, 22050},
                                           SoxCase{16, 1, 44100}, SoxCase{16, 2, 44100}),
                         [](const ::testing::TestParamInfo<SoxCase>& info) {
                             // gtest accepts only letters, digits and underscores in these names
                             // and needs them unique; the first case becomes 8bit_1ch_22050.
                             return std::to_string(info.param.bits) + "bit_" +
                                    std::to_string(info.param.channels) + "ch_" +
                                    std::to_string(info.param.rate);
                         });

TEST_F(DecoderMSWavTest, LongFmtChunksPadBytesAndOtherChunksAreWalkedOver)
{
    // The additions make fmt chunks of 18 and 20 bytes. The parser has to use the chunk's size to
    // find the next one, not the 16 bytes it needs. The sized constructor is needed for the zero
    // bytes, as a literal would end at the first.
    for (const std::string& extra : {std::string(2, '\0'), std::string(4, '\x7f')}) {
        const std::string chunks = chunk("fmt ", fmtBody(1, 1, 8000, 2, 16) + extra) +
                                   chunk("LIST", "odd") +  // 3 bytes and a pad byte
                                   chunk("fact", le32(10) + "more") + chunk("data", ramp(10));
        DecoderHolder wav(sonvel::DecoderMSWavFactory, nullptr, pcm16(chunks));
        EXPECT_EQ(wav.params().channels, 1);
        EXPECT_EQ(wav.params().sampleRate, 8000);
        EXPECT_EQ(wav.params().numSamples, 10);
        EXPECT_EQ(wav.decodeAll(), bytesOf(ramp(10)));
    }
}

// Sample values rise without a break across both data chunks, so frame n starts with the value 2n.
// That makes any skipped or repeated bytes at the chunk border visible.
TEST_F(DecoderMSWavTest, SeveralDataChunksPlayInOrderAndSeeksCrossThem)
{
    // Two stereo data chunks of 1,000 and 3,000 frames, with another chunk between them.
    const std::string chunks = chunk("fmt ", fmtBody(1, 2, 22050, 4, 16)) +
                               chunk("data", ramp(2000)) + chunk("junk", "xyz") +
                               chunk("data", ramp(6000, 2000));
    DecoderHolder wav(sonvel::DecoderMSWavFactory, nullptr, pcm16(chunks));
    ASSERT_EQ(wav.params().numSamples, 4000);
    // 333 does not divide 1,000: three requests end at frame 999, and the fourth meets the border
    // between the chunks.
    EXPECT_EQ(wav.decodeAll(4 * 333), bytesOf(ramp(8000)));

    auto* cursor = wav.cursor;
    ASSERT_EQ(cursor->Seek(2500), 0);
    std::vector<uint8_t> frame(4);
    ASSERT_EQ(cursor->Decode(frame.data(), 4), 4);
    EXPECT_EQ(frame, bytesOf(ramp(2, 5000)));  // 1,500 frames into the second chunk
    ASSERT_EQ(cursor->Seek(1000), 0);          // exactly the second chunk's start
    ASSERT_EQ(cursor->Decode(frame.data(), 4), 4);
    EXPECT_EQ(frame, bytesOf(ramp(2, 2000)));
    // Frame 999 is the first chunk's last and holds 1998 and 1999; the second frame must come from
    // the next data chunk, with 2000 and 2001.
    ASSERT_EQ(cursor->Seek(999), 0);
    std::vector<uint8_t> across(8);
    ASSERT_EQ(cursor->Decode(across.data(), 8), 8);
    EXPECT_EQ(across, bytesOf(ramp(4, 1998)));
    // Seeking to the frame count itself is allowed and leaves the cursor at its end; one frame
    // further is refused.
    EXPECT_EQ(cursor->Seek(4000), 0);
    EXPECT_FALSE(cursor->HasData());
    EXPECT_EQ(cursor->Seek(4001), -1);
}

TEST_F(DecoderMSWavTest, FramesPlayedCountsAcrossChunksAfterASeek)
{
    const std::string chunks = chunk("fmt ", fmtBody(1, 2, 22050, 4, 16)) +
                               chunk("data", ramp(2000)) + chunk("data", ramp(6000, 2000));
    const std::string bytes = riffWave(chunks);
    // Works without a decoder cursor: the header is parsed from this stream and the PCM subdecoder
    // is built on it directly, since the test reads the subdecoder's own frame counter.
    sonveltest::StreamHolder source(bytesOf(bytes));
    sonvel::DecoderMSWav decoder;
    const sonvel::WaveChunk* parsed = decoder.GetHeader(source.cursor);
    ASSERT_NE(parsed, nullptr);
    sonvel::SonvelMSWavSubDecoderPCM pcm(source.cursor, *parsed);
    ASSERT_EQ(pcm.Seek(2500), 0);
    EXPECT_EQ(pcm.GetFramesPlayed(), 2500);
    std::vector<uint8_t> out(400);
    // 400 bytes are 100 stereo frames, which takes the counter from 2,500 to 2,600. The position
    // counts from the start of the first data chunk, not from the chunk that was sought.
    EXPECT_EQ(pcm.Decode(out.data(), 400), 400);
    EXPECT_EQ(pcm.GetFramesPlayed(), 2600);
}

TEST_F(DecoderMSWavTest, RequestsShorterThanAFrameGiveNothing)
{
    const std::string chunks = chunk("fmt ", fmtBody(1, 2, 22050, 4, 16)) + chunk("data", ramp(8));
    DecoderHolder wav(sonvel::DecoderMSWavFactory, nullptr, pcm16(chunks));
    std::vector<uint8_t> out(8);
    // A frame is 4 bytes here, so 3 bytes cannot hold one, and 0 is returned although data
    // remains.
    EXPECT_EQ(wav.cursor->Decode(out.data(), 3), 0);
    EXPECT_EQ(wav.cursor->Decode(out.data(), 7), 4);  // cut to whole frames
}

TEST_F(DecoderMSWavTest, LoopingWrapsAroundInsideOneRequest)
{
    // Five mono samples over two chunks, 10 bytes in all, so a pass has to cross a chunk border
    // before it wraps.
    const std::string chunks = chunk("fmt ", fmtBody(1, 1, 8000, 2, 16)) + chunk("data", ramp(3)) +
                               chunk("data", ramp(2, 3));
    DecoderHolder wav(sonvel::DecoderMSWavFactory, nullptr, pcm16(chunks));
    wav.cursor->SetLoop(true);
    std::vector<uint8_t> out(24);
    // 24 bytes are 12 samples: two full passes of 5 and the first 2 of a third.
    ASSERT_EQ(wav.cursor->Decode(out.data(), 24), 24);
    EXPECT_EQ(out, bytesOf(ramp(5) + ramp(5) + ramp(2)));
    EXPECT_TRUE(wav.cursor->HasData());
    wav.cursor->SetLoop(false);
    // The cursor stands after sample 2, so without looping the remaining 3 samples give 6 bytes.
    EXPECT_EQ(wav.cursor->Decode(out.data(), 24), 6);
    EXPECT_EQ(wav.cursor->Decode(out.data(), 24), 0);
    EXPECT_FALSE(wav.cursor->HasData());
    wav.cursor->SetLoop(true);
    EXPECT_TRUE(wav.cursor->HasData());  // rewound
}

TEST_F(DecoderMSWavTest, EveryCursorPositionsItsOwnStream)
{
    const std::vector<uint8_t> bytes = sonveltest::readBytes(fixture("pcm_16_2_22050.wav"));
    DecoderHolder wav(sonvel::DecoderMSWavFactory, nullptr, bytes);
    // The second cursor gets a stream of its own over the same bytes. Its position has to stay at
    // the start while the first cursor seeks.
    sonveltest::StreamHolder second(bytes);
    sonvel::DecoderCursorInterface* other = wav.decoder->CreateNewCursor(second.cursor);
    std::vector<uint8_t> a(400);
    std::vector<uint8_t> b(400);
    wav.cursor->Seek(1000);
    ASSERT_EQ(wav.cursor->Decode(a.data(), 400), 400);
    ASSERT_EQ(other->Decode(b.data(), 400), 400);
    const std::vector<uint8_t> expected = sonveltest::readBytes(fixture("pcm_16_2_22050.s16"));
    // 1,000 stereo frames of 4 bytes put the expected data at byte 4,000.
    EXPECT_TRUE(std::equal(a.begin(), a.end(), expected.begin() + 4000));
    EXPECT_TRUE(std::equal(b.begin(), b.end(), expected.begin()));
    // The extra cursor goes back to the decoder that made it, while that decoder and its stream
    // still exist.
    wav.decoder->DestroyCursor(other);
}

TEST_F(DecoderMSWavTest, ExtensibleFilesAreRefused)
{
    for (const char* name : {"ext_24bit.wav", "ext_4ch.wav"}) {
        SCOPED_TRACE(name);
        testsupport::LogCapture log;
        DecoderHolder wav(sonvel::DecoderMSWavFactory, nullptr, fixture(name));
        EXPECT_EQ(wav.params().channels, 0);
        const auto records = log.records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].priority, 6);
        EXPECT_EQ(records[0].tag, "SONVEL");
        // The source line number in the middle of the text changes with edits to the decoder, so
        // the text before and after it is compared separately.
        EXPECT_TRUE(records[0].text.rfind("Assertion failed (DecoderMSWavCursor:", 0) == 0)
            << records[0].text;
        EXPECT_TRUE(records[0].text.find("): Could not initialize MSWav subdecoder\n") !=
                    std::string::npos)
            << records[0].text;
    }
}

TEST_F(DecoderMSWavTest, AFileThatDoesNotStartWithRiffHasNoSubDecoder)
{
    const std::string body = chunk("fmt ", fmtBody(1, 1, 8000, 2, 16)) + chunk("data", ramp(4));
    testsupport::LogCapture log;
    // A complete fmt and data pair follows, so the missing RIFF start is what stops the file from
    // being read.
    DecoderHolder wav(sonvel::DecoderMSWavFactory, nullptr, bytesOf(chunk("LIST", "x") + body));
    EXPECT_EQ(wav.params().channels, 0);
    EXPECT_TRUE(log.containsFragment("Could not initialize MSWav subdecoder"));
    std::vector<uint8_t> out(8);
    // Drops the lines logged at creation, so that the three counted below come from the calls that
    // follow.
    log.clear();
    EXPECT_EQ(wav.cursor->Decode(out.data(), 8), 0);
    EXPECT_EQ(wav.cursor->Seek(0), -1);
    wav.cursor->SetLoop(true);
    // HasData answers false without logging: the calls after the clear are four, the lines three.
    EXPECT_FALSE(wav.cursor->HasData());
    const auto texts = log.texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_NE(texts[0].find("(Decode:"), std::string::npos);
    EXPECT_NE(texts[0].find("): Not MSWav subdecoder, cannot decode\n\n"), std::string::npos);
    EXPECT_NE(texts[1].find("(Seek:"), std::string::npos);
    EXPECT_NE(texts[1].find("): Not MSWav subdecoder, cannot Seek\n\n"), std::string::npos);
    EXPECT_NE(texts[2].find("(SetLoop:"), std::string::npos);
    EXPECT_NE(texts[2].find("): Not MSWav subdecoder, cannot SetLoop\n\n"), std::string::npos);
}

// One refused file: what labels the case in failure output, log is the complete line it has to
// produce.
struct BadWav {
    const char* what;
    std::string bytes;
    const char* log;
};

TEST_F(DecoderMSWavTest, BadFilesFailWithALogLine)
{
    const std::string data = chunk("data", ramp(8));
    const std::string fmt = chunk("fmt ", fmtBody(1, 1, 8000, 2, 16));
    // An IMA ADPCM format (tag 0x11) with blocks of 36 bytes: 4 header bytes and 32 bytes of 4-bit
    // codes, which makes 1 + 64 = 65 samples.
    const std::string ima = chunk("fmt ", fmtBody(0x11, 1, 8000, 36, 4));
    // Cases that test other IMA rules include this chunk, since its absence is a refusal of its
    // own.
    const std::string fact = chunk("fact", le32(65));
    // The RIFF header takes 12 bytes and a plain fmt chunk 8 + 16, so the first chunk is at byte
    // 12 and the next at 36. Each case breaks one rule: stereo IMA needs 4 header bytes per
    // channel, so a block of 7 is one short, while 360 bytes are ample for 9 channels and leave
    // the channel limit to refuse. The size 0xFFFFFFF0 added to the data start at 44 would wrap to
    // 28 in 32 bits and seem to fit.
    const BadWav cases[] = {
        {"fmt chunk of 14 bytes",
         riffWave(chunk("fmt ", fmtBody(1, 1, 8000, 2, 16).substr(0, 14)) + data),
         "DecoderMSWav::ParseFile: fmt chunk shorter than 16 bytes at byte 12\n"},
        {"fmt chunk cut by the end of the file", riffWave("fmt " + le32(16) + "abc"),
         "DecoderMSWav::ParseFile: fmt chunk shorter than 16 bytes at byte 12\n"},
        {"zero channels", riffWave(chunk("fmt ", fmtBody(1, 0, 8000, 2, 16)) + data),
         "DecoderMSWavCursor: 0 channels\n"},
        {"zero bits", riffWave(chunk("fmt ", fmtBody(1, 1, 8000, 2, 0)) + data),
         "DecoderMSWavCursor: 0 bits per sample\n"},
        {"PCM block align too small", riffWave(chunk("fmt ", fmtBody(1, 2, 8000, 2, 16)) + data),
         "DecoderMSWavCursor: block align too small for the channels\n"},
        {"PCM block align zero", riffWave(chunk("fmt ", fmtBody(1, 1, 8000, 0, 16)) + data),
         "DecoderMSWavCursor: block align too small for the channels\n"},
        {"IMA block align too small",
         riffWave(chunk("fmt ", fmtBody(0x11, 2, 8000, 7, 4)) + fact + data),
         "DecoderMSWavCursor: block align too small for the channels\n"},
        {"IMA with 9 channels",
         riffWave(chunk("fmt ", fmtBody(0x11, 9, 8000, 360, 4)) + fact + data),
         "DecoderMSWavCursor: more than 8 IMA ADPCM channels\n"},
        {"data size beyond the file", riffWave(fmt + "data" + le32(1000) + ramp(8)),
         "DecoderMSWav::ParseFile: data chunk larger than the file at byte 36\n"},
        {"data size near 4 GB", riffWave(fmt + "data" + le32(0xFFFFFFF0u) + ramp(8)),
         "DecoderMSWav::ParseFile: data chunk larger than the file at byte 36\n"},
        {"no data chunk", riffWave(fmt + chunk("LIST", "info")),
         "DecoderMSWavCursor: no data chunk\n"},
        {"IMA without fact chunk", riffWave(ima + data),
         "DecoderMSWavCursor: IMA ADPCM without a fact chunk\n"},
        {"fact chunk of 2 bytes", riffWave(ima + chunk("fact", "ab") + data),
         "DecoderMSWav::ParseFile: fact chunk shorter than 4 bytes at byte 36\n"},
    };
    for (const BadWav& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::LogCapture log;
        DecoderHolder wav(sonvel::DecoderMSWavFactory, nullptr, bytesOf(c.bytes));
        ASSERT_NE(wav.cursor, nullptr);
        EXPECT_EQ(wav.params().channels, 0);
        EXPECT_EQ(wav.params().numSamples, 0);
        // Comparing the whole list also proves that one refusal does not set off further log
        // lines.
        EXPECT_EQ(log.texts(), std::vector<std::string>{c.log});
        // These are warnings, unlike the error-level assertion for a file without a subdecoder.
        EXPECT_EQ(log.records()[0].priority, 5);
        EXPECT_FALSE(wav.cursor->HasData());
    }
}

TEST_F(DecoderMSWavTest, TruncatedFilesNeverReadOutside)
{
    // The fixture: RIFF header, "fmt " at 12 (20 bytes), "fact" at 40, "data" at 52. A file cut
    // anywhere is refused for what it lacks, and its cursor gives nothing: no sample comes from
    // beyond the bytes it has.
    const std::string whole = testsupport::readFile(fixture("ima_2_44100.wav"));
    const char* const notWave = "Could not initialize MSWav subdecoder\n";
    const char* const fmtCut =
        "DecoderMSWav::ParseFile: fmt chunk shorter than 16 bytes at byte 12\n";
    const char* const noData = "DecoderMSWavCursor: no data chunk\n";
    const char* const dataCut =
        "DecoderMSWav::ParseFile: data chunk larger than the file at byte 52\n";
    // The lengths sit around the borders of the chunks. At 35 the fmt body, which starts at 20,
    // has 15 of its 16 required bytes. At 59 the data chunk's 8-byte header lacks its last byte,
    // so no data chunk is found; at 60 the header is complete and its size exceeds the file.
    const struct {
        size_t length;
        const char* refusal;  // what the first line logged says
    } cuts[] = {{0, "Not MSWav subdecoder, cannot decode\n"},
                {4, notWave},
                {11, notWave},
                {12, notWave},
                {20, fmtCut},
                {35, fmtCut},
                {44, noData},
                {59, noData},
                {60, dataCut},
                {61, dataCut},
                {600, dataCut},
                {whole.size() - 1, dataCut}};
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.length);
        testsupport::LogCapture log;
        DecoderHolder wav(sonvel::DecoderMSWavFactory, nullptr,
                          bytesOf(whole.substr(0, cut.length)));
        // For the empty file the expected first line comes from this decoding, not from creating
        // the cursor.
        if (wav.cursor) {
            EXPECT_TRUE(wav.decodeAll().empty());
        }
        const std::vector<std::string> lines = log.texts();
        ASSERT_FALSE(lines.empty());
        // Assertion lines carry a source line number, so the refusal is looked for inside.
        EXPECT_THAT(lines[0], ::testing::HasSubstr(cut.refusal));
    }
}

TEST_F(DecoderMSWavTest, OutOfMemoryGivesNoSource)
{
    const std::vector<uint8_t> bytes = sonveltest::readBytes(fixture("ima_1_22050.wav"));
    std::vector<uint8_t> expected;
    {
        // Decodes once without a limit to get the bytes that a cursor must give when its
        // allocations succeed.
        DecoderHolder unlimited(sonvel::DecoderMSWavFactory, nullptr, bytes);
        ASSERT_NE(unlimited.cursor, nullptr);
        expected.resize(1024);
        ASSERT_EQ(unlimited.cursor->Decode(expected.data(), 1024), 1024);
    }
    testsupport::LogCapture log;
    // Each allocation the cursor needs fails in turn: that gives no cursor or a cursor that has
    // no data, until the cursor has all it needs and decodes as with unlimited memory.
    int refused = 0;
    int decoded = 0;
    // Each round starts with a new stream and decoder and allows one more allocation than the
    // round before.
    for (long successes = 0; successes < 8; ++successes) {
        SCOPED_TRACE(successes);
        sonveltest::StreamHolder source(bytes);
        sonvel::DecoderInterface* decoder = sonvel::DecoderMSWavFactory(nullptr);
        ASSERT_NE(decoder, nullptr);
        {
            // The limit starts after the stream and decoder exist, so it affects just the creation
            // of the cursor and its decoding. The block ends it before the decoder is deleted.
            testsupport::SonvelAllocationFailure noMemory(successes);
            sonvel::DecoderCursorInterface* cursor = decoder->CreateNewCursor(source.cursor);
            std::vector<uint8_t> out(1024);
            const int got = cursor ? cursor->Decode(out.data(), 1024) : 0;
            if (got == 0) {
                // More memory must not bring a failure back: once a round has decoded, a later
                // refusal is an error.
                EXPECT_EQ(decoded, 0) << "a refusal after a cursor that decoded";
                EXPECT_TRUE(!cursor || !cursor->HasData());
                ++refused;
            } else {
                EXPECT_EQ(got, 1024);
                EXPECT_TRUE(out == expected);
                ++decoded;
            }
            if (cursor)
                decoder->DestroyCursor(cursor);
        }
        sonvel::Delete(decoder);
    }
    // Both outcomes have to occur. Without a refusal no allocation was tested, and without a
    // decode eight rounds were too few to reach success.
    EXPECT_GT(refused, 0);
    EXPECT_GT(decoded, 0);
}

}  // namespace
