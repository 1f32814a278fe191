/*
 * Turns PVR and DDS files into GL textures in two stages. The parsers check a block of bytes in
 * memory and fill an SNativeTexture with formats and, for each level, its sides, offset and size;
 * they make no GL call. The loaders read the file into a CLoaderBuffer, run the parser, create and
 * bind a texture name and hand both to uploadNativeTextureLevels. The offsets count from the start
 * of that block, so the buffer must outlive the upload. A GL name is made only after parsing
 * succeeds, so a refused file leaves no texture behind.
 */
#include "talvek/video/gl/detail/NativeTextureFiles.h"

#include <cstring>

#include "talvek/core/littleEndian.h"
#include "talvek/io/IReadFile.h"
#include "talvek/os/Printer.h"
#include "talvek/video/gl/detail/GLEntryPoints.h"
#include "talvek/video/gl/detail/SScopedUnpackAlignment.h"
#include "talvek/video/image/ImageLoaderSupport.h"

namespace talvek {
namespace video {
namespace detail {

namespace {

constexpr const char* PVR_WHERE = "CCommonGLDriver::loadPVRTexture";
constexpr const char* ATC_WHERE = "CCommonGLDriver::loadATCTexture";

// GL takes sizes as signed 32-bit values.
constexpr std::uint32_t MAX_SIDE = 0x7FFFFFFFu;

// The line names the file when there is one.
bool refuse(const char* where, const char* reason, const char* fileName)
{
    // A null name must not reach %s, so it gets a format of its own.
    if (!fileName)
        return os::logFailure(where, "%s", reason);
    return os::logFailure(where, "%s: %s", reason, fileName);
}

// Does no bounds check: the parsers compare the size with the whole header before their first
// call.
std::uint32_t field(const std::uint8_t* data, std::size_t offset)
{
    return core::readLittleEndian32(data + offset);
}

// The side of the next smaller level, never below 1: 5 gives 2, and 1 stays 1, so an 8x2 texture
// goes on as 4x1, 2x1, 1x1.
std::uint32_t halve(std::uint32_t side)
{
    return side < 2 ? 1 : side / 2;
}

// How often the larger side halves until it is 1.
unsigned halvings(std::uint32_t width, std::uint32_t height)
{
    // The larger side decides, since the chain ends only when both sides are 1: 8x2 gives 3, the
    // number of levels below the full-size one.
    std::uint32_t side = width > height ? width : height;
    unsigned count = 0;
    while (side > 1) {
        side /= 2;
        ++count;
    }
    return count;
}

// --- PVR ---------------------------------------------------------------------------------------

constexpr std::size_t PVR_HEADER_SIZE = 52;
// Read only for the block-compressed types, where it picks AlphaFormat over Format.
constexpr std::uint32_t PVR_ALPHA_FLAG = 0x8000;

// One row per supported pixel type. BlockFactor is the number of pixels in a block (8 x 4 = 32, 4
// x 4 = 16), and MinBlocks is the least number of blocks counted along each side. Uncompressed
// types use 1 for all four block values, which makes a block one pixel and lets pvrLevelSize use a
// single formula.
struct SPVRPixelType {
    // Matched against the low byte of the header's flags.
    std::uint32_t Type;
    std::uint32_t BitsPerPixel;
    int Format;  // also the internal format; for PVRTC the compressed format without alpha
    int AlphaFormat;
    int DataType;  // 0: block-compressed
    std::uint32_t BlockWidth;
    std::uint32_t BlockHeight;
    std::uint32_t BlockFactor;
    std::uint32_t MinBlocks;
};

// A type without a row here is refused. A new row needs the right BitsPerPixel, as both the header
// check and the level sizes rest on it.
constexpr SPVRPixelType PVR_PIXEL_TYPES[] = {
    {16, 16, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 1, 1, 1, 1},
    {17, 16, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 1, 1, 1, 1},
    {18, 32, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 1, 1, 1, 1},
    {19, 16, GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 1, 1, 1, 1},
    {21, 24, GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, 1, 1, 1, 1},
    {22, 8, GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, 1, 1, 1, 1},
    {23, 16, GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 1, 1, 1, 1},
    {24, 2, GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 0, 8, 4, 32,
     2},
    {25, 4, GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 0, 4, 4, 16,
     2},
};

const SPVRPixelType* findPVRPixelType(std::uint32_t type)
{
    for (const SPVRPixelType& entry : PVR_PIXEL_TYPES)
        if (entry.Type == type)
            return &entry;
    return nullptr;
}

// The bytes of one level; false when they exceed 64 bits (no file holds them anyway).
bool pvrLevelSize(const SPVRPixelType& type, std::uint32_t width, std::uint32_t height,
                  std::uint64_t& size)
{
    // The quotient is raised to MinBlocks: a 4x4 level at 4 bits per pixel has one block a side
    // but counts as 2 x 2, thus 2 x 2 x 16 x 4 = 256 bits or 32 bytes, the same as an 8x8 level.
    const std::uint64_t blocksWide =
        width / type.BlockWidth > type.MinBlocks ? width / type.BlockWidth : type.MinBlocks;
    const std::uint64_t blocksHigh =
        height / type.BlockHeight > type.MinBlocks ? height / type.BlockHeight : type.MinBlocks;
    // At most 32 x 32 x 2^31 bits a row: the product with the rows may pass 64 bits.
    const std::uint64_t rowBits = std::uint64_t(type.BitsPerPixel) * type.BlockFactor * blocksWide;
    std::uint64_t bits = 0;
    // Two sides near 2^31 at 32 bits per pixel give about 2^67 bits. A wrapped product could look
    // small enough to pass the caller's comparison with the data left.
    if (__builtin_mul_overflow(rowBits, blocksHigh, &bits))
        return false;
    size = bits / 8;
    return true;
}

// --- DDS ---------------------------------------------------------------------------------------

constexpr std::size_t DDS_HEADER_SIZE = 128;

// FourCC has a fifth char for the literal's terminator, which the lookup does not compare.
// UploadFormat is the compressed token given to GL; Format is the plain base format reported
// beside it. BlockBytes is the size of one 4x4 block.
struct SDDSFormat {
    char FourCC[5];
    int Format;
    int UploadFormat;
    std::uint32_t BlockBytes;
};

constexpr SDDSFormat DDS_FORMATS[] = {
    {"ATC ", GL_RGB, GL_ATC_RGB_AMD, 8},
    {"ATCA", GL_RGBA, GL_ATC_RGBA_EXPLICIT_ALPHA_AMD, 16},
    {"ATCI", GL_RGBA, GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD, 16},
    {"DXT1", GL_RGB, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 8},
    {"DXT5", GL_RGBA, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 16},
};

const SDDSFormat* findDDSFormat(const std::uint8_t* fourCC)
{
    // Compares exactly four bytes, since the code in the file has no terminator; the blank in "ATC
    // " therefore counts.
    for (const SDDSFormat& entry : DDS_FORMATS)
        if (std::memcmp(entry.FourCC, fourCC, 4) == 0)
            return &entry;
    return nullptr;
}

// The file's bytes from the current position: `wanted` of them, or fewer when the file ends.
// False (logged) when the memory cannot be had.
bool readBlock(io::IReadFile* file, std::uint64_t wanted, const char* where, CLoaderBuffer& block,
               std::uint64_t& got)
{
    // A short read is not a failure here. The caller must look at `got` and not take `wanted` for
    // the number of valid bytes.
    if (!block.allocate(wanted))
        return refuse(where, "out of memory", file->getFileName());
    got = readUpTo(file, block.get(), wanted);
    return true;
}

}  // namespace

bool isBTEXContainer(const std::uint8_t* bytes, std::size_t size)
{
    return size >= BTEX_CONTAINER_SIZE && std::memcmp(bytes, "BTEXpvr\0", BTEX_CONTAINER_SIZE) == 0;
}

// Expects the header at data[0] and the levels straight after it, largest first. `out` stays
// untouched until the header checks have passed; loadPVRTexture relies on this to tell a bad
// header from missing level data, so nothing may be written to it earlier.
bool parsePVRTexture(const std::uint8_t* data, std::size_t size, const char* fileName,
                     SNativeTexture& out)
{
    if (size < PVR_HEADER_SIZE)
        return refuse(PVR_WHERE, "file shorter than its header", fileName);
    if (field(data, 0) != PVR_HEADER_SIZE)
        return refuse(PVR_WHERE, "header size is not 52", fileName);
    if (std::memcmp(data + 44, "PVR!", 4) != 0)
        return refuse(PVR_WHERE, "no PVR! tag", fileName);
    // Adds in 64 bits, as a size field near 2^32 could wrap in a 32-bit sum and match a tiny file.
    // The match is exact: 32 bytes of data need a block of 84.
    if (std::uint64_t(field(data, 20)) + PVR_HEADER_SIZE != size)
        return refuse(PVR_WHERE, "data size differs from the file", fileName);
    const std::uint32_t flags = field(data, 16);
    const SPVRPixelType* type = findPVRPixelType(flags & 0xFF);
    if (!type)
        return refuse(PVR_WHERE, "unsupported pixel type", fileName);
    // The level sizes rest on the type's own bits per pixel; a header giving fewer would let GL
    // read past the data.
    if (field(data, 24) != type->BitsPerPixel)
        return refuse(PVR_WHERE, "bits per pixel differ from the pixel type", fileName);
    const std::uint32_t height = field(data, 4);
    const std::uint32_t width = field(data, 8);
    // Larger sides would turn negative as GLsizei.
    if (width == 0 || height == 0 || width > MAX_SIDE || height > MAX_SIDE)
        return refuse(PVR_WHERE, "unsupported size", fileName);
    const std::uint32_t mipMapCount = field(data, 12);
    // The stored count leaves out the full-size level: an 8x8 texture may have 3 mip-maps, which
    // makes 4 levels. With sides below 2^31 the limit is 30, so LevelCount stays within 31 entries
    // of Levels.
    if (mipMapCount > halvings(width, height))
        return refuse(PVR_WHERE, "more mip-maps than the size has", fileName);

    out.Width = width;
    out.Height = height;
    // A DataType of 0 marks block compression; the uncompressed rows carry a real GL type token.
    out.Compressed = type->DataType == 0;
    out.UploadFormat =
        (out.Compressed && (flags & PVR_ALPHA_FLAG)) ? type->AlphaFormat : type->Format;
    out.Format = out.UploadFormat;
    out.DataType = type->DataType;
    out.LevelCount = mipMapCount + 1;
    std::uint64_t offset = PVR_HEADER_SIZE;
    std::uint32_t w = width;
    std::uint32_t h = height;
    for (unsigned level = 0; level < out.LevelCount; ++level) {
        std::uint64_t levelSize = 0;
        // The subtraction cannot wrap: offset starts at the header size, already checked against
        // `size`, and grows only by sizes that fitted in the rest. The size test comes second
        // because levelSize is unset when pvrLevelSize fails.
        if (!pvrLevelSize(*type, w, h, levelSize) || levelSize > size - offset)
            return refuse(PVR_WHERE, "levels beyond the data", fileName);
        out.Levels[level] = {w, h, std::size_t(offset), std::size_t(levelSize)};
        offset += levelSize;
        w = halve(w);
        h = halve(h);
    }
    return true;
}

// Unlike the PVR parser, accepts bytes left over after the last level and takes a side of 0 as 1.
bool parseDDSTexture(const std::uint8_t* data, std::size_t size, const char* fileName,
                     SNativeTexture& out)
{
    if (size < DDS_HEADER_SIZE)
        return refuse(ATC_WHERE, "file shorter than its header", fileName);
    if (std::memcmp(data, "DDS ", 4) != 0)
        return refuse(ATC_WHERE, "no DDS signature", fileName);
    const SDDSFormat* format = findDDSFormat(data + 84);
    if (!format)
        return refuse(ATC_WHERE, "unsupported FourCC", fileName);
    std::uint32_t height = field(data, 12);
    std::uint32_t width = field(data, 16);
    if (width > MAX_SIDE || height > MAX_SIDE)
        return refuse(ATC_WHERE, "unsupported size", fileName);
    width = width ? width : 1;
    height = height ? height : 1;
    const std::uint32_t stored = field(data, 28);
    // The stored count includes the full-size level, and 0 stands for that level alone. Higher
    // counts are cut to MAX_DDS_LEVELS, which keeps the loop below within that many entries of
    // Levels.
    const unsigned levelCount =
        stored == 0
            ? 1
            : (stored > SNativeTexture::MAX_DDS_LEVELS ? SNativeTexture::MAX_DDS_LEVELS : stored);

    out.Width = width;
    out.Height = height;
    out.Compressed = true;
    out.UploadFormat = format->UploadFormat;
    out.Format = format->Format;
    out.DataType = 0;
    out.LevelCount = levelCount;
    std::uint64_t offset = DDS_HEADER_SIZE;
    for (unsigned level = 0; level < levelCount; ++level) {
        // Sides below 2^31 keep the product below 2^62.
        const std::uint64_t levelSize = std::uint64_t(format->BlockBytes) *
                                        ((std::uint64_t(width) + 3) / 4) *
                                        ((std::uint64_t(height) + 3) / 4);
        if (levelSize > size - offset)
            return refuse(ATC_WHERE, "levels beyond the file", fileName);
        out.Levels[level] = {width, height, std::size_t(offset), std::size_t(levelSize)};
        offset += levelSize;
        width = halve(width);
        height = halve(height);
    }
    return true;
}

// Needs the target texture bound to GL_TEXTURE_2D and `data` to be the same block the parser saw,
// since the level offsets count from its start.
void uploadNativeTextureLevels(const SNativeTexture& texture, const std::uint8_t* data)
{
    if (texture.Compressed) {
        for (unsigned level = 0; level < texture.LevelCount; ++level) {
            const SNativeTextureLevel& l = texture.Levels[level];
            gl().glCompressedTexImage2D(GL_TEXTURE_2D, GLint(level), GLenum(texture.UploadFormat),
                                        GLsizei(l.Width), GLsizei(l.Height), 0, GLsizei(l.Size),
                                        data + l.Offset);
        }
        return;
    }
    // The level sizes count no padding between rows. Five 16-bit pixels fill 10 bytes, while GL's
    // default alignment of 4 would step 12 and run past the level. The object must stay alive
    // through the loop.
    const SScopedUnpackAlignment packedRows;
    for (unsigned level = 0; level < texture.LevelCount; ++level) {
        const SNativeTextureLevel& l = texture.Levels[level];
        gl().glTexImage2D(GL_TEXTURE_2D, GLint(level), texture.UploadFormat, GLsizei(l.Width),
                          GLsizei(l.Height), 0, GLenum(texture.Format), GLenum(texture.DataType),
                          data + l.Offset);
    }
}

// Returns the new texture name, still bound to GL_TEXTURE_2D, or 0 on failure. The file must stand
// just after the bytesAlreadyRead bytes, as reading goes on from there. No wrap mode or filter is
// set here.
unsigned loadPVRTexture(io::IReadFile* file, core::dimension2d<int>& size, int& internalFormat,
                        int& format, int& dataType, unsigned& mipCount, unsigned bytesAlreadyRead)
{
    if (!file) {
        refuse(PVR_WHERE, "no file", nullptr);
        return 0;
    }
    const long fileSize = file->getSize();
    if (fileSize < long(bytesAlreadyRead)) {
        refuse(PVR_WHERE, "file shorter than its container", file->getFileName());
        return 0;
    }
    // Only the rest of the file is read, so the PVR header lies at the start of the block even
    // when a container came before it.
    const std::uint64_t wanted = std::uint64_t(fileSize) - bytesAlreadyRead;
    CLoaderBuffer block;
    std::uint64_t got = 0;
    if (!readBlock(file, wanted, PVR_WHERE, block, got))
        return 0;
    // The parser would compare its data size with the shortened block, so a cut read is reported
    // here under its own reason.
    if (got != wanted) {
        refuse(PVR_WHERE, "file shorter than its size", file->getFileName());
        return 0;
    }
    SNativeTexture texture;
    if (!parsePVRTexture(block.get(), std::size_t(got), file->getFileName(), texture)) {
        // The parser counts the levels before it lays them out: a count means the header held
        // and the data fell short of the levels, which leaves the texture without a size.
        if (texture.LevelCount != 0)
            size = core::dimension2d<int>(0, 0);
        return 0;
    }
    // Starts at 0 so that a glGenTextures call that writes nothing is seen as a failure.
    GLuint name = 0;
    gl().glGenTextures(1, &name);
    if (name == 0) {
        refuse(PVR_WHERE, "no GL texture name", file->getFileName());
        return 0;
    }
    gl().glBindTexture(GL_TEXTURE_2D, name);
    uploadNativeTextureLevels(texture, block.get());
    size = core::dimension2d<int>(int(texture.Width), int(texture.Height));
    internalFormat = texture.UploadFormat;
    format = texture.Format;
    dataType = texture.DataType;
    mipCount = texture.LevelCount;
    return name;
}

// Returns the bound texture name or 0. The two outputs are set only on success.
unsigned loadATCTexture(io::IReadFile* file, int& internalFormat, unsigned& mipCount)
{
    if (!file) {
        refuse(ATC_WHERE, "no file", nullptr);
        return 0;
    }
    const long fileSize = file->getSize();
    CLoaderBuffer block;
    std::uint64_t got = 0;
    // A short read goes on to the parser, which measures the levels against the bytes really got.
    // It fails only if the header or a level is cut off.
    if (fileSize < 0 || !readBlock(file, std::uint64_t(fileSize), ATC_WHERE, block, got))
        return 0;
    SNativeTexture texture;
    if (!parseDDSTexture(block.get(), std::size_t(got), file->getFileName(), texture))
        return 0;
    GLuint name = 0;
    gl().glGenTextures(1, &name);
    if (name == 0) {
        refuse(ATC_WHERE, "no GL texture name", file->getFileName());
        return 0;
    }
    // Binding comes first, because the parameter and upload calls below act on the bound texture.
    gl().glBindTexture(GL_TEXTURE_2D, name);
    gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // With a mip-map filter, a texture that has only its first level would be incomplete for GL
    // unless that level is 1x1, so a single level gets plain GL_LINEAR.
    gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                         texture.LevelCount > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    uploadNativeTextureLevels(texture, block.get());
    internalFormat = texture.Format;
    mipCount = texture.LevelCount;
    return name;
}

}  // namespace detail
}  // namespace video
}  // namespace talvek
