// The parsed header of a RIFF WAVE file, filled chunk by chunk (see DecoderMSWav::ParseFile).
#pragma once

#include <cstdint>

namespace sonvel {

// One "data" chunk: where its header starts in the file and its size.
struct WaveDataChunkNode {
    int offset;
    uint32_t size;
    WaveDataChunkNode* next;
};

struct WaveChunk {
    char riffId[4] = {};
    uint32_t riffSize = 0;
    char formType[4] = {};
    char fmtId[4] = {};
    uint32_t fmtSize = 0;
    // 1 = PCM, 0x0011 = IMA ADPCM.
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t byteRate = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    char dataId[4] = {};
    // Size of the data chunk the reader last moved to.
    uint32_t dataSize = 0;
    char factId[4] = {};
    uint32_t factSize = 0;
    uint32_t factSampleCount = 0;
    // Every "data" chunk in file order.
    WaveDataChunkNode* dataChunks = nullptr;
};

}  // namespace sonvel
