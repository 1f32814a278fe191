/*
 * Plays Musepack streams by letting libmpcdec pull bytes through callbacks that forward to the
 * stream cursor. The constructor opens the demuxer and fills the track parameters; Decode then has
 * the library fill m_buffer one Musepack frame at a time, and HandOut converts and copies it out
 * in pieces of the size asked for. m_frameHandedOut counts within the buffered frame and
 * m_framesPlayed within the whole stream. Seek(0) resets both, and Decode and HasData use it to
 * restart a looping cursor.
 */
#include "decoders/DecoderMPC8.h"

#include <climits>
#include <cstring>

#include "core/SonvelAlloc.h"
#include "core/SonvelLog.h"
#include "streams/StreamCursorInterface.h"
#include "streams/StreamCursorSize.h"

namespace sonvel {
namespace {

static_assert(MPC_DECODER_BUFFER_LENGTH == 4608, "the output buffer holds one decoder buffer");

StreamCursorInterface* cursorOf(mpc_reader* reader)
{
    return reader ? static_cast<StreamCursorInterface*>(reader->data) : nullptr;
}

mpc_int32_t mpcRead(mpc_reader* reader, void* dst, mpc_int32_t size)
{
    StreamCursorInterface* cursor = cursorOf(reader);
    return cursor ? cursor->Read(static_cast<unsigned char*>(dst), size) : 0;
}

mpc_bool_t mpcSeek(mpc_reader* reader, mpc_int32_t offset)
{
    StreamCursorInterface* cursor = cursorOf(reader);
    // The stream reports success as 0, while the library expects a true value.
    return cursor && cursor->Seek(offset, 0) == 0;
}

mpc_int32_t mpcTell(mpc_reader* reader)
{
    StreamCursorInterface* cursor = cursorOf(reader);
    return cursor ? cursor->Tell() : 0;
}

mpc_int32_t mpcGetSize(mpc_reader* reader)
{
    return StreamCursorSize(cursorOf(reader));
}

mpc_bool_t mpcCanSeek(mpc_reader*)
{
    return MPC_TRUE;
}

}  // namespace

DecoderCursorInterface* DecoderMPC8::CreateNewCursor(StreamCursorInterface* stream)
{
    return New<DecoderMPC8Cursor>(this, stream);
}

DecoderMPC8Cursor::DecoderMPC8Cursor(DecoderMPC8* decoder, StreamCursorInterface* stream)
    : DecoderCursorInterface(decoder, stream)
{
    m_reader.read = mpcRead;
    m_reader.seek = mpcSeek;
    m_reader.tell = mpcTell;
    m_reader.get_size = mpcGetSize;
    m_reader.canseek = mpcCanSeek;
    m_reader.data = stream;
    m_buffer = static_cast<float*>(AllocArray(kBufferFloats, sizeof(float)));
    // Every early return leaves m_demux null, which is how Decode and Seek recognise a cursor that
    // cannot play.
    if (!m_buffer || !stream)
        return;
    m_demux = mpc_demux_init(&m_reader);
    if (!m_demux) {
        LogFailure("DecoderMPC8Cursor", "no Musepack stream");
        return;
    }
    mpc_streaminfo info;
    mpc_demux_get_info(m_demux, &info);
    // The sample count is kept in an int, so a larger one is refused here before the casts below.
    if (info.channels < 1 || info.channels > 2 || info.samples > INT_MAX) {
        LogFailure("DecoderMPC8Cursor", "unsupported Musepack stream (%u channels)", info.channels);
        mpc_demux_exit(m_demux);
        m_demux = nullptr;
        return;
    }
    m_trackParams.channels = static_cast<int>(info.channels);
    m_trackParams.sampleRate = decoder->GetSampleRate() > 0 ? decoder->GetSampleRate()
                                                            : static_cast<int>(info.sample_freq);
    m_trackParams.bitsPerSample = 16;
    m_trackParams.numSamples = static_cast<int>(info.samples);
}

DecoderMPC8Cursor::~DecoderMPC8Cursor()
{
    if (m_demux)
        mpc_demux_exit(m_demux);
    SonvelFree(m_buffer);
}

int16_t DecoderMPC8Cursor::FloatToShort(float sample)
{
    const float scaled = sample * 32768.0f;
    // Saturation comes before the cast because converting a float outside the 16-bit range is
    // undefined: 1.0 scales to 32768 and becomes 32767, while 0.5 becomes 16384.
    if (scaled >= 32767.0f)
        return 32767;
    if (scaled <= -32768.0f)
        return -32768;
    return static_cast<int16_t>(scaled);
}

int DecoderMPC8Cursor::HandOut(unsigned char* out, int frames)
{
    // The smallest of three limits wins. With 1152 samples buffered, 152 of them handed out, 500
    // left in the stream and 600 asked for, count is min(1000, 500, 600) = 500.
    int count = m_frameSamples - m_frameHandedOut;
    // A last frame longer than what the stream holds is cut at the sample count.
    if (count > m_trackParams.numSamples - m_framesPlayed)
        count = m_trackParams.numSamples - m_framesPlayed;
    if (count > frames)
        count = frames;
    if (count <= 0)
        return 0;
    const int channels = m_trackParams.channels;
    const float* from = m_buffer + m_frameHandedOut * channels;
    const int samples = count * channels;
    if (m_trackParams.bitsPerSample == 32) {
        std::memcpy(out, from, static_cast<size_t>(samples) * sizeof(float));
    } else {
        int16_t* to = reinterpret_cast<int16_t*>(out);
        for (int i = 0; i < samples; ++i)
            to[i] = FloatToShort(from[i]);
    }
    m_frameHandedOut += count;
    m_framesPlayed += count;
    return count;
}

int DecoderMPC8Cursor::Decode(void* dst, int bytes)
{
    if (!m_demux || !dst)
        return 0;
    const int frameBytes = m_trackParams.channels * (m_trackParams.bitsPerSample / 8);
    // Rounds down to whole frames: 4099 bytes of 16-bit stereo ask for 1024 frames of 4 bytes.
    const int wanted = bytes / frameBytes;
    unsigned char* out = static_cast<unsigned char*>(dst);
    // A cursor that ended before and loops now starts over.
    if (m_framesPlayed >= m_trackParams.numSamples && (!m_loop || Seek(0) != 0))
        return 0;
    int written = 0;
    while (written < wanted) {
        // The next Musepack frame overwrites m_buffer, so it is decoded once the previous one has
        // been handed out completely. What a call leaves over is served first by the next call.
        if (m_frameHandedOut >= m_frameSamples) {
            mpc_frame_info frame;
            frame.buffer = m_buffer;
            frame.samples = 0;
            frame.bits = 0;
            if (mpc_demux_decode(m_demux, &frame) != MPC_STATUS_OK || frame.bits == -1 ||
                frame.samples == 0 ||
                frame.samples * static_cast<unsigned>(m_trackParams.channels) > kBufferFloats) {
                // The stream ends before its sample count: it has played out.
                if (m_loop)
                    Seek(0);
                else
                    m_framesPlayed = m_trackParams.numSamples;
                // Frames already written in this call are still returned; a looping cursor
                // continues from the start with the next call.
                break;
            }
            m_frameSamples = static_cast<int>(frame.samples);
            m_frameHandedOut = 0;
        }
        written += HandOut(out + written * frameBytes, wanted - written);
        if (m_framesPlayed >= m_trackParams.numSamples) {
            // The call ends at the sample count; a looping cursor starts over with the next.
            if (m_loop)
                Seek(0);
            break;
        }
    }
    return written * frameBytes;
}

bool DecoderMPC8Cursor::HasData()
{
    if (!m_stream)
        return false;
    // Rewinding here lets a looping cursor report data again after its end. If the seek fails, the
    // counter stays at the end and the result is false.
    if (m_framesPlayed >= m_trackParams.numSamples && m_loop)
        Seek(0);
    return m_framesPlayed < m_trackParams.numSamples;
}

int DecoderMPC8Cursor::Seek(unsigned int sample)
{
    // The counters change only after the demuxer has moved, so a failed seek leaves the position
    // as it was.
    if (sample != 0 || !m_demux || mpc_demux_seek_sample(m_demux, 0) != MPC_STATUS_OK)
        return -1;
    m_framesPlayed = 0;
    // Dropping the buffered frame forces a fresh decode; otherwise samples from the old position
    // would be played first.
    m_frameSamples = 0;
    m_frameHandedOut = 0;
    return 0;
}

DecoderInterface* DecoderMPC8Factory(void* params)
{
    const DecoderMPC8Params* settings = static_cast<const DecoderMPC8Params*>(params);
    // Without params the rate is -1, which makes the cursor take the sample rate from the file.
    return New<DecoderMPC8>(settings ? settings->sampleRate : -1);
}

}  // namespace sonvel
