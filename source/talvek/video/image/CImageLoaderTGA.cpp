/*
 * Turns a TGA file into a CImage in one forward pass: header, skipped id and colour map, then
 * pixels. decodeImage collects the pixels as stored in one buffer, read directly for type 2 or
 * unpacked by decompressRLE for type 10, and both paths meet at the conversion that settles
 * channel and row order. Sizes from the header are compared with the bytes left in the file before
 * the buffers are allocated, so a tiny file that claims a huge image is refused early.
 * isALoadableFileFormat works apart from this, on the footer at the file's end.
 */
#include "talvek/video/image/CImageLoaderTGA.h"

#include <cstring>

#include "talvek/io/IReadFile.h"
#include "talvek/os/Printer.h"
#include "talvek/video/CColorConverter.h"
#include "talvek/video/image/ImageLoaderSupport.h"

namespace talvek {
namespace video {

namespace {

const char* const kWhere = "CImageLoaderTGA::loadImage";

constexpr uint32_t kHeaderSize = 18;
constexpr uint32_t kFooterSize = 26;
const char kFooterSignature[18] = "TRUEVISION-XFILE.";  // with its zero byte

constexpr uint8_t kTypeTrueColor = 2;
constexpr uint8_t kTypeTrueColorRLE = 10;
constexpr uint8_t kTopDown = 0x20;

// The fields of the 18-byte header that the loader reads.
struct STGAHeader {
    uint8_t idLength;
    uint8_t colorMapType;
    uint8_t imageType;
    uint16_t colorMapLength;
    uint8_t colorMapEntrySize;
    uint16_t width;
    uint16_t height;
    uint8_t pixelDepth;
    uint8_t descriptor;
};

// Needs all 18 bytes to be present. The fields are picked out one by one because the file has no
// padding: colorMapLength sits at the odd offset 5, where a struct laid over the bytes would not
// find it.
STGAHeader parseHeader(const uint8_t* bytes)
{
    STGAHeader header;
    header.idLength = bytes[0];
    header.colorMapType = bytes[1];
    header.imageType = bytes[2];
    header.colorMapLength = core::readLittleEndian16(bytes + 5);
    header.colorMapEntrySize = bytes[7];
    header.width = core::readLittleEndian16(bytes + 12);
    header.height = core::readLittleEndian16(bytes + 14);
    header.pixelDepth = bytes[16];
    header.descriptor = bytes[17];
    return header;
}

// Expands run-length packets of `pixelBytes`-byte pixels from `in` until `out` holds `outSize`
// bytes; a packet that passes the end of the output stops there. Returns the bytes written, less
// than outSize when the input ended first.
uint64_t decompressRLE(const uint8_t* in, uint64_t inSize, uint8_t* out, uint64_t outSize,
                       uint32_t pixelBytes)
{
    uint64_t o = 0;
    uint64_t p = 0;
    while (o < outSize && p < inSize) {
        const uint8_t packet = in[p++];
        if (packet < 128) {
            // A raw packet of value 2 with 3-byte pixels copies 9 bytes. The cut to the output
            // size comes before the input check, so a last packet still decodes when only its
            // surplus pixels are missing from the input.
            uint64_t bytes = (packet + 1u) * uint64_t(pixelBytes);
            if (bytes > outSize - o)
                bytes = outSize - o;
            // An incomplete packet is dropped whole, so the returned count stays a multiple of
            // pixelBytes.
            if (bytes > inSize - p)
                return o;
            memcpy(out + o, in + p, bytes);
            o += bytes;
            p += bytes;
        } else {
            if (pixelBytes > inSize - p)
                return o;
            // Packet value 130 writes the one stored pixel 130 - 127 = 3 times. Whole pixels are
            // copied without a cut, so outSize has to be a multiple of pixelBytes, as
            // decodeImage's size is.
            for (uint32_t i = 0; i < packet - 127u && o < outSize; ++i) {
                memcpy(out + o, in + p, pixelBytes);
                o += pixelBytes;
            }
            p += pixelBytes;
        }
    }
    return o;
}

}  // namespace

bool CImageLoaderTGA::isALoadableFileExtension(const char* fileName) const
{
    return fileName && (strstr(fileName, ".tga") || strstr(fileName, ".TGA"));
}

bool CImageLoaderTGA::isALoadableFileFormat(io::IReadFile* file) const
{
    // With at least 26 bytes, the seek offset below cannot become negative.
    if (!file || file->getSize() <= long(kFooterSize) - 1)
        return false;
    uint8_t footer[kFooterSize];
    // The signature follows two 4-byte offsets, hence the 8; with its 18 bytes that makes the 26
    // of the footer. A successful read leaves the position at the end of the file, while
    // decodeImage expects to start at the header.
    return file->seek(file->getSize() - long(kFooterSize), false) &&
           file->read(footer, kFooterSize) == int(kFooterSize) &&
           memcmp(footer + 8, kFooterSignature, sizeof(kFooterSignature)) == 0;
}

boost::intrusive_ptr<CImage> CImageLoaderTGA::decodeImage(io::IReadFile* file) const
{
    uint8_t bytes[kHeaderSize];
    const uint64_t headerRead = readUpTo(file, bytes, kHeaderSize);
    if (headerRead < kHeaderSize) {
        os::logFailure(kWhere, "truncated header (%llu of %u bytes)",
                       static_cast<unsigned long long>(headerRead), kHeaderSize);
        return nullptr;
    }
    const STGAHeader header = parseHeader(bytes);

    if (header.imageType != kTypeTrueColor && header.imageType != kTypeTrueColorRLE) {
        os::Printer::log("Unsupported TGA file type", file->getFileName(), ELL_ERROR);
        return nullptr;
    }
    if (header.pixelDepth != 16 && header.pixelDepth != 24 && header.pixelDepth != 32) {
        os::Printer::log("Unsupported TGA format", file->getFileName(), ELL_ERROR);
        return nullptr;
    }
    // The image id, then the colour map, which true-colour images do not use. Entries of 15 bits
    // take two bytes like those of 16.
    uint64_t skip = header.idLength;
    // A map of 256 entries of 24 bits skips 768 bytes; for 15 bits, (15 + 7) / 8 gives 2. Even the
    // largest skip, 255 + 65535 * 32, fits a long.
    if (header.colorMapType != 0)
        skip += uint64_t(header.colorMapLength) * ((header.colorMapEntrySize + 7u) / 8);
    if (bytesLeft(file) < skip || !file->seek(long(skip), true)) {
        os::logFailure(kWhere, "truncated image id or colour map");
        return nullptr;
    }

    const E_COLOR_FORMAT format = header.pixelDepth == 16 ? ECF_A1R5G5B5 : ECF_R8G8B8A8;
    if (!checkImageSize(kWhere, header.width, header.height, format))
        return nullptr;

    const uint32_t pixelBytes = header.pixelDepth / 8u;
    // Widened before multiplying: 65535 x 65535 pixels of 4 bytes come to over 17 billion bytes,
    // far beyond 32 bits.
    const uint64_t pixelCount = uint64_t(header.width) * header.height;
    const uint64_t size = pixelCount * pixelBytes;
    // Taken after the skip, so it covers the pixel data and whatever follows it, such as a footer.
    // More bytes than the image needs are therefore normal.
    const uint64_t left = bytesLeft(file);
    CLoaderBuffer pixels;
    if (header.imageType == kTypeTrueColor) {
        if (left < size) {
            os::logFailure(kWhere, "truncated pixel data (%llu of %llu bytes)",
                           static_cast<unsigned long long>(left),
                           static_cast<unsigned long long>(size));
            return nullptr;
        }
        if (!pixels.allocate(size)) {
            os::logFailure(kWhere, "cannot allocate %llu bytes",
                           static_cast<unsigned long long>(size));
            return nullptr;
        }
        // The size test above does not make this check redundant, since the read itself can still
        // come up short.
        if (readUpTo(file, pixels.get(), size) < size) {
            os::logFailure(kWhere, "truncated pixel data");
            return nullptr;
        }
    } else {
        // A packet of 1 + pixelBytes bytes gives at most 128 pixels, so a file too short for the
        // image is refused before anything is allocated; the longest stream that can be needed
        // is one raw packet per pixel.
        if (pixelCount > left / (1 + pixelBytes) * 128) {
            os::logFailure(kWhere, "truncated run-length data (%llu bytes for %llu pixels)",
                           static_cast<unsigned long long>(left),
                           static_cast<unsigned long long>(pixelCount));
            return nullptr;
        }
        // For 10 x 10 pixels of 3 bytes at most 400 bytes are read, however much follows them.
        const uint64_t streamSize =
            left < pixelCount * (1 + pixelBytes) ? left : pixelCount * (1 + pixelBytes);
        CLoaderBuffer stream;
        if (!stream.allocate(streamSize) || !pixels.allocate(size)) {
            os::logFailure(kWhere, "cannot allocate %llu bytes",
                           static_cast<unsigned long long>(streamSize + size));
            return nullptr;
        }
        const uint64_t streamRead = readUpTo(file, stream.get(), streamSize);
        // The decoder is limited by streamRead, not streamSize, so a short read shows up as
        // missing pixels below and unfilled buffer bytes are not decoded.
        const uint64_t written =
            decompressRLE(stream.get(), streamRead, pixels.get(), size, pixelBytes);
        if (written < size) {
            os::logFailure(kWhere, "truncated run-length data (%llu of %llu pixels)",
                           static_cast<unsigned long long>(written / pixelBytes),
                           static_cast<unsigned long long>(pixelCount));
            return nullptr;
        }
    }

    boost::intrusive_ptr<CImage> image(
        new CImage(format, core::dimension2d<int>(header.width, header.height)));
    void* out = image->getData();
    if (!out)
        return image;
    // A clear bit means that the first stored row is the bottom one, so the converters have to
    // reverse the row order.
    const bool flip = (header.descriptor & kTopDown) == 0;
    switch (header.pixelDepth) {
    case 16:
        CColorConverter::convert16BitTo16Bit(pixels.get(), out, header.width, header.height, 0,
                                             flip);
        break;
    case 24:
        CColorConverter::convert_R8G8B8toR8G8B8A8(pixels.get(), out, header.width, header.height, 0,
                                                  flip, true);
        break;
    // A little-endian A8R8G8B8 word lies in memory as blue, green, red, alpha, which is the byte
    // order of the file's 32-bit pixels.
    case 32:
        CColorConverter::convert_A8R8G8B8toR8G8B8A8(pixels.get(), out, header.width, header.height,
                                                    0, flip);
        break;
    }
    return image;
}

boost::intrusive_ptr<IImageLoader> createImageLoaderTGA()
{
    return boost::intrusive_ptr<IImageLoader>(new CImageLoaderTGA, false);
}

}  // namespace video
}  // namespace talvek
