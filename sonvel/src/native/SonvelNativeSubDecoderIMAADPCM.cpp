/*
 * Turns a slot's frame position into decoded 16-bit frames by working in whole ADPCM blocks.
 * ReadSegmentFrames finds the block a frame lies in, has DecodeBlock load it when the slot's
 * buffer holds another one, and copies out the part wanted. The slots share one stream and one raw
 * block, so each load first puts the stream at its own place. With a null destination the same
 * loop only advances the slot, touching neither stream nor buffers.
 */
#include "native/SonvelNativeSubDecoderIMAADPCM.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "core/SonvelAlloc.h"
#include "core/SonvelLog.h"
#include "streams/StreamCursorInterface.h"

namespace sonvel {

SonvelNativeSubDecoderIMAADPCM::SonvelNativeSubDecoderIMAADPCM(StreamCursorInterface* stream,
                                                               const NativeMusicFile& file,
                                                               NativePlaylistsManager& playlists)
    : SonvelNativeSubDecoder(stream, file, playlists),
      m_samplesPerBlock(AdpcmDecoder::SamplesPerBlock(m_blockAlign, m_channels))
{
    // Leaving here keeps m_ready false. A block must at least hold the 4-byte header of each
    // channel.
    if (m_channels < 1 || m_channels > AdpcmDecoder::kMaxChannels || m_blockAlign < 4 * m_channels)
        return;
    if (((m_blockAlign - 4 * m_channels) * 2) % m_channels != 0)
        Log(SONVEL_LOG_INFO,
            "Block size of adpcm is not compatible with %d channels, may cause seek issues\n",
            m_channels);
    m_rawBlock = static_cast<uint8_t*>(SonvelAlloc(m_blockAlign));
    bool ok = m_rawBlock != nullptr;
    for (DecodingBuffer& buffer : m_buffers) {
        // Four bytes per block byte is enough: a data byte gives two 16-bit samples, and a 4-byte
        // header gives just one. A mono block of 36 bytes makes 65 samples, 130 bytes out of 144.
        buffer.frames = static_cast<int16_t*>(AllocArray(m_blockAlign, 4));
        ok = ok && buffer.frames;
    }
    m_ready = ok;
}

SonvelNativeSubDecoderIMAADPCM::~SonvelNativeSubDecoderIMAADPCM()
{
    for (DecodingBuffer& buffer : m_buffers)
        SonvelFree(buffer.frames);
    SonvelFree(m_rawBlock);
}

void SonvelNativeSubDecoderIMAADPCM::Reset()
{
    SonvelNativeSubDecoder::Reset();
    // Forgetting the blocks forces the next read to decode afresh from the stream.
    for (DecodingBuffer& buffer : m_buffers) {
        buffer.segment = -1;
        buffer.block = -1;
        buffer.count = 0;
    }
}

int SonvelNativeSubDecoderIMAADPCM::GetBytePositionFromSampleOffset(unsigned int frame) const
{
    // Gives the start of the block holding the frame, since decoding can only begin at a block
    // header. With 65 frames in a 36-byte block, frame 100 gives byte 36.
    return static_cast<int>((frame / m_samplesPerBlock) * m_blockAlign);
}

bool SonvelNativeSubDecoderIMAADPCM::IsHeldByOtherSlot(int buffer, const SegmentState& slot) const
{
    for (const SegmentState& other : m_fields.slots) {
        // An idle slot may still carry a buffer number, so it counts as a holder only while it has
        // a segment.
        if (&other != &slot && other.segmentIndex >= 0 && other.decodingBuffer == buffer)
            return true;
    }
    return false;
}

void SonvelNativeSubDecoderIMAADPCM::TakeDecodingBuffer(SegmentState& slot)
{
    // A slot keeps its buffer, and the block decoded in it, unless another active slot carries the
    // same number. The two other slots can hold at most two of the three buffers, so the search
    // below finds one.
    if (slot.decodingBuffer >= 0 && !IsHeldByOtherSlot(slot.decodingBuffer, slot))
        return;
    slot.decodingBuffer = -1;
    for (int i = 0; i < kDecodingBuffers; ++i) {
        if (!IsHeldByOtherSlot(i, slot)) {
            slot.decodingBuffer = i;
            return;
        }
    }
}

int SonvelNativeSubDecoderIMAADPCM::BlockFrames(const AudioSegment& segment, int block) const
{
    const long long start = static_cast<long long>(block) * m_blockAlign;
    if (start >= segment.dataSize)
        return 0;
    const int bytes = static_cast<int>(std::min<long long>(m_blockAlign, segment.dataSize - start));
    const int headers = 4 * m_channels;
    if (bytes < headers)
        return 0;
    // Each channel's header gives one frame, then every further 4 bytes per channel give eight; an
    // incomplete group is dropped. A stereo tail of 20 bytes gives 1 + 8 * (12 / 8) = 9 frames.
    const long long frames = 1 + 8 * ((bytes - headers) / headers);
    const long long left = segment.sampleCount - static_cast<long long>(block) * m_samplesPerBlock;
    return static_cast<int>(std::max(0LL, std::min(frames, left)));
}

bool SonvelNativeSubDecoderIMAADPCM::DecodeBlock(DecodingBuffer& buffer, int segmentIndex,
                                                 int block)
{
    const AudioSegment& segment = m_file.GetSegments()[segmentIndex];
    const long long start = static_cast<long long>(block) * m_blockAlign;
    const int bytes = static_cast<int>(std::min<long long>(m_blockAlign, segment.dataSize - start));
    // The buffer is marked empty before anything can fail, so a failed seek can't leave it
    // claiming a block it no longer matches.
    buffer.segment = -1;
    buffer.count = 0;
    const long long target = static_cast<long long>(m_audioOffset) + segment.dataOffset + start;
    if (target > INT_MAX)
        return false;
    if (m_stream->Tell() != target && m_stream->Seek(static_cast<int>(target), 0) != 0)
        return false;
    const int got = ReadStreamFully(m_stream, m_rawBlock, bytes);
    const int frames =
        AdpcmDecoder::DecodeBlock(m_rawBlock, got, m_channels, m_states, buffer.frames);
    buffer.segment = segmentIndex;
    buffer.block = block;
    // The sample count also cuts the padding that fills up a last block; a short read lowers the
    // count further.
    buffer.count = std::min(frames, BlockFrames(segment, block));
    return true;
}

int SonvelNativeSubDecoderIMAADPCM::ReadSegmentFrames(SegmentState& slot, int16_t* dst, int frames)
{
    const AudioSegment& segment = m_file.GetSegments()[slot.segmentIndex];
    if (slot.framePosition < 0 || slot.framePosition >= segment.sampleCount)
        return 0;
    if (dst && slot.decodingBuffer < 0)
        TakeDecodingBuffer(slot);
    if (dst && slot.decodingBuffer < 0)
        return 0;
    int produced = 0;
    while (produced < frames) {
        const int block = slot.framePosition / m_samplesPerBlock;
        const int inBlock = slot.framePosition - block * m_samplesPerBlock;
        // Reads cross block borders: with 65 frames per block, 20 frames from position 60 take 5
        // from block 0 and 15 from block 1.
        int available = BlockFrames(segment, block) - inBlock;
        if (dst) {
            DecodingBuffer& buffer = m_buffers[slot.decodingBuffer];
            if ((buffer.segment != slot.segmentIndex || buffer.block != block) &&
                !DecodeBlock(buffer, slot.segmentIndex, block))
                break;
            available = std::min(available, buffer.count - inBlock);
        }
        if (available <= 0)
            break;
        const int n = std::min(frames - produced, available);
        if (dst) {
            std::memcpy(dst + produced * m_channels,
                        m_buffers[slot.decodingBuffer].frames + inBlock * m_channels,
                        static_cast<size_t>(n) * m_channels * sizeof(int16_t));
        }
        produced += n;
        slot.framePosition += n;
    }
    slot.bytePosition = GetBytePositionFromSampleOffset(slot.framePosition);
    return produced;
}

}  // namespace sonvel
