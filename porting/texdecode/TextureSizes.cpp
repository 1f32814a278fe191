/*
 * Maps an internal format to its decoder family and to the bytes an image of it needs. The two
 * switches list the same formats, so a new format must be added to both.
 */
#include "porting/texdecode/TextureSizes.h"

#include "porting/texdecode/AtcDecoder.h"
#include "porting/texdecode/BlockImage.h"
#include "porting/texdecode/PvrtcDecoder.h"

namespace pellam {
namespace texdecode {

ECompressedFamily compressedFamily(uint32_t internalFormat)
{
    switch (internalFormat) {
    case kDxt1Rgb:
    case kDxt1Rgba:
    case kDxt3:
    case kDxt5:
        return ECompressedFamily::S3tc;
    case kAtcRgb:
    case kAtcExplicitAlpha:
    case kAtcInterpolatedAlpha:
        return ECompressedFamily::Atc;
    case kPvrtcRgb4:
    case kPvrtcRgb2:
    case kPvrtcRgba4:
    case kPvrtcRgba2:
        return ECompressedFamily::Pvrtc;
    default:
        return ECompressedFamily::None;
    }
}

uint64_t compressedImageBytes(uint32_t internalFormat, uint32_t width, uint32_t height)
{
    // Widening before the multiplication keeps the product of two 32-bit block counts from
    // wrapping. A 5 x 5 DXT1 image covers 2 x 2 blocks and so needs 32 bytes.
    const uint64_t blocks = uint64_t(blocksAcross(width)) * blocksAcross(height);
    switch (internalFormat) {
    case kDxt1Rgb:
    case kDxt1Rgba:
    case kAtcRgb:
        return blocks * 8;
    case kDxt3:
    case kDxt5:
    case kAtcExplicitAlpha:
    case kAtcInterpolatedAlpha:
        return blocks * 16;
    case kPvrtcRgb4:
    case kPvrtcRgba4:
        return pvrtcImageBytes(false, width, height);
    case kPvrtcRgb2:
    case kPvrtcRgba2:
        return pvrtcImageBytes(true, width, height);
    // Here 0 marks a format without a decoder, matching None from compressedFamily.
    default:
        return 0;
    }
}

}  // namespace texdecode
}  // namespace pellam
