// The native interactive-music file (".mzq"). All integers little-endian; offsets in bytes from
// the start of the file.
//
//   "SnvN", int32 header size (16), header body: three int32 not used, int32 audio offset
//   chunk area, from 8 + header size to audio offset - 8: chunks of 4-byte id, int32 size, body
//   8 bytes not interpreted
//   audio data: a segment's bytes start at audio offset + its data offset
//
// "Afmt" (12 bytes): u16 format tag (1 PCM, 0x0011 IMA ADPCM), u16 channels, int32 sample rate,
// u16 block align, u16 bits per sample (ignored: output is 16-bit).
// Every other known chunk is a list: int32 count, then count records of (size - 4) / count
// bytes each, which must not be longer than listed here (shorter records leave the missing
// fields at their defaults):
//   "Segm" 24: data offset, data size, sample count, 12 reserved bytes
//   "Cues" 12: reserved, segment index, frame position
//   "Plst"  8: group mode, loop count (defaults 0 and 1)
//   "Grps" 24: playlist, reserved, select mode, no-repeat count, loop count, pick count
//   "Grpe" 32: playlist, element position, group, segment, start flag, post-exit flag, play
//              count, weight
//   "Rule" 36: type, sync mode, start flag, end flag, four floats (fade-in duration, fade-in
//              end, fade-out duration, fade-out delay), reserved
//   "Stat" 32: playlist, 28-byte zero-terminated name
//   "Trsn" 16: source state, destination (not read: the record's order among those of its
//              source is the destination), rule index (-1 none), restart byte, 3 padding bytes
// Unknown chunks are skipped. "Segm" comes before "Cues", "Plst" before "Grps" and "Grpe" (a
// playlist's groups before its elements), "Stat" before "Trsn".
//
// Every segment's cue list starts with frame 0, takes the "Cues" positions in file order and
// then gets implicit cues from its sample count L: [0] becomes [0, 0, L-1, L-1], [0, c1] becomes
// [0, c1, L-1, L-1], and longer lists get L-1 appended.
//
// The data is untrusted: beyond the format's own rules the reader refuses, with one log line,
// zero counts of the required tables, chunk and record sizes that do not add up, indices
// outside their tables, unterminated names, offsets outside the file, cues outside their
// segment or out of order, negative weights and play counts below 1.
#include "native/NativeMusicFile.h"

#include <algorithm>
#include <cstring>

#include "core/LittleEndian.h"
#include "core/SonvelAlloc.h"
#include "core/SonvelLog.h"
#include "streams/StreamCursorInterface.h"
#include "streams/StreamCursorSize.h"

namespace sonvel {

namespace {

// The id and size in front of a chunk; the file's own "SnvN" id and header size take up the same 8
// bytes.
constexpr int kChunkHeaderBytes = 8;
constexpr int kHeaderBodyBytes = 16;
// The uninterpreted bytes between the chunk area and the audio data.
constexpr int kGapBytes = 8;
// Where every refusal of the file is reported from.
constexpr const char* kParseFile = "DecoderNativeCursor::ParseFile";

int32_t ReadInt32(const uint8_t* p)
{
    return static_cast<int32_t>(ReadU32LE(p));
}

// Copies the bits instead of casting the pointer, which would break the aliasing rules of the
// language.
float ReadFloat(const uint8_t* p)
{
    const uint32_t bits = static_cast<uint32_t>(ReadInt32(p));
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool IsId(const uint8_t* p, const char* id)
{
    return std::memcmp(p, id, 4) == 0;
}

}  // namespace

// Repeats the read because a stream may deliver less than was asked for. The result is below
// length when the stream ends or fails early, so callers compare it with the length they wanted. A
// length of 0 never touches dst, which may then be null.
int ReadStreamFully(StreamCursorInterface* stream, uint8_t* dst, int length)
{
    int done = 0;
    while (done < length) {
        const int n = stream->Read(dst + done, length - done);
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

// Compares as unsigned bytes, so bytes from 0x80 up sort after ASCII whatever the sign of char.
// ReadStates sorts with this function and FindState searches with it, so the two always agree on
// the order. Both strings must be zero-terminated.
int StringCompare(const char* a, const char* b)
{
    const auto* x = reinterpret_cast<const unsigned char*>(a);
    const auto* y = reinterpret_cast<const unsigned char*>(b);
    while (*x && *x == *y) {
        ++x;
        ++y;
    }
    return static_cast<int>(*x) - static_cast<int>(*y);
}

// One pass over a file's chunk area, filling a NativeMusicFile; every failure logs its line.
class NativeMusicFile::Parser {
public:
    // The tables go straight into the file object, so a failed pass leaves them half filled, and
    // NativeMusicFile::Read empties them again. A fileSize of -1 means that the size is not known.
    Parser(NativeMusicFile& file, long long fileSize) : m_file(file), m_fileSize(fileSize) {}

    // Finish may run only after WalkChunks has returned true: it checks and builds what needs the
    // tables of all chunks at once.
    bool WalkChunks(const uint8_t* area, int length);
    bool Finish();

private:
    // A list chunk's count and record size; false (logged) when they do not fit its body.
    struct List {
        int count;
        int recordSize;
        // Points into the chunk area that ReadFrom frees after the pass, so readers copy out
        // whatever they keep.
        const uint8_t* records;
    };
    bool OpenList(const uint8_t* id, const uint8_t* body, int size, int expectedRecordSize,
                  bool required, List& list);

    bool ReadFormat(const uint8_t* body, int size);
    bool ReadSegments(const List& list);
    bool ReadCues(const List& list);
    bool ReadPlaylists(const List& list);
    bool ReadGroups(const List& list);
    bool ReadElements(const List& list);
    bool ReadRules(const List& list);
    bool ReadStates(const List& list);
    bool ReadTransitions(const List& list);
    bool BuildCueLists();
    bool BuildTransitionLists();
    bool CheckFormat();
    bool CheckReferences();

    NativeMusicFile& m_file;
    long long m_fileSize;
    // These flags record which chunks have been read. They enforce the order that some chunks
    // need, refuse a second copy of a table, and let Finish name a required chunk that never came.
    bool m_haveFormat = false;
    bool m_haveSegments = false;
    bool m_havePlaylists = false;
    bool m_haveStates = false;
    bool m_haveRules = false;
    // Cues and transitions wait here in file order until Finish can count them per segment or
    // state and lay them out in one array each.
    Array<PendingCue> m_pendingCues;
    Array<PendingTransition> m_pendingTransitions;
    Array<int32_t> m_elementSegments;  // every element's segment, for the final check
};

bool NativeMusicFile::Parser::OpenList(const uint8_t* id, const uint8_t* body, int size,
                                       int expectedRecordSize, bool required, List& list)
{
    // The id is four bytes with no terminator, so the messages print it with a precision of 4.
    if (size < 4)
        return LogFailure(kParseFile, "\"%.4s\" chunk of %d bytes has no record count", id, size);
    list.count = ReadInt32(body);
    list.records = body + 4;
    list.recordSize = 0;
    if (list.count < 0)
        return LogFailure(kParseFile, "\"%.4s\" chunk has a negative record count (%d)", id,
                          list.count);
    // Returns before the divisions below, which need a count above 0. An optional list may be
    // empty, but then its body must be the count alone; recordSize stays 0 and the readers' loops
    // do not run.
    if (list.count == 0) {
        if (size != 4)
            return LogFailure(kParseFile, "\"%.4s\" chunk of %d bytes holds 0 records", id, size);
        if (required)
            return LogFailure(kParseFile, "\"%.4s\" chunk holds no records", id);
        return true;
    }
    // A body of 52 bytes with count 2 gives two records of 24 bytes, and 44 bytes give two of 20,
    // which pass as short records. With 45 bytes the remaining 41 do not divide by 2 and the chunk
    // is refused.
    if ((size - 4) % list.count != 0)
        return LogFailure(kParseFile,
                          "\"%.4s\" chunk of %d bytes does not hold %d records of one size", id,
                          size, list.count);
    list.recordSize = (size - 4) / list.count;
    // Records of at least one byte keep the work of a chunk within its size.
    if (list.recordSize < 1)
        return LogFailure(kParseFile, "\"%.4s\" chunk of %d bytes holds %d empty records", id, size,
                          list.count);
    // This limit is what lets the readers copy a record into a fixed buffer. Each expected size
    // given in WalkChunks must therefore match the buffer in its reader.
    if (list.recordSize > expectedRecordSize)
        return LogFailure(kParseFile, "\"%.4s\" records of %d bytes are longer than %d", id,
                          list.recordSize, expectedRecordSize);
    return true;
}

bool NativeMusicFile::Parser::WalkChunks(const uint8_t* area, int length)
{
    int offset = 0;
    while (offset < length) {
        // Ensures that the id and size can be read, and that the subtraction in the size check
        // below cannot go negative.
        if (length - offset < kChunkHeaderBytes)
            return LogFailure(kParseFile, "chunk header at %d runs past the chunk area (%d bytes)",
                              offset, length);
        const uint8_t* id = area + offset;
        const int size = ReadInt32(area + offset + 4);
        // Compares with the bytes left instead of adding size to offset, which could overflow for
        // a huge size. With length 100 and offset 60, the largest accepted size is 32.
        if (size < 0 || size > length - offset - kChunkHeaderBytes)
            return LogFailure(kParseFile,
                              "\"%.4s\" chunk at %d has size %d, beyond the chunk area (%d bytes)",
                              id, offset, size, length);
        const uint8_t* body = area + offset + kChunkHeaderBytes;
        List list;
        bool ok = true;
        // OpenList fills the list before a reader sees it, and && skips the reader when OpenList
        // refuses. An id that matches none of the tests leaves ok true, so the chunk is stepped
        // over.
        if (IsId(id, "Afmt"))
            ok = ReadFormat(body, size);
        else if (IsId(id, "Segm"))
            ok = OpenList(id, body, size, 24, true, list) && ReadSegments(list);
        else if (IsId(id, "Cues"))
            ok = OpenList(id, body, size, 12, false, list) && ReadCues(list);
        else if (IsId(id, "Plst"))
            ok = OpenList(id, body, size, 8, true, list) && ReadPlaylists(list);
        else if (IsId(id, "Grps"))
            ok = OpenList(id, body, size, 24, false, list) && ReadGroups(list);
        else if (IsId(id, "Grpe"))
            ok = OpenList(id, body, size, 32, false, list) && ReadElements(list);
        else if (IsId(id, "Rule"))
            ok = OpenList(id, body, size, 36, false, list) && ReadRules(list);
        else if (IsId(id, "Stat"))
            ok = OpenList(id, body, size, 32, true, list) && ReadStates(list);
        else if (IsId(id, "Trsn"))
            ok = OpenList(id, body, size, 16, false, list) && ReadTransitions(list);
        if (!ok)
            return false;
        // Chunks follow each other without padding: a chunk at 0 with a size of 13 puts the next
        // one at 21.
        offset += kChunkHeaderBytes + size;
    }
    return true;
}

bool NativeMusicFile::Parser::ReadFormat(const uint8_t* body, int size)
{
    // A longer body is accepted and its extra bytes are ignored. The values themselves are judged
    // later, in CheckFormat.
    if (size < 12)
        return LogFailure(kParseFile, "\"Afmt\" chunk of %d bytes is shorter than 12", size);
    NativeFormat& format = m_file.m_chunks.format;
    format.formatTag = ReadU16LE(body);
    format.channels = ReadU16LE(body + 2);
    format.sampleRate = ReadInt32(body + 4);
    format.blockAlign = ReadU16LE(body + 8);
    // The player always puts out 16-bit samples, whatever the file says.
    format.bitsPerSample = 16;
    m_haveFormat = true;
    return true;
}

bool NativeMusicFile::Parser::ReadSegments(const List& list)
{
    // A second table would replace the one that cues already read were checked against.
    if (m_haveSegments)
        return LogFailure(kParseFile, "second \"Segm\" chunk");
    if (!m_file.m_segments.Resize(list.count))
        return false;
    for (int i = 0; i < list.count; ++i) {
        // Starts out as zeros, so fields that a short record leaves out read as 0. A record that
        // ends before the sample count thus gets 0 frames, which CheckReferences refuses.
        uint8_t record[24] = {};
        std::memcpy(record, list.records + i * list.recordSize, list.recordSize);
        AudioSegment& segment = m_file.m_segments[i];
        segment.dataOffset = ReadInt32(record);
        segment.dataSize = ReadInt32(record + 4);
        segment.sampleCount = ReadInt32(record + 8);
    }
    m_haveSegments = true;
    return true;
}

bool NativeMusicFile::Parser::ReadCues(const List& list)
{
    // The segment index of each cue is checked at once against the segment table, so that table
    // must exist already.
    if (!m_haveSegments)
        return LogFailure(kParseFile, "\"Cues\" chunk before the \"Segm\" chunk");
    for (int i = 0; i < list.count; ++i) {
        uint8_t record[12] = {};
        std::memcpy(record, list.records + i * list.recordSize, list.recordSize);
        // Takes the segment index and the frame position; the first four bytes are not read. The
        // position is checked in BuildCueLists, once the cue has its place in the segment's list.
        // Further "Cues" chunks simply add to the pending ones.
        const PendingCue cue{ReadInt32(record + 4), ReadInt32(record + 8)};
        if (cue.segment < 0 || cue.segment >= m_file.m_segments.Count())
            return LogFailure(kParseFile, "cue %d names segment %d of %d", i, cue.segment,
                              m_file.m_segments.Count());
        if (!m_pendingCues.PushBack(cue))
            return false;
    }
    return true;
}

bool NativeMusicFile::Parser::ReadPlaylists(const List& list)
{
    if (m_havePlaylists)
        return LogFailure(kParseFile, "second \"Plst\" chunk");
    NativePlaylistsManager& playlists = m_file.m_playlists;
    // Sets up the manager for the whole count before any playlist is added; the loop stops as soon
    // as the manager reports itself invalid.
    playlists.Init(list.count);
    for (int i = 0; i < list.count && playlists.IsValid(); ++i) {
        // Fields a short record leaves out: groups one after another, one pass.
        uint8_t record[8] = {0, 0, 0, 0, 1, 0, 0, 0};
        std::memcpy(record, list.records + i * list.recordSize, list.recordSize);
        playlists.AddPlaylist(i, PlaylistInfos{ReadInt32(record), ReadInt32(record + 4)});
    }
    m_havePlaylists = true;
    return playlists.IsValid();
}

bool NativeMusicFile::Parser::ReadGroups(const List& list)
{
    if (!m_havePlaylists)
        return LogFailure(kParseFile, "\"Grps\" chunk before the \"Plst\" chunk");
    NativePlaylistsManager& playlists = m_file.m_playlists;
    for (int i = 0; i < list.count; ++i) {
        uint8_t record[24] = {};
        std::memcpy(record, list.records + i * list.recordSize, list.recordSize);
        GroupInfos info;
        info.playlistIndex = ReadInt32(record);
        info.reserved = ReadInt32(record + 4);
        info.selectMode = ReadInt32(record + 8);
        info.noRepeatCount = ReadInt32(record + 12);
        info.loopCount = ReadInt32(record + 16);
        info.pickCount = ReadInt32(record + 20);
        // The lookup serves as the range check: an index that yields no playlist refuses the file
        // before AddGroup uses it.
        if (!playlists.GetPlaylist(info.playlistIndex))
            return LogFailure(kParseFile, "group %d names playlist %d of %d", i, info.playlistIndex,
                              playlists.GetNbPlaylists());
        playlists.AddGroup(info);
        if (!playlists.IsValid())
            return false;
    }
    return true;
}

bool NativeMusicFile::Parser::ReadElements(const List& list)
{
    if (!m_havePlaylists)
        return LogFailure(kParseFile, "\"Grpe\" chunk before the \"Plst\" chunk");
    NativePlaylistsManager& playlists = m_file.m_playlists;
    for (int i = 0; i < list.count; ++i) {
        uint8_t record[32] = {};
        std::memcpy(record, list.records + i * list.recordSize, list.recordSize);
        PlaylistElementInfos info;
        info.playlistIndex = ReadInt32(record);
        info.elementPosition = ReadInt32(record + 4);
        info.groupIndex = ReadInt32(record + 8);
        info.segmentIndex = ReadInt32(record + 12);
        info.startFlag = ReadInt32(record + 16);
        info.postExitFlag = ReadInt32(record + 20);
        info.playCount = ReadInt32(record + 24);
        info.weight = ReadInt32(record + 28);
        const NativePlaylist* playlist = playlists.GetPlaylist(info.playlistIndex);
        if (!playlist)
            return LogFailure(kParseFile, "element %d names playlist %d of %d", i,
                              info.playlistIndex, playlists.GetNbPlaylists());
        // The stored position must repeat the order of arrival: when a playlist already holds two
        // elements, its next record must say 2. Elements of different playlists may be mixed,
        // since each playlist is counted by itself.
        if (info.elementPosition != playlist->GetElementCount())
            return LogFailure(kParseFile, "element %d of playlist %d says position %d, not %d", i,
                              info.playlistIndex, info.elementPosition,
                              playlist->GetElementCount());
        // Compares with the groups added so far, which is why a playlist's groups must come before
        // its elements.
        if (info.groupIndex < 0 || info.groupIndex >= playlist->GetGroupCount())
            return LogFailure(kParseFile, "element %d names group %d of %d in playlist %d", i,
                              info.groupIndex, playlist->GetGroupCount(), info.playlistIndex);
        if (info.weight < 0)
            return LogFailure(kParseFile, "element %d has the negative weight %d", i, info.weight);
        // A record too short to hold a play count reads 0 here and is refused, whereas a missing
        // weight reads 0 and passes.
        if (info.playCount < 1)
            return LogFailure(kParseFile, "element %d plays %d times", i, info.playCount);
        // Only remembered for now, because the "Segm" chunk may still follow; CheckReferences
        // tests the index once all chunks are read.
        if (!m_elementSegments.PushBack(info.segmentIndex))
            return false;
        playlists.AddPlaylistElement(info);
        if (!playlists.IsValid())
            return false;
    }
    return true;
}

bool NativeMusicFile::Parser::ReadRules(const List& list)
{
    // Unlike the flags of the required tables, this one only guards against a second chunk; Finish
    // accepts a file without rules.
    if (m_haveRules)
        return LogFailure(kParseFile, "second \"Rule\" chunk");
    if (!m_file.m_rules.Resize(list.count))
        return false;
    for (int i = 0; i < list.count; ++i) {
        // Zeros stand in for the fields that a short record leaves out, so a missing fade time is
        // 0.0.
        uint8_t record[36] = {};
        std::memcpy(record, list.records + i * list.recordSize, list.recordSize);
        TransitionRule& rule = m_file.m_rules[i];
        rule.type = ReadInt32(record);
        rule.syncMode = ReadInt32(record + 4);
        rule.startFlag = ReadInt32(record + 8);
        rule.endFlag = ReadInt32(record + 12);
        rule.fadeInDuration = ReadFloat(record + 16);
        rule.fadeInEnd = ReadFloat(record + 20);
        rule.fadeOutDuration = ReadFloat(record + 24);
        rule.fadeOutDelay = ReadFloat(record + 28);
        rule.reserved = ReadInt32(record + 32);
    }
    m_haveRules = true;
    return true;
}

bool NativeMusicFile::Parser::ReadStates(const List& list)
{
    if (m_haveStates)
        return LogFailure(kParseFile, "second \"Stat\" chunk");
    // The first four bytes are the playlist index, so at least one more is needed for a name.
    // OpenList has capped the record at 32 bytes, which leaves a name of at most 28 with its
    // terminator.
    if (list.recordSize <= 4)
        return LogFailure(kParseFile, "\"Stat\" records of %d bytes hold no name", list.recordSize);
    Array<StateName>& names = m_file.m_names;
    if (!m_file.m_states.Resize(list.count) || !names.Resize(list.count))
        return false;
    for (int i = 0; i < list.count; ++i) {
        const uint8_t* record = list.records + i * list.recordSize;
        // A state is stored as the index of its playlist. Whether that playlist exists is tested
        // in CheckReferences, since "Plst" may come after "Stat".
        m_file.m_states[i] = ReadInt32(record);
        const int nameBytes = list.recordSize - 4;
        // StringCompare runs until it meets a zero byte, so a name without one must be refused
        // before the sort.
        if (!std::memchr(record + 4, 0, nameBytes))
            return LogFailure(kParseFile, "name of state %d is not terminated within its %d bytes",
                              i, nameBytes);
        // Clears the whole entry first, so a name from a shorter record is followed by zeros.
        names[i] = StateName{};
        std::memcpy(names[i].name, record + 4, nameBytes);
        names[i].state = i;
    }
    // By name; of equal names only the last state is kept (a later duplicate wins).
    std::sort(names.Data(), names.Data() + names.Count(),
              [](const StateName& a, const StateName& b) {
                  const int order = StringCompare(a.name, b.name);
                  // Equal names are ordered by state number, which puts the last state of that
                  // name at the end of its run, where the loop below keeps it.
                  return order != 0 ? order < 0 : a.state < b.state;
              });
    // Packs the kept entries to the front; kept never passes i, so no entry is overwritten before
    // it is read. States 0 "a", 1 "b" and 2 "a" sort to a0, a2, b1, and a2 and b1 remain, so "a"
    // finds state 2.
    int kept = 0;
    for (int i = 0; i < names.Count(); ++i) {
        if (i + 1 < names.Count() && StringCompare(names[i].name, names[i + 1].name) == 0)
            continue;
        names[kept++] = names[i];
    }
    names.Resize(kept);
    m_haveStates = true;
    return true;
}

bool NativeMusicFile::Parser::ReadTransitions(const List& list)
{
    // The source state of each record is checked against the state table, which must be there
    // first.
    if (!m_haveStates)
        return LogFailure(kParseFile, "\"Trsn\" chunk before the \"Stat\" chunk");
    for (int i = 0; i < list.count; ++i) {
        uint8_t record[16] = {};
        std::memcpy(record, list.records + i * list.recordSize, list.recordSize);
        PendingTransition transition;
        transition.source = ReadInt32(record);
        // Skips the destination field at byte 4. Rules may come later in the file, so the index is
        // tested in BuildTransitionLists.
        transition.params.ruleIndex = ReadInt32(record + 8);
        transition.params.restartFlag = record[12];
        if (transition.source < 0 || transition.source >= m_file.m_states.Count())
            return LogFailure(kParseFile, "transition %d leaves state %d of %d", i,
                              transition.source, m_file.m_states.Count());
        // File order must be kept here, because a record's place among those of its source state
        // is its destination.
        if (!m_pendingTransitions.PushBack(transition))
            return false;
    }
    return true;
}

bool NativeMusicFile::Parser::CheckFormat()
{
    const NativeFormat& format = m_file.m_chunks.format;
    // Comes first because the block-align checks below are worked out from the channel count.
    if (format.channels < 1 || format.channels > 8)
        return LogFailure(kParseFile, "%d channels, not 1 to 8", format.channels);
    if (format.sampleRate < 1)
        return LogFailure(kParseFile, "sample rate %d", format.sampleRate);
    // PCM frames hold one 16-bit sample per channel, so stereo needs a block align of exactly 4.
    if (format.formatTag == kNativeFormatPcm && format.blockAlign != 2 * format.channels)
        return LogFailure(kParseFile, "PCM block align %d is not %d bytes per frame",
                          format.blockAlign, 2 * format.channels);
    // Each IMA ADPCM block starts with a 4-byte header per channel, so stereo needs at least 8
    // bytes. A format tag that is neither of the two passes this method; DecoderNativeCursor then
    // makes no mixer for it.
    if (format.formatTag == kNativeFormatImaAdpcm && format.blockAlign < 4 * format.channels)
        return LogFailure(kParseFile,
                          "IMA ADPCM block align %d is shorter than the %d channel headers",
                          format.blockAlign, format.channels);
    return true;
}

bool NativeMusicFile::Parser::BuildCueLists()
{
    const int segmentCount = m_file.m_segments.Count();
    // The counting below adds to count, so each new range has to start at 0.
    if (!m_file.m_cueRanges.Resize(segmentCount))
        return false;
    // Explicit cues per segment, then room for frame 0 and up to three implicit cues each.
    for (int i = 0; i < m_pendingCues.Count(); ++i)
        ++m_file.m_cueRanges[m_pendingCues[i].segment].count;
    long long total = 0;
    for (int s = 0; s < segmentCount; ++s) {
        Range& range = m_file.m_cueRanges[s];
        const int explicitCues = range.count;
        range.first = static_cast<int32_t>(total);
        // With 1000 frames, no cue gives [0, 0, 999, 999], a cue at 300 gives [0, 300, 999, 999],
        // and cues at 300 and 700 give [0, 300, 700, 999]. A list therefore has at least four
        // entries, and with two or more explicit cues it has two more than those.
        range.count = 1 + explicitCues + (explicitCues == 0 ? 3 : explicitCues == 1 ? 2 : 1);
        total += range.count;
    }
    // The sum is kept in 64 bits so that this test sees the true total; a first index cut down by
    // the cast above is never used, because the build stops here.
    if (total > 0x7FFFFFFF || !m_file.m_cues.Resize(static_cast<int>(total)))
        return false;
    // The number of cues already written for each segment, which is also the next free place
    // within its range.
    Array<int32_t> filled;
    if (!filled.Resize(segmentCount, 0))
        return false;
    for (int s = 0; s < segmentCount; ++s)
        m_file.m_cues[m_file.m_cueRanges[s].first + filled[s]++] = 0;
    // Cues of different segments may be mixed in the file: filled leads each to its own range, in
    // file order.
    for (int i = 0; i < m_pendingCues.Count(); ++i) {
        const PendingCue& cue = m_pendingCues[i];
        m_file.m_cues[m_file.m_cueRanges[cue.segment].first + filled[cue.segment]++] = cue.position;
    }
    for (int s = 0; s < segmentCount; ++s) {
        const Range& range = m_file.m_cueRanges[s];
        // CheckReferences has already refused sample counts below 1, so last is at least 0.
        const int last = m_file.m_segments[s].sampleCount - 1;
        // [0] gets an entry cue at 0; then exit and end (or just the end) at the last frame.
        if (filled[s] == 1)
            m_file.m_cues[range.first + filled[s]++] = 0;
        while (filled[s] < range.count)
            m_file.m_cues[range.first + filled[s]++] = last;
        // Starts at 1 because entry 0 is the fixed frame 0. Equal neighbours are allowed, as the
        // implicit cues need them, but a step backwards refuses the file.
        for (int c = 1; c < range.count; ++c) {
            const int previous = m_file.m_cues[range.first + c - 1];
            const int cue = m_file.m_cues[range.first + c];
            if (cue < 0 || cue > last)
                return LogFailure(kParseFile,
                                  "cue %d of segment %d is at frame %d, outside its %d frames", c,
                                  s, cue, last + 1);
            if (cue < previous)
                return LogFailure(
                    kParseFile,
                    "cue %d of segment %d (frame %d) comes before the one ahead of it "
                    "(frame %d)",
                    c, s, cue, previous);
        }
    }
    return true;
}

bool NativeMusicFile::Parser::BuildTransitionLists()
{
    const int stateCount = m_file.m_states.Count();
    if (!m_file.m_transitionRanges.Resize(stateCount) ||
        !m_file.m_transitions.Resize(m_pendingTransitions.Count()))
        return false;
    for (int i = 0; i < m_pendingTransitions.Count(); ++i) {
        const PendingTransition& transition = m_pendingTransitions[i];
        const int rule = transition.params.ruleIndex;
        // Without a "Rule" chunk the count is 0 and only -1, meaning no rule, gets through.
        if (rule != -1 && (rule < 0 || rule >= m_file.m_rules.Count()))
            return LogFailure(kParseFile, "transition %d names rule %d of %d", i, rule,
                              m_file.m_rules.Count());
        // A record's place in its state's list is the destination state, so a list longer than the
        // number of states would point past the last one.
        if (++m_file.m_transitionRanges[transition.source].count > stateCount)
            return LogFailure(kParseFile, "state %d has more transitions than the %d states",
                              transition.source, stateCount);
    }
    // Turns the counts into start positions and sets them back to 0, so that the loop below can
    // use count as its fill position. Sources 0, 2, 0 among three states give counts 2, 0, 1 and
    // starts 0, 2, 2; the records then land at places 0, 2 and 1.
    int first = 0;
    for (int s = 0; s < stateCount; ++s) {
        m_file.m_transitionRanges[s].first = first;
        first += m_file.m_transitionRanges[s].count;
        m_file.m_transitionRanges[s].count = 0;
    }
    // Stable by source state, so each state's records keep their file order (= destination).
    for (int i = 0; i < m_pendingTransitions.Count(); ++i) {
        Range& range = m_file.m_transitionRanges[m_pendingTransitions[i].source];
        m_file.m_transitions[range.first + range.count++] = m_pendingTransitions[i].params;
    }
    return true;
}

bool NativeMusicFile::Parser::CheckReferences()
{
    const int audioOffset = m_file.m_chunks.header.audioOffset;
    for (int s = 0; s < m_file.m_segments.Count(); ++s) {
        const AudioSegment& segment = m_file.m_segments[s];
        if (segment.dataOffset < 0 || segment.dataSize < 0)
            return LogFailure(kParseFile, "segment %d has data offset %d and size %d", s,
                              segment.dataOffset, segment.dataSize);
        if (segment.sampleCount < 1)
            return LogFailure(kParseFile, "segment %d has %d frames", s, segment.sampleCount);
        // Added in 64 bits because the sum of three 32-bit values can exceed an int. The audio
        // offset cannot be negative here: ReadFrom has refused that already.
        const long long end =
            static_cast<long long>(audioOffset) + segment.dataOffset + segment.dataSize;
        // With the size unknown (-1) this test is left out, and a segment may claim data that the
        // stream does not have.
        if (m_fileSize >= 0 && end > m_fileSize)
            return LogFailure(
                kParseFile, "data of segment %d ends at byte %lld, past the end of the file (%lld)",
                s, end, m_fileSize);
    }
    // Done here and not in ReadElements, so that "Grpe" may come before "Segm" in the file.
    for (int i = 0; i < m_elementSegments.Count(); ++i) {
        if (m_elementSegments[i] < 0 || m_elementSegments[i] >= m_file.m_segments.Count())
            return LogFailure(kParseFile, "element %d names segment %d of %d", i,
                              m_elementSegments[i], m_file.m_segments.Count());
    }
    for (int s = 0; s < m_file.m_states.Count(); ++s) {
        if (!m_file.m_playlists.GetPlaylist(m_file.m_states[s]))
            return LogFailure(kParseFile, "state %d names playlist %d of %d", s, m_file.m_states[s],
                              m_file.m_playlists.GetNbPlaylists());
    }
    return true;
}

bool NativeMusicFile::Parser::Finish()
{
    // "Cues", "Grps", "Grpe", "Rule" and "Trsn" are not asked for; without them their tables stay
    // empty.
    if (!m_haveFormat)
        return LogFailure(kParseFile, "no \"Afmt\" chunk");
    if (!m_haveSegments)
        return LogFailure(kParseFile, "no \"Segm\" chunk");
    if (!m_havePlaylists)
        return LogFailure(kParseFile, "no \"Plst\" chunk");
    if (!m_haveStates)
        return LogFailure(kParseFile, "no \"Stat\" chunk");
    // The order matters: CheckReferences guarantees at least one frame per segment, and
    // BuildCueLists relies on that for the last frame.
    return CheckFormat() && CheckReferences() && BuildCueLists() && BuildTransitionLists();
}

void NativeMusicFile::Clear()
{
    m_chunks = {};
    m_segments.Clear();
    m_playlists.Init(0);
    m_states.Clear();
    m_rules.Clear();
    m_cues.Clear();
    m_cueRanges.Clear();
    m_transitions.Clear();
    m_transitionRanges.Clear();
    m_names.Clear();
}

bool NativeMusicFile::Read(StreamCursorInterface* stream)
{
    // Starts from empty tables and empties them again on failure, so a caller sees either a
    // complete file or none. This also lets a later cursor read into the same object after a
    // failed attempt.
    Clear();
    const bool ok = stream && ReadFrom(stream);
    if (!ok)
        Clear();
    return ok;
}

bool NativeMusicFile::ReadFrom(StreamCursorInterface* stream)
{
    // Offsets count from the start of the file, so reading has to begin there; a stream already at
    // 0 is not asked to seek.
    if (stream->Tell() != 0)
        stream->Seek(0, 0);

    uint8_t header[kChunkHeaderBytes + kHeaderBodyBytes];
    // Data that is too short or has another id is refused without a log line, unlike the faulty
    // header size below.
    if (ReadStreamFully(stream, header, kChunkHeaderBytes) != kChunkHeaderBytes ||
        !IsId(header, "SnvN"))
        return false;
    const int headerSize = ReadInt32(header + 4);
    // A larger header is accepted: its first 16 body bytes are read here and the rest is skipped
    // further down.
    if (headerSize < kHeaderBodyBytes) {
        return LogFailure(kParseFile, "header size %d is shorter than %d", headerSize,
                          kHeaderBodyBytes);
    }
    if (ReadStreamFully(stream, header + kChunkHeaderBytes, kHeaderBodyBytes) != kHeaderBodyBytes)
        return false;
    m_chunks.header.reserved[0] = ReadInt32(header + 8);
    m_chunks.header.reserved[1] = ReadInt32(header + 12);
    m_chunks.header.reserved[2] = ReadInt32(header + 16);
    m_chunks.header.audioOffset = ReadInt32(header + 20);

    const long long areaStart = kChunkHeaderBytes + static_cast<long long>(headerSize);
    // The area ends 8 bytes before the audio. The 16 subtracted here equals the 8 bytes ahead of
    // the header body plus that gap: header size 16 and audio offset 1000 give an area from 24 to
    // 992, 968 bytes long.
    const long long areaLength =
        static_cast<long long>(m_chunks.header.audioOffset) - headerSize - kHeaderBodyBytes;
    // Also catches a negative audio offset. For a header size of 16, the smallest offset accepted
    // is 32, which leaves an empty area.
    if (areaLength < 0) {
        return LogFailure(kParseFile, "audio offset %d points into the header (%lld bytes)",
                          m_chunks.header.audioOffset, areaStart + kGapBytes);
    }
    // 0 when the stream cannot tell (an empty one never got this far).
    const long long measured = StreamCursorSize(stream);
    // From here on -1 means unknown and switches off the checks against the end of the file, here
    // and in CheckReferences.
    const long long fileSize = measured > 0 ? measured : -1;
    // Comes before the allocation, so that when the size is known, a wild offset cannot ask for
    // more memory than the file is long.
    if (fileSize >= 0 && m_chunks.header.audioOffset > fileSize) {
        return LogFailure(kParseFile, "audio offset %d is past the end of the file (%lld bytes)",
                          m_chunks.header.audioOffset, fileSize);
    }

    // A longer header body holds nothing the player reads.
    if (headerSize > kHeaderBodyBytes && stream->Seek(static_cast<int>(areaStart), 0) != 0)
        return false;
    uint8_t* area = static_cast<uint8_t*>(AllocArray(static_cast<size_t>(areaLength), 1));
    // An empty area may come back as a null block without being an error; the walk then finds no
    // chunks and Finish refuses the file for want of "Afmt".
    if (!area && areaLength > 0)
        return false;
    bool ok = true;
    const int length = static_cast<int>(areaLength);
    const int got = ReadStreamFully(stream, area, length);
    if (got != length) {
        ok = LogFailure(kParseFile, "chunk area cut short at %d of %d bytes", got, length);
    }
    if (ok) {
        // The braces end the parser's life before the area is freed, and with it the pending
        // lists.
        Parser parser(*this, fileSize);
        ok = parser.WalkChunks(area, length) && parser.Finish();
    }
    SonvelFree(area);
    return ok;
}

// The index is not checked: it must be a segment of a file that was read successfully. The
// returned pointer leads into m_cues and holds only until the next Read.
CueList NativeMusicFile::GetCues(int segment) const
{
    const Range& range = m_cueRanges[segment];
    return CueList{m_cues.Data() + range.first, range.count};
}

// The list is indexed by destination state and may be shorter than the number of states, so
// compare the destination with the count first. The state must be in range, and the pointer is
// valid until the next Read.
TransitionList NativeMusicFile::GetTransitions(int state) const
{
    const Range& range = m_transitionRanges[state];
    return TransitionList{m_transitions.Data() + range.first, range.count};
}

// A binary search, which works because ReadStates leaves the names sorted and without duplicates.
// The result is the state's number in the file, not its place in the sorted list. With no names
// loaded, the loop does not run and the answer is -1.
int NativeMusicFile::FindState(const char* name) const
{
    if (!name)
        return -1;
    int low = 0;
    int high = m_names.Count();
    // The candidates are low up to but not including high. Leaving middle out on either side makes
    // the range shrink on each turn, so the loop ends.
    while (low < high) {
        const int middle = (low + high) / 2;
        const int order = StringCompare(m_names[middle].name, name);
        if (order == 0)
            return m_names[middle].state;
        if (order < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return -1;
}

}  // namespace sonvel
