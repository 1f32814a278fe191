/*
 * Exercises NativeMusicFile::Read on music files built in memory and checks the tables it yields,
 * the line it logs on refusal and the empty state it leaves after a failure. Data takes one path:
 * sampleDesc describes a good file, a test may alter that description, writeMzq turns it into
 * bytes, StreamHolder offers them as a cursor, and Read parses them before the getters are
 * compared. Expected values and log lines quote byte offsets, sizes and counts that follow from
 * sampleDesc, so changing the sample means recomputing them.
 */
#include "native/NativeMusicFile.h"

#include "NativeTestSupport.h"
#include "testsupport/LogCapture.h"

namespace {

using namespace nativetest;
using sonvel::NativeMusicFile;
using sonveltest::StreamHolder;

// Three short stereo segments that claim 44,100 frames each (the reader does not decode), two
// playlists, two rules and three states.
NativeDesc sampleDesc(const testsupport::TempDir& dir)
{
    // Starts from the defaults of NativeDesc; the tests rely on them for the format, which reads
    // back as tag 1, two channels, 22,050 Hz and 4 bytes per frame.
    NativeDesc desc;
    const std::string raw = writeSegment(dir, "seg.raw", 2, 0, 64, frameMark);
    // All four segments are written from the same raw data of 64 frames. At 4 bytes per frame that
    // is 256 bytes each, so their data offsets are 0, 256, 512 and 768, whatever frame count they
    // claim.
    for (int i = 0; i < 4; ++i)
        desc.segments.push_back({raw, "", 44100});
    // Each pair is a zero-based segment and a frame. Segment 0 gets no cue, segment 1 two, segment
    // 2 three and segment 3 one, which covers each way the implicit cues are filled in. Segments
    // are interleaved on purpose: frames must not go backwards within one segment, but 20000 for
    // segment 2 may follow 40000 for segment 1.
    desc.cues = {{1, 1000}, {2, 1000}, {1, 40000}, {2, 20000}, {2, 40000}, {3, 500}};
    PlaylistDesc first;
    first.groupMode = 0;
    first.loopCount = 2;
    // A group lists select mode, no-repeat count, loop count and pick count. The second group uses
    // four different values, so a reader that swaps two fields fails the test.
    first.groups = {{0, 0, 1, -1}, {1, -1, 3, 5}};
    // An element lists group, segment, start flag, post-exit flag, play count and weight. Groups
    // are numbered within their own playlist, while segments are numbered across the file.
    first.elements = {{0, 0, 1, 0, 1, 1}, {1, 1, 0, 1, 3, 7}, {1, 2, 1, 0, 2, 9}};
    PlaylistDesc second;
    second.groupMode = 1;
    second.loopCount = -1;
    second.groups = {{0, 0, 4, 2}};
    second.elements = {{0, 3, 0, 0, 1, 1}};
    desc.playlists = {first, second};
    // A rule lists type, sync mode, start and end flags, then fade-in duration and end, and
    // fade-out duration and delay. The fractions are exact in binary, so they survive the trip
    // through the file unchanged.
    desc.rules = {{0, 6, 1, 1, 0.25, 1.0, 0.5, 0.125}, {1, 0, 0, 0, 0, 0, 2.0, 0}};
    // A state has a name, a playlist index and its transitions, each a rule index and a restart
    // flag. Rule index -1 is accepted and kept as it is. "ambient" appears twice to test the
    // lookup of duplicate names, and the last state has no transitions.
    desc.states = {{"ambient", 0, {{-1, 0}, {0, 1}}}, {"action", 1, {{1, 0}}}, {"ambient", 1, {}}};
    return desc;
}

// GoogleTest builds a new fixture for each test, so the directory that holds the segment data is
// not shared between tests.
class NativeMusicFileTest : public sonveltest::SonvelTest {
protected:
    testsupport::TempDir m_dir;
};

// Copies the cues of one segment, implicit ones included, into a vector so that a single
// comparison checks both their number and their order.
std::vector<int> cuesOf(const NativeMusicFile& file, int segment)
{
    const sonvel::CueList cues = file.GetCues(segment);
    return std::vector<int>(cues.cues, cues.cues + cues.count);
}

TEST_F(NativeMusicFileTest, ReadsTheTablesTheWriterWrote)
{
    const NativeDesc desc = sampleDesc(m_dir);
    StreamHolder source(writeMzq(m_dir, desc));
    NativeMusicFile file;
    testsupport::LogCapture log;
    ASSERT_TRUE(file.Read(source.cursor));
    // A good file must be read without a word in the log; the refusal tests count log lines and
    // depend on this.
    EXPECT_EQ(log.count(), 0u);

    EXPECT_EQ(file.GetFormat().formatTag, 1);
    EXPECT_EQ(file.GetFormat().channels, 2);
    EXPECT_EQ(file.GetFormat().sampleRate, 22050);
    EXPECT_EQ(file.GetFormat().blockAlign, 4);
    ASSERT_EQ(file.GetSegments().Count(), 4);
    EXPECT_EQ(file.GetSegments()[0].dataOffset, 0);
    EXPECT_EQ(file.GetSegments()[1].dataOffset, 256);
    EXPECT_EQ(file.GetSegments()[3].dataSize, 256);
    EXPECT_EQ(file.GetSegments()[2].sampleCount, 44100);

    // Implicit cues from L = 44100: none, two, three and one explicit cue.
    EXPECT_EQ(cuesOf(file, 0), (std::vector<int>{0, 0, 44099, 44099}));
    EXPECT_EQ(cuesOf(file, 1), (std::vector<int>{0, 1000, 40000, 44099}));
    EXPECT_EQ(cuesOf(file, 2), (std::vector<int>{0, 1000, 20000, 40000, 44099}));
    EXPECT_EQ(cuesOf(file, 3), (std::vector<int>{0, 500, 44099, 44099}));
    // With three explicit cues the exit is the middle one, 20000, and not the last explicit cue at
    // 40000.
    EXPECT_EQ(file.GetCues(2).Exit(), 20000);

    const sonvel::NativePlaylistsManager& playlists = file.GetPlaylists();
    // Stops the test here if the count is wrong, because the pointers fetched below are
    // dereferenced without a null check.
    ASSERT_EQ(playlists.GetNbPlaylists(), 2);
    const sonvel::NativePlaylist* first = playlists.GetPlaylist(0);
    EXPECT_EQ(first->GetGroupMode(), 0);
    EXPECT_EQ(first->GetLoopCount(), 2);
    ASSERT_EQ(first->GetGroupCount(), 2);
    EXPECT_EQ(first->GetGroup(0)->GetSelectMode(), 0);
    EXPECT_EQ(first->GetGroup(1)->GetSelectMode(), 1);
    EXPECT_EQ(first->GetGroup(1)->GetInfos().noRepeatCount, -1);
    EXPECT_EQ(first->GetGroup(1)->GetInfos().loopCount, 3);
    EXPECT_EQ(first->GetGroup(1)->GetInfos().pickCount, 5);
    ASSERT_EQ(first->GetElementCount(), 3);
    const sonvel::PlaylistElement* element = first->GetPlaylistElement(1);
    EXPECT_EQ(element->segmentIndex, 1);
    EXPECT_EQ(element->type, 0);
    EXPECT_EQ(element->startFlag, 0);
    EXPECT_EQ(element->postExitFlag, 1);
    EXPECT_EQ(element->playCount, 3);
    const sonvel::NativePlaylist* second = playlists.GetPlaylist(1);
    EXPECT_EQ(second->GetGroupMode(), 1);
    EXPECT_EQ(second->GetLoopCount(), -1);
    EXPECT_EQ(second->GetGroup(0)->GetInfos().pickCount, 2);

    ASSERT_EQ(file.GetRules().Count(), 2);
    const sonvel::TransitionRule& rule = file.GetRules()[0];
    EXPECT_EQ(rule.type, 0);
    EXPECT_EQ(rule.syncMode, 6);
    EXPECT_EQ(rule.startFlag, 1);
    EXPECT_EQ(rule.endFlag, 1);
    EXPECT_FLOAT_EQ(rule.fadeInDuration, 0.25f);
    EXPECT_FLOAT_EQ(rule.fadeInEnd, 1.0f);
    EXPECT_FLOAT_EQ(rule.fadeOutDuration, 0.5f);
    EXPECT_FLOAT_EQ(rule.fadeOutDelay, 0.125f);
    EXPECT_EQ(file.GetRules()[1].type, 1);
    EXPECT_FLOAT_EQ(file.GetRules()[1].fadeOutDuration, 2.0f);

    ASSERT_EQ(file.GetStates().Count(), 3);
    EXPECT_EQ(file.GetStates()[1], 1);
    // A later duplicate name maps to the later state; names are matched byte for byte.
    EXPECT_EQ(file.FindState("ambient"), 2);
    EXPECT_EQ(file.FindState("action"), 1);
    EXPECT_EQ(file.FindState("Action"), -1);
    EXPECT_EQ(file.FindState("actio"), -1);
    EXPECT_EQ(file.FindState(nullptr), -1);

    const sonvel::TransitionList fromAmbient = file.GetTransitions(0);
    ASSERT_EQ(fromAmbient.count, 2);
    EXPECT_EQ(fromAmbient.transitions[0].ruleIndex, -1);
    EXPECT_EQ(fromAmbient.transitions[1].ruleIndex, 0);
    EXPECT_EQ(fromAmbient.transitions[1].restartFlag, 1);
    EXPECT_EQ(file.GetTransitions(1).count, 1);
    EXPECT_EQ(file.GetTransitions(1).transitions[0].ruleIndex, 1);
    EXPECT_EQ(file.GetTransitions(2).count, 0);
}

TEST_F(NativeMusicFileTest, ShortPlaylistRecordsLoopOnceUnknownChunksAreSkippedAndOutputIs16Bit)
{
    // Combines three tolerances in one file: playlist records cut to 4 bytes, a chunk with an
    // unknown id, and a format that states 8 bits but is reported as 16.
    NativeDesc desc = sampleDesc(m_dir);
    desc.format.bits = 8;
    // The chunk list has to be filled in before it can be edited; inserting into an empty list
    // would leave the file with that one chunk.
    desc.chunks = defaultChunks(desc);
    for (ChunkDesc& chunk : desc.chunks) {
        if (chunk.id == "Plst")
            chunk.recordSize = 4;
    }
    desc.chunks.insert(desc.chunks.begin() + 1, ChunkDesc("Junk", kUnset, kUnset, kUnset, "0102"));
    StreamHolder source(writeMzq(m_dir, desc));
    NativeMusicFile file;
    ASSERT_TRUE(file.Read(source.cursor));
    EXPECT_EQ(file.GetFormat().bitsPerSample, 16);
    // The 4 bytes that remain hold the group mode, so the loop count is absent and becomes 1. The
    // sample asked for 2 and -1, which shows that neither value leaks through, while the group
    // mode 1 of the second playlist survives.
    EXPECT_EQ(file.GetPlaylists().GetPlaylist(0)->GetLoopCount(), 1);
    EXPECT_EQ(file.GetPlaylists().GetPlaylist(1)->GetLoopCount(), 1);
    EXPECT_EQ(file.GetPlaylists().GetPlaylist(1)->GetGroupMode(), 1);
    EXPECT_EQ(file.GetSegments().Count(), 4);
}

TEST_F(NativeMusicFileTest, EmptyOptionalListsAndALongerHeaderAreRead)
{
    NativeDesc desc = sampleDesc(m_dir);
    // Eight bytes more than the minimum of 16, so the reader must use the stated size to find the
    // first chunk.
    desc.headerSize = 24;
    desc.chunks = defaultChunks(desc);
    // A second Cues chunk with no records is allowed and must not disturb the cues of the other
    // one. It has to stand behind Segm, since cues are refused before the segments are known.
    desc.chunks.insert(desc.chunks.begin() + 2, ChunkDesc("Cues", 0, kUnset, 0));
    StreamHolder source(writeMzq(m_dir, desc));
    NativeMusicFile file;
    ASSERT_TRUE(file.Read(source.cursor));
    EXPECT_EQ(cuesOf(file, 1), (std::vector<int>{0, 1000, 40000, 44099}));
}

TEST_F(NativeMusicFileTest, ReadsFromAnyStreamPosition)
{
    StreamHolder source(writeMzq(m_dir, sampleDesc(m_dir)));
    // Moves the cursor past the 32 bytes of header, so Read succeeds only if it goes back to the
    // start by itself.
    ASSERT_EQ(source.cursor->Seek(40, 0), 0);
    NativeMusicFile file;
    EXPECT_TRUE(file.Read(source.cursor));
}

// --- Bad files ------------------------------------------------------------------------------

struct BadFile {
    // Shown by SCOPED_TRACE when a check fails, to tell which row of the table was running.
    const char* name;
    // Damages a fresh copy of the sample description before it is written, so cases cannot affect
    // each other.
    std::function<void(NativeDesc&, const testsupport::TempDir&)> change;
    // The reader's line after "DecoderNativeCursor::ParseFile: "; empty: nothing is logged.
    std::string line;
};

// Fills in the default chunk list on first use, which some cases call it for alone before they
// append a chunk. Returns the first chunk with that id, or null if there is none. The pointer goes
// stale once chunks are inserted or erased.
ChunkDesc* findChunk(NativeDesc& desc, const std::string& id)
{
    if (desc.chunks.empty())
        desc.chunks = defaultChunks(desc);
    for (ChunkDesc& chunk : desc.chunks) {
        if (chunk.id == id)
            return &chunk;
    }
    return nullptr;
}

// Erases the first chunk with this id and leaves the list as it is if there is none. The call to
// findChunk is there only to fill in the default list.
void removeChunk(NativeDesc& desc, const std::string& id)
{
    findChunk(desc, id);
    std::vector<ChunkDesc>& chunks = desc.chunks;
    for (size_t i = 0; i < chunks.size(); ++i) {
        if (chunks[i].id == id) {
            chunks.erase(chunks.begin() + static_cast<long>(i));
            return;
        }
    }
}

void moveChunkToFront(NativeDesc& desc, const std::string& id)
{
    // Taken by value because removeChunk erases the element the pointer refers to. The id must be
    // present, as the result of findChunk is not checked for null.
    const ChunkDesc chunk = *findChunk(desc, id);
    removeChunk(desc, id);
    desc.chunks.insert(desc.chunks.begin(), chunk);
}

// The offsets in the expected lines follow from the sample's layout. Chunks start at byte 32 and
// take 716 bytes, so the audio starts at 748, and four segments of 256 bytes end the file at 1772.
// Giving segment 3 a size of 300 therefore ends it at 748 + 768 + 300 = 1816. An audio offset of
// 752 leaves a chunk area of 720 bytes, whose last 4 bytes are too few for a chunk header.
const std::vector<BadFile>& badFiles()
{
    using D = NativeDesc;
    using T = const testsupport::TempDir;
    // Each case should break one rule only, since the first line logged is the one compared.
    // Removing Stat also removes Trsn, which would otherwise be refused for its order, and nine
    // channels come with a matching block align of 18. Most record numbers in the messages count
    // across the file: the first element of the second playlist is element 3, after the three of
    // the first. Valid indices end one below the count, so frame 44100 is outside a segment of
    // 44,100 frames.
    static const std::vector<BadFile> cases = {
        // Identity and header.
        {"wrong id", [](D& d, T&) { d.id = "SnvX"; }, ""},
        {"header size below 16", [](D& d, T&) { d.headerSize = 8; },
         "header size 8 is shorter than 16"},
        {"audio offset into the header", [](D& d, T&) { d.audioOffset = 20; },
         "audio offset 20 points into the header (32 bytes)"},
        {"audio offset past the end", [](D& d, T&) { d.audioOffset = 1 << 20; },
         "audio offset 1048576 is past the end of the file (1772 bytes)"},
        {"chunk area ending inside a chunk header",
         [](D& d, T&) { d.audioOffset = 8 + 16 + 716 + 8 + 4; },
         "chunk header at 716 runs past the chunk area (720 bytes)"},
        // Chunk and record sizes.
        {"chunk size beyond the area", [](D& d, T&) { findChunk(d, "Rule")->size = 5000; },
         "\"Rule\" chunk at 464 has size 5000, beyond the chunk area (716 bytes)"},
        {"negative chunk size", [](D& d, T&) { findChunk(d, "Rule")->size = -4; },
         "\"Rule\" chunk at 464 has size -4, beyond the chunk area (716 bytes)"},
        {"Afmt too short", [](D& d, T&) { findChunk(d, "Afmt")->bodyHex = "0100020022560000"; },
         "\"Afmt\" chunk of 8 bytes is shorter than 12"},
        {"list without a count", [](D& d, T&) { findChunk(d, "Cues")->bodyHex = "0300"; },
         "\"Cues\" chunk of 2 bytes has no record count"},
        {"zero segments", [](D& d, T&) { *findChunk(d, "Segm") = ChunkDesc("Segm", 0, kUnset, 0); },
         "\"Segm\" chunk holds no records"},
        {"zero playlists",
         [](D& d, T&) { *findChunk(d, "Plst") = ChunkDesc("Plst", 0, kUnset, 0); },
         "\"Plst\" chunk holds no records"},
        {"zero states", [](D& d, T&) { *findChunk(d, "Stat") = ChunkDesc("Stat", 0, kUnset, 0); },
         "\"Stat\" chunk holds no records"},
        {"zero count over records", [](D& d, T&) { findChunk(d, "Grpe")->count = 0; },
         "\"Grpe\" chunk of 132 bytes holds 0 records"},
        {"negative count", [](D& d, T&) { findChunk(d, "Grps")->count = -3; },
         "\"Grps\" chunk has a negative record count (-3)"},
        {"records of unequal size", [](D& d, T&) { findChunk(d, "Grpe")->count = 3; },
         "\"Grpe\" chunk of 132 bytes does not hold 3 records of one size"},
        {"empty records", [](D& d, T&) { *findChunk(d, "Grps") = ChunkDesc("Grps", 3, kUnset, 0); },
         "\"Grps\" chunk of 4 bytes holds 3 empty records"},
        {"records longer than listed", [](D& d, T&) { findChunk(d, "Segm")->recordSize = 28; },
         "\"Segm\" records of 28 bytes are longer than 24"},
        {"state records without a name", [](D& d, T&) { findChunk(d, "Stat")->recordSize = 4; },
         "\"Stat\" records of 4 bytes hold no name"},
        // Order and presence.
        {"second Segm chunk",
         [](D& d, T&) { findChunk(d, "Afmt"), d.chunks.push_back(ChunkDesc("Segm")); },
         "second \"Segm\" chunk"},
        {"second Stat chunk",
         [](D& d, T&) { findChunk(d, "Afmt"), d.chunks.push_back(ChunkDesc("Stat")); },
         "second \"Stat\" chunk"},
        {"Cues before Segm", [](D& d, T&) { moveChunkToFront(d, "Cues"); },
         "\"Cues\" chunk before the \"Segm\" chunk"},
        {"Grps before Plst", [](D& d, T&) { moveChunkToFront(d, "Grps"); },
         "\"Grps\" chunk before the \"Plst\" chunk"},
        {"Grpe before Plst", [](D& d, T&) { moveChunkToFront(d, "Grpe"); },
         "\"Grpe\" chunk before the \"Plst\" chunk"},
        {"Trsn before Stat", [](D& d, T&) { moveChunkToFront(d, "Trsn"); },
         "\"Trsn\" chunk before the \"Stat\" chunk"},
        {"no Afmt", [](D& d, T&) { removeChunk(d, "Afmt"); }, "no \"Afmt\" chunk"},
        {"no Stat", [](D& d, T&) { removeChunk(d, "Stat"), removeChunk(d, "Trsn"); },
         "no \"Stat\" chunk"},
        // Indices outside their tables.
        {"cue of a missing segment", [](D& d, T&) { d.cues[0].first = 7; },
         "cue 0 names segment 7 of 4"},
        {"group of a missing playlist", [](D& d, T&) { d.playlists[0].groups[1].playlist = 2; },
         "group 1 names playlist 2 of 2"},
        {"element of a missing playlist",
         [](D& d, T&) { d.playlists[0].elements[0].playlist = -1; },
         "element 0 names playlist -1 of 2"},
        {"element out of place", [](D& d, T&) { d.playlists[0].elements[1].position = 4; },
         "element 1 of playlist 0 says position 4, not 1"},
        {"element of a missing group", [](D& d, T&) { d.playlists[1].elements[0].group = 1; },
         "element 3 names group 1 of 1 in playlist 1"},
        {"element of a missing segment", [](D& d, T&) { d.playlists[0].elements[2].segment = 9; },
         "element 2 names segment 9 of 4"},
        {"state of a missing playlist", [](D& d, T&) { d.states[1].playlist = 3; },
         "state 1 names playlist 3 of 2"},
        {"transition from a missing state", [](D& d, T&) { d.states[1].transitions[0].source = 5; },
         "transition 2 leaves state 5 of 3"},
        {"transition with a missing rule", [](D& d, T&) { d.states[0].transitions[0].rule = 2; },
         "transition 0 names rule 2 of 2"},
        {"more transitions than states", [](D& d, T&) { d.states[0].transitions.resize(4); },
         "state 0 has more transitions than the 3 states"},
        // Names, offsets, cues and counts.
        {"unterminated name", [](D& d, T&) { d.states[1].name = "abcdefghijklmnopqrstuvwxyz0123"; },
         "name of state 1 is not terminated within its 28 bytes"},
        {"segment data before the audio", [](D& d, T&) { d.segments[2].dataOffset = -100; },
         "segment 2 has data offset -100 and size 256"},
        {"segment data past the end", [](D& d, T&) { d.segments[3].dataSize = 300; },
         "data of segment 3 ends at byte 1816, past the end of the file (1772)"},
        {"segment without frames", [](D& d, T&) { d.segments[0].samples = 0; },
         "segment 0 has 0 frames"},
        {"cue outside its segment", [](D& d, T&) { d.cues[1].second = 44100; },
         "cue 1 of segment 2 is at frame 44100, outside its 44100 frames"},
        {"cues out of order", [](D& d, T&) { d.cues[2].second = 900; },
         "cue 2 of segment 1 (frame 900) comes before the one ahead of it (frame 1000)"},
        {"play count 0", [](D& d, T&) { d.playlists[0].elements[1].playCount = 0; },
         "element 1 plays 0 times"},
        {"negative weight", [](D& d, T&) { d.playlists[0].elements[2].weight = -1; },
         "element 2 has the negative weight -1"},
        // Formats the player cannot put out.
        {"no channels", [](D& d, T&) { d.format.channels = 0; }, "0 channels, not 1 to 8"},
        {"nine channels", [](D& d, T&) { d.format.channels = 9, d.format.blockAlign = 18; },
         "9 channels, not 1 to 8"},
        {"no sample rate", [](D& d, T&) { d.format.rate = 0; }, "sample rate 0"},
        {"PCM frame size", [](D& d, T&) { d.format.blockAlign = 6; },
         "PCM block align 6 is not 4 bytes per frame"},
        {"IMA ADPCM block shorter than its headers",
         [](D& d, T&) { d.format.tag = 0x11, d.format.blockAlign = 6; },
         "IMA ADPCM block align 6 is shorter than the 2 channel headers"},
    };
    return cases;
}

TEST_F(NativeMusicFileTest, RefusesBadFilesWithOneLine)
{
    for (const BadFile& bad : badFiles()) {
        SCOPED_TRACE(bad.name);
        NativeDesc desc = sampleDesc(m_dir);
        bad.change(desc, m_dir);
        StreamHolder source(writeMzq(m_dir, desc));
        NativeMusicFile file;
        // Created after the file has been written, so that it captures what Read logs and nothing
        // from the set-up.
        testsupport::LogCapture log;
        EXPECT_FALSE(file.Read(source.cursor));
        if (bad.line.empty()) {
            EXPECT_EQ(log.count(), 0u);
        } else {
            // Must hold before the first record is looked at below; a failure here ends the whole
            // test, not just this case.
            ASSERT_EQ(log.count(), 1u);
            EXPECT_EQ(log.records()[0].tag, "SONVEL");
            EXPECT_EQ(log.records()[0].priority, 5);
            EXPECT_EQ(log.texts()[0], "DecoderNativeCursor::ParseFile: " + bad.line + "\n");
        }
        // Nothing of the bad file is kept.
        EXPECT_EQ(file.GetSegments().Count(), 0);
        EXPECT_EQ(file.GetStates().Count(), 0);
        EXPECT_EQ(file.GetPlaylists().GetNbPlaylists(), 0);
    }
}

TEST_F(NativeMusicFileTest, ShortOrForeignStreamsFailQuietly)
{
    // Three bytes are too few for an id, the second stream breaks off inside the header, and the
    // third belongs to another format. These fail without a log line, unlike a file that is
    // recognised and then found to be damaged.
    for (const std::vector<uint8_t>& bytes :
         {std::vector<uint8_t>{'S', 'n', 'v'}, sonveltest::bytesOf("SnvN\x10\0\0\0\0\0"),
          sonveltest::bytesOf("RIFF....WAVEfmt ")}) {
        StreamHolder source(bytes);
        NativeMusicFile file;
        testsupport::LogCapture log;
        EXPECT_FALSE(file.Read(source.cursor));
        EXPECT_EQ(log.count(), 0u);
    }
    NativeMusicFile file;
    // A null cursor is refused with false and must not be dereferenced.
    EXPECT_FALSE(file.Read(nullptr));
}

TEST_F(NativeMusicFileTest, OutOfMemoryFailsWithoutLeaks)
{
    const std::vector<uint8_t> bytes = writeMzq(m_dir, sampleDesc(m_dir));
    // Raises the number of allocations allowed to succeed by one per round, so that each
    // allocation in Read gets its turn to fail, until a round has enough and the file is read in
    // full.
    for (long successes = 0; successes < 40; ++successes) {
        StreamHolder source(bytes);
        NativeMusicFile file;
        bool read;
        {
            // The inner scope limits the failure to Read: the stream is set up before it, and the
            // checks below run with normal allocation again.
            testsupport::SonvelAllocationFailure failure(successes);
            read = file.Read(source.cursor);
        }
        if (read) {
            EXPECT_EQ(file.GetStates().Count(), 3);
            break;
        }
        // A read that fails part of the way must leave no segments behind, whichever allocation
        // failed.
        EXPECT_EQ(file.GetSegments().Count(), 0);
    }
}

}  // namespace
