/*
 * Reads a slot's frames straight from the stream at a place computed afresh from its frame
 * position, so slots can take turns on one stream. With a null destination only the position
 * advances.
 */
#include "native/SonvelNativeSubDecoderPCM.h"

#include <algorithm>
#include <climits>

#include "streams/StreamCursorInterface.h"

namespace sonvel {

int SonvelNativeSubDecoderPCM::GetBytePositionFromSampleOffset(unsigned int frame) const
{
    return static_cast<int>(frame * m_blockAlign);
}

int SonvelNativeSubDecoderPCM::ReadSegmentFrames(SegmentState& slot, int16_t* dst, int frames)
{
    const AudioSegment& segment = m_file.GetSegments()[slot.segmentIndex];
    // A trailing partial frame is left out: 10 bytes at 4 per frame give 2 frames.
    const int dataFrames = segment.dataSize / m_blockAlign;
    if (slot.framePosition < 0 || slot.framePosition >= dataFrames)
        return 0;
    const int want = std::min(frames, dataFrames - slot.framePosition);
    int got = want;
    if (dst) {
        const long long target = static_cast<long long>(m_audioOffset) + segment.dataOffset +
                                 static_cast<long long>(slot.framePosition) * m_blockAlign;
        if (target > INT_MAX)
            return 0;
        if (m_stream->Tell() != target && m_stream->Seek(static_cast<int>(target), 0) != 0)
            return 0;
        // A short read counts whole frames only; the next call seeks back to the first frame not
        // delivered.
        got = ReadStreamFully(m_stream, reinterpret_cast<uint8_t*>(dst), want * m_blockAlign) /
              m_blockAlign;
    }
    slot.framePosition += got;
    slot.bytePosition = slot.framePosition * m_blockAlign;
    return got;
}

}  // namespace sonvel
