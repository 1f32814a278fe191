// Decoder type 3: Musepack SV7 and SV8 through libmpcdec's demuxer, which reads through the
// cursor's stream with the five reader callbacks below. Each cursor owns its own demuxer. Used on
// the thread that drives the engine.
#pragma once

#include <mpc/mpcdec.h>

#include "decoders/DecoderCursorInterface.h"
#include "decoders/DecoderInterface.h"

namespace sonvel {

// The factory argument of DecoderMPC8Factory.
struct DecoderMPC8Params {
    // Above 0: reported as the sample rate in place of the file's (the audio is not resampled).
    int sampleRate;
};

class DecoderMPC8 : public DecoderInterface {
public:
    explicit DecoderMPC8(int sampleRate) : m_sampleRate(sampleRate) {}

    DecoderCursorInterface* CreateNewCursor(StreamCursorInterface* stream) override;
    int GetType() override { return SONVEL_DECODER_MPC8; }

    int GetSampleRate() const { return m_sampleRate; }

private:
    int m_sampleRate;
};

class DecoderMPC8Cursor : public DecoderCursorInterface {
public:
    // Without a demuxer the track parameters stay 0.
    DecoderMPC8Cursor(DecoderMPC8* decoder, StreamCursorInterface* stream);
    ~DecoderMPC8Cursor() override;

    // Hands out what is left of the last Musepack frame, then decodes frames until the request
    // is met; never past the sample count. A looping cursor rewinds there and goes on.
    int Decode(void* dst, int bytes) override;
    bool HasData() override;
    // Only sample 0 can be reached.
    int Seek(unsigned int sample) override;

    // Floats in -1..1 to 16 bits: times 32768, truncated towards zero, saturated.
    static int16_t FloatToShort(float sample);

private:
    // Copies up to `frames` frames of the last decoded Musepack frame to out; returns the count.
    int HandOut(unsigned char* out, int frames);

    // Floats of the decoder's output buffer (MPC_DECODER_BUFFER_LENGTH).
    static constexpr int kBufferFloats = 4608;

    int m_framesPlayed = 0;
    int m_frameSamples = 0;
    int m_frameHandedOut = 0;
    mpc_demux* m_demux = nullptr;
    mpc_reader m_reader;
    float* m_buffer = nullptr;
};

// params: a DecoderMPC8Params, or null (sample rate from the files). Null when out of memory.
DecoderInterface* DecoderMPC8Factory(void* params);

}  // namespace sonvel
