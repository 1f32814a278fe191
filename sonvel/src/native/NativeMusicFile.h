// Everything a native interactive-music file (".mzq") holds apart from the audio itself: the
// format, the segment table with each segment's cue list, the playlists, the music states with
// their names and transitions, and the transition rules. Read once per decoder (Read) and then
// shared, read-only, by every cursor. Used on the thread that drives the engine.
#pragma once

#include <cstdint>

#include "core/Array.h"
#include "native/NativeFormat.h"
#include "native/NativePlaylistsManager.h"

namespace sonvel {

class StreamCursorInterface;

using AudioSegments = Array<AudioSegment>;
using States = Array<int32_t>;  // playlist index per state
using TransitionRules = Array<TransitionRule>;

// A segment's cues: 0 = start, 1 = entry cue, 2 = exit cue, last = segment end; at least four.
struct CueList {
    const int32_t* cues;
    int count;

    int Start() const { return cues[0]; }
    int Entry() const { return cues[1]; }
    int Exit() const { return cues[2]; }
    int Last() const { return cues[count - 1]; }
};

// The transitions out of one state, indexed by destination state.
struct TransitionList {
    const TransitionParams* transitions;
    int count;
};

// Reads until `length` bytes came or the stream gives no more; returns the bytes read.
int ReadStreamFully(StreamCursorInterface* stream, uint8_t* dst, int length);

// Byte-wise order of zero-terminated state names (unsigned bytes, as memcmp).
int StringCompare(const char* a, const char* b);

class NativeMusicFile {
public:
    NativeMusicFile() = default;
    NativeMusicFile(const NativeMusicFile&) = delete;
    NativeMusicFile& operator=(const NativeMusicFile&) = delete;

    // Reads the file from the start of `stream`. False for a stream that is not a native music
    // file (nothing is logged then) or a file that breaks the format's rules (one log line
    // saying which); the tables are emptied on failure.
    bool Read(StreamCursorInterface* stream);

    const NativeFormat& GetFormat() const { return m_chunks.format; }
    int GetAudioOffset() const { return m_chunks.header.audioOffset; }
    const AudioSegments& GetSegments() const { return m_segments; }
    const NativePlaylistsManager& GetPlaylists() const { return m_playlists; }
    const States& GetStates() const { return m_states; }
    const TransitionRules& GetRules() const { return m_rules; }
    // Valid for every segment index of the table.
    CueList GetCues(int segment) const;
    // Valid for every state index of the table.
    TransitionList GetTransitions(int state) const;
    // The state of that name, or -1.
    int FindState(const char* name) const;

private:
    struct Range {
        int32_t first;
        int32_t count;
    };
    struct StateName {
        char name[kNativeStateNameBytes];
        int32_t state;
    };
    struct PendingCue {
        int32_t segment;
        int32_t position;
    };
    struct PendingTransition {
        int32_t source;
        TransitionParams params;
    };
    class Parser;
    friend class Parser;

    bool ReadFrom(StreamCursorInterface* stream);
    void Clear();

    NativeChunks m_chunks = {};
    AudioSegments m_segments;
    NativePlaylistsManager m_playlists;
    States m_states;
    TransitionRules m_rules;
    Array<int32_t> m_cues;     // every segment's cues, segment after segment
    Array<Range> m_cueRanges;  // per segment, into m_cues
    Array<TransitionParams> m_transitions;
    Array<Range> m_transitionRanges;  // per state, into m_transitions
    Array<StateName> m_names;         // sorted by name
};

}  // namespace sonvel
