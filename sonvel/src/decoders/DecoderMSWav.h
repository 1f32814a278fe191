// Decoder type 1: RIFF WAVE files with 8 or 16-bit PCM or IMA ADPCM. The file is parsed once, on
// the first cursor (the engine's probe); later cursors reuse the header and each positions its
// own stream on the data. Used on the thread that drives the engine.
#pragma once

#include "decoders/DecoderCursorInterface.h"
#include "decoders/DecoderInterface.h"
#include "decoders/WaveChunk.h"

namespace sonvel {

class SonvelMSWavSubDecoder;

class DecoderMSWav : public DecoderInterface {
public:
    // Frees the list of data chunks.
    ~DecoderMSWav() override;

    DecoderCursorInterface* CreateNewCursor(StreamCursorInterface* stream) override;
    int GetType() override { return SONVEL_DECODER_MSWAV; }

    // The header, parsed on the first call that succeeds; null when the stream is not a
    // readable WAVE file (after a log line).
    const WaveChunk* GetHeader(StreamCursorInterface* stream);

private:
    // Walks the chunks of the stream into m_header; false (after a log line) for damage that
    // would make the header lie about the file.
    bool ParseFile(StreamCursorInterface* stream);
    void FreeDataChunks();

    WaveChunk m_header;
    bool m_needsParsing = true;
};

class DecoderMSWavCursor : public DecoderCursorInterface {
public:
    // Without a usable sub-decoder the track parameters stay 0.
    DecoderMSWavCursor(DecoderMSWav* decoder, StreamCursorInterface* stream);
    ~DecoderMSWavCursor() override;

    int Decode(void* dst, int bytes) override;
    bool HasData() override;
    int Seek(unsigned int sample) override;
    void SetLoop(bool loop) override;

private:
    SonvelMSWavSubDecoder* m_subDecoder = nullptr;
};

// The argument is ignored. Null when out of memory.
DecoderInterface* DecoderMSWavFactory(void* argument);

}  // namespace sonvel
