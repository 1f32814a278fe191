/*
 * Stores an image as a TGA file in one pass: header, rows, footer. The image's colour format
 * selects a pixel depth, a descriptor byte and a row converter, and that choice then drives the
 * header fields and the row loop. Each row is converted into one reused scratch buffer, so the
 * source pixels stay as they are and no second full image is needed.
 */
#include "talvek/video/image/CImageWriterTGA.h"

#include <cstring>

#include "talvek/TalvekAlloc.h"
#include "talvek/video/CColorConverter.h"

namespace talvek {
namespace video {

namespace {

using RowConverter = void (*)(const void* in, int count, void* out);

constexpr uint32_t kHeaderSize = 18;
constexpr uint32_t kFooterSize = 26;
constexpr uint32_t kMaximumSide = 0xFFFF;

struct STgaPixels {
    uint8_t depth;       // bits per pixel in the file
    uint8_t descriptor;  // top-down bit and alpha bits
    RowConverter convert;
};

void swapRedAndBlue24(const void* in, int count, void* out)
{
    CColorConverter::convert24BitTo24Bit(in, out, count, 1, 0, false, true);
}

// False for a format the writer does not store.
bool pixelsFor(E_COLOR_FORMAT format, STgaPixels& pixels)
{
    // The descriptor joins the top-down bit 0x20 with the alpha bit count: 0x21 has 1 alpha bit,
    // 0x28 has 8. The depth must match what the converter emits, because writeImage also derives
    // the row size from it.
    switch (format) {
    case ECF_R5G6B5:
        pixels = {16, 0x21, CColorConverter::convert_R5G6B5toA1R5G5B5};
        return true;
    case ECF_A1R5G5B5:
        pixels = {16, 0x21, CColorConverter::convert_A1R5G5B5toA1R5G5B5};
        return true;
    case ECF_R8G8B8:
        pixels = {24, 0x20, swapRedAndBlue24};
        return true;
    case ECF_A8R8G8B8:
        pixels = {32, 0x28, CColorConverter::convert_A8R8G8B8toA8R8G8B8};
        return true;
    case ECF_R8G8B8A8:
        // Stored as TGA's blue-green-red-alpha, the bytes of an ECF_A8R8G8B8 word.
        pixels = {32, 0x28, CColorConverter::convert_R8G8B8A8toA8R8G8B8};
        return true;
    default:
        return false;
    }
}

// Low byte first whatever the host's byte order: 640 (0x0280) is stored as 0x80, 0x02. Bits above
// the low 16 would be dropped, which the side limit in writeImage rules out.
void put16(uint8_t* p, uint32_t value)
{
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

bool writeAll(io::IWriteFile* file, const void* bytes, uint32_t size)
{
    return file->write(bytes, size) == static_cast<int>(size);
}

}  // namespace

boost::intrusive_ptr<IImageWriter> createImageWriterTGA()
{
    return boost::intrusive_ptr<IImageWriter>(new CImageWriterTGA, false);
}

bool CImageWriterTGA::isAWriteableFileExtension(const char* fileName) const
{
    return fileName && (std::strstr(fileName, ".tga") || std::strstr(fileName, ".TGA"));
}

bool CImageWriterTGA::writeImage(io::IWriteFile* file, const boost::intrusive_ptr<CImage>& image,
                                 uint32_t) const
{
    STgaPixels pixels;
    if (!file || !image || !pixelsFor(image->getColorFormat(), pixels) || !image->getData()) {
        return false;
    }
    const uint32_t width = static_cast<uint32_t>(image->getDimension().Width);
    const uint32_t height = static_cast<uint32_t>(image->getDimension().Height);
    if (width > kMaximumSide || height > kMaximumSide) {
        return false;
    }

    uint8_t header[kHeaderSize] = {};
    header[2] = 2;  // uncompressed true colour
    put16(header + 12, width);
    put16(header + 14, height);
    header[16] = pixels.depth;
    header[17] = pixels.descriptor;
    if (!writeAll(file, header, kHeaderSize)) {
        return false;
    }

    // With the width capped at 65535 the product stays within 32 bits: 65535 * 32 is 2097120 bits,
    // or 262140 bytes.
    const uint32_t rowBytes = width * pixels.depth / 8;
    uint8_t* row = static_cast<uint8_t*>(TalvekAlloc(rowBytes ? rowBytes : 1, memory::EMH_DEFAULT));
    if (!row) {
        return false;
    }
    bool rowsWritten = true;
    const uint8_t* source = static_cast<const uint8_t*>(image->getData());
    for (uint32_t y = 0; y < height && rowsWritten; ++y) {
        // Source rows are found by the image's pitch, which need not equal rowBytes; the cast
        // makes the offset a size_t product.
        pixels.convert(source + static_cast<size_t>(y) * image->getPitch(), static_cast<int>(width),
                       row);
        rowsWritten = writeAll(file, row, rowBytes);
    }
    TalvekFree(row);

    uint8_t footer[kFooterSize] = {};
    // Bytes 0 to 7 stay zero for the two offsets; the 17 characters and their terminator fill
    // bytes 8 to 25.
    std::memcpy(footer + 8, "TRUEVISION-XFILE.", 18);  // with its zero byte
    if (!writeAll(file, footer, kFooterSize)) {
        return false;
    }
    return rowsWritten;
}

}  // namespace video
}  // namespace talvek
