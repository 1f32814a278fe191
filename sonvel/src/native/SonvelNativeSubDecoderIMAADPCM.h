// The segment mixer over IMA ADPCM segments (format tag 0x0011), laid out as the blocks of a
// WAVE file. Each sounding slot decodes whole blocks into a decoding buffer of its own (three,
// one per slot); a buffer remembers which block it holds, so a slot that is moved, rewound or
// switched to a parallel segment decodes again exactly when its block changes. See
// SonvelNativeSubDecoder for ownership and threads.
#pragma once

#include "decoders/AdpcmDecoder.h"
#include "native/SonvelNativeSubDecoder.h"

namespace sonvel {

class SonvelNativeSubDecoderIMAADPCM : public SonvelNativeSubDecoder {
public:
    SonvelNativeSubDecoderIMAADPCM(StreamCursorInterface* stream, const NativeMusicFile& file,
                                   NativePlaylistsManager& playlists);
    ~SonvelNativeSubDecoderIMAADPCM() override;

    bool IsReady() const override { return m_ready; }
    void Reset() override;

protected:
    int ReadSegmentFrames(SegmentState& slot, int16_t* dst, int frames) override;
    int GetBytePositionFromSampleOffset(unsigned int frame) const override;
    void TakeDecodingBuffer(SegmentState& slot) override;

private:
    static constexpr int kDecodingBuffers = 3;

    struct DecodingBuffer {
        int16_t* frames = nullptr;  // block align x 4 bytes
        int segment = -1;           // the block it holds; -1 = none
        int block = -1;
        int count = 0;  // frames decoded
    };

    // Frames block `block` of a segment gives (its bytes, cut at the sample count).
    int BlockFrames(const AudioSegment& segment, int block) const;
    bool DecodeBlock(DecodingBuffer& buffer, int segmentIndex, int block);
    bool IsHeldByOtherSlot(int buffer, const SegmentState& slot) const;

    DecodingBuffer m_buffers[kDecodingBuffers];
    uint8_t* m_rawBlock = nullptr;
    AdpcmState m_states[AdpcmDecoder::kMaxChannels];
    int m_samplesPerBlock;
    bool m_ready = false;
};

}  // namespace sonvel
