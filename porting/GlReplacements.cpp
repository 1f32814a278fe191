/*
 * Stands between the game and GLES2, changing viewport, scissor and texture uploads before they
 * reach the driver. A compressed upload goes through my_glCompressedTexImage2D, which checks
 * family and size and hands it to one of the Decompress functions; that one decodes into a
 * malloc'd buffer, uploads it through uploadPacked and frees it. uploadPacked ends in
 * my_glTexImage2D, so decoded images take the same optional 16-bit conversion as plain ones. GL
 * state is asked for at the moment of use instead of being tracked here; the surface size and
 * is16BitRendering come from Screen.h.
 */
#include "porting/GlReplacements.h"

#include <cstdlib>
#include <cstring>

#include "porting/PellamLog.h"
#include "porting/Screen.h"
#include "porting/texdecode/AtcDecoder.h"
#include "porting/texdecode/PvrtcDecoder.h"
#include "porting/texdecode/S3tcDecoder.h"
#include "porting/texdecode/TextureSizes.h"

using namespace pellam::texdecode;

namespace pellam {
namespace {

// Asks GL itself, so framebuffer binds made without passing through here still count. The result
// starts at 0, so a failed query reads as the default framebuffer.
bool defaultFramebufferBound()
{
    GLint framebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    return framebuffer == 0;
}

GLint unpackAlignment()
{
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    return alignment;
}

// Uploads tightly packed pixels the decoders made, whatever alignment the game left set.
void uploadPacked(GLenum target, GLint level, GLenum format, GLsizei width, GLsizei height,
                  GLint border, const void* pixels)
{
    // The old alignment is put back below, since the game's later uploads depend on it. With 4
    // left set, GL would expect 12 bytes for a row of three RGB pixels, where the decoders' packed
    // row has 9.
    const GLint alignment = unpackAlignment();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    my_glTexImage2D(target, level, static_cast<GLint>(format), width, height, border, format,
                    GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

// One image of 4-byte pixels for a decoder, or null after a line saying why.
uint32_t* allocatePixels(const char* who, GLsizei width, GLsizei height)
{
    // Multiplied in 64 bits because a 32-bit size_t would wrap: 40000 x 40000 x 4 is
    // 6,400,000,000. Negative sizes must be turned away earlier, as the casts would make them
    // huge.
    const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4;
    // malloc(0) may return null, which would pass for a failure, so an empty image gets one byte.
    // The caller frees the block.
    void* pixels = bytes <= SIZE_MAX ? std::malloc(bytes ? size_t(bytes) : 1) : nullptr;
    if (!pixels)
        logWarning("%s: no memory for %dx%d pixels", who, width, height);
    return static_cast<uint32_t*>(pixels);
}

// A 16-bit copy of an 8-bit RGBA or RGB upload, or null when the upload goes as it is.
uint16_t* sixteenBitCopy(GLint internalformat, GLsizei width, GLsizei height, GLenum type,
                         const void* pixels, GLenum* uploadType)
{
    // Null pixels only reserve storage, so there is nothing to convert; sizes of zero or less must
    // not reach the unsigned casts below.
    if (!is16BitRendering || type != GL_UNSIGNED_BYTE || !pixels || width <= 0 || height <= 0)
        return nullptr;
    if (internalformat != GL_RGBA && internalformat != GL_RGB)
        return nullptr;
    // The copy's rows follow the alignment currently set, because GL reads them with that same
    // setting.
    const uint32_t alignment = static_cast<uint32_t>(unpackAlignment());
    const uint64_t bytes = uint64_t(rowBytes(uint32_t(width), 2, alignment)) * uint32_t(height);
    uint16_t* copy =
        bytes <= SIZE_MAX ? static_cast<uint16_t*>(std::malloc(size_t(bytes))) : nullptr;
    // Null here makes my_glTexImage2D send the original 8-bit pixels; uploadType has not been
    // touched yet, so type and data still agree.
    if (!copy) {
        logWarning("glTexImage2D: no memory for a 16-bit copy of %dx%d pixels", width, height);
        return nullptr;
    }
    const uint8_t* source = static_cast<const uint8_t*>(pixels);
    if (internalformat == GL_RGBA) {
        convertRgbaTo4444(source, uint32_t(width), uint32_t(height), alignment, copy);
        *uploadType = GL_UNSIGNED_SHORT_4_4_4_4;
    } else {
        convertRgbTo565(source, uint32_t(width), uint32_t(height), alignment, copy);
        *uploadType = GL_UNSIGNED_SHORT_5_6_5;
    }
    return copy;
}

}  // namespace

// Rounds up to a multiple of the alignment: 3 pixels of 3 bytes at alignment 4 give (9 + 3) / 4 *
// 4 = 12. 0 and 1 mean no padding, which also keeps 0 out of the division.
size_t rowBytes(uint32_t width, uint32_t pixelBytes, uint32_t alignment)
{
    const size_t packed = size_t(width) * pixelBytes;
    if (alignment <= 1)
        return packed;
    return (packed + alignment - 1) / alignment * alignment;
}

namespace {

// Rows of `InBytes`-byte pixels to rows of 16-bit ones, both padded to the alignment.
template <size_t InBytes, class Pack>
void convertRows(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t alignment,
                 uint16_t* out, Pack pack)
{
    const size_t inRow = rowBytes(width, InBytes, alignment);
    const size_t outRow = rowBytes(width, 2, alignment);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* in = pixels + y * inRow;
        // Row starts are stepped in bytes, since outRow includes padding: a row of 3 pixels at
        // alignment 4 takes 8 bytes, 6 of them written.
        uint16_t* row = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(out) + y * outRow);
        for (uint32_t x = 0; x < width; ++x, in += InBytes)
            row[x] = pack(in);
    }
}

}  // namespace

void convertRgbaTo4444(const uint8_t* rgba, uint32_t width, uint32_t height, uint32_t alignment,
                       uint16_t* out)
{
    convertRows<4>(rgba, width, height, alignment, out, [](const uint8_t* in) {
        // Example: bytes FF 80 40 C0 keep F, 8, 4 and C and pack to 0xF84C.
        return uint16_t(((in[0] >> 4) << 12) | ((in[1] >> 4) << 8) | ((in[2] >> 4) << 4) |
                        (in[3] >> 4));
    });
}

void convertRgbTo565(const uint8_t* rgb, uint32_t width, uint32_t height, uint32_t alignment,
                     uint16_t* out)
{
    convertRows<3>(rgb, width, height, alignment, out, [](const uint8_t* in) {
        // Green keeps 6 bits, red and blue 5. Example: FF 80 40 gives 31 << 11, 32 << 5 and 8,
        // together 0xFC08.
        return uint16_t(((in[0] >> 3) << 11) | ((in[1] >> 2) << 5) | (in[2] >> 3));
    });
}

}  // namespace pellam

using namespace pellam;

extern "C" {

void my_glViewport(GLint x, GLint y, GLsizei width, GLsizei height)
{
    // The caller's rectangle is dropped here. Both sizes are 0 until recordSurfaceSize has run.
    if (defaultFramebufferBound())
        glViewport(0, 0, my_width.load(), my_height.load());
    else
        glViewport(x, y, width, height);
}

void my_glScissor(GLint x, GLint y, GLsizei width, GLsizei height)
{
    if (defaultFramebufferBound())
        glScissor(0, 0, my_width.load(), my_height.load());
    else
        glScissor(x, y, width, height);
}

void my_glTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width,
                     GLsizei height, GLint border, GLenum format, GLenum type, const void* pixels)
{
    GLenum uploadType = type;
    uint16_t* copy = sixteenBitCopy(internalformat, width, height, type, pixels, &uploadType);
    glTexImage2D(target, level, internalformat, width, height, border, format, uploadType,
                 copy ? copy : pixels);
    // glTexImage2D has read the pixels by the time it returns, so the copy can go; free takes the
    // null of an unconverted upload.
    std::free(copy);
    const GLenum error = glGetError();
    if (error == GL_INVALID_OPERATION)
        logWarning("glTexImage2D return GL_INVALID_OPERATION");
    else if (error != GL_NO_ERROR)
        logWarning("glTexImage2D return error code 0x%04x", error);
}

void my_glCompressedTexImage2D(GLenum target, GLint level, GLenum internalformat, GLsizei width,
                               GLsizei height, GLint border, GLsizei imageSize, const void* data)
{
    const ECompressedFamily family = compressedFamily(internalformat);
    if (family == ECompressedFamily::None)
        return;
    if (width < 0 || height < 0) {
        logWarning("my_glCompressedTexImage2D: 0x%04x image has a negative size %dx%d",
                   internalformat, width, height);
        return;
    }
    if (family == ECompressedFamily::Pvrtc &&
        (!isPowerOfTwo(uint32_t(width)) || !isPowerOfTwo(uint32_t(height)))) {
        logWarning("my_glCompressedTexImage2D: PVRTC image size %dx%d is not a power of two", width,
                   height);
        return;
    }
    const uint64_t needed = compressedImageBytes(internalformat, uint32_t(width), uint32_t(height));
    // The sign is tested first, because -1 cast to uint64_t would pass as a huge size. More data
    // than needed is accepted, and null data only when no bytes are needed.
    if (imageSize < 0 || uint64_t(imageSize) < needed || (needed && !data)) {
        logWarning("my_glCompressedTexImage2D: 0x%04x image of %dx%d needs %llu bytes, got %d",
                   internalformat, width, height, static_cast<unsigned long long>(needed),
                   imageSize);
        return;
    }
    switch (family) {
    case ECompressedFamily::S3tc:
        DecompressS3TC(target, level, internalformat, width, height, border, data);
        break;
    case ECompressedFamily::Atc:
        DecompressATC(target, level, internalformat, width, height, border, data);
        break;
    case ECompressedFamily::Pvrtc:
        DecompressPVRTC(target, level, internalformat, width, height, border, data);
        break;
    case ECompressedFamily::None:
        break;
    }
}

int DecompressS3TC(GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height,
                   GLint border, const void* data)
{
    // The engine sends every DXT1 texture as the RGB format: it decodes as DXT1, opaque.
    using Decoder = void (*)(uint32_t, uint32_t, const uint8_t*, uint32_t*);
    Decoder decode = nullptr;
    switch (internalformat) {
    case kDxt1Rgb:
    case kDxt1Rgba:
        decode = BlockDecompressImageDXT1;
        break;
    case kDxt3:
        decode = BlockDecompressImageDXT3;
        break;
    case kDxt5:
        decode = BlockDecompressImageDXT5;
        break;
    default:
        return 0;
    }
    uint32_t* pixels = allocatePixels("DecompressS3TC", width, height);
    if (!pixels)
        return 0;
    decode(uint32_t(width), uint32_t(height), static_cast<const uint8_t*>(data), pixels);
    uploadPacked(target, level, GL_RGBA, width, height, border, pixels);
    std::free(pixels);
    return 0;
}

int DecompressATC(GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height,
                  GLint border, const void* data)
{
    if (compressedFamily(internalformat) != ECompressedFamily::Atc)
        return 0;
    uint32_t* pixels = allocatePixels("DecompressATC", width, height);
    if (!pixels)
        return 0;
    DecompressATITC(static_cast<const uint8_t*>(data), pixels, uint32_t(width), uint32_t(height),
                    internalformat);
    uploadPacked(target, level, GL_RGBA, width, height, border, pixels);
    std::free(pixels);
    return 0;
}

int DecompressPVRTC(GLenum target, GLint level, GLenum internalformat, GLsizei width,
                    GLsizei height, GLint border, const void* data)
{
    if (compressedFamily(internalformat) != ECompressedFamily::Pvrtc)
        return 0;
    uint32_t* pixels = allocatePixels("DecompressPVRTC", width, height);
    if (!pixels)
        return 0;
    // The decoder takes only the bits per pixel; whether the format has alpha matters after
    // decoding, below.
    const bool twoBits = internalformat == kPvrtcRgb2 || internalformat == kPvrtcRgba2;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(pixels);
    // A false result leaves nothing to upload, but the buffer still belongs to this function.
    if (!PVRTDecompressPVRTC(data, twoBits, uint32_t(width), uint32_t(height), bytes)) {
        logWarning("DecompressPVRTC: no memory for %dx%d pixels", width, height);
        std::free(pixels);
        return 0;
    }
    GLenum format = GL_RGBA;
    if (internalformat == kPvrtcRgb4 || internalformat == kPvrtcRgb2) {
        // R, G, B of every pixel, in place: the write never overtakes the read.
        const size_t count = size_t(width) * size_t(height);
        // Pixel 1 moves from bytes 4-6 to 3-5, pixel 2 from 8-10 to 6-8. Going upwards matters:
        // backwards, a write would overwrite pixels not yet read.
        for (size_t i = 0; i < count; ++i) {
            bytes[3 * i] = bytes[4 * i];
            bytes[3 * i + 1] = bytes[4 * i + 1];
            bytes[3 * i + 2] = bytes[4 * i + 2];
        }
        format = GL_RGB;
    }
    uploadPacked(target, level, format, width, height, border, pixels);
    std::free(pixels);
    return 0;
}
}
