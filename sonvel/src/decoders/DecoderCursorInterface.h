// Turns one stream cursor into interleaved PCM for one voice: signed 16-bit little-endian frames
// (32-bit float where a cursor's bits per sample say 32). Byte counts passed in are expected to
// be whole frames. Used on the thread that drives the engine.
#pragma once

#include "decoders/TrackParams.h"

namespace sonvel {

class DecoderInterface;
class StreamCursorInterface;

class DecoderCursorInterface {
public:
    // The stream cursor stays the caller's: the engine destroys it through its stream.
    DecoderCursorInterface(DecoderInterface* decoder, StreamCursorInterface* stream)
        : m_decoder(decoder), m_stream(stream)
    {
    }
    virtual ~DecoderCursorInterface() = default;
    DecoderCursorInterface(const DecoderCursorInterface&) = delete;
    DecoderCursorInterface& operator=(const DecoderCursorInterface&) = delete;

    virtual void Init() {}
    virtual void Shutdown() {}
    // Writes up to `bytes` of PCM to dst; returns the bytes written.
    virtual int Decode(void* dst, int bytes) = 0;
    // Makes up to `bytes` of PCM available at dst; cursors that allow buffer references may point
    // it into their own memory. The default decodes into the buffer dst already points to.
    virtual int DecodeRef(void*& dst, int bytes) { return Decode(dst, bytes); }
    virtual bool HasData() = 0;
    virtual void Reset() { Seek(0); }
    // How many bytes Rewind can go back.
    virtual int GetRewindLimit() { return 0; }
    virtual void Rewind(int) {}
    // 0 on success, -1 on failure.
    virtual int Seek(unsigned int sample) = 0;
    virtual void SetLoop(bool loop) { m_loop = loop; }
    virtual StreamCursorInterface* GetStreamCursor() { return m_stream; }
    virtual bool AllowBufferReference() { return false; }

    const TrackParams& GetTrackParams() const { return m_trackParams; }

protected:
    // Filled by the constructor of the concrete cursor; all 0 when it cannot decode.
    TrackParams m_trackParams;
    DecoderInterface* m_decoder;
    StreamCursorInterface* m_stream;
    bool m_loop = false;
};

}  // namespace sonvel
