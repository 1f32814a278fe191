// The native texture files laid out and checked without GL: level sizes and formats of the PVR
// pixel types and the DDS FourCCs, and every lying or cut file refused with its line.
#include <gtest/gtest.h>

#include "NativeTextureTestSupport.h"
#include "talvek/video/gl/detail/GLHeaders.h"

namespace {

using namespace talvek::video::detail;
using nativetex::levelSizes;

using NativeTextureParseTest = nativetex::NativeTextureTest;

// A PVRTC block is 8 bytes and a level holds at least 2 x 2 blocks, so no level is below 32 bytes.
// At 4 bits per pixel 16 x 16 takes 128 bytes and 8 x 8 takes 32; 4 x 4 would need 8 by its pixels
// and still takes 32. The fixture's mip-map number leaves out the base level, so 4 gives five
// levels.
TEST_F(NativeTextureParseTest, PVRTCLevelsKeepTheirMinimumBlocks)
{
    SNativeTexture texture;
    const std::vector<std::uint8_t> bytes = pvrBytes("25 16 16 4 alpha=1");
    ASSERT_TRUE(parsePVRTexture(bytes.data(), bytes.size(), "a.pvr", texture));
    EXPECT_EQ(levelSizes(texture), (std::vector<std::size_t>{128, 32, 32, 32, 32}));
    EXPECT_TRUE(texture.Compressed);
    // The alpha flag picks the RGBA token here; the second file lacks the flag and must come out
    // as RGB.
    EXPECT_EQ(texture.UploadFormat, GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG);
    EXPECT_EQ(texture.Format, GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG);
    EXPECT_EQ(texture.DataType, 0);
    // Offsets count from the start of the PVR bytes: level 0 follows the 52-byte header, and level
    // 1 follows its 128 bytes, at 180.
    EXPECT_EQ(texture.Levels[0].Offset, 52u);
    EXPECT_EQ(texture.Levels[1].Offset, 180u);
    EXPECT_EQ(texture.Levels[4].Width, 1u);
    EXPECT_EQ(texture.Levels[4].Height, 1u);

    const std::vector<std::uint8_t> twoBit = pvrBytes("24 32 8 2");
    // The same texture is parsed into again on purpose: three sizes must be left, with none of the
    // five from the first file.
    ASSERT_TRUE(parsePVRTexture(twoBit.data(), twoBit.size(), "b.pvr", texture));
    // 8 x 4 blocks of 8 bytes, at least 2 x 2 of them.
    EXPECT_EQ(levelSizes(texture), (std::vector<std::size_t>{64, 32, 32}));
    EXPECT_EQ(texture.UploadFormat, GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG);
    EXPECT_EQ(log.count(), 0u);
}

// Each type is checked on a 5 x 3 image with two further levels, 2 x 1 and 1 x 1. The odd sides
// show that halving rounds down and that rows are packed: type 21 needs 15 * 3 = 45 bytes for
// level 0, with no padding of its 15-byte rows to a multiple of 4.
TEST_F(NativeTextureParseTest, UncompressedPixelTypes)
{
    struct SRow {
        int Type;
        int Format;
        int DataType;
        std::size_t BytesPerPixel;
    };
    const SRow rows[] = {
        {16, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 2},
        {17, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 2},
        {18, GL_RGBA, GL_UNSIGNED_BYTE, 4},
        {19, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2},
        {21, GL_RGB, GL_UNSIGNED_BYTE, 3},
        {22, GL_LUMINANCE, GL_UNSIGNED_BYTE, 1},
        {23, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 2},
    };
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.Type);
        // The alpha flag changes nothing for them.
        const std::vector<std::uint8_t> bytes =
            pvrBytes(std::to_string(row.Type) + " 5 3 2 alpha=1");
        SNativeTexture texture;
        ASSERT_TRUE(parsePVRTexture(bytes.data(), bytes.size(), "u.pvr", texture));
        EXPECT_FALSE(texture.Compressed);
        EXPECT_EQ(texture.UploadFormat, row.Format);
        EXPECT_EQ(texture.Format, row.Format);
        EXPECT_EQ(texture.DataType, row.DataType);
        // The factors 15, 2 and 1 are the pixel counts of 5 x 3, 2 x 1 and 1 x 1.
        EXPECT_EQ(levelSizes(texture),
                  (std::vector<std::size_t>{15 * row.BytesPerPixel, 2 * row.BytesPerPixel,
                                            row.BytesPerPixel}));
        EXPECT_EQ(texture.Levels[1].Width, 2u);
        EXPECT_EQ(texture.Levels[1].Height, 1u);
    }
}

// Each case bends one property of a fixture and names the reason expected for it, so the order of
// the parser's checks matters: a file wrong in two ways would report whichever is tested first.
TEST_F(NativeTextureParseTest, LyingPVRFilesAreRefusedWithTheirReason)
{
    // Some numbers sit right on a limit. A data size of 4294967295 plus the 52-byte header would
    // wrap to 51 in 32 bits, and 2147483648 is the first side a signed 32-bit int can't hold. "18
    // 4 4 1 data=64" has room for level 0 (4 * 4 * 4 = 64 bytes) but not for the 16 bytes of level
    // 1. A 16 x 16 image halves four times to reach 1 x 1, so a fifth mip-map is one too many.
    const std::pair<const char*, const char*> cases[] = {
        {"18 4 4 0 bpp=8", "bits per pixel differ from the pixel type"},
        {"25 16 16 0 bpp=2", "bits per pixel differ from the pixel type"},
        {"18 4 4 0 headersize=44", "header size is not 52"},
        {"18 4 4 0 tag=PVR?", "no PVR! tag"},
        {"18 4 4 0 cut=1", "data size differs from the file"},
        {"18 4 4 0 extra=1 datasize=64", "data size differs from the file"},
        {"18 4 4 2 datasize=4294967295", "data size differs from the file"},
        {"18 0 4 0", "unsupported size"},
        {"18 2147483648 1 0 data=4", "unsupported size"},
        // A data size that matches the file but not the levels.
        {"18 4 4 1 data=64", "levels beyond the data"},
        // Sides near 2^31: the level bytes pass 64 bits or the file by far.
        {"18 2147483647 2147483647 0 data=16", "levels beyond the data"},
        {"25 2147483647 2147483647 0 data=16", "levels beyond the data"},
        {"22 1 1 1", "more mip-maps than the size has"},
        {"22 16 16 5", "more mip-maps than the size has"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        const std::vector<std::uint8_t> bytes = pvrBytes(c.first);
        SNativeTexture texture;
        log.clear();
        EXPECT_FALSE(parsePVRTexture(bytes.data(), bytes.size(), "lying.pvr", texture));
        // Comparing the whole list also proves that a refusal logs one line and no more; the log
        // is cleared before each case for that.
        EXPECT_EQ(log.texts(),
                  (std::vector<std::string>{std::string("CCommonGLDriver::loadPVRTexture: ") +
                                            c.second + ": lying.pvr"}));
    }
    // Pixel type 20 and other types are not read.
    for (int type : {20, 0, 26, 255}) {
        std::vector<std::uint8_t> bytes = pvrBytes("18 2 2 0");
        // The pixel type is read from byte 16. Patching it in a good file leaves the other fields
        // valid, and since the message is about the type, that check must come before the one on
        // bits per pixel.
        bytes[16] = std::uint8_t(type);
        SNativeTexture texture;
        log.clear();
        EXPECT_FALSE(parsePVRTexture(bytes.data(), bytes.size(), "t.pvr", texture));
        EXPECT_EQ(log.texts(), (std::vector<std::string>{
                                   "CCommonGLDriver::loadPVRTexture: unsupported pixel type: "
                                   "t.pvr"}));
    }
}

// Covers a compressed and an uncompressed file cut at each possible length, from empty to one byte
// short. The whole file is parsed first, so that a refusal can be put down to the cut and not to a
// bad fixture.
TEST_F(NativeTextureParseTest, EveryPrefixOfAPVRFileIsRefused)
{
    for (const char* arguments : {"25 8 8 3 alpha=1", "21 3 5 2"}) {
        const std::vector<std::uint8_t> bytes = pvrBytes(arguments);
        SNativeTexture texture;
        ASSERT_TRUE(parsePVRTexture(bytes.data(), bytes.size(), "whole.pvr", texture));
        log.clear();
        for (std::size_t size = 0; size < bytes.size(); ++size) {
            // Only the bytes of the prefix are there to read.
            const std::vector<std::uint8_t> prefix(bytes.begin(), bytes.begin() + long(size));
            EXPECT_FALSE(parsePVRTexture(prefix.data(), prefix.size(), "cut.pvr", texture)) << size;
        }
        // One line for each prefix, the empty one included. The texts aren't compared, as the
        // reason may change with the place of the cut.
        EXPECT_EQ(log.count(), bytes.size());
    }
}

// The tag is eight bytes long and its last byte must be zero, hence the refused "BTEXpvrx". In the
// third call the eighth byte is there in memory, but the length given is 7: the answer has to
// follow the length and not the bytes behind it.
TEST_F(NativeTextureParseTest, TheContainerMustSayPvr)
{
    EXPECT_TRUE(isBTEXContainer(reinterpret_cast<const std::uint8_t*>("BTEXpvr\0"), 8));
    EXPECT_FALSE(isBTEXContainer(reinterpret_cast<const std::uint8_t*>("BTEXpvrx"), 8));
    EXPECT_FALSE(isBTEXContainer(reinterpret_cast<const std::uint8_t*>("BTEXpvr\0"), 7));
    EXPECT_FALSE(isBTEXContainer(reinterpret_cast<const std::uint8_t*>("XTEXpvr\0"), 8));
}

// DXT1 takes 8 bytes for a 4 x 4 block, so 64 x 64 is 16 * 16 * 8 = 2048 bytes, and the 4, 2 and 1
// pixel levels each take one whole block. Unlike PVRTC there is no 2 x 2 minimum. Six mip-maps
// asked of ImageMagick make seven levels with the base.
TEST_F(NativeTextureParseTest, MagickDXT1ChainHalvesToOneBlock)
{
    const std::vector<std::uint8_t> bytes =
        nativetex::bytesOf(magickDDS("chain.dds", 64, 64, "dxt1", 6));
    SNativeTexture texture;
    ASSERT_TRUE(parseDDSTexture(bytes.data(), bytes.size(), "chain.dds", texture));
    EXPECT_EQ(levelSizes(texture), (std::vector<std::size_t>{2048, 512, 128, 32, 8, 8, 8}));
    EXPECT_EQ(texture.UploadFormat, GL_COMPRESSED_RGB_S3TC_DXT1_EXT);
    // For DXT files Format is the plain base format and differs from UploadFormat, while for PVRTC
    // both hold the compressed token.
    EXPECT_EQ(texture.Format, GL_RGB);
    EXPECT_EQ(texture.Levels[6].Width, 1u);
    // The levels start after the 4-byte signature and the 124-byte DDS header.
    EXPECT_EQ(texture.Levels[0].Offset, 128u);

    const std::vector<std::uint8_t> single =
        nativetex::bytesOf(magickDDS("single.dds", 16, 16, "dxt5", 0));
    ASSERT_TRUE(parseDDSTexture(single.data(), single.size(), "single.dds", texture));
    // DXT5 blocks are 16 bytes: 4 * 4 * 16 = 256.
    EXPECT_EQ(levelSizes(texture), (std::vector<std::size_t>{256}));
    EXPECT_EQ(texture.UploadFormat, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT);
    EXPECT_EQ(texture.Format, GL_RGBA);
}

// The DDS mip count includes the base level, unlike the PVR one: 3 here means three levels. Sides
// round up to whole blocks, so 9 x 5 is 3 x 2 blocks, which is 48 bytes at 8 a block and 96 at 16.
TEST_F(NativeTextureParseTest, ATCFourCCsAndMipCounts)
{
    struct SRow {
        const char* Arguments;
        int UploadFormat;
        int Format;
        std::vector<std::size_t> Sizes;
    };
    const SRow rows[] = {
        {"'ATC ' 9 5 3", GL_ATC_RGB_AMD, GL_RGB, {48, 8, 8}},
        {"ATCA 9 5 2", GL_ATC_RGBA_EXPLICIT_ALPHA_AMD, GL_RGBA, {96, 16}},
        {"ATCI 8 8 1", GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD, GL_RGBA, {64}},
        // Mip count 0 stores one level.
        {"ATCI 8 8 0", GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD, GL_RGBA, {64}},
    };
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.Arguments);
        const std::vector<std::uint8_t> bytes = ddsBytes(row.Arguments);
        SNativeTexture texture;
        ASSERT_TRUE(parseDDSTexture(bytes.data(), bytes.size(), "atc.dds", texture));
        EXPECT_EQ(texture.UploadFormat, row.UploadFormat);
        EXPECT_EQ(texture.Format, row.Format);
        EXPECT_EQ(levelSizes(texture), row.Sizes);
    }
    // More than 16 levels stored: 16 are read.
    const std::vector<std::uint8_t> many = ddsBytes("DXT5 65536 1 17");
    SNativeTexture texture;
    ASSERT_TRUE(parseDDSTexture(many.data(), many.size(), "many.dds", texture));
    EXPECT_EQ(texture.LevelCount, 16u);
    EXPECT_EQ(log.count(), 0u);
}

// The cases patch single header bytes of a good 8 x 8 DXT1 file with two levels (128 + 32 + 8 =
// 168 bytes). Each starts from a fresh copy, so that one fault never hides another.
TEST_F(NativeTextureParseTest, LyingDDSFilesAreRefused)
{
    std::vector<std::uint8_t> bytes = ddsBytes("DXT1 8 8 2");
    SNativeTexture texture;
    // Clears the log first and compares all of it, so each refusal must give this one line.
    const auto refused = [&](const std::vector<std::uint8_t>& file, const char* reason) {
        log.clear();
        EXPECT_FALSE(parseDDSTexture(file.data(), file.size(), "bad.dds", texture)) << reason;
        EXPECT_EQ(log.texts(),
                  (std::vector<std::string>{std::string("CCommonGLDriver::loadATCTexture: ") +
                                            reason + ": bad.dds"}));
    };
    std::vector<std::uint8_t> file = bytes;
    file[3] = 'X';
    refused(file, "no DDS signature");
    file = bytes;
    // The FourCC sits at offset 84. DXT3 is a genuine DDS format, refused here because the loader
    // doesn't take it.
    std::memcpy(&file[84], "DXT3", 4);
    refused(file, "unsupported FourCC");
    file = bytes;
    file.pop_back();
    refused(file, "levels beyond the file");
    file = bytes;
    file[28] = 3;  // a level more than stored
    refused(file, "levels beyond the file");
    file = bytes;
    file[19] = 0x80;  // width 2^31 + 8
    refused(file, "unsupported size");
    file = bytes;
    // Byte 18 is the third byte of the little-endian width, which becomes 0xFF0008 = 16711688.
    // That passes the size check, but level 0 would need 4177922 * 2 blocks of 8 bytes.
    file[18] = 0xFF;  // width near 2^24: far more than the file
    refused(file, "levels beyond the file");
    // Every prefix, the header's included.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        const std::vector<std::uint8_t> prefix(bytes.begin(), bytes.begin() + long(size));
        EXPECT_FALSE(parseDDSTexture(prefix.data(), prefix.size(), "cut.dds", texture)) << size;
    }
    // 127 is the longest file still short of the 128-byte header, which pins down the exact limit.
    refused(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 127),
            "file shorter than its header");
}

}  // namespace
