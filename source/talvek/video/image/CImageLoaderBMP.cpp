#include "talvek/video/image/CImageLoaderBMP.h"

#include <cstring>

#include "talvek/io/IReadFile.h"
#include "talvek/os/Printer.h"
#include "talvek/video/CColorConverter.h"
#include "talvek/video/image/ImageLoaderSupport.h"

namespace talvek {
namespace video {

namespace {

const char* const kWhere = "CImageLoaderBMP::loadImage";

constexpr uint16_t kBitmapId = 0x4D42;  // "BM"
constexpr uint32_t kHeaderSize = 54;    // file header and the version 3 information header
constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kCompressionNone = 0;
constexpr uint32_t kCompressionRLE8 = 1;
constexpr uint32_t kCompressionRLE4 = 2;

// The fields of the 54-byte header that the loader reads.
struct SBMPHeader {
    uint32_t dataOffset;
    uint32_t infoHeaderSize;
    int32_t width;
    int32_t height;  // negative: rows stored top down
    uint16_t bitsPerPixel;
    uint32_t compression;
    uint32_t dataSize;
};

SBMPHeader parseHeader(const uint8_t* bytes)
{
    SBMPHeader header;
    header.dataOffset = core::readLittleEndian32(bytes + 10);
    header.infoHeaderSize = core::readLittleEndian32(bytes + 14);
    header.width = static_cast<int32_t>(core::readLittleEndian32(bytes + 18));
    header.height = static_cast<int32_t>(core::readLittleEndian32(bytes + 22));
    header.bitsPerPixel = core::readLittleEndian16(bytes + 28);
    header.compression = core::readLittleEndian32(bytes + 30);
    header.dataSize = core::readLittleEndian32(bytes + 34);
    return header;
}

E_COLOR_FORMAT formatForDepth(uint32_t bitsPerPixel)
{
    switch (bitsPerPixel) {
    case 1:
    case 4:
    case 8:
    case 16:
        return ECF_A1R5G5B5;
    case 24:
        return ECF_R8G8B8;
    case 32:
        return ECF_A8R8G8B8;
    default:
        return ECF_UNKNOWN;
    }
}

// Writes one 8-bit index, or one nibble of a 4-bit row (pixel 2k in the high nibble of byte k).
void putPixel(uint8_t* out, uint64_t pixel, uint8_t value, bool fourBit)
{
    if (!fourBit) {
        out[pixel] = value;
        return;
    }
    uint8_t& byte = out[pixel >> 1];
    if (pixel & 1)
        byte = static_cast<uint8_t>((byte & 0xF0) | (value & 0x0F));
    else
        byte = static_cast<uint8_t>((byte & 0x0F) | (value << 4));
}

// The pixel at `index` of a run or an absolute run: the byte itself (8-bit), or its high nibble
// for even indices and its low nibble for odd ones (4-bit).
uint8_t runPixel(uint8_t byte, uint32_t index, bool fourBit)
{
    if (!fourBit)
        return byte;
    return (index & 1) ? (byte & 0x0F) : static_cast<uint8_t>(byte >> 4);
}

// Expands run-length encoded rows into `out`: `height` rows of `stride` bytes, already cleared.
// Positions count pixels (bytes for 8-bit rows, nibbles for 4-bit ones) from the start of the
// output; runs may continue into the next row, deltas move right and down, and nothing is
// written at or past the end of the output. Stops at the end of the input or the output, or at
// the end-of-bitmap code.
void decompressRLE(const uint8_t* in, uint64_t inSize, uint8_t* out, uint64_t stride,
                   uint64_t height, bool fourBit)
{
    const uint64_t lineUnits = fourBit ? stride * 2 : stride;
    const uint64_t end = lineUnits * height;
    uint64_t line = 0;
    uint64_t pos = 0;
    uint64_t p = 0;
    while (p + 2 <= inSize && pos < end) {
        const uint8_t count = in[p];
        const uint8_t value = in[p + 1];
        p += 2;
        if (count > 0) {
            for (uint32_t i = 0; i < count && pos < end; ++i)
                putPixel(out, pos++, runPixel(value, i, fourBit), fourBit);
            continue;
        }
        switch (value) {
        case 0:  // end of line
            ++line;
            pos = line * lineUnits;
            break;
        case 1:  // end of bitmap
            return;
        case 2:  // delta: dx pixels right, dy lines down
            if (p + 2 > inSize)
                return;
            line += in[p + 1];
            pos += in[p] + uint64_t(in[p + 1]) * lineUnits;
            p += 2;
            break;
        default: {  // an absolute run of `value` pixels, padded to a 16-bit boundary
            const uint64_t bytes = fourBit ? (value + 1u) / 2 : value;
            for (uint32_t i = 0; i < value && pos < end; ++i) {
                const uint64_t at = p + (fourBit ? i / 2 : i);
                if (at >= inSize)
                    return;
                putPixel(out, pos++, runPixel(in[at], i, fourBit), fourBit);
            }
            p += bytes + (bytes & 1);
            break;
        }
        }
    }
}

// BI_RGB files have no alpha: 16-bit pixels are x1r5g5b5 and 32-bit ones x8r8g8b8, whatever
// their unused bits hold.
void makeOpaque(CImage& image, uint32_t bitsPerPixel)
{
    uint8_t* data = static_cast<uint8_t*>(image.getData());
    const uint64_t bytes = uint64_t(image.getPitch()) * uint64_t(image.getDimension().Height);
    if (bitsPerPixel == 16) {
        for (uint64_t i = 1; i < bytes; i += 2)
            data[i] |= 0x80;
    } else if (bitsPerPixel == 32) {
        for (uint64_t i = 3; i < bytes; i += 4)
            data[i] = 0xFF;
    }
}

}  // namespace

bool CImageLoaderBMP::isALoadableFileExtension(const char* fileName) const
{
    return fileName && (strstr(fileName, ".bmp") || strstr(fileName, ".BMP"));
}

bool CImageLoaderBMP::isALoadableFileFormat(io::IReadFile* file) const
{
    uint8_t id[2];
    return file && file->read(id, 2) == 2 && core::readLittleEndian16(id) == kBitmapId;
}

boost::intrusive_ptr<CImage> CImageLoaderBMP::decodeImage(io::IReadFile* file) const
{
    uint8_t bytes[kHeaderSize];
    const uint64_t headerRead = readUpTo(file, bytes, kHeaderSize);
    if (headerRead < 2 || core::readLittleEndian16(bytes) != kBitmapId)
        return nullptr;
    if (headerRead < kHeaderSize) {
        os::logFailure(kWhere, "truncated header (%llu of %u bytes)",
                       static_cast<unsigned long long>(headerRead), kHeaderSize);
        return nullptr;
    }
    const SBMPHeader header = parseHeader(bytes);

    if (header.compression > kCompressionRLE4) {
        os::Printer::log("Compression mode not supported.", ELL_ERROR);
        return nullptr;
    }
    const E_COLOR_FORMAT format = formatForDepth(header.bitsPerPixel);
    if (format == ECF_UNKNOWN)
        return nullptr;
    const bool rle = header.compression != kCompressionNone;
    const uint32_t rleDepth = header.compression == kCompressionRLE8 ? 8 : 4;
    if (rle && header.bitsPerPixel != rleDepth) {
        os::logFailure(kWhere, "run-length mode %u needs %u bits per pixel, not %u",
                       header.compression, rleDepth, header.bitsPerPixel);
        return nullptr;
    }
    const bool topDown = header.height < 0;
    if (topDown && rle) {
        os::logFailure(kWhere, "run-length rows cannot be stored top down");
        return nullptr;
    }
    const int64_t width = header.width;
    const int64_t height = topDown ? -int64_t(header.height) : int64_t(header.height);
    if (!checkImageSize(kWhere, width, height, format))
        return nullptr;

    // The palette lies between the information header and the data; entries past its end (or
    // past 256) read as black.
    uint32_t palette[256] = {};
    if (header.bitsPerPixel == 4 || header.bitsPerPixel == 8) {
        uint64_t paletteStart = kHeaderSize;
        if (header.infoHeaderSize > 40 &&
            uint64_t(kFileHeaderSize) + header.infoHeaderSize <= header.dataOffset)
            paletteStart = kFileHeaderSize + header.infoHeaderSize;
        if (header.dataOffset > paletteStart && file->seek(long(paletteStart), false)) {
            uint64_t entries = (header.dataOffset - paletteStart) / 4;
            if (entries > 256)
                entries = 256;
            uint8_t raw[256 * 4];
            const uint64_t read = readUpTo(file, raw, entries * 4) / 4;
            for (uint64_t i = 0; i < read; ++i)
                palette[i] = core::readLittleEndian32(raw + 4 * i);
        }
    }

    // The data: the header's size (rounded up to whole 32-bit words), or everything after the
    // data offset when that is 0, and never more than the file holds.
    const long fileSize = file->getSize();
    const uint64_t available = fileSize > 0 && uint64_t(fileSize) > header.dataOffset
                                   ? uint64_t(fileSize) - header.dataOffset
                                   : 0;
    uint64_t dataSize = (uint64_t(header.dataSize) + 3) & ~uint64_t(3);
    if (dataSize == 0 || dataSize > available)
        dataSize = available;
    CLoaderBuffer data;
    if (!data.allocate(dataSize)) {
        os::logFailure(kWhere, "cannot allocate %llu bytes",
                       static_cast<unsigned long long>(dataSize));
        return nullptr;
    }
    uint64_t dataRead = 0;
    if (dataSize > 0 && file->seek(long(header.dataOffset), false))
        dataRead = readUpTo(file, data.get(), dataSize);

    const uint64_t rowBytes = (uint64_t(width) * header.bitsPerPixel + 7) / 8;
    const uint32_t padding = static_cast<uint32_t>((4 - rowBytes % 4) % 4);
    const uint64_t stride = rowBytes + padding;
    const uint8_t* rows = data.get();
    CLoaderBuffer expanded;
    if (rle) {
        if (!expanded.allocate(stride * uint64_t(height))) {
            os::logFailure(kWhere, "cannot allocate %llu bytes",
                           static_cast<unsigned long long>(stride * uint64_t(height)));
            return nullptr;
        }
        memset(expanded.get(), 0, stride * uint64_t(height));
        decompressRLE(data.get(), dataRead, expanded.get(), stride, uint64_t(height),
                      header.compression == kCompressionRLE4);
        rows = expanded.get();
    } else {
        const uint64_t needed = stride * uint64_t(height - 1) + rowBytes;
        if (dataRead < needed) {
            os::logFailure(kWhere, "truncated pixel data (%llu of %llu bytes)",
                           static_cast<unsigned long long>(dataRead),
                           static_cast<unsigned long long>(needed));
            return nullptr;
        }
    }

    boost::intrusive_ptr<CImage> image(
        new CImage(format, core::dimension2d<int>(int(width), int(height))));
    void* out = image->getData();
    if (!out)
        return image;
    const int w = int(width);
    const int h = int(height);
    const int pad = int(padding);
    const bool flip = !topDown;
    switch (header.bitsPerPixel) {
    case 1:
        CColorConverter::convert1BitTo16Bit(rows, out, w, h, pad, flip);
        break;
    case 4:
        CColorConverter::convert4BitTo16Bit(rows, out, w, h, pad, flip, palette);
        break;
    case 8:
        CColorConverter::convert8BitTo16Bit(rows, out, w, h, pad, flip, palette);
        break;
    case 16:
        CColorConverter::convert16BitTo16Bit(rows, out, w, h, pad, flip);
        makeOpaque(*image, 16);
        break;
    case 24:
        CColorConverter::convert24BitTo24Bit(rows, out, w, h, pad, flip, true);
        break;
    case 32:
        CColorConverter::convert32BitTo32Bit(rows, out, w, h, pad / 4, flip);
        makeOpaque(*image, 32);
        break;
    }
    return image;
}

boost::intrusive_ptr<IImageLoader> createImageLoaderBMP()
{
    return boost::intrusive_ptr<IImageLoader>(new CImageLoaderBMP, false);
}

}  // namespace video
}  // namespace talvek
