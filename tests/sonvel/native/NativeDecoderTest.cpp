/*
 * Builds small interactive music files, plays them through the native decoder and checks which
 * segment sounds at which output frame. Most tests describe segments that each sound on a channel
 * of their own and join them with playlists, rules and states; the description becomes file bytes
 * that a holder opens as decoder and cursor. Output is pulled in fixed-size requests and split by
 * channel, so hand-overs, fades and overlaps show up as exact sample indices. State changes are
 * queued by name and applied by a later decode call, so the request size decides where a switch
 * can land. Further tests compare rewound with straight decoding and ADPCM segments with the WAV
 * decoder, and try unplayable files and failing allocations.
 */
#include "native/DecoderNative.h"

#include "NativeTestSupport.h"
#include "decoders/DecoderMSWav.h"
#include "native/SonvelNativeSubDecoder.h"
#include "testsupport/LogCapture.h"

namespace {

using namespace nativetest;
using sonveltest::DecoderHolder;

// Rule durations are given in seconds and become frames at this rate: 0.1 s is 2,205 frames, 0.5 s
// is 11,025. Changing it shifts the expected fade positions that are written as plain numbers.
constexpr int kRate = 22050;

// A segment of a marked file: segment k sounds on channel k only, with value(frame).
struct Marked {
    int frames;
    // The tests use the first cue as the entry cue and the second as the exit cue. Without cues a
    // segment plays from frame 0 to its last frame.
    std::vector<int> cues;  // explicit cues
    // The default ties a sample to its frame number, so a test can tell which part of the segment
    // is heard. Fade tests pass a constant instead, so that a sample shows the gain directly.
    std::function<int16_t(int)> value = frameMark;
};

// The channel count follows from the number of segments: two segments give 16-bit stereo with
// 4-byte frames. Adding a segment to a test therefore also changes its sample counts and its byte
// sizes per frame.
NativeDesc markedDesc(const testsupport::TempDir& dir, const std::vector<Marked>& segments)
{
    NativeDesc desc;
    const int channels = static_cast<int>(segments.size());
    desc.format = {1, channels, kRate, 2 * channels, 16};
    for (int k = 0; k < channels; ++k) {
        // The name depends on the index alone, so another call with the same directory uses the
        // same file names again.
        const std::string name = "seg" + std::to_string(k) + ".raw";
        writeSegment(dir, name, channels, k, segments[k].frames, segments[k].value);
        desc.segments.push_back({name});
        for (const int cue : segments[k].cues)
            desc.cues.push_back({k, cue});
    }
    return desc;
}

PlaylistDesc playlistOf(const std::vector<ElementDesc>& elements, int loopCount = 1)
{
    PlaylistDesc playlist;
    playlist.loopCount = loopCount;
    playlist.groups = {GroupDesc()};
    playlist.elements = elements;
    return playlist;
}

// A start flag of 1 plays the segment from its beginning, 0 from its entry cue. Further plays
// start at the entry cue, and a post-exit of 1 lets the part behind the exit cue sound on after
// the last play.
ElementDesc element(int segment, int startFlag = 1, int playCount = 1, int postExit = 0)
{
    ElementDesc e;
    e.segment = segment;
    e.startFlag = startFlag;
    e.playCount = playCount;
    e.postExit = postExit;
    return e;
}

// Sync 0 switches at once; the other modes used here bring the new segment in at the old one's
// exit cue. The start flag overrides that of the element, and the fade-in's end is counted in
// seconds from the new segment's start, so the fade begins at end minus duration. An end flag of 1
// lets the old segment sound on past its exit cue.
RuleDesc rule(int sync, int startFlag = 1, double fadeOut = 0, double fadeIn = 0,
              double fadeInEnd = 0, int endFlag = 0)
{
    RuleDesc r;
    r.sync = sync;
    r.startFlag = startFlag;
    r.fadeOutDuration = fadeOut;
    r.fadeInDuration = fadeIn;
    r.fadeInEnd = fadeInEnd;
    r.endFlag = endFlag;
    return r;
}

// States named "a", "b", ... each playing the playlist of its index; every change uses rule 0.
void statesWithRule(NativeDesc& desc, int count)
{
    for (int s = 0; s < count; ++s) {
        StateDesc state;
        state.name = std::string(1, static_cast<char>('a' + s));
        state.playlist = s;
        state.transitions.assign(static_cast<size_t>(count), TransitionDesc());
        // A state has no rule towards itself. With two states, "a" gets the rules {-1, 0} and "b"
        // gets {0, -1}, so the caller has to supply rule 0 and one playlist per state.
        for (int d = 0; d < count; ++d)
            state.transitions[static_cast<size_t>(d)].rule = d == s ? -1 : 0;
        desc.states.push_back(state);
    }
}

// Decodes `frames` frames in requests of `chunkFrames`, asking for a state by name when the
// output reaches a listed frame (at a request boundary).
std::vector<int16_t> play(NativeHolder& music, int frames, int chunkFrames,
                          const std::vector<std::pair<int, const char*>>& requests = {})
{
    std::vector<int16_t> out;
    const int channels = music.channels();
    std::vector<int16_t> buffer(static_cast<size_t>(chunkFrames) * channels);
    int done = 0;
    while (done < frames) {
        for (const auto& request : requests) {
            // The match is exact and counts from the start of this call, not of the music. With
            // requests of 1000 frames an entry for frame 1500 would be passed over silently, so
            // listed frames must be multiples of the request size.
            if (request.first == done)
                music.native()->SetInteractiveMusicState(request.second);
        }
        const int want = std::min(chunkFrames, frames - done);
        // Decode counts in bytes: a request of 1000 stereo frames asks for 4000. The last request
        // is cut down so that the total does not exceed `frames`.
        const int got = music.cursor->Decode(buffer.data(), want * channels * 2);
        // The end of the music or an error stops the loop early, so the result can be shorter than
        // asked. Several tests ask for too much on purpose and read the music's length from the
        // size.
        if (got <= 0)
            break;
        out.insert(out.end(), buffer.begin(), buffer.begin() + got / 2);
        done += got / (channels * 2);
    }
    return out;
}

class NativeDecoderTest : public sonveltest::SonvelTest {
protected:
    void TearDown() override
    {
        // A static call: it clears what the sub-decoder class keeps beyond a single decoder. The
        // holders are locals of the test bodies, so they are already gone when this runs.
        sonvel::SonvelNativeSubDecoder::Clean();
        SonvelTest::TearDown();
    }
    testsupport::TempDir m_dir;
};

// Playing 3000 and then 2000 frames must give exactly 5000, although 10000 are asked for. Requests
// of 700 frames put the change of segment inside a buffer, since 3000 is no multiple of 700.
TEST_F(NativeDecoderTest, PlaysThePlaylistOfStateZeroAndEndsWhenItRunsOut)
{
    NativeDesc desc = markedDesc(m_dir, {{3000, {}}, {2000, {}}});
    // The second element starts at its entry cue: it follows the first one's last frame.
    desc.playlists = {playlistOf({element(0), element(1, 0)})};
    desc.states = {{"only", 0, {}}};
    NativeHolder music(writeMzq(m_dir, desc));
    ASSERT_NE(music.cursor, nullptr);
    EXPECT_EQ(music.decoder->GetType(), 4);
    EXPECT_EQ(music.decoder->GetParam(), nullptr);
    EXPECT_EQ(music.params().channels, 2);
    EXPECT_EQ(music.params().sampleRate, kRate);
    EXPECT_EQ(music.params().bitsPerSample, 16);
    // The length is given as 0 even though this playlist is finite.
    EXPECT_EQ(music.params().numSamples, 0);
    EXPECT_TRUE(music.cursor->HasData());

    const std::vector<int16_t> out = play(music, 10000, 700);
    ASSERT_EQ(out.size(), 2u * 5000);
    const std::vector<int16_t> first = channelOf(out, 2, 0);
    const std::vector<int16_t> second = channelOf(out, 2, 1);
    for (int f = 0; f < 5000; ++f) {
        ASSERT_EQ(first[f], f < 3000 ? frameMark(f) : 0) << f;
        ASSERT_EQ(second[f], f < 3000 ? 0 : frameMark(f - 3000)) << f;
    }
    EXPECT_FALSE(music.cursor->HasData());
    int16_t buffer[8];
    // Decoding past the end returns 0, which sets it apart from a failure code, and stays harmless
    // for the caller's loop.
    EXPECT_EQ(music.cursor->Decode(buffer, sizeof buffer), 0);
}

TEST_F(NativeDecoderTest, ImmediateSwitchStartsTheNewSegmentAtTheNextBuffer)
{
    // The entry cue at 500 tells the two start flags apart: if the element's flag of 0 counted,
    // output frame 2000 would carry the mark of frame 500 instead of frame 0.
    NativeDesc desc = markedDesc(m_dir, {{20000, {}}, {20000, {500, 15000}}});
    desc.playlists = {playlistOf({element(0)}), playlistOf({element(1, 0)})};
    desc.rules = {rule(0)};
    statesWithRule(desc, 2);
    NativeHolder music(writeMzq(m_dir, desc));
    const std::vector<int16_t> out = play(music, 6000, 1000, {{2000, "b"}});
    const std::vector<int16_t> a = channelOf(out, 2, 0);
    const std::vector<int16_t> b = channelOf(out, 2, 1);
    EXPECT_EQ(a[1999], frameMark(1999));
    EXPECT_EQ(firstSilence(a), 2000);
    EXPECT_EQ(firstSound(a, 2000), -1);
    // The rule's start flag (1) replaces the element's: from the segment's beginning.
    EXPECT_EQ(firstSound(b), 2000);
    EXPECT_EQ(b[2000], frameMark(0));
    // The new segment runs on without a gap: output frame 5999 is 3999 frames after the switch at
    // 2000.
    EXPECT_EQ(b[5999], frameMark(3999));
}

TEST_F(NativeDecoderTest, ExitCueSwitchesStartTheNewSegmentAtTheExitCueFrame)
{
    for (const int sync : {1, 4, 5, 6}) {
        SCOPED_TRACE(sync);
        // The cue at 42000 lies behind the exit cue at 40000, which shows that none of these modes
        // delays the new segment to a later cue.
        NativeDesc desc = markedDesc(m_dir, {{44100, {500, 40000, 42000}}, {20000, {300}}});
        desc.playlists = {playlistOf({element(0)}), playlistOf({element(1, 0)})};
        desc.rules = {rule(sync, 0)};
        statesWithRule(desc, 2);
        NativeHolder music(writeMzq(m_dir, desc));
        std::vector<int16_t> out = play(music, 1000, 1000);
        music.native()->SetInteractiveMusicState("b");
        // Requests of 999 frames put the switch inside a buffer: after 1000 + 39 x 999 = 39961
        // frames, the exit cue is 39 frames into the next request. A switch rounded to buffer
        // boundaries would fail here.
        const std::vector<int16_t> rest = play(music, 42000, 999);
        out.insert(out.end(), rest.begin(), rest.end());
        const std::vector<int16_t> a = channelOf(out, 2, 0);
        const std::vector<int16_t> b = channelOf(out, 2, 1);
        // Unchanged up to the exit cue; the exit cue frame and the entry cue frame coincide.
        EXPECT_EQ(firstSound(b), 40000);
        EXPECT_EQ(b[40000], frameMark(300));
        EXPECT_EQ(b[40001], frameMark(301));
        EXPECT_EQ(a[40000], frameMark(40000));
        // The old segment has 44100 frames, but with an end flag of 0 it stops right after its
        // exit cue frame.
        EXPECT_EQ(firstSilence(a), 40001);
        EXPECT_EQ(firstSound(a, 40001), -1);
    }
}

TEST_F(NativeDecoderTest, ARuleLinesTheEntryCueOfASegmentFromItsBeginningUpWithTheExitCue)
{
    NativeDesc desc = markedDesc(m_dir, {{44100, {500, 40000}}, {20000, {300}}});
    desc.playlists = {playlistOf({element(0)}), playlistOf({element(1, 1)})};
    desc.rules = {rule(6, 1)};
    statesWithRule(desc, 2);
    NativeHolder music(writeMzq(m_dir, desc));
    const std::vector<int16_t> out = play(music, 42000, 999, {{999, "b"}});
    const std::vector<int16_t> a = channelOf(out, 2, 0);
    const std::vector<int16_t> b = channelOf(out, 2, 1);
    // Starting from the beginning means starting early: the 300 frames before the entry cue are
    // laid over the end of the old segment, from output frame 39700 on.
    EXPECT_EQ(firstSound(b), 40000 - 300);
    EXPECT_EQ(b[40000], frameMark(300));
    EXPECT_EQ(a[40000], frameMark(40000));
    EXPECT_EQ(firstSilence(a), 40001);
}

// The old segment's fade-out is anchored by the rule's sync mode: 4 the next cue after the
// position, 5 the next cue from the fourth on, 6 the exit cue, any other mode frame 0.
TEST_F(NativeDecoderTest, FadeOutsStartWhereTheSyncModeAnchorsThem)
{
    const auto loud = [](int) -> int16_t { return 16384; };
    const auto quiet = [](int) -> int16_t { return 0; };
    // Each case gives the sync mode, the frame where the fade starts (-1 for none) and the first
    // silent frame. Sync 6 fades from the exit cue at 20000 and is silent 2,205 frames later, at
    // 22205.
    for (const auto& [sync, fadeStart, silence] : {std::tuple<int, int, int>{6, 20000, 22205},
                                                   {5, 30000, 32205},
                                                   {4, 20000, 22205},
                                                   {1, -1, 40000}}) {
        SCOPED_TRACE(sync);
        NativeDesc desc =
            markedDesc(m_dir, {{40000, {500, 20000, 30000}, loud}, {40000, {}, quiet}});
        desc.playlists = {playlistOf({element(0)}), playlistOf({element(1, 0)})};
        // 0.1 s = 2,205 frames; the old segment may play on to its last cue.
        desc.rules = {rule(sync, 0, 0.1, 0, 0, 1)};
        statesWithRule(desc, 2);
        NativeHolder music(writeMzq(m_dir, desc));
        // The new segment takes over at 20000 and has 40000 frames, so output goes on past frame
        // 40000. Without that, the silence after the unfaded old segment could not be found.
        const std::vector<int16_t> a = channelOf(play(music, 44000, 999, {{999, "b"}}), 2, 0);
        if (fadeStart >= 0) {
            EXPECT_EQ(a[fadeStart - 1], 16384);
            // The first frame of a fade-out still has full gain; the drop begins with the second.
            EXPECT_EQ(a[fadeStart], 16384);
            EXPECT_LT(a[fadeStart + 1], 16384);
        } else {
            // Anchored at frame 0, the fade would have ended long ago: no fade at all.
            EXPECT_EQ(a[39999], 16384);
        }
        EXPECT_EQ(firstSilence(a), silence);
    }
}

// Here one element follows another within a playlist, with no rule involved, so the element's own
// start flag decides. The second segment starts 2205 frames before the exit cue at 10000, at
// output frame 7795.
TEST_F(NativeDecoderTest, ANextSegmentFromItsBeginningLinesItsEntryCueUpWithTheExitCue)
{
    NativeDesc desc = markedDesc(m_dir, {{12000, {0, 10000}}, {8000, {2205}}});
    desc.playlists = {playlistOf({element(0), element(1, 1)})};
    desc.states = {{"only", 0, {}}};
    NativeHolder music(writeMzq(m_dir, desc));
    const std::vector<int16_t> out = play(music, 20000, 1024);
    const std::vector<int16_t> a = channelOf(out, 2, 0);
    const std::vector<int16_t> b = channelOf(out, 2, 1);
    EXPECT_EQ(firstSound(b), 10000 - 2205);
    EXPECT_EQ(b[10000 - 2205], frameMark(0));
    EXPECT_EQ(b[10000], frameMark(2205));
    EXPECT_EQ(a[10000], frameMark(10000));
    // The first segment is 12000 frames long, but without a post-exit part it ends with its exit
    // cue frame.
    EXPECT_EQ(firstSilence(a), 10001);
    // The new segment plays to its own end: 8000 frames from 7795.
    EXPECT_EQ(out.size(), 2u * (7795 + 8000));
}

TEST_F(NativeDecoderTest, AFadeOutIsMeasuredInFramesAndShortenedAtTheSegmentEnd)
{
    const auto loud = [](int) -> int16_t { return 16384; };
    // The switch comes at frame 2048. A length of 40000 leaves room for the whole fade, while 7048
    // leaves 5000 frames for a fade of 11,025.
    for (const int length : {40000, 7048}) {
        SCOPED_TRACE(length);
        NativeDesc desc =
            markedDesc(m_dir, {{length, {}, loud}, {40000, {}, [](int) -> int16_t { return 0; }}});
        desc.playlists = {playlistOf({element(0)}), playlistOf({element(1)})};
        desc.rules = {rule(0, 1, 0.5)};
        statesWithRule(desc, 2);
        NativeHolder music(writeMzq(m_dir, desc));
        const std::vector<int16_t> a = channelOf(play(music, 20000, 1024, {{2048, "b"}}), 2, 0);
        EXPECT_EQ(a[2047], 16384);
        EXPECT_EQ(a[2048], 16384);
        EXPECT_LT(a[2049], 16384);
        if (length == 40000) {
            // 0.5 s at 22,050 Hz: 11,025 frames, the last one nearly silent.
            EXPECT_EQ(firstSilence(a, 2048), 2048 + 11025);
            // Halfway the linear gain is 1 - 5512 / 11025, about one half of 16384. The tolerance
            // leaves room for rounding.
            EXPECT_NEAR(a[2048 + 5512], 8192, 4);
            EXPECT_LE(a[2048 + 11024], 2);
        } else {
            // 5,000 frames remain: the whole fade fits into them.
            EXPECT_EQ(firstSilence(a, 2048), 2048 + 5000);
            // The shortened fade falls by 16384 / 5000, about 3.3, per frame. Its last frame is
            // one such step above silence, hence the limit of 4.
            EXPECT_LE(a[2048 + 4999], 4);
        }
        // Once silent, the old segment must stay silent, including beyond the point where the file
        // would have ended.
        EXPECT_EQ(firstSound(a, firstSilence(a, 2048)), -1);
    }
}

TEST_F(NativeDecoderTest, AFadeInStartsAtFadeInEndMinusItsDuration)
{
    const auto loud = [](int) -> int16_t { return 16384; };
    NativeDesc desc = markedDesc(m_dir, {{40000, {}, loud}, {40000, {}, loud}});
    desc.playlists = {playlistOf({element(0)}), playlistOf({element(1)})};
    // A fade-in of 0.25 s that ends at 1.0 s begins at 0.75 s. Until then the new segment advances
    // unheard.
    desc.rules = {rule(0, 1, 0, 0.25, 1.0)};
    statesWithRule(desc, 2);
    NativeHolder music(writeMzq(m_dir, desc));
    const std::vector<int16_t> out = play(music, 30000, 1000, {{1000, "b"}});
    const std::vector<int16_t> a = channelOf(out, 2, 0);
    const std::vector<int16_t> b = channelOf(out, 2, 1);
    // No fade-out: the old segment stops at once.
    EXPECT_EQ(firstSilence(a), 1000);
    // Silent for 0.75 s (16,537 frames) and the fade's first frame, full after 5,512 frames.
    const int start = 1000 + 16537;
    // The gain of the fade's first frame is 0, so sound starts one frame later.
    EXPECT_EQ(firstSound(b), start + 1);
    // Frame 2756 is the middle of the 5,512-frame fade, where the value should be close to 8192.
    EXPECT_GT(b[start + 2756], 8000);
    EXPECT_LT(b[start + 2756], 8400);
    EXPECT_LT(b[start + 5511], 16384);
    EXPECT_EQ(b[start + 5512], 16384);
    EXPECT_EQ(b[29999], 16384);
}

// At the second switch, a is still fading when b becomes the old segment and c the new one. The
// rest of a's fade of 22,050 frames is then squeezed into a single decode request, so the request
// size of 1000 determines the slope.
TEST_F(NativeDecoderTest, AThirdHandOverSilencesTheDyingSegmentWithinOneStep)
{
    const auto loud = [](int) -> int16_t { return 16384; };
    NativeDesc desc = markedDesc(m_dir, {{40000, {}, loud}, {40000, {}, loud}, {40000, {}, loud}});
    desc.playlists = {playlistOf({element(0)}), playlistOf({element(1)}), playlistOf({element(2)})};
    desc.rules = {rule(0, 1, 1.0)};
    statesWithRule(desc, 3);
    NativeHolder music(writeMzq(m_dir, desc));
    const std::vector<int16_t> out = play(music, 6000, 1000, {{1000, "b"}, {2000, "c"}});
    const std::vector<int16_t> a = channelOf(out, 3, 0);
    const std::vector<int16_t> b = channelOf(out, 3, 1);
    const std::vector<int16_t> c = channelOf(out, 3, 2);
    // a fades out over a second from 1000 on, until c's arrival makes it the dying segment.
    EXPECT_NEAR(a[1999], 16384 * (1.0 - 999.0 / kRate), 8);
    // The gain must not jump at the hand-over: a is at about 15640 here and goes down from there.
    EXPECT_GT(a[2000], 15000);
    // From about 15640 to zero in 1000 frames makes steps of about 15.6, so the last frame of that
    // request is at most 16.
    EXPECT_LE(a[2999], 16);
    EXPECT_EQ(firstSound(a, 3000), -1);
    // b, now the old segment, fades on; c plays in full.
    EXPECT_NEAR(b[2999], 16384 * (1.0 - 999.0 / kRate), 8);
    EXPECT_EQ(c[2000], 16384);
    EXPECT_EQ(firstSound(c), 2000);
}

// Parallel switches: playlist 1 holds the parallel versions of playlist 0's segments.
NativeDesc parallelDesc(const testsupport::TempDir& dir, const RuleDesc& parallel,
                        const std::function<int16_t(int)>& value = frameMark)
{
    // Segments 0 and 2 have the same length, and so do 1 and 3. A position in one playlist
    // therefore exists in the other as well, which the checks on parallel switches rely on.
    NativeDesc desc = markedDesc(
        dir, {{6000, {}, value}, {3000, {}, value}, {6000, {}, value}, {3000, {}, value}});
    desc.playlists = {playlistOf({element(0, 0), element(1, 0)}),
                      playlistOf({element(2, 0), element(3, 0)})};
    desc.rules = {parallel};
    statesWithRule(desc, 2);
    return desc;
}

TEST_F(NativeDecoderTest, AParallelSwitchContinuesAtTheSamePositionInTheOtherPlaylist)
{
    RuleDesc parallel = rule(0);
    // Type 1 makes the switch parallel. With the plain rule, the new segment would start at its
    // frame 0 instead of at the position already reached.
    parallel.type = 1;
    NativeHolder music(writeMzq(m_dir, parallelDesc(m_dir, parallel)));
    const std::vector<int16_t> out = play(music, 12000, 500, {{1500, "b"}});
    const std::vector<int16_t> first = channelOf(out, 4, 0);
    const std::vector<int16_t> twin = channelOf(out, 4, 2);
    const std::vector<int16_t> next = channelOf(out, 4, 3);
    EXPECT_EQ(firstSilence(first), 1500);
    EXPECT_EQ(firstSound(twin), 1500);
    EXPECT_EQ(twin[1500], frameMark(1500));
    EXPECT_EQ(twin[5999], frameMark(5999));
    // Playlist 1 took over playlist 0's place: its second element follows.
    EXPECT_EQ(firstSound(next), 6000);
    EXPECT_EQ(firstSound(channelOf(out, 4, 1)), -1);
    // The switch neither adds nor drops time: 6000 + 3000 frames, as if a single playlist had
    // played through.
    EXPECT_EQ(out.size(), 4u * 9000);
}

TEST_F(NativeDecoderTest, SwitchingBackBeforeAParallelSegmentTookOverKeepsTheFirstOne)
{
    const auto loud = [](int) -> int16_t { return 16384; };
    // Both fades last 0.5 s, and the fade-in ends at 0.5 s, so the two start together at the
    // switch.
    RuleDesc parallel = rule(0, 1, 0.5, 0.5, 0.5);
    parallel.type = 1;
    NativeHolder music(writeMzq(m_dir, parallelDesc(m_dir, parallel, loud)));
    const std::vector<int16_t> out = play(music, 5000, 500, {{1000, "b"}, {2000, "a"}});
    const std::vector<int16_t> first = channelOf(out, 4, 0);
    const std::vector<int16_t> twin = channelOf(out, 4, 2);
    // Both fades are cut to the 5,000 frames left before the exit cue. The twin had faded in a
    // fifth of the way when the way back began; it dies within that buffer, while the first
    // segment (faded out to 0.8) comes back up without ever dropping below that.
    EXPECT_NEAR(twin[1999], 16384.0 * 999 / 5000, 8);
    EXPECT_NEAR(first[1999], 16384.0 * (1 - 999.0 / 5000), 8);
    // The way back begins at 2000 and requests are 500 frames long, so the dying twin has to be
    // silent from 2500 on.
    EXPECT_EQ(firstSound(twin, 2500), -1);
    for (int f = 2000; f < 5000; ++f)
        ASSERT_GE(first[f], 13090) << f;
    // The rise from 0.8 to 1 is spread over the 4000 frames left at the switch back. At frame
    // 4990, 2990 of them are done, which gives a gain of 0.9495.
    EXPECT_NEAR(first[4990], 16384.0 * (0.8 + 0.2 * 2990 / 4000), 16);
}

// The exit cue frame belongs to each pass, so the first has 3001 frames and the two repeats have
// 2001 each, 7003 in all. Requests of 777 frames make the jumps back fall inside buffers.
TEST_F(NativeDecoderTest, PlayCountRepeatsFromTheEntryCue)
{
    NativeDesc desc = markedDesc(m_dir, {{5000, {1000, 3000}}});
    desc.playlists = {playlistOf({element(0, 1, 3)})};
    desc.states = {{"only", 0, {}}};
    NativeHolder music(writeMzq(m_dir, desc));
    const std::vector<int16_t> out = play(music, 20000, 777);
    std::vector<int16_t> expected;
    for (int f = 0; f <= 3000; ++f)
        expected.push_back(frameMark(f));
    for (int pass = 0; pass < 2; ++pass) {
        for (int f = 1000; f <= 3000; ++f)
            expected.push_back(frameMark(f));
    }
    EXPECT_EQ(out, expected);
    EXPECT_FALSE(music.cursor->HasData());
}

TEST_F(NativeDecoderTest, APostExitPartPlaysOnAfterTheLastRepetition)
{
    NativeDesc desc = markedDesc(m_dir, {{5000, {1000, 3000}}, {4000, {}}});
    desc.playlists = {playlistOf({element(0, 1, 2, 1), element(1, 0)})};
    desc.states = {{"only", 0, {}}};
    NativeHolder music(writeMzq(m_dir, desc));
    const std::vector<int16_t> out = play(music, 20000, 1000);
    const std::vector<int16_t> a = channelOf(out, 2, 0);
    const std::vector<int16_t> b = channelOf(out, 2, 1);
    // Pass 1: 0..3000; pass 2: 1000..3000 and on to the end (4999) while the next one starts.
    const int secondPass = 3001;
    // The entry cue comes at 3001 and the exit cue 2000 frames later, at 5001. The post-exit part
    // fills 5002 to 7000, overlapping the next segment, and 7001 is silent.
    const int exitAgain = secondPass + 2000;
    EXPECT_EQ(a[secondPass], frameMark(1000));
    EXPECT_EQ(a[exitAgain], frameMark(3000));
    EXPECT_EQ(a[exitAgain + 1999], frameMark(4999));
    EXPECT_EQ(firstSilence(a, secondPass), exitAgain + 2000);
    // Without a transition point (two plays) the next segment follows the exit cue frame.
    EXPECT_EQ(firstSound(b), exitAgain + 1);
    EXPECT_EQ(b[exitAgain + 1], frameMark(0));
}

// Both valid requests are queued before the next decode, yet b gets one buffer of its own, from
// 1000 to 1999. The two ignored names must not use up a decode, or c would come in later than
// 2000.
TEST_F(NativeDecoderTest, QueuedRequestsApplyOnePerDecode)
{
    NativeDesc desc = markedDesc(m_dir, {{40000, {}}, {40000, {}}, {40000, {}}});
    desc.playlists = {playlistOf({element(0)}), playlistOf({element(1)}), playlistOf({element(2)})};
    desc.rules = {rule(0)};
    statesWithRule(desc, 3);
    NativeHolder music(writeMzq(m_dir, desc));
    std::vector<int16_t> out = play(music, 1000, 1000);
    music.native()->SetInteractiveMusicState("b");
    music.native()->SetInteractiveMusicState("nothing");  // unknown: ignored
    music.native()->SetInteractiveMusicState("C");        // names are case-sensitive
    music.native()->SetInteractiveMusicState("c");
    const std::vector<int16_t> rest = play(music, 2000, 1000);
    out.insert(out.end(), rest.begin(), rest.end());
    EXPECT_EQ(firstSound(channelOf(out, 3, 1)), 1000);
    EXPECT_EQ(firstSilence(channelOf(out, 3, 1), 1000), 2000);
    EXPECT_EQ(firstSound(channelOf(out, 3, 2)), 2000);
}

TEST_F(NativeDecoderTest, SeekDoesNothingAndResetStartsOver)
{
    NativeDesc desc = markedDesc(m_dir, {{9000, {}}, {9000, {}}});
    desc.playlists = {playlistOf({element(0), element(1)})};
    desc.states = {{"only", 0, {}}};
    NativeHolder music(writeMzq(m_dir, desc));
    const std::vector<int16_t> first = play(music, 3000, 1000);
    // Seek reports success but leaves the position alone, as the next frame played is 3000. Only
    // Reset goes back to the start, and the output then has to repeat exactly.
    EXPECT_EQ(music.cursor->Seek(0), 0);
    EXPECT_EQ(music.cursor->Seek(12345), 0);
    music.cursor->SetLoop(true);
    const std::vector<int16_t> next = play(music, 1000, 1000);
    EXPECT_EQ(channelOf(next, 2, 0)[0], frameMark(3000));
    music.cursor->Reset();
    EXPECT_EQ(play(music, 3000, 1000), first);
}

// Straight decoding against decoding that is rewound and decoded again.
std::vector<int16_t> playRewound(NativeHolder& music, int framesBefore, int rewindFrames,
                                 int framesAfter, int chunk, const char* request)
{
    std::vector<int16_t> out = play(music, framesBefore, chunk);
    const int frameBytes = music.channels() * 2;
    if (request)
        music.native()->SetInteractiveMusicState(request);
    // The limit has to cover the rewind, because a larger one is ignored. The output would then no
    // longer fit together, and the comparison would fail without naming the cause.
    EXPECT_GE(music.cursor->GetRewindLimit(), rewindFrames * frameBytes);
    music.cursor->Rewind(rewindFrames * frameBytes);
    // The frames taken back are dropped here as well, so that what is decoded next joins on at the
    // right place.
    out.resize(out.size() - static_cast<size_t>(rewindFrames) * music.channels());
    const std::vector<int16_t> rest = play(music, framesAfter, chunk);
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

TEST_F(NativeDecoderTest, RewindThenDecodeEqualsStraightDecoding)
{
    NativeDesc desc = markedDesc(m_dir, {{6000, {700, 5000}}, {5000, {900, 4000}}, {7000, {}}});
    // The elements mix plain cues, a repeat, a post-exit part and lined-up beginnings, so a rewind
    // has to restore more than a single read position.
    desc.playlists = {playlistOf({element(0), element(1, 1, 2, 1), element(2, 1)}, -1),
                      playlistOf({element(2, 0)}, -1)};
    desc.rules = {rule(6, 1, 0.2, 0.1, 0.3, 1)};
    statesWithRule(desc, 2);
    const std::vector<uint8_t> bytes = writeMzq(m_dir, desc);

    NativeHolder straight(bytes);
    const std::vector<int16_t> expected = play(straight, 40000, 1000);
    // Rewinds inside the newer window and back into the older one.
    for (const int rewind : {500, 3000, 9000}) {
        SCOPED_TRACE(rewind);
        NativeHolder music(bytes);
        // The frames add up to 40000 for each distance. After a rewind of 500, the requests start
        // at 19500, 20500 and so on, so equality also shows that the audio does not depend on
        // where buffers begin.
        EXPECT_EQ(playRewound(music, 20000, rewind, 20000 + rewind, 1000, nullptr), expected);
    }
}

TEST_F(NativeDecoderTest, ARewoundStateRequestTakesEffectWhereDecodingWasTakenBack)
{
    NativeDesc desc = markedDesc(m_dir, {{30000, {700, 25000}}, {30000, {1000, 26000}}});
    desc.playlists = {playlistOf({element(0)}, -1), playlistOf({element(1, 0)}, -1)};
    desc.rules = {rule(0, 0, 0.1)};
    statesWithRule(desc, 2);
    const std::vector<uint8_t> bytes = writeMzq(m_dir, desc);

    NativeHolder straight(bytes);
    const std::vector<int16_t> expected = play(straight, 20000, 1000, {{8000, "b"}});

    // As the emitter does: the request is queued, the unplayed audio taken back, and the
    // request applies at the next decode.
    NativeHolder music(bytes);
    std::vector<int16_t> out = play(music, 10000, 1000);
    // The request is queued at frame 10000, before the rewind, and must survive it. It then
    // applies at 8000, just as in the straight run.
    music.native()->SetInteractiveMusicState("b");
    ASSERT_GE(music.cursor->GetRewindLimit(), 2000 * 4);
    music.cursor->Rewind(2000 * 4);
    // Two channels make 4 bytes per frame, so the rewind took back 2000 frames. The copy is cut to
    // the 8000 that remain, counted in samples.
    out.resize(8000 * 2);
    std::vector<int16_t> rest = play(music, 1000, 1000);
    // The request was applied after the newer snapshot: nothing before it can be taken back.
    EXPECT_EQ(music.cursor->GetRewindLimit(), 0);
    out.insert(out.end(), rest.begin(), rest.end());
    rest = play(music, 11000, 1000);
    out.insert(out.end(), rest.begin(), rest.end());
    EXPECT_EQ(out, expected);
}

TEST_F(NativeDecoderTest, RewindsBeyondTheSnapshotsAreIgnored)
{
    NativeDesc desc = markedDesc(m_dir, {{30000, {}}});
    desc.playlists = {playlistOf({element(0)}, -1)};
    desc.states = {{"only", 0, {}}};
    NativeHolder music(writeMzq(m_dir, desc));
    EXPECT_EQ(music.cursor->GetRewindLimit(), 0);
    const std::vector<int16_t> first = play(music, 1000, 1000);
    // The first call's audio lies before every snapshot.
    EXPECT_EQ(music.cursor->GetRewindLimit(), 0);
    play(music, 2000, 1000);
    const int limit = music.cursor->GetRewindLimit();
    // Three calls have produced 3000 mono frames, but only the 2000 after the first call can be
    // taken back, at 2 bytes each.
    EXPECT_EQ(limit, 2000 * 2);
    music.cursor->Rewind(limit + 2);
    // A rewind one frame beyond the limit is dropped as a whole and not shortened to the limit, so
    // playback goes on at frame 3000.
    EXPECT_EQ(channelOf(play(music, 1, 1), 1, 0)[0], frameMark(3000));
}

// IMA ADPCM segments decode as the WAV decoder decodes the same blocks.
class NativeImaTest : public NativeDecoderTest {
protected:
    // Supplies the reference: the same file decoded from start to end by the separate WAV decoder.
    std::vector<int16_t> wavDecode(const std::string& path)
    {
        DecoderHolder wav(sonvel::DecoderMSWavFactory, nullptr, path);
        return sonveltest::samplesOf(wav.decodeAll());
    }
    NativeDesc imaDesc(const std::string& wav, int channels, int rate, int blockAlign)
    {
        NativeDesc desc;
        // 0x11 is the WAVE format tag of IMA ADPCM, with 4 bits per sample. The block align has to
        // match the file the segment is taken from, or the block headers would be looked for in
        // the wrong places.
        desc.format = {0x11, channels, rate, blockAlign, 4};
        desc.segments = {{"", wav}};
        return desc;
    }
    // The block align of a WAVE file's fmt chunk.
    static int blockAlignOf(const std::string& path)
    {
        const std::vector<uint8_t> bytes = sonveltest::readBytes(path);
        // The chunk list starts after the 12-byte RIFF header, and each chunk has an 8-byte
        // header. The condition makes sure that the header can be read.
        for (size_t i = 12; i + 8 <= bytes.size();) {
            const uint32_t size = bytes[i + 4] | bytes[i + 5] << 8 | bytes[i + 6] << 16 |
                                  static_cast<uint32_t>(bytes[i + 7]) << 24;
            // The block align is a little-endian 16-bit value 12 bytes into the chunk's data,
            // hence at 8 + 12 = 20 from the chunk's start.
            if (std::memcmp(&bytes[i], "fmt ", 4) == 0)
                return bytes[i + 20] | bytes[i + 21] << 8;
            // RIFF chunks are padded to an even length: a chunk with 5 data bytes takes up 8 + 5 +
            // 1 = 14.
            i += 8 + size + (size & 1);
        }
        return 0;
    }
};

TEST_F(NativeImaTest, ASegmentDecodesAsTheWavDecoderDoes)
{
    for (const auto& [name, channels, rate] :
         {std::tuple<const char*, int, int>{"ima_1_22050.wav", 1, 22050},
          {"ima_2_44100.wav", 2, 44100},
          {"ima_2_2048.wav", 2, 44100}}) {
        SCOPED_TRACE(name);
        const std::string path = sonveltest::fixture(name);
        const std::vector<int16_t> reference = wavDecode(path);
        // Without this check, two empty results would count as equal.
        ASSERT_FALSE(reference.empty());
        NativeDesc desc = imaDesc(path, channels, rate, blockAlignOf(path));
        desc.playlists = {playlistOf({element(0)})};
        desc.states = {{"only", 0, {}}};
        NativeHolder music(writeMzq(m_dir, desc));
        ASSERT_EQ(music.params().channels, channels);
        // The large frame count is just an upper bound; `play` stops when the music ends.
        EXPECT_EQ(play(music, 1 << 20, 1000), reference);
    }
}

TEST_F(NativeImaTest, OverlappingSegmentsMixTheWavDecodersOutput)
{
    const std::string path = sonveltest::fixture("ima_1_22050.wav");
    const std::vector<int16_t> reference = wavDecode(path);
    const int frames = static_cast<int>(reference.size());
    NativeDesc desc = imaDesc(path, 1, 22050, blockAlignOf(path));
    // The second segment holds the same audio but gets a cue of its own, so two positions in
    // identical ADPCM data are decoded at the same time.
    desc.segments.push_back(desc.segments[0]);
    const int exit = frames - 3000;
    const int entry = 2500;
    desc.cues = {{0, 100}, {0, exit}, {1, entry}};
    // The second plays the same audio again from its beginning, twice, lined up on the first's
    // exit cue; a rewind in the middle must not change a sample.
    desc.playlists = {playlistOf({element(0), element(1, 1, 2)})};
    desc.states = {{"only", 0, {}}};
    const std::vector<uint8_t> bytes = writeMzq(m_dir, desc);

    // seg0 to its exit cue; seg1 from its beginning so that its entry cue meets that exit
    // cue, then again from its entry cue.
    const int offset = exit - entry;
    std::vector<int32_t> mixed(static_cast<size_t>(offset + frames + frames - entry), 0);
    for (int f = 0; f <= exit; ++f)
        mixed[static_cast<size_t>(f)] += reference[static_cast<size_t>(f)];
    for (int f = 0; f < frames; ++f)
        mixed[static_cast<size_t>(offset + f)] += reference[static_cast<size_t>(f)];
    for (int f = entry; f < frames; ++f)
        mixed[static_cast<size_t>(offset + frames + f - entry)] +=
            reference[static_cast<size_t>(f)];
    std::vector<int16_t> expected;
    // Sums are kept in 32 bits and clipped at the end: 30000 + 10000 must become 32767 and not
    // wrap around to a negative value.
    for (const int32_t v : mixed)
        expected.push_back(static_cast<int16_t>(std::max(-32768, std::min(32767, v))));

    NativeHolder music(bytes);
    EXPECT_EQ(play(music, 1 << 20, 1000), expected);
    NativeHolder rewound(bytes);
    // Decoding stops 1000 frames before the exit cue, and going back 1500 lands on exit - 2500,
    // the very frame where the second segment starts. The overlap thus has to be set up again
    // after the rewind.
    EXPECT_EQ(playRewound(rewound, exit - 1000, 1500, 1 << 20, 1000, nullptr), expected);
}

TEST_F(NativeImaTest, ABlockSizeThatMisfitsTheChannelsIsReportedAndPlayed)
{
    // Three channels in 25-byte blocks: (25 - 12) x 2 codes do not split into three.
    NativeDesc desc;
    // The three channel headers take 12 of the 25 bytes. The other 13 hold 26 codes, which gives 8
    // frames for three channels with 2 codes left over.
    desc.format = {0x11, 3, 8000, 25, 4};
    m_dir.write("blocks.raw", std::string(25 * 4, '\x11'));
    desc.segments = {{"blocks.raw", "", 16}};
    desc.playlists = {playlistOf({element(0)})};
    desc.states = {{"only", 0, {}}};
    // The capture has to exist before the holder, because the message is logged while the file is
    // being opened.
    testsupport::LogCapture log;
    NativeHolder music(writeMzq(m_dir, desc));
    ASSERT_EQ(log.count(), 1u);
    EXPECT_EQ(log.records()[0].priority, 4);
    EXPECT_EQ(log.texts()[0],
              "Block size of adpcm is not compatible with 3 channels, may cause seek issues\n");
    EXPECT_EQ(music.params().channels, 3);
    // Four blocks of 1 + 8 frames, cut at the segment's 16 frames.
    EXPECT_EQ(play(music, 100, 7).size(), 3u * 16);
}

// --- Failures -------------------------------------------------------------------------------

bool isAssertion(const std::string& text, const std::string& message,
                 const std::string& function = "DecoderNativeCursor")
{
    const std::string prefix = "Assertion failed (" + function + ":";
    // Only the beginning and the end of the text are compared, so the part between them, after the
    // function's name, may vary. The size check comes before the subtraction, which would wrap
    // around for a text shorter than the message.
    return text.compare(0, prefix.size(), prefix) == 0 && text.size() > message.size() &&
           text.compare(text.size() - message.size(), message.size(), message) == 0;
}

TEST_F(NativeDecoderTest, AFileThatCannotPlayGivesNoChannelsAndTheAssertionLines)
{
    NativeDesc bad = markedDesc(m_dir, {{1000, {}}});
    bad.playlists = {playlistOf({element(0)})};
    bad.states = {{"only", 0, {}}};
    // The copy is made before the playlist index is spoiled, so each description has exactly one
    // fault: a playlist that does not exist, or a format tag that is not supported.
    NativeDesc unknownTag = bad;
    unknownTag.format.tag = 3;
    bad.states[0].playlist = 4;
    for (const NativeDesc* desc : {&bad, &unknownTag}) {
        testsupport::LogCapture log;
        NativeHolder music(writeMzq(m_dir, *desc));
        EXPECT_EQ(music.params().channels, 0);
        EXPECT_EQ(music.params().sampleRate, 0);
        ASSERT_FALSE(log.texts().empty());
        // Other lines may come before it, so just the last one is checked.
        EXPECT_TRUE(
            isAssertion(log.texts().back(), "): Could not initialize Sonvel native subdecoder\n"));
        EXPECT_EQ(log.records().back().priority, 6);
        // The lines from opening are dropped, so that the count below covers the cursor calls
        // alone.
        log.clear();
        int16_t buffer[4];
        EXPECT_EQ(music.cursor->Decode(buffer, sizeof buffer), 0);
        // On a working file, Seek returns 0; here it reports failure.
        EXPECT_EQ(music.cursor->Seek(0), -1);
        music.cursor->SetLoop(true);
        EXPECT_FALSE(music.cursor->HasData());
        EXPECT_EQ(music.cursor->GetRewindLimit(), 0);
        music.cursor->Rewind(4);
        music.cursor->Reset();
        // Decode, Seek and SetLoop log one line each. HasData, GetRewindLimit, Rewind and Reset
        // have to cope with the failed state silently.
        ASSERT_EQ(log.count(), 3u);
        EXPECT_TRUE(isAssertion(log.texts()[0],
                                "): Not Sonvel native subdecoder, cannot decode\n\n", "Decode"));
        EXPECT_TRUE(isAssertion(log.texts()[1], "): Not Sonvel native subdecoder, cannot Seek\n\n",
                                "Seek"));
        EXPECT_TRUE(isAssertion(log.texts()[2],
                                "): Not Sonvel native subdecoder, cannot SetLoop\n\n", "SetLoop"));
    }
}

TEST_F(NativeDecoderTest, LaterCursorsShareTheReadFileAndPlayOnTheirOwn)
{
    NativeDesc desc = markedDesc(m_dir, {{9000, {}}, {9000, {}}});
    desc.playlists = {playlistOf({element(0), element(1)})};
    desc.states = {{"only", 0, {}}};
    NativeHolder music(writeMzq(m_dir, desc));
    const std::vector<int16_t> first = play(music, 3000, 1000);
    // The second cursor gets its own stream cursor, so reading through one does not move the
    // other. It is destroyed after the decoder cursor that was created on it.
    sonvel::StreamCursorInterface* stream = music.source.stream->CreateNewCursor();
    sonvel::DecoderCursorInterface* second = music.decoder->CreateNewCursor(stream);
    EXPECT_EQ(second->GetTrackParams().channels, 2);
    std::vector<int16_t> fromSecond(6000);
    // One call for 3000 frames must give the same samples as the first cursor's three calls for
    // 1000, starting from the beginning although the first cursor has moved on.
    EXPECT_EQ(second->Decode(fromSecond.data(), 12000), 12000);
    EXPECT_EQ(fromSecond, first);
    music.decoder->DestroyCursor(second);
    music.source.stream->DestroyCursor(stream);
}

TEST_F(NativeDecoderTest, OutOfMemoryAnywhereNeverCrashesOrLeaks)
{
    NativeDesc desc = markedDesc(m_dir, {{3000, {}}, {3000, {}}});
    desc.playlists = {playlistOf({element(0), element(1)}), playlistOf({element(1)})};
    desc.rules = {rule(0, 1, 0.05)};
    statesWithRule(desc, 2);
    const std::vector<uint8_t> bytes = writeMzq(m_dir, desc);
    // Each round allows one more allocation before failures set in, so the failure point moves
    // step by step through opening, switching, decoding and rewinding.
    for (long successes = 0;; ++successes) {
        // Stops the test if the rounds do not come to an end, for instance because the number of
        // allocations grows from round to round.
        ASSERT_LT(successes, 400);
        // Clearing the shared state makes each round start alike. Data left from an earlier round
        // could save allocations and hide failure points.
        sonvel::SonvelNativeSubDecoder::Clean();
        const long before = testsupport::sonvelAllocationCount();
        testsupport::LogCapture log;
        {
            // Declared before the holder and therefore destroyed after it, so the holder's cleanup
            // also runs while allocations can fail.
            testsupport::SonvelAllocationFailure failure(successes);
            NativeHolder music(bytes);
            // When opening fails early, there may be no cursor to play with.
            if (music.cursor) {
                std::vector<int16_t> out(4000);
                music.native()->SetInteractiveMusicState("b");
                for (int i = 0; i < 4; ++i)
                    music.cursor->Decode(out.data(), 8000);
                music.cursor->Rewind(music.cursor->GetRewindLimit());
                music.cursor->Decode(out.data(), 8000);
            }
        }
        // Done once a whole run needed no more allocations than were allowed.
        if (testsupport::sonvelAllocationCount() - before <= successes)
            break;
    }
}

}  // namespace
