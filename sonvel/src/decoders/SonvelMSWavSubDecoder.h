// The format-specific halves of the WAV decoder: PCM (read in place, 8-bit widened to 16) and
// IMA ADPCM. Each works on its cursor's stream and its own copy of the parsed header (the data
// size field follows that cursor's current chunk). Owned by a DecoderMSWavCursor.
#pragma once

#include <cstdint>

#include "decoders/AdpcmDecoder.h"
#include "decoders/WaveChunk.h"

namespace sonvel {

class StreamCursorInterface;

class SonvelMSWavSubDecoder {
public:
    SonvelMSWavSubDecoder(StreamCursorInterface* stream, const WaveChunk& header);
    virtual ~SonvelMSWavSubDecoder() = default;
    SonvelMSWavSubDecoder(const SonvelMSWavSubDecoder&) = delete;
    SonvelMSWavSubDecoder& operator=(const SonvelMSWavSubDecoder&) = delete;

    // Writes up to `bytes` of 16-bit PCM; returns the bytes written.
    virtual int Decode(void* dst, int bytes) = 0;
    // 0 on success, -1 for a sample beyond the sound.
    virtual int Seek(unsigned int sample) = 0;
    virtual bool HasData() = 0;

    // Moves to the next data chunk (the first when there is no current one) and positions the
    // stream on its first byte; past the last, there is no current chunk and the data size is 0.
    void GoToNextDataChunk();

    // Output format; channels 0 when the file cannot be decoded.
    int GetChannels() const { return m_channels; }
    int GetSampleRate() const { return m_sampleRate; }
    int GetBitsPerSample() const { return m_bitsPerSample; }
    int GetTotalFrames() const { return m_totalFrames; }
    void SetLoop(bool loop) { m_loop = loop; }

protected:
    StreamCursorInterface* m_stream;
    WaveChunk m_header;
    const WaveDataChunkNode* m_currentChunk = nullptr;
    int m_channels = 0;
    int m_sampleRate = 0;
    int m_bitsPerSample = 0;
    int m_totalFrames = 0;
    // In the current data chunk.
    uint32_t m_bytesConsumed = 0;
    // PCM only.
    int m_framesPlayed = 0;
    bool m_loop = false;
};

class SonvelMSWavSubDecoderPCM : public SonvelMSWavSubDecoder {
public:
    SonvelMSWavSubDecoderPCM(StreamCursorInterface* stream, const WaveChunk& header);

    int Decode(void* dst, int bytes) override;
    int Seek(unsigned int sample) override;
    bool HasData() override;

    int GetFramesPlayed() const { return m_framesPlayed; }

private:
    // Reads up to `frames` whole frames of the current chunk into out as output samples;
    // returns the frames read.
    int ReadFrames(unsigned char* out, int frames);
    int ChunkFrames(const WaveDataChunkNode* chunk) const;

    // Bytes of one stored frame, and of one output frame (8-bit samples are widened to 16).
    int m_frameBytes = 0;
    int m_outFrameBytes = 0;
};

class SonvelMSWavSubDecoderIMAADPCM : public SonvelMSWavSubDecoder {
public:
    SonvelMSWavSubDecoderIMAADPCM(StreamCursorInterface* stream, const WaveChunk& header);
    ~SonvelMSWavSubDecoderIMAADPCM() override;

    int Decode(void* dst, int bytes) override;
    int Seek(unsigned int sample) override;
    bool HasData() override;

private:
    // Reads and decodes the block at the stream's position into the decoded-block buffer.
    void DecodeBlock();
    bool Exhausted() const;

    AdpcmState m_states[AdpcmDecoder::kMaxChannels];
    int16_t* m_decodedBlock = nullptr;
    // The block the buffer holds (-1 for none) and the bytes read for it: a seek into it, as a
    // loop shorter than a block makes at every wrap, reuses the frames instead of decoding again.
    int m_decodedBlockIndex = -1;
    int m_decodedBlockBytes = 0;
    int m_samplesPerBlock = 0;
    // Stream position of the first data chunk's first byte.
    int m_dataStart = 0;
    int m_blockFrames = 0;
    int m_blockPosition = 0;
    // Frames from the start.
    int m_position = 0;
    uint8_t* m_rawBlock = nullptr;
};

}  // namespace sonvel
