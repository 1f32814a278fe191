/*
 * Plays stored PCM by copying stream bytes to the caller without conversion. The decoder holds the
 * track format and makes cursors; each cursor copies that format, takes bytes through Decode or
 * DecodeRef and moves the same stream in Seek. RewindAtEnd, called after reads and by HasData, is
 * what makes a looping cursor wrap.
 */
#include "decoders/DecoderRaw.h"

#include "core/SonvelAlloc.h"
#include "streams/StreamCursorInterface.h"

namespace sonvel {

DecoderRaw::DecoderRaw(const TrackParams* params)
{
    if (params)
        m_params = *params;
}

DecoderCursorInterface* DecoderRaw::CreateNewCursor(StreamCursorInterface* stream)
{
    return New<DecoderRawCursor>(this, stream);
}

DecoderRawCursor::DecoderRawCursor(DecoderRaw* decoder, StreamCursorInterface* stream)
    : DecoderCursorInterface(decoder, stream)
{
    m_trackParams = *decoder->GetParam();
}

bool DecoderRawCursor::RewindAtEnd()
{
    if (m_loop && m_stream->EndOfStream())
        return m_stream->Seek(0, 0) == 0;
    return true;
}

int DecoderRawCursor::Decode(void* dst, int bytes)
{
    if (!m_stream || !dst)
        return 0;
    unsigned char* out = static_cast<unsigned char*>(dst);
    int total = 0;
    while (total < bytes) {
        const int read = m_stream->Read(out + total, bytes - total);
        // Also ends the loop for an empty looping stream, where rewinding would never yield a
        // byte.
        if (read < 1)
            break;
        total += read;
        if (!RewindAtEnd())
            break;
    }
    return total;
}

int DecoderRawCursor::DecodeRef(void*& dst, int bytes)
{
    if (!m_stream || !m_stream->AllowBufferReference())
        return Decode(dst, bytes);
    unsigned char* data = static_cast<unsigned char*>(dst);
    const int read = m_stream->ReadRef(data, bytes);
    dst = data;
    // A reference covers one contiguous range, so a wrap is left to the next call and fewer bytes
    // than asked can come back.
    RewindAtEnd();
    return read;
}

bool DecoderRawCursor::HasData()
{
    if (!m_stream)
        return false;
    RewindAtEnd();
    return !m_stream->EndOfStream();
}

int DecoderRawCursor::Seek(unsigned int sample)
{
    if (!m_stream || sample > static_cast<unsigned int>(m_trackParams.numSamples))
        return -1;
    // Formed in 64 bits because the stream takes an int: sample 1000 of 16-bit stereo is byte 1000
    // * 2 * 2 = 4000.
    const long long offset =
        static_cast<long long>(sample) * m_trackParams.channels * (m_trackParams.bitsPerSample / 8);
    if (offset < 0 || offset > 0x7FFFFFFF)
        return -1;
    return m_stream->Seek(static_cast<int>(offset), 0) == 0 ? 0 : -1;
}

bool DecoderRawCursor::AllowBufferReference()
{
    return m_stream && m_stream->AllowBufferReference();
}

DecoderInterface* DecoderRawFactory(void* params)
{
    return New<DecoderRaw>(static_cast<const TrackParams*>(params));
}

}  // namespace sonvel
