/*
 * Turns WAV data chunks into interleaved output samples, with one class for PCM and one for IMA
 * ADPCM. Both constructors enter the first chunk and work out the output format; Decode then runs
 * until the buffer is full, the data ends or a loop's rewind brings no progress. PCM walks from
 * chunk to chunk, while ADPCM decodes one block at a time into a buffer and copies from there.
 * Both track their place in m_bytesConsumed against m_header.dataSize, so code that moves the
 * stream must update the count too.
 */
#include "decoders/SonvelMSWavSubDecoder.h"

#include <cstring>

#include "core/SonvelAlloc.h"
#include "core/SonvelLog.h"
#include "streams/StreamCursorInterface.h"

namespace sonvel {

SonvelMSWavSubDecoder::SonvelMSWavSubDecoder(StreamCursorInterface* stream, const WaveChunk& header)
    : m_stream(stream), m_header(header)
{
}

void SonvelMSWavSubDecoder::GoToNextDataChunk()
{
    if (!m_stream)
        return;
    // With no current chunk this starts at the head of the list, which is how the PCM Seek
    // rewinds: it clears m_currentChunk and calls here.
    const WaveDataChunkNode* next = m_currentChunk ? m_currentChunk->next : m_header.dataChunks;
    m_currentChunk = next;
    m_bytesConsumed = 0;
    if (!next) {
        m_header.dataSize = 0;
        return;
    }
    m_stream->Seek(next->offset + 8, 0);
    m_header.dataSize = next->size;
}

// --- PCM ---

SonvelMSWavSubDecoderPCM::SonvelMSWavSubDecoderPCM(StreamCursorInterface* stream,
                                                   const WaveChunk& header)
    : SonvelMSWavSubDecoder(stream, header)
{
    m_channels = header.channels;
    m_sampleRate = static_cast<int>(header.sampleRate);
    m_frameBytes = header.blockAlign;
    // 8-bit data is unsigned; it leaves here as signed 16-bit, like every other sound.
    m_bitsPerSample = header.bitsPerSample == 8 ? 16 : header.bitsPerSample;
    m_outFrameBytes = header.bitsPerSample == 8 ? 2 * m_channels : m_frameBytes;
    long long frames = 0;
    // ChunkFrames divides by m_frameBytes, so that must be set before this. Each chunk is rounded
    // down alone, because a frame does not continue in the next chunk: 4-byte frames in chunks of
    // 10 and 6 bytes count 2 + 1 = 3, not 4.
    for (const WaveDataChunkNode* chunk = header.dataChunks; chunk; chunk = chunk->next)
        frames += ChunkFrames(chunk);
    m_totalFrames = frames > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(frames);
    GoToNextDataChunk();
}

int SonvelMSWavSubDecoderPCM::ChunkFrames(const WaveDataChunkNode* chunk) const
{
    return static_cast<int>(chunk->size / static_cast<uint32_t>(m_frameBytes));
}

int SonvelMSWavSubDecoderPCM::ReadFrames(unsigned char* out, int frames)
{
    if (m_outFrameBytes == m_frameBytes) {
        const int read = m_stream->Read(out, frames * m_frameBytes);
        // Counts the bytes of a trailing partial frame too, though the return value leaves them
        // out, to stay in step with the stream.
        m_bytesConsumed += read > 0 ? static_cast<uint32_t>(read) : 0;
        return read > 0 ? read / m_frameBytes : 0;
    }
    // Widen unsigned 8-bit samples through a small buffer.
    int done = 0;
    while (done < frames) {
        unsigned char raw[1024];
        const int part = frames - done < 1024 / m_frameBytes ? frames - done : 1024 / m_frameBytes;
        const int read = m_stream->Read(raw, part * m_frameBytes);
        if (read < 1)
            break;
        m_bytesConsumed += static_cast<uint32_t>(read);
        const int samples = (read / m_frameBytes) * m_channels;
        int16_t* wide = reinterpret_cast<int16_t*>(out) + done * m_channels;
        // Steps by the stored frame size, so padding after the channels is passed over. Unsigned
        // 128 is silence: 0 becomes -32768, 128 becomes 0 and 255 becomes 32512.
        for (int i = 0; i < samples; ++i)
            wide[i] = static_cast<int16_t>(
                (raw[(i / m_channels) * m_frameBytes + i % m_channels] - 128) * 256);
        done += read / m_frameBytes;
        if (read < part * m_frameBytes)
            break;
    }
    return done;
}

int SonvelMSWavSubDecoderPCM::Decode(void* dst, int bytes)
{
    if (!m_stream || !dst || m_outFrameBytes < 1)
        return 0;
    const int frames = bytes / m_outFrameBytes;
    unsigned char* out = static_cast<unsigned char*>(dst);
    int written = 0;
    // Rewinds that produced nothing since the last one: a sound whose chunks hold no whole frame
    // must not loop forever.
    bool rewoundWithoutProgress = false;
    while (written < frames) {
        if (m_framesPlayed >= m_totalFrames) {
            if (!m_loop || rewoundWithoutProgress || Seek(0) != 0)
                break;
            rewoundWithoutProgress = true;
            continue;
        }
        if (!m_currentChunk || m_bytesConsumed >= m_header.dataSize) {
            GoToNextDataChunk();
            if (!m_currentChunk) {
                if (!m_loop) {
                    // The chunks ran out before the counted frames did; this makes HasData report
                    // the end instead of offering data that will not come.
                    m_framesPlayed = m_totalFrames;
                    break;
                }
                if (rewoundWithoutProgress || Seek(0) != 0)
                    break;
                rewoundWithoutProgress = true;
            }
            continue;
        }
        // The check above keeps m_bytesConsumed below dataSize, so the unsigned difference cannot
        // wrap. A 10-byte chunk of 4-byte frames gives 2 here, then 0 once 8 bytes are consumed.
        const int chunkFramesLeft =
            static_cast<int>((m_header.dataSize - m_bytesConsumed) / m_frameBytes);
        if (chunkFramesLeft == 0) {
            // A partial frame at the chunk's end is not played.
            m_bytesConsumed = m_header.dataSize;
            continue;
        }
        const int wanted = frames - written < chunkFramesLeft ? frames - written : chunkFramesLeft;
        const int read = ReadFrames(out + written * m_outFrameBytes, wanted);
        written += read;
        m_framesPlayed += read;
        if (read > 0)
            rewoundWithoutProgress = false;
        if (read < wanted)
            break;
    }
    return written * m_outFrameBytes;
}

// Walks the chunks from the first, as their sizes can differ. With chunks of 100 and 50 frames,
// sample 120 takes 100 off in the first and lands 20 frames into the second, leaving
// m_framesPlayed at 120. A sample equal to the total is accepted and means the end.
int SonvelMSWavSubDecoderPCM::Seek(unsigned int sample)
{
    if (!m_stream || sample > static_cast<unsigned int>(m_totalFrames))
        return -1;
    m_currentChunk = nullptr;
    m_framesPlayed = 0;
    GoToNextDataChunk();
    int target = static_cast<int>(sample);
    if (target == 0 || !m_currentChunk)
        return 0;
    while (target >= ChunkFrames(m_currentChunk)) {
        const int frames = ChunkFrames(m_currentChunk);
        m_framesPlayed += frames;
        target -= frames;
        GoToNextDataChunk();
        if (target == 0 || !m_currentChunk)
            return 0;
    }
    m_stream->Seek(target * m_frameBytes, 1);
    m_framesPlayed += target;
    m_bytesConsumed = static_cast<uint32_t>(target) * static_cast<uint32_t>(m_frameBytes);
    return 0;
}

bool SonvelMSWavSubDecoderPCM::HasData()
{
    if (!m_stream)
        return false;
    // Rewinds here as well as in Decode, so a looping sound that has frames does not report an
    // end.
    if (m_framesPlayed >= m_totalFrames && m_loop)
        Seek(0);
    return m_framesPlayed < m_totalFrames;
}

// --- IMA ADPCM ---

SonvelMSWavSubDecoderIMAADPCM::SonvelMSWavSubDecoderIMAADPCM(StreamCursorInterface* stream,
                                                             const WaveChunk& header)
    : SonvelMSWavSubDecoder(stream, header)
{
    GoToNextDataChunk();
    m_dataStart = m_stream ? m_stream->Tell() : 0;
    const int channels = header.channels;
    const int blockAlign = header.blockAlign;
    // Each channel needs 4 header bytes in the block and a slot in m_states. Returning here, or on
    // a failed allocation below, leaves m_channels at 0, which makes Decode return 0.
    if (channels < 1 || channels > AdpcmDecoder::kMaxChannels || blockAlign < 4 * channels)
        return;
    // A byte holds two 4-bit codes and each becomes a 16-bit sample, so a block grows at most
    // fourfold: 256 bytes need no more than 1024.
    m_decodedBlock = static_cast<int16_t*>(SonvelAlloc(static_cast<unsigned int>(blockAlign) * 4));
    m_rawBlock = static_cast<uint8_t*>(SonvelAlloc(static_cast<unsigned int>(blockAlign)));
    if (!m_decodedBlock || !m_rawBlock)
        return;
    if (((blockAlign - 4 * channels) * 2) % channels != 0)
        Log(SONVEL_LOG_INFO,
            "Block size of adpcm is not compatible with %d channels, may cause seek issues\n",
            channels);
    m_samplesPerBlock = AdpcmDecoder::SamplesPerBlock(blockAlign, channels);
    m_channels = channels;
    m_sampleRate = static_cast<int>(header.sampleRate);
    m_bitsPerSample = 16;
    m_totalFrames =
        header.factSampleCount > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(header.factSampleCount);
}

SonvelMSWavSubDecoderIMAADPCM::~SonvelMSWavSubDecoderIMAADPCM()
{
    SonvelFree(m_decodedBlock);
    SonvelFree(m_rawBlock);
}

void SonvelMSWavSubDecoderIMAADPCM::DecodeBlock()
{
    // Cleared first, so that an early return leaves the buffer marked empty and Seek cannot match
    // a stale block index.
    m_blockFrames = 0;
    m_blockPosition = 0;
    m_decodedBlockIndex = -1;
    const uint32_t left = m_header.dataSize - m_bytesConsumed;
    if (m_bytesConsumed >= m_header.dataSize)
        return;
    const int wanted = left < m_header.blockAlign ? static_cast<int>(left) : m_header.blockAlign;
    const int read = m_stream->Read(m_rawBlock, wanted);
    if (read < 1)
        return;
    // Blocks start at multiples of their length.
    const int block = static_cast<int>(m_bytesConsumed / m_header.blockAlign);
    m_bytesConsumed += static_cast<uint32_t>(read);
    int frames = AdpcmDecoder::DecodeBlock(m_rawBlock, read, m_channels, m_states, m_decodedBlock);
    // The last block is cut at the frame count.
    const int blockStart = block * m_samplesPerBlock;
    // With 1000 frames in all and 505 per block, block 1 starts at 505 and keeps 495.
    if (frames > m_totalFrames - blockStart)
        frames = m_totalFrames - blockStart > 0 ? m_totalFrames - blockStart : 0;
    m_blockFrames = frames;
    m_decodedBlockIndex = block;
    m_decodedBlockBytes = read;
}

bool SonvelMSWavSubDecoderIMAADPCM::Exhausted() const
{
    // The second test ends a sound whose data is shorter than its frame count claims, once the
    // buffer is drained.
    return m_position >= m_totalFrames ||
           (m_bytesConsumed >= m_header.dataSize && m_blockPosition >= m_blockFrames);
}

int SonvelMSWavSubDecoderIMAADPCM::Decode(void* dst, int bytes)
{
    if (!m_stream || !dst || m_channels < 1)
        return 0;
    const int frames = bytes / (m_channels * 2);
    int16_t* out = static_cast<int16_t*>(dst);
    int written = 0;
    bool rewoundWithoutProgress = false;
    while (written < frames) {
        if (Exhausted()) {
            if (!m_loop || rewoundWithoutProgress || Seek(0) != 0)
                break;
            rewoundWithoutProgress = true;
            continue;
        }
        if (m_blockPosition >= m_blockFrames) {
            DecodeBlock();
            // Stops instead of retrying, since a read that gives nothing would keep the loop
            // spinning.
            if (m_blockFrames == 0)
                break;
        }
        int count = m_blockFrames - m_blockPosition;
        if (count > frames - written)
            count = frames - written;
        std::memcpy(out + written * m_channels, m_decodedBlock + m_blockPosition * m_channels,
                    static_cast<size_t>(count) * m_channels * 2);
        written += count;
        m_blockPosition += count;
        m_position += count;
        rewoundWithoutProgress = false;
    }
    return written * m_channels * 2;
}

// Unlike the PCM version, this refuses a sample equal to the total. Blocks have a fixed length, so
// the place is computed: with 505 frames and 256 bytes per block, sample 1200 is in block 2, which
// starts at byte 512, and is frame 1200 - 1010 = 190 of it.
int SonvelMSWavSubDecoderIMAADPCM::Seek(unsigned int sample)
{
    if (!m_stream || m_samplesPerBlock < 1 || sample >= static_cast<unsigned int>(m_totalFrames))
        return -1;
    const int block = static_cast<int>(sample) / m_samplesPerBlock;
    const long long consumed = static_cast<long long>(block) * m_header.blockAlign;
    if (m_dataStart + consumed > 0x7FFFFFFF)
        return -1;
    m_position = static_cast<int>(sample);
    if (block == m_decodedBlockIndex) {
        // Its frames are still in the buffer (each block's decoding starts from its own header):
        // only the stream moves on past it, as decoding it would have left it.
        m_bytesConsumed = static_cast<uint32_t>(consumed + m_decodedBlockBytes);
        m_stream->Seek(static_cast<int>(m_dataStart + consumed + m_decodedBlockBytes), 0);
    } else {
        // Must come before DecodeBlock, which derives the block index from it.
        m_bytesConsumed = static_cast<uint32_t>(consumed);
        m_stream->Seek(static_cast<int>(m_dataStart + consumed), 0);
        DecodeBlock();
    }
    // Set after DecodeBlock, which resets it to 0.
    m_blockPosition = static_cast<int>(sample) - block * m_samplesPerBlock;
    return 0;
}

bool SonvelMSWavSubDecoderIMAADPCM::HasData()
{
    if (!m_stream)
        return false;
    if (m_loop && Exhausted())
        Seek(0);
    // This is Exhausted negated, so a change to either condition belongs in both.
    return m_position < m_totalFrames &&
           (m_bytesConsumed < m_header.dataSize || m_blockPosition < m_blockFrames);
}

}  // namespace sonvel
