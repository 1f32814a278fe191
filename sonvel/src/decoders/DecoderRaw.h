// Decoder type 0: PCM that needs no decoding (sounds converted to memory), read straight from
// the stream in the format its track parameters give.
#pragma once

#include "decoders/DecoderCursorInterface.h"
#include "decoders/DecoderInterface.h"
#include "decoders/TrackParams.h"

namespace sonvel {

class DecoderRaw : public DecoderInterface {
public:
    // params: copied; all 0 without.
    explicit DecoderRaw(const TrackParams* params);

    DecoderCursorInterface* CreateNewCursor(StreamCursorInterface* stream) override;
    int GetType() override { return SONVEL_DECODER_RAW; }
    TrackParams* GetParam() override { return &m_params; }

private:
    TrackParams m_params;
};

class DecoderRawCursor : public DecoderCursorInterface {
public:
    DecoderRawCursor(DecoderRaw* decoder, StreamCursorInterface* stream);

    // Reads until `bytes` are read or the stream gives nothing; a looping cursor rewinds the
    // stream whenever a read leaves it at its end.
    int Decode(void* dst, int bytes) override;
    // Points dst into the stream's memory when the stream allows it (one read).
    int DecodeRef(void*& dst, int bytes) override;
    bool HasData() override;
    int Seek(unsigned int sample) override;
    bool AllowBufferReference() override;

private:
    // Rewinds a looping cursor whose stream is at its end; false when that fails.
    bool RewindAtEnd();
};

// params: a TrackParams, or null. Null when out of memory.
DecoderInterface* DecoderRawFactory(void* params);

}  // namespace sonvel
