/*
 * Turns a DDS file into a CImage whose blocks stay compressed as stored. decodeImage reads the
 * fixed header, parseHeader picks out its fields, and formatOf maps the FourCC to an engine format
 * and a block size. From these it works out how many bytes the levels take, and compares that with
 * what the file still holds before it allocates the buffer. The filled buffer passes to the image
 * without a copy, while a refused file gives a null pointer.
 */
#include "talvek/video/image/CImageLoaderDDS.h"

#include <cstring>

#include "talvek/io/IReadFile.h"
#include "talvek/os/Printer.h"
#include "talvek/video/image/ImageLoaderSupport.h"

namespace talvek {
namespace video {

namespace {

const char* const kWhere = "CImageLoaderDDS::loadImage";

constexpr uint32_t kMagicSize = 4;
constexpr uint32_t kHeaderSize = 124;
constexpr uint32_t kRequiredFlags = 0x1001;  // capabilities and pixel format present
constexpr uint32_t kDepthFlag = 0x800000;
constexpr uint32_t kFourCCFlag = 4;

// Packs the first character into the lowest byte, to match a little-endian read: "DXT1" gives
// 0x31545844. Being constexpr, it can serve as a case label, and the array type admits only four
// characters and the terminator.
constexpr uint32_t fourCC(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 |
           uint32_t(uint8_t(code[2])) << 16 | uint32_t(uint8_t(code[3])) << 24;
}

// The fields of the header that the loader reads.
struct SDDSHeader {
    uint32_t size;
    uint32_t flags;
    uint32_t height;
    uint32_t width;
    uint32_t depth;
    uint32_t mipMapCount;
    uint32_t pixelFormatFlags;
    uint32_t fourCC;
};

// Offsets count from the end of the magic, so file byte 4 is offset 0 here. The last field ends at
// byte 83, hence the caller's check for a full header first.
SDDSHeader parseHeader(const uint8_t* bytes)
{
    SDDSHeader header;
    header.size = core::readLittleEndian32(bytes);
    header.flags = core::readLittleEndian32(bytes + 4);
    header.height = core::readLittleEndian32(bytes + 8);
    header.width = core::readLittleEndian32(bytes + 12);
    header.depth = core::readLittleEndian32(bytes + 20);
    header.mipMapCount = core::readLittleEndian32(bytes + 24);
    header.pixelFormatFlags = core::readLittleEndian32(bytes + 76);
    header.fourCC = core::readLittleEndian32(bytes + 80);
    return header;
}

struct SBlockFormat {
    E_COLOR_FORMAT format;
    uint32_t blockSize;  // bytes of one 4×4 block
};

// The format of a FourCC, ECF_UNKNOWN for one the engine does not read. DXT formats say which
// one they are in the log.
SBlockFormat formatOf(uint32_t code)
{
    switch (code) {
    case fourCC("ATC "):
        return {ECF_ATC, 8};
    case fourCC("DXT1"):
        os::Printer::log("DDS : ECF_DXT1 format", ELL_INFORMATION);
        return {ECF_DXT1, 8};
    // DXT2 has the block layout of DXT3 and differs in its premultiplied alpha, a distinction the
    // image does not keep; DXT4 and DXT5 pair up likewise.
    case fourCC("DXT2"):
    case fourCC("DXT3"):
        os::Printer::log("DDS : ECF_DXT3 format", ELL_INFORMATION);
        return {ECF_DXT3, 16};
    case fourCC("DXT4"):
    case fourCC("DXT5"):
        os::Printer::log("DDS : ECF_DXT5 format", ELL_INFORMATION);
        return {ECF_DXT5, 16};
    case fourCC("ATCA"):
        return {ECF_ATCA, 16};
    case fourCC("ATCI"):
        return {ECF_ATCI, 16};
    default:
        return {ECF_UNKNOWN, 0};
    }
}

// The levels of a full chain down to 1 × 1.
uint32_t fullChainLevels(uint32_t width, uint32_t height)
{
    uint32_t largest = width > height ? width : height;
    uint32_t levels = 1;
    while (largest > 1) {
        largest /= 2;
        ++levels;
    }
    return levels;
}

}  // namespace

// The match is case-sensitive and may sit anywhere in the name, so "wall.dds.bak" passes and
// "WALL.DDS" does not.
bool CImageLoaderDDS::isALoadableFileExtension(const char* fileName) const
{
    return fileName && strstr(fileName, ".dds");
}

bool CImageLoaderDDS::isALoadableFileFormat(io::IReadFile* file) const
{
    uint8_t magic[3];
    return file && file->read(magic, 3) == 3 && memcmp(magic, "DDS", 3) == 0;
}

boost::intrusive_ptr<CImage> CImageLoaderDDS::decodeImage(io::IReadFile* file) const
{
    uint8_t bytes[kHeaderSize];
    const uint64_t headerRead =
        file->seek(kMagicSize, false) ? readUpTo(file, bytes, kHeaderSize) : 0;
    if (headerRead < kHeaderSize) {
        os::logFailure(kWhere, "truncated header (%llu of %u bytes)",
                       static_cast<unsigned long long>(headerRead), kHeaderSize);
        return nullptr;
    }
    const SDDSHeader header = parseHeader(bytes);
    if (header.size != kHeaderSize || (header.flags & kRequiredFlags) != kRequiredFlags)
        return nullptr;
    // A depth value counts only together with its flag; without the flag it is ignored and the
    // file is read as a flat surface.
    if (header.depth != 0 && (header.flags & kDepthFlag)) {
        os::Printer::log("UNSUPORTED DDS FORMAT TEXTURE", ELL_ERROR);
        return nullptr;
    }
    if (!(header.pixelFormatFlags & kFourCCFlag)) {
        os::Printer::log("UNKNOWN DDS FORMAT TEXTURE", ELL_ERROR);
        return nullptr;
    }
    const SBlockFormat block = formatOf(header.fourCC);
    if (block.format == ECF_UNKNOWN)
        return nullptr;
    if (!checkImageSize(kWhere, header.width, header.height, block.format))
        return nullptr;

    // Mip-map count 0 and 1 both mean level 0 alone. Levels past 1 × 1 would not be levels at
    // all (and their offsets could not be computed), so such a count is refused.
    const uint32_t levels = header.mipMapCount ? header.mipMapCount : 1;
    if (levels > fullChainLevels(header.width, header.height)) {
        os::logFailure(kWhere, "%u mip levels for a %ux%u image", levels, header.width,
                       header.height);
        return nullptr;
    }
    uint64_t dataSize = 0;
    uint32_t w = header.width;
    uint32_t h = header.height;
    // A 10 × 6 DXT1 image with 4 levels takes 6, 2, 1 and 1 blocks, 80 bytes in all. The last
    // level has h = 0 after halving, which is why a count of 0 becomes 1.
    for (uint32_t level = 0; level < levels; ++level) {
        const uint64_t across = (uint64_t(w) + 3) / 4;
        const uint64_t down = (uint64_t(h) + 3) / 4;
        dataSize += block.blockSize * (across ? across : 1) * (down ? down : 1);
        w /= 2;
        h /= 2;
    }
    // The position is still just behind the header, where level 0 starts, so no seek is needed;
    // surplus bytes after the last level are left unread.
    const uint64_t left = bytesLeft(file);
    if (dataSize > left) {
        os::logFailure(kWhere, "truncated pixel data (%llu of %llu bytes)",
                       static_cast<unsigned long long>(left),
                       static_cast<unsigned long long>(dataSize));
        return nullptr;
    }
    // CImage takes the size as 32 bits, so a larger sum would be cut short by the cast below.
    if (dataSize > UINT32_MAX) {
        os::logFailure(kWhere, "%llu bytes of blocks not supported",
                       static_cast<unsigned long long>(dataSize));
        return nullptr;
    }
    CLoaderBuffer data;
    if (!data.allocate(dataSize)) {
        os::logFailure(kWhere, "cannot allocate %llu bytes",
                       static_cast<unsigned long long>(dataSize));
        return nullptr;
    }
    if (readUpTo(file, data.get(), dataSize) < dataSize) {
        os::logFailure(kWhere, "truncated pixel data");
        return nullptr;
    }
    // CImage counts the levels after level 0, hence levels - 1. The two true arguments make it
    // adopt the buffer and free it in its destructor.
    return boost::intrusive_ptr<CImage>(
        new CImage(block.format, core::dimension2d<int>(int(header.width), int(header.height)),
                   data.release(), uint32_t(dataSize), levels - 1, true, true));
}

boost::intrusive_ptr<IImageLoader> createImageLoaderDDS()
{
    return boost::intrusive_ptr<IImageLoader>(new CImageLoaderDDS, false);
}

}  // namespace video
}  // namespace talvek
