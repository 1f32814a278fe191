// IMA ADPCM as Microsoft WAVE files lay it out, shared by the WAV decoder and the native music
// decoder. A block holds, per channel, a 4-byte header (predictor, step index, reserved byte),
// then groups of 4 bytes per channel in channel order, each 8 codes of that channel, low nibble
// first. Pure functions; any thread.
#pragma once

#include <cstdint>

namespace sonvel {

struct AdpcmState {
    int16_t predictor = -1;
    uint8_t stepIndex = 0;
};

class AdpcmDecoder {
public:
    static const int cAdpcmStepSizeTable[89];
    static const int cAdpcmIndexTable[16];

    // Most channels a block may hold.
    static constexpr int kMaxChannels = 8;

    // Frames per full block of blockAlign bytes: ((blockAlign - 4 x channels) x 2) / channels + 1.
    static int SamplesPerBlock(int blockAlign, int channels);

    // Advances one channel's state by one 4-bit code and returns the new sample.
    static int16_t DecodeCode(AdpcmState& state, unsigned int code);

    // Decodes the `bytes` bytes of one block (1 to kMaxChannels channels) into interleaved
    // 16-bit frames at dst, which holds at least SamplesPerBlock(bytes, channels) frames; only
    // whole groups are decoded. The states take each channel's header. Returns the frames
    // written (1 + 8 x groups), or 0 when the block is shorter than its headers.
    static int DecodeBlock(const uint8_t* block, int bytes, int channels, AdpcmState* states,
                           int16_t* dst);
};

}  // namespace sonvel
