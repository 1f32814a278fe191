// The engine's image in main memory: a block of pixels in one E_COLOR_FORMAT, optionally with
// further mip levels. Loaders produce images, writers consume them, textures keep and upload
// them, and the GL drivers scale them into mip levels.
//
// Ownership: an image starts with a reference count of 0; the first boost::intrusive_ptr that
// receives it takes the first reference. Pixel data is allocated with TalvekAlloc and freed with
// TalvekFree; data handed over with takeOwnership must come from TalvekAlloc (or talvek_malloc)
// too. Renderer thread only, like every reference-counted object.
//
// Failure: an image whose byte size does not fit in 32 bits (or whose width or height is
// negative), or whose memory cannot be had, logs one line and is empty: size 0 × 0, no data, no
// levels. Callers that make images from outside data check getData() before using it.
//
// Uncompressed pixels live at data + y × pitch + x × bytes per pixel. Block-compressed images keep
// their blocks unchanged; only their data size and level pointers are meaningful.
#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "talvek/IReferenceCounted.h"
#include "talvek/core/dimension2d.h"
#include "talvek/core/position2d.h"
#include "talvek/core/rect.h"
#include "talvek/video/E_COLOR_FORMAT.h"
#include "talvek/video/SColor.h"

namespace talvek {
namespace video {

// The software blit operations.
enum eBlitter : int {
    EB_COLOR = 1,               // fill with a colour
    EB_COLOR_ALPHA = 2,         // blend a colour by its alpha
    EB_TEXTURE_COPY = 3,        // copy with format conversion
    EB_TEXTURE_BLEND = 4,       // copy blended by the source alpha
    EB_TEXTURE_BLEND_COLOR = 5  // the same, modulated by a colour
};

// One clipped blit, as handed to an executor.
struct SBlitJob {
    core::rect<int> dest;          // destination rectangle, already clipped
    core::position2d<int> source;  // source position of the area's upper-left corner
    uint32_t width = 0;            // of the area in pixels
    uint32_t height = 0;
    uint32_t argb = 0;  // the colour word

    const uint8_t* src = nullptr;  // first source pixel (null without a source image)
    uint32_t srcPitch = 0;
    uint32_t srcPixelMul = 0;  // bytes per source pixel

    uint8_t* dst = nullptr;  // first destination pixel
    uint32_t dstPitch = 0;
    uint32_t dstPixelMul = 0;  // bytes per destination pixel
};

class CImage : public IReferenceCounted {
public:
    // Allocates pitch × height bytes (contents undefined), without further levels.
    CImage(E_COLOR_FORMAT format, const core::dimension2d<int>& size);
    // As above; with hasMipMaps also the chain of further levels, each halving both dimensions
    // (minimum 1) down to 1 × 1, level k filled with the byte (k − 1) × 15.
    CImage(E_COLOR_FORMAT format, const core::dimension2d<int>& size, bool hasMipMaps);
    // With takeOwnership the image uses `data` itself, else it copies pitch × height bytes from
    // it. ownData: the destructor frees the data.
    CImage(E_COLOR_FORMAT format, const core::dimension2d<int>& size, void* data,
           bool takeOwnership, bool ownData);
    // `data` holds dataSize bytes: level 0 followed by mipCount further levels back to back, at
    // the offsets pixel_format::computeMipmapSizeInBytes gives. The level pointers point into the
    // data block (adopted with takeOwnership, else copied).
    CImage(E_COLOR_FORMAT format, const core::dimension2d<int>& size, void* data, uint32_t dataSize,
           uint32_t mipCount, bool takeOwnership, bool ownData);
    // Level 0 from `data`, further levels from the null-terminated array `mipData` (which may be
    // null). With takeOwnership both are adopted as they are (and the array and its levels must
    // come from TalvekAlloc); otherwise they are copied into a freshly built chain.
    CImage(E_COLOR_FORMAT format, const core::dimension2d<int>& size, void* data, void** mipData,
           bool takeOwnership, bool ownData);
    // A copy of `source` converted to `format` (through an EB_TEXTURE_COPY blit into level 0),
    // with the source's size and has-mip-maps flag. Without a source the image is empty.
    CImage(E_COLOR_FORMAT format, const boost::intrusive_ptr<CImage>& source);
    // A copy of the area of `source` at `position` of `size`, in the source's format.
    CImage(const boost::intrusive_ptr<CImage>& source, const core::position2d<int>& position,
           const core::dimension2d<int>& size);

    ~CImage() override;

    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    // --- Pixels ---

    // Nothing outside the image or for a format without a pixel writer (see E_COLOR_FORMAT.h;
    // ECF_A8, ECF_R5G6B5, ECF_A1R5G5B5, ECF_R8G8B8, ECF_A8R8G8B8 and ECF_R8G8B8A8 have one).
    void setPixel(int x, int y, const SColor& color);
    // All zero outside the image or for a format without a pixel reader.
    SColor getPixel(int x, int y) const;

    // Fills the whole data, 32 bits at a time, for ECF_R5G6B5, ECF_A1R5G5B5 and ECF_A8R8G8B8;
    // other formats are left unchanged.
    void fill(const SColor& color);

    // A colour fill (alpha 255) or blend (else) of the rectangle, clipped to the image.
    void drawRectangle(const core::rect<int>& rectangle, const SColor& color);

    // Copies the whole image into target at position, converting the format.
    void copyTo(const boost::intrusive_ptr<CImage>& target, const core::position2d<int>& position);
    // The same for sourceRect, clipped to clipRect in the target when given.
    void copyTo(const boost::intrusive_ptr<CImage>& target, const core::position2d<int>& position,
                const core::rect<int>& sourceRect, const core::rect<int>* clipRect = nullptr);
    // Copies sourceRect blended by the source alpha, and modulated by color unless it is opaque
    // white. Source and target must share ECF_A1R5G5B5, ECF_A8R8G8B8 or ECF_R8G8B8A8.
    void copyToWithAlpha(const boost::intrusive_ptr<CImage>& target,
                         const core::position2d<int>& position, const core::rect<int>& sourceRect,
                         const SColor& color, const core::rect<int>* clipRect = nullptr);

    // A line clipped to the image; the end point itself is not drawn. Only ECF_A1R5G5B5 and
    // ECF_A8R8G8B8 images are drawn on.
    void drawLine(const core::position2d<int>& from, const core::position2d<int>& to,
                  const SColor& color);

    // --- Scaling ---

    // Writes this image scaled to width × height and converted to format into a caller's buffer
    // of at least height × targetPitch bytes; a targetPitch of 0 means width × bytes per pixel.
    // 24- and 32-bit sources average a box of source pixels per target pixel. At another size
    // than the image's, a pair of formats that canScaleTo refuses leaves the target as it was.
    void copyToScaling(void* target, uint32_t width, uint32_t height, E_COLOR_FORMAT format,
                       uint32_t targetPitch = 0) const;
    // True when copyToScaling writes this image at another size in format: both formats are
    // among the 16-, 24- and 32-bit ones the colour converter knows.
    bool canScaleTo(E_COLOR_FORMAT format) const;
    // The same into the target's data, size and format (a plain copy when the sizes are equal).
    void copyToScaling(const boost::intrusive_ptr<CImage>& target);
    // Writes the mip levels 1, 2, ... of this image, converted to format, into target back to back
    // with packed rows: each level halves both sides of the one before (a side below 2 stays),
    // down to 1 × 1, and holds exactly what copyToScaling to its size writes. Levels whose boxes
    // are powers of two are summed from the level before, so the image is read about once for
    // them; the others are scaled from the image each. False (logged) for a null target or a
    // targetSize below what the levels need.
    bool copyToScalingMipChain(void* target, uint32_t targetSize, E_COLOR_FORMAT format) const;
    // Scales into the target with a box filter of getPixelBox, adding bias to every channel.
    void copyToScalingBoxFilter(const boost::intrusive_ptr<CImage>& target, int bias = 0) const;
    // The sum of the width × height pixels from (x, y), divided by the largest power of two not
    // above their count, plus bias, each channel clamped to 0..255.
    SColor getPixelBox(int x, int y, int width, int height, int bias) const;

    // --- Properties ---

    const core::dimension2d<int>& getDimension() const { return m_size; }
    E_COLOR_FORMAT getColorFormat() const { return m_format; }
    uint32_t getPitch() const { return m_pitch; }
    uint32_t getBytesPerPixel() const;
    uint32_t getBitsPerPixel() const;
    // Level 0, or null for an empty image.
    void* getData() const { return m_data; }
    // Bytes of the data block (level 0 and, for the back-to-back form, the levels after it).
    uint32_t getImageDataSizeInBytes() const { return m_dataSize; }
    // The null-terminated array of levels 1, 2, ..., or null when there is none.
    void** getMipMapsData() const { return m_mipMapsData; }
    uint32_t getMipMapCount() const { return m_mipMapCount; }
    // True when the image owns a chain of separately allocated levels.
    bool hasMipMaps() const { return m_hasMipMaps; }
    bool ownsData() const { return m_ownData; }

private:
    void initData(bool buildMipChain);
    void releaseData();
    // The pixel at (x, y), or null outside the image.
    uint8_t* pixelAddress(int x, int y) const;
    // The colour word the blit executors expect for this image's format.
    uint32_t colorWord(const SColor& color) const;

    uint8_t* m_data = nullptr;
    void** m_mipMapsData = nullptr;
    core::dimension2d<int> m_size;
    uint32_t m_pitch = 0;
    uint32_t m_dataSize = 0;
    E_COLOR_FORMAT m_format = ECF_UNKNOWN;
    uint32_t m_mipMapCount = 0;
    bool m_hasMipMaps = false;
    bool m_ownData = true;
};

// Runs one software blit: `operation` of the area `sourceRect` of `source` (the whole source when
// null; without a source, sourceRect only gives the area's size) placed at destPos (or (0, 0)) in
// `dest`, clipped to destClip (or the whole destination). `argb` is the colour word. Returns 1
// when it ran; 0 for an empty area after clipping or an operation and format pair without an
// executor, leaving the destination unchanged.
int blit(eBlitter operation, CImage* dest, const core::rect<int>* destClip,
         const core::position2d<int>* destPos, const CImage* source,
         const core::rect<int>* sourceRect, uint32_t argb);

}  // namespace video
}  // namespace talvek
