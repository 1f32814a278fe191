// Records of the native interactive-music file format (".mzq", id "SnvN"), as they lie in the
// file (little-endian). The layout is documented next to its reader, NativeMusicFile.cpp.
#pragma once

#include <cstdint>

namespace sonvel {

// Header body: three values the player does not use, then the file offset of the audio data.
struct NativeHeader {
    int32_t reserved[3];
    int32_t audioOffset;
};

// "Afmt": the stream format of every segment.
struct NativeFormat {
    uint16_t formatTag;  // 1 = 16-bit PCM, 0x0011 = IMA ADPCM
    uint16_t channels;
    int32_t sampleRate;
    uint16_t blockAlign;     // PCM: bytes per frame; IMA ADPCM: bytes per block
    uint16_t bitsPerSample;  // always 16 once read
};

constexpr uint16_t kNativeFormatPcm = 0x0001;
constexpr uint16_t kNativeFormatImaAdpcm = 0x0011;

// The header and format records of one file.
struct NativeChunks {
    NativeHeader header;
    NativeFormat format;
};

// "Segm": where one segment's audio lies, from the audio offset.
struct AudioSegment {
    int32_t dataOffset;
    int32_t dataSize;
    int32_t sampleCount;  // frames
};

// "Plst".
struct PlaylistInfos {
    int32_t groupMode;  // 0 = groups one after another, other = groups take turns
    int32_t loopCount;  // negative = never runs out
};

// "Grps".
struct GroupInfos {
    int32_t playlistIndex;
    int32_t reserved;
    int32_t selectMode;     // 0 = sequential, other = weighted random
    int32_t noRepeatCount;  // random: recent picks kept out of the draw; -1 = all of them
    int32_t loopCount;
    int32_t pickCount;  // negative = never runs out
};

// "Grpe".
struct PlaylistElementInfos {
    int32_t playlistIndex;
    int32_t elementPosition;  // must equal the record's order within its playlist
    int32_t groupIndex;       // within the playlist
    int32_t segmentIndex;
    int32_t startFlag;     // 1 = from the segment's beginning, other = from its entry cue
    int32_t postExitFlag;  // 1 = after the last repetition, play on past the exit cue
    int32_t playCount;
    int32_t weight;
};

// "Rule": how to move from one state to another.
struct TransitionRule {
    int32_t type;      // 1 = parallel switch, other = the target playlist's next element
    int32_t syncMode;  // 0 = at once; other = at the exit cue (4, 5, 6 anchor the fade-out)
    int32_t startFlag;
    int32_t endFlag;  // 1 = the old segment may play up to its last cue
    float fadeInDuration;
    float fadeInEnd;
    float fadeOutDuration;
    float fadeOutDelay;
    int32_t reserved;
};

// One "Trsn" record, as kept per source state and indexed by destination state.
struct TransitionParams {
    int32_t ruleIndex;  // -1 = none
    uint8_t restartFlag;
};

constexpr int kNativeStateNameBytes = 28;

static_assert(sizeof(NativeHeader) == 16, "header body layout");
static_assert(sizeof(NativeFormat) == 12, "Afmt body layout");
static_assert(sizeof(PlaylistInfos) == 8, "Plst record layout");
static_assert(sizeof(GroupInfos) == 24, "Grps record layout");
static_assert(sizeof(PlaylistElementInfos) == 32, "Grpe record layout");
static_assert(sizeof(TransitionRule) == 36, "Rule record layout");

}  // namespace sonvel
