// The segment mixer over 16-bit PCM segments (format tag 1): frames are read straight from the
// stream. See SonvelNativeSubDecoder for ownership and threads.
#pragma once

#include "native/SonvelNativeSubDecoder.h"

namespace sonvel {

class SonvelNativeSubDecoderPCM : public SonvelNativeSubDecoder {
public:
    using SonvelNativeSubDecoder::SonvelNativeSubDecoder;

protected:
    int ReadSegmentFrames(SegmentState& slot, int16_t* dst, int frames) override;
    int GetBytePositionFromSampleOffset(unsigned int frame) const override;
};

}  // namespace sonvel
