/*
 * Checks the Vorbis decoder by comparing what its cursors give with two references: the library's
 * own decode of the same bytes held in memory, and raw PCM stored beside the fixtures. The
 * decoding tests build a decoder and cursor over a fixture or a byte vector, read through the
 * cursor, and compare samples, return values and log lines. Others call the comment header check
 * and the stdio-like functions directly on stream cursors. A log capture is opened before the step
 * that should log, so that its lines can be matched as a complete list.
 */
#include "decoders/DecoderStbVorbis.h"

#include <cmath>

#include "StbVorbisApi.h"
#include "decoders/VorbisCommentCheck.h"
#include "testsupport/LogCapture.h"
#include "testsupport/sonvel/SonvelTestSupport.h"

namespace {

using sonveltest::bytesOf;
using sonveltest::DecoderHolder;
using sonveltest::fixture;
using sonveltest::readBytes;
using sonveltest::samplesOf;

using DecoderStbVorbisTest = sonveltest::SonvelTest;

// The library's own decoding of a file held in memory, without the engine's streams.
std::vector<int16_t> stbMemoryDecode(const std::vector<uint8_t>& file, int* channels)
{
    int error = 0;
    sonvel::stb_vorbis* vorbis =
        sonvel::stb_vorbis_open_memory(file.data(), static_cast<int>(file.size()), &error, nullptr);
    // An ASSERT cannot be used in a function that returns a value, so the null case is reported
    // here and left by hand. The result is then empty and *channels keeps the caller's value.
    EXPECT_NE(vorbis, nullptr) << error;
    if (!vorbis)
        return {};
    *channels = sonvel::stb_vorbis_get_info(vorbis).channels;
    std::vector<int16_t> out;
    std::vector<int16_t> buffer(4096);
    for (;;) {
        // The length passed counts shorts over all channels, while the result counts frames. A
        // stereo buffer of 4096 shorts comes back as at most 2048, and 2048 x 2 shorts are
        // appended.
        const int frames = sonvel::stb_vorbis_get_samples_short_interleaved(
            vorbis, *channels, buffer.data(), static_cast<int>(buffer.size()));
        if (frames <= 0)
            break;
        out.insert(out.end(), buffer.begin(), buffer.begin() + frames * *channels);
    }
    sonvel::stb_vorbis_close(vorbis);
    return out;
}

struct OggCase {
    const char* name;
    int channels;
    int rate;
};

// Each name is the stem of an .ogg and a .raw fixture, so a new entry needs both files.
const OggCase kOggFiles[] = {{"vorbis_1_22050", 1, 22050}, {"vorbis_2_44100", 2, 44100}};

TEST_F(DecoderStbVorbisTest, ReportsTheFormatAndTheExactLength)
{
    for (const OggCase& c : kOggFiles) {
        SCOPED_TRACE(c.name);
        const size_t oggdecBytes = readBytes(fixture(std::string(c.name) + ".raw")).size();
        DecoderHolder ogg(sonvel::DecoderStbVorbisFactory, nullptr,
                          fixture(std::string(c.name) + ".ogg"));
        EXPECT_EQ(ogg.decoder->GetType(), sonvel::SONVEL_DECODER_STB_VORBIS);
        EXPECT_EQ(ogg.params().channels, c.channels);
        EXPECT_EQ(ogg.params().sampleRate, c.rate);
        EXPECT_EQ(ogg.params().bitsPerSample, 16);
        // numSamples counts frames, not single values: 4000 bytes of 16-bit stereo are 4000 / (2 x
        // 2) = 1000.
        EXPECT_EQ(static_cast<size_t>(ogg.params().numSamples), oggdecBytes / (2 * c.channels));
        EXPECT_EQ(ogg.decodeAll(3000 * c.channels).size(), oggdecBytes);
        EXPECT_FALSE(ogg.cursor->HasData());
    }
}

TEST_F(DecoderStbVorbisTest, PcmEqualsTheLibrarysOwnDecodeAndIsCloseToOggdec)
{
    for (const OggCase& c : kOggFiles) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> file = readBytes(fixture(std::string(c.name) + ".ogg"));
        int channels = 0;
        // Engine and reference run the same library code, so they have to agree bit for bit; a
        // difference would come from the way the engine feeds or drains the library.
        const std::vector<int16_t> own = stbMemoryDecode(file, &channels);
        DecoderHolder ogg(sonvel::DecoderStbVorbisFactory, nullptr, file);
        const std::vector<int16_t> engine = samplesOf(ogg.decodeAll(1000 * c.channels));
        EXPECT_TRUE(engine == own);

        const std::vector<int16_t> oggdec =
            samplesOf(readBytes(fixture(std::string(c.name) + ".raw")));
        // Sizes are settled first because the loop below uses the engine's index in both vectors.
        ASSERT_EQ(engine.size(), oggdec.size());
        int worst = 0;
        double squares = 0;
        for (size_t i = 0; i < engine.size(); ++i) {
            const int difference = std::abs(engine[i] - oggdec[i]);
            worst = std::max(worst, difference);
            // Widened before multiplying: two 16-bit samples can lie 65535 apart, and 65535
            // squared is about 4.29 billion, more than an int holds.
            squares += double(difference) * difference;
        }
        const double rms = std::sqrt(squares / engine.size());
        std::printf("%s: largest difference to oggdec %d, rms %.3f\n", c.name, worst, rms);
        // Measured on these files: at most 1, rms about 0.02 (stb_vorbis and libvorbis take
        // different float paths and round differently).
        EXPECT_LE(worst, 1);
        // The rms catches what the largest difference cannot: if every sample were off by 1, worst
        // would still pass while the rms would be 1.0. A limit of 0.1 means that fewer than one
        // sample in a hundred may be off by 1.
        EXPECT_LT(rms, 0.1);
    }
}

TEST_F(DecoderStbVorbisTest, TheCallThatReachesTheEndRewindsALoopingCursor)
{
    const std::string path = fixture("vorbis_1_22050.ogg");
    const std::vector<int16_t> whole = samplesOf(readBytes(fixture("vorbis_1_22050.raw")));
    DecoderHolder ogg(sonvel::DecoderStbVorbisFactory, nullptr, path);
    const int total = ogg.params().numSamples;
    ogg.cursor->SetLoop(true);
    std::vector<int16_t> out(static_cast<size_t>(total));
    // All but 100 frames, then exactly the last 100: the second call reaches the end.
    int got = 0;
    while (got < total - 100) {
        // Sizes are in bytes and the file is mono, so 2 bytes make a frame. The min stops the last
        // piece at the mark 100 frames before the end: with a total of 2250 the requests are 1000,
        // 1000 and 150 frames.
        const int bytes =
            ogg.cursor->Decode(out.data() + got, 2 * std::min(1000, total - 100 - got));
        ASSERT_GT(bytes, 0);
        got += bytes / 2;
    }
    // The request ends exactly on the last frame, so the call is filled completely and still has
    // to notice the end. HasData staying true and the next call giving the first frames show that
    // the rewind happened inside it.
    ASSERT_EQ(ogg.cursor->Decode(out.data() + got, 200), 200);
    EXPECT_TRUE(ogg.cursor->HasData());
    std::vector<int16_t> again(500);
    ASSERT_EQ(ogg.cursor->Decode(again.data(), 1000), 1000);
    int channels = 0;
    const std::vector<int16_t> own = stbMemoryDecode(readBytes(path), &channels);
    // The library's decode serves as reference here, since the oggdec file may differ from it by 1
    // in places.
    EXPECT_TRUE(std::equal(again.begin(), again.end(), own.begin()));
    EXPECT_TRUE(std::equal(out.begin(), out.end(), own.begin()));
}

TEST_F(DecoderStbVorbisTest, ACallThatGivesNothingRewindsALoopingCursor)
{
    DecoderHolder ogg(sonvel::DecoderStbVorbisFactory, nullptr, fixture("vorbis_1_22050.ogg"));
    const std::vector<uint8_t> all = ogg.decodeAll();
    std::vector<uint8_t> out(64);
    // Without looping the end is lasting: another call gives 0 bytes and HasData stays false.
    EXPECT_EQ(ogg.cursor->Decode(out.data(), 64), 0);
    EXPECT_FALSE(ogg.cursor->HasData());
    // Looping is switched on only after the end was passed, so no earlier call could have rewound.
    // The first call now returns 0 and rewinds, and the second starts again with the first bytes;
    // a caller must not take that single 0 for the end of a looping sound.
    ogg.cursor->SetLoop(true);
    EXPECT_EQ(ogg.cursor->Decode(out.data(), 64), 0);  // nothing, then the rewind
    ASSERT_EQ(ogg.cursor->Decode(out.data(), 64), 64);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), all.begin()));
}

TEST_F(DecoderStbVorbisTest, OnlyTheStartCanBeSought)
{
    DecoderHolder ogg(sonvel::DecoderStbVorbisFactory, nullptr, fixture("vorbis_2_44100.ogg"));
    const std::vector<uint8_t> all = ogg.decodeAll();
    // Seeking to 0 works after the end too, and brings HasData back without any looping.
    EXPECT_EQ(ogg.cursor->Seek(0), 0);
    EXPECT_TRUE(ogg.cursor->HasData());
    std::vector<uint8_t> out(400);
    ASSERT_EQ(ogg.cursor->Decode(out.data(), 400), 400);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), all.begin()));

    // Opened only now, so that the single record counted below belongs to Seek(5).
    testsupport::LogCapture log;
    EXPECT_EQ(ogg.cursor->Seek(5), -1);
    const auto records = log.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].priority, 6);
    // rfind from position 0 can match only at the very start, which makes this a prefix test. The
    // part of the text between this prefix and the one searched below is left open.
    EXPECT_EQ(records[0].text.rfind("Assertion failed (Seek:", 0), 0u) << records[0].text;
    EXPECT_NE(records[0].text.find("): Vorbis decoder can only seek to 0\n"), std::string::npos);
}

TEST_F(DecoderStbVorbisTest, ANonVorbisOggIsRefusedWithTheLibrarysError)
{
    testsupport::LogCapture log;
    // A refused stream still gets a cursor, and 0 channels is the sign of failure. Its calls have
    // to answer without a stream behind them: Decode gives 0, HasData is false, and even Seek(0),
    // which a good cursor accepts, returns -1.
    DecoderHolder ogg(sonvel::DecoderStbVorbisFactory, nullptr, fixture("not_vorbis.ogg"));
    EXPECT_EQ(ogg.params().channels, 0);
    EXPECT_EQ(log.texts(),
              std::vector<std::string>{"Could not open vorbis stream, error " +
                                       std::to_string(sonvel::VORBIS_invalid_first_page) + "\n"});
    EXPECT_EQ(log.records()[0].priority, 4);
    std::vector<uint8_t> out(16);
    EXPECT_EQ(ogg.cursor->Decode(out.data(), 16), 0);
    EXPECT_FALSE(ogg.cursor->HasData());
    EXPECT_EQ(ogg.cursor->Seek(0), -1);
}

// Where the comment packet's vendor length lies in an oggenc file: the second page's body,
// after the packet type and "vorbis".
size_t vendorLengthOffset(const std::string& file)
{
    // An Ogg page has a 27-byte header, a table with one byte per segment, then the body. The
    // first page holds a single segment with the 30-byte identification packet, so the second page
    // starts at 58. With 17 segments there, the result is 58 + 27 + 17 + 7 = 109.
    const size_t secondPage = 27 + 1 + 30;
    // Byte 26 of a page header is its segment count; the cast keeps counts above 127 from turning
    // negative.
    const size_t segments = static_cast<unsigned char>(file[secondPage + 26]);
    return secondPage + 27 + segments + 7;
}

// Reads a little-endian value from its highest byte down: 2C 01 00 00 gives 0, 0, 1, then 1 x 256
// + 44 = 300. The cast stops bytes from 0x80 up from being sign-extended over the upper bits. The
// caller must make sure that at + 3 lies inside the string.
uint32_t u32At(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

TEST_F(DecoderStbVorbisTest, DamagedCommentHeadersNeverReachTheLibrary)
{
    const std::string file = testsupport::readFile(fixture("vorbis_1_22050.ogg"));
    const size_t vendorAt = vendorLengthOffset(file);
    const uint32_t vendor = u32At(file, vendorAt);
    // A small value shows that the offset really hit the length field; everything damaged below is
    // placed relative to it.
    ASSERT_LT(vendor, 200u);
    const size_t countAt = vendorAt + 4 + vendor;
    // Each case overwrites one 32-bit field. 0x7FFFFFFC is 3 below the largest int, so adding even
    // 4 overflows. A list of 0x20000001 entries of 8 bytes needs 0x100000008 bytes, which 32 bits
    // cut down to 8. The two smaller values overflow nothing and are simply more than the packet
    // holds.
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    } cases[] = {
        {"vendor length -1", vendorAt, 0xFFFFFFFFu},
        {"vendor length near 2^31", vendorAt, 0x7FFFFFFCu},
        {"vendor beyond the packet", vendorAt, 100000},
        {"comment count whose list wraps", countAt, 0x20000001u},
        {"comment count beyond the packet", countAt, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string damaged = file;
        // Four bytes replace four, so the file keeps its length and all later offsets.
        damaged.replace(c.at, 4, sonveltest::le32(c.value));
        sonveltest::StreamHolder source(bytesOf(damaged));
        EXPECT_EQ(sonvel::VorbisCommentHeaderBytes(source.cursor), -1);
        testsupport::LogCapture log;
        DecoderHolder ogg(sonvel::DecoderStbVorbisFactory, nullptr, bytesOf(damaged));
        EXPECT_EQ(ogg.params().channels, 0);
        EXPECT_EQ(log.texts(),
                  std::vector<std::string>{"Could not open vorbis stream, error " +
                                           std::to_string(sonvel::VORBIS_invalid_setup) + "\n"});
    }
}

// The check has three kinds of result: a positive byte count for a readable comment header, 0 for
// data that is not Vorbis (another Ogg stream or a WAV file), and -1 for a damaged header as in
// the test above.
TEST_F(DecoderStbVorbisTest, TheCommentCheckSizesWhatTheLibraryAllocates)
{
    sonveltest::StreamHolder plain(readBytes(fixture("vorbis_1_22050.ogg")));
    const long long bytes = sonvel::VorbisCommentHeaderBytes(plain.cursor);
    EXPECT_GT(bytes, 8);
    EXPECT_LT(bytes, 1000);
    sonveltest::StreamHolder big(readBytes(fixture("vorbis_big_comment.ogg")));
    EXPECT_GT(sonvel::VorbisCommentHeaderBytes(big.cursor), 700000);
    sonveltest::StreamHolder other(readBytes(fixture("not_vorbis.ogg")));
    EXPECT_EQ(sonvel::VorbisCommentHeaderBytes(other.cursor), 0);
    sonveltest::StreamHolder wav(readBytes(fixture("pcm_8_1_22050.wav")));
    EXPECT_EQ(sonvel::VorbisCommentHeaderBytes(wav.cursor), 0);
}

TEST_F(DecoderStbVorbisTest, ALargeCommentHeaderGetsRoomEnough)
{
    const std::vector<uint8_t> file = readBytes(fixture("vorbis_big_comment.ogg"));
    int channels = 0;
    const std::vector<int16_t> own = stbMemoryDecode(file, &channels);
    DecoderHolder ogg(sonvel::DecoderStbVorbisFactory, nullptr, file);
    // A refused file would decode to nothing, and two empty vectors compare equal; this stops the
    // test before that could pass.
    ASSERT_EQ(ogg.params().channels, 1);
    EXPECT_TRUE(samplesOf(ogg.decodeAll()) == own);
}

TEST_F(DecoderStbVorbisTest, OutOfMemoryGivesNoSource)
{
    const std::vector<uint8_t> file = readBytes(fixture("vorbis_1_22050.ogg"));
    testsupport::LogCapture log;
    for (long successes : {0L, 1L}) {  // no cursor; a cursor without its arena
        sonveltest::StreamHolder source(file);
        // Made before allocations start to fail, so that only CreateNewCursor meets the shortage.
        sonvel::DecoderInterface* decoder = sonvel::DecoderStbVorbisFactory(nullptr);
        {
            // The failure lasts until the inner brace. The cursor is destroyed while it still
            // holds, the decoder only after it has ended.
            testsupport::SonvelAllocationFailure noMemory(successes);
            sonvel::DecoderCursorInterface* cursor = decoder->CreateNewCursor(source.cursor);
            if (cursor) {
                EXPECT_EQ(cursor->GetTrackParams().channels, 0);
                decoder->DestroyCursor(cursor);
            }
        }
        sonvel::Delete(decoder);
    }
    // The capture spans both rounds, so the line has to appear in at least one of them.
    EXPECT_TRUE(log.contains("Could not open vorbis stream, error " +
                             std::to_string(sonvel::VORBIS_outofmem) + "\n"));
}

TEST_F(DecoderStbVorbisTest, TruncatedFilesFailOrPlayWhatTheyHold)
{
    const std::string whole = testsupport::readFile(fixture("vorbis_2_44100.ogg"));
    // The cuts fall at telling places: 4 bytes are just the page mark, 27 a page header without
    // its segment table, 58 exactly the first page, and the last one lacks a single byte.
    for (size_t cut : {size_t(0), size_t(4), size_t(27), size_t(58), size_t(100), size_t(3000),
                       size_t(4200), size_t(20000), whole.size() - 1}) {
        SCOPED_TRACE(cut);
        testsupport::LogCapture log;
        DecoderHolder ogg(sonvel::DecoderStbVorbisFactory, nullptr, bytesOf(whole.substr(0, cut)));
        if (!ogg.cursor)
            continue;  // an empty stream makes no cursor
        if (ogg.params().channels == 0) {
            // A refusal logs one line whatever the cut, but the error code depends on where the
            // file stops, so only the text before it is compared.
            EXPECT_EQ(log.count(), 1u);
            EXPECT_TRUE(log.containsFragment("Could not open vorbis stream, error "));
            continue;
        }
        const std::vector<uint8_t> decoded = ogg.decodeAll();
        // A cut file may hold fewer frames than it reports, so the count is an upper limit; a
        // stereo frame of 16 bits takes 4 bytes.
        EXPECT_LE(decoded.size(), static_cast<size_t>(ogg.params().numSamples) * 4);
        EXPECT_FALSE(ogg.cursor->HasData());
    }
}

TEST_F(DecoderStbVorbisTest, TheStdioFunctionsWorkOnStreamCursors)
{
    sonveltest::StreamHolder source(std::vector<uint8_t>{10, 20, 30, 40, 50});
    sonvel::StreamCursorInterface* cursor = source.cursor;
    EXPECT_EQ(sonvel::fgetc(cursor), 10);
    uint8_t pair[4] = {};
    EXPECT_EQ(sonvel::fread(pair, 2, 2, cursor), 2u);
    EXPECT_EQ(pair[3], 50);
    EXPECT_EQ(sonvel::fgetc(cursor), -1);  // at the end
    EXPECT_EQ(sonvel::ftell(cursor), 5);
    EXPECT_EQ(sonvel::fseek(cursor, 1, 0), 0);
    // From position 1 four bytes remain, enough for one element of 3 bytes but not for two.
    EXPECT_EQ(sonvel::fread(pair, 3, 2, cursor), 1u);  // whole elements only
    // The result does not tell whether the position changed, so a caller has to ask ftell.
    EXPECT_EQ(sonvel::fseek(cursor, 99, 0), 0);        // 0 whatever the seek did
    EXPECT_EQ(sonvel::ftell(cursor), 5);
    // Offset 0 from the end lands on byte 4 of 5, where the C library's fseek would stand behind
    // the last byte at 5.
    EXPECT_EQ(sonvel::fseek(cursor, 0, 2), 0);  // the last byte
    EXPECT_EQ(sonvel::ftell(cursor), 4);

    EXPECT_EQ(sonvel::fgetc(nullptr), -1);
    EXPECT_EQ(sonvel::fread(pair, 1, 1, nullptr), 0u);
    EXPECT_EQ(sonvel::ftell(nullptr), -1);
    EXPECT_EQ(sonvel::fseek(nullptr, 0, 0), -1);

    testsupport::LogCapture log;
    // fclose reports success but only logs and leaves the stream open: the cursor is still at byte
    // 4, which the last fgetc reads.
    EXPECT_EQ(sonvel::fclose(cursor), 0);
    ASSERT_EQ(log.count(), 1u);
    EXPECT_EQ(log.records()[0].priority, 6);
    EXPECT_EQ(log.texts()[0].rfind("Assertion failed (fclose:", 0), 0u);
    EXPECT_NE(log.texts()[0].find("): Must not use this method\n"), std::string::npos);
    EXPECT_EQ(sonvel::fgetc(cursor), 50);  // the cursor still belongs to the engine
}

TEST_F(DecoderStbVorbisTest, EveryCursorDecodesOnItsOwn)
{
    const std::vector<uint8_t> file = readBytes(fixture("vorbis_2_44100.ogg"));
    DecoderHolder ogg(sonvel::DecoderStbVorbisFactory, nullptr, file);
    // The second cursor gets its own stream over the same bytes, so that the two share no read
    // position.
    sonveltest::StreamHolder second(file);
    sonvel::DecoderCursorInterface* other = ogg.decoder->CreateNewCursor(second.cursor);
    std::vector<uint8_t> skip(40000);
    // The first cursor runs 40000 / 4 = 10000 frames ahead before the other is first read. If they
    // shared decoding state, the other would not begin with the same bytes as skip.
    ogg.cursor->Decode(skip.data(), 40000);
    std::vector<uint8_t> a(400);
    ASSERT_EQ(other->Decode(a.data(), 400), 400);
    EXPECT_TRUE(std::equal(a.begin(), a.end(), skip.begin()));
    // Destroyed by hand while its stream is still alive, because the holder knows only its own
    // cursor.
    ogg.decoder->DestroyCursor(other);
}

}  // namespace
