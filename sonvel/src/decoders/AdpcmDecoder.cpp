/*
 * Expands IMA ADPCM blocks into interleaved 16-bit samples. DecodeBlock loads each channel's state
 * from the block's headers, then passes the codes one by one to DecodeCode, which moves the
 * predictor by a multiple of the current step and selects the next step. Because the headers
 * restate the state, a block decodes without the one before it.
 */
#include "decoders/AdpcmDecoder.h"

namespace sonvel {

const int AdpcmDecoder::cAdpcmStepSizeTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

const int AdpcmDecoder::cAdpcmIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8,
                                                -1, -1, -1, -1, 2, 4, 6, 8};

int AdpcmDecoder::SamplesPerBlock(int blockAlign, int channels)
{
    if (channels < 1)
        return 0;
    // The header gives 1 frame and each further byte 2 codes: 2048 bytes in stereo make (2040 x 2)
    // / 2 + 1 = 2041 frames.
    return ((blockAlign - 4 * channels) * 2) / channels + 1;
}

int16_t AdpcmDecoder::DecodeCode(AdpcmState& state, unsigned int code)
{
    const int step = cAdpcmStepSizeTable[state.stepIndex];
    // The sum is step/8, plus step, step/2 and step/4 for bits 2, 1 and 0. Step 7 with code 7
    // gives 0 + 7 + 3 + 1 = 11; code 15 gives -11.
    int difference = step >> 3;
    if (code & 4)
        difference += step;
    if (code & 2)
        difference += step >> 1;
    if (code & 1)
        difference += step >> 2;
    int predictor = state.predictor;
    predictor += (code & 8) ? -difference : difference;
    if (predictor > 32767)
        predictor = 32767;
    else if (predictor < -32768)
        predictor = -32768;
    // Codes with bit 2 set enlarge the step and the others shrink it; the clamp keeps the index
    // inside the 89 entries for the next call.
    int index = state.stepIndex + cAdpcmIndexTable[code & 15];
    if (index < 0)
        index = 0;
    else if (index > 88)
        index = 88;
    state.predictor = static_cast<int16_t>(predictor);
    state.stepIndex = static_cast<uint8_t>(index);
    return state.predictor;
}

int AdpcmDecoder::DecodeBlock(const uint8_t* block, int bytes, int channels, AdpcmState* states,
                              int16_t* dst)
{
    if (channels < 1 || channels > kMaxChannels || bytes < 4 * channels)
        return 0;
    for (int c = 0; c < channels; ++c) {
        const uint8_t* header = block + 4 * c;
        states[c].predictor = static_cast<int16_t>(header[0] | (header[1] << 8));
        // A step index beyond the table is damage in the file, not a value to index with.
        states[c].stepIndex = header[2] > 88 ? 88 : header[2];
        dst[c] = states[c].predictor;
    }
    const int groupBytes = 4 * channels;
    const int groups = (bytes - groupBytes) / groupBytes;
    const uint8_t* codes = block + groupBytes;
    for (int g = 0; g < groups; ++g) {
        // Frame 0 came from the headers, so group g fills the 8 frames from 1 + 8 x g.
        int16_t* frames = dst + channels * (1 + 8 * g);
        for (int c = 0; c < channels; ++c) {
            const uint8_t* group = codes + 4 * c;
            for (int i = 0; i < 4; ++i) {
                frames[(2 * i) * channels + c] = DecodeCode(states[c], group[i] & 15);
                frames[(2 * i + 1) * channels + c] = DecodeCode(states[c], group[i] >> 4);
            }
        }
        codes += groupBytes;
    }
    return 1 + 8 * groups;
}

}  // namespace sonvel
