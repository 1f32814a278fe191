// The BMP loader against bitmaps ImageMagick and Pillow wrote (1, 4, 8, 24 and 32 bits, version 3
// and version 5 headers), run-length and 16-bit files from the fixture script, and small
// handcrafted files for the run-length codes, top-down rows and what the loader refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImageLoaderTestSupport.h"
#include "testsupport/LogCapture.h"
#include "testsupport/talvek/ScopedEngineLogger.h"
#include "testsupport/talvek/TestTalvekAlloc.h"

using namespace imagetest;
using namespace talvek::video;

namespace {

// A bitmap with a version 3 information header (or a longer one of infoSize bytes), the palette
// given as 0xRRGGBB values, and `data` as the rows.
std::string makeBmp(int32_t width, int32_t height, uint16_t bitsPerPixel, uint32_t compression,
                    const std::vector<uint32_t>& palette, const std::string& data,
                    uint32_t infoSize = 40)
{
    std::string bytes(14 + infoSize, '\0');
    const uint32_t offset = 14 + infoSize + 4 * uint32_t(palette.size());
    bytes[0] = 'B';
    bytes[1] = 'M';
    putLE32(bytes, 2, offset + uint32_t(data.size()));
    putLE32(bytes, 10, offset);
    putLE32(bytes, 14, infoSize);
    putLE32(bytes, 18, uint32_t(width));
    putLE32(bytes, 22, uint32_t(height));
    putLE16(bytes, 26, 1);
    putLE16(bytes, 28, bitsPerPixel);
    putLE32(bytes, 30, compression);
    putLE32(bytes, 34, uint32_t(data.size()));
    putLE32(bytes, 46, uint32_t(palette.size()));
    for (uint32_t rgb : palette)
        bytes += bytesOf({int(rgb & 0xFF), int(rgb >> 8 & 0xFF), int(rgb >> 16), 0});
    return bytes + data;
}

// The ECF_A1R5G5B5 word of an opaque 0xRRGGBB colour.
uint16_t word16(uint32_t rgb)
{
    return uint16_t(0x8000 | (rgb >> 19 & 31) << 10 | (rgb >> 11 & 31) << 5 | (rgb >> 3 & 31));
}

uint16_t pixel16(const CImage& image, int x, int y)
{
    const uint8_t* p = static_cast<const uint8_t*>(image.getData()) + y * image.getPitch() + x * 2;
    return uint16_t(p[0] | p[1] << 8);
}

// Palette colours that tell indices apart in 15 bits: index i has the five red bits i (modulo
// 32) and the five green bits i / 32.
std::vector<uint32_t> indexPalette(int count)
{
    std::vector<uint32_t> palette;
    for (int i = 0; i < count; ++i)
        palette.push_back(uint32_t((i * 8) & 0xFF) << 16 | uint32_t(i / 32 * 8) << 8 | 0x80);
    return palette;
}

// The palette index (below 32) each pixel of a row shows, from its red channel.
std::vector<int> rowIndices(const CImage& image, int y)
{
    std::vector<int> indices;
    for (int x = 0; x < image.getDimension().Width; ++x)
        indices.push_back(pixel16(image, x, y) >> 10 & 31);
    return indices;
}

class BmpLoaderTest : public ::testing::Test {
protected:
    LoaderPtr loader = createImageLoaderBMP();
    testsupport::ScopedEngineLogger logger;
    testsupport::TempDir dir;
};

struct SMagickBmp {
    const char* name;
    const char* arguments;  // for convert, after the source
    const char* prefix;     // the output format
    int width, height;
    int bitsPerPixel;  // what the file must hold, to be sure the tool wrote that
    int infoSize;
    E_COLOR_FORMAT format;
};

void PrintTo(const SMagickBmp& c, std::ostream* out)
{
    *out << c.name;
}

class BmpFromImageMagick : public ::testing::TestWithParam<SMagickBmp> {};

TEST_P(BmpFromImageMagick, PixelsMatchImageMagick)
{
    const SMagickBmp& c = GetParam();
    testsupport::TempDir dir;
    const std::string source = makeSource(dir, c.width, c.height);
    const std::string path = convert(dir, source, c.arguments, c.prefix, "image.bmp");
    const std::string bytes = fileBytes(path);
    ASSERT_EQ(uint8_t(bytes[28]), c.bitsPerPixel);
    ASSERT_EQ(getLE32(bytes, 14), uint32_t(c.infoSize));

    LoaderPtr loader = createImageLoaderBMP();
    EXPECT_TRUE(recognises(*loader, bytes));
    ImagePtr image = load(*loader, bytes);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getColorFormat(), c.format);
    EXPECT_EQ(image->getDimension(), talvek::core::dimension2d<int>(c.width, c.height));
    expectPixelsLikeMagick(*image, path);
}

INSTANTIATE_TEST_SUITE_P(
    Depths, BmpFromImageMagick,
    ::testing::Values(
        SMagickBmp{"bits1", "-alpha off -type bilevel", "BMP3:", 19, 7, 1, 40, ECF_A1R5G5B5},
        SMagickBmp{"bits4", "-alpha off -colors 16", "BMP3:", 19, 7, 4, 40, ECF_A1R5G5B5},
        SMagickBmp{"bits8", "-alpha off -colors 200", "BMP3:", 19, 7, 8, 40, ECF_A1R5G5B5},
        SMagickBmp{"bits24", "-alpha off -type truecolor", "BMP3:", 19, 7, 24, 40, ECF_R8G8B8},
        // Three bytes of padding after each row.
        SMagickBmp{"bits24_3x1", "-alpha off -type truecolor", "BMP3:", 3, 1, 24, 40, ECF_R8G8B8},
        SMagickBmp{"bits8_tall", "-alpha off -colors 64", "BMP3:", 5, 33, 8, 40, ECF_A1R5G5B5},
        // Version 5 headers: the palette follows the 124-byte header.
        SMagickBmp{"v5_bits4", "-alpha off -colors 16", "BMP:", 19, 7, 4, 124, ECF_A1R5G5B5},
        SMagickBmp{"v5_bits8", "-alpha off -colors 100", "BMP:", 19, 7, 8, 124, ECF_A1R5G5B5}),
    [](const ::testing::TestParamInfo<SMagickBmp>& info) { return info.param.name; });

TEST_F(BmpLoaderTest, RunLengthFilesMatchImageMagick)
{
    for (const char* depth : {"8", "4"}) {
        const std::string path =
            makeFixture(dir, std::string("rle") + depth + ".bmp", std::string("bmp-rle ") + depth);
        const std::string bytes = fileBytes(path);
        ASSERT_EQ(getLE32(bytes, 30), depth[0] == '8' ? 1u : 2u);
        ImagePtr image = load(*loader, bytes);
        ASSERT_TRUE(image) << depth;
        EXPECT_EQ(image->getColorFormat(), ECF_A1R5G5B5);
        expectPixelsLikeMagick(*image, path);
    }
}

TEST_F(BmpLoaderTest, SixteenBitFilesLoadOpaqueWithTheirColours)
{
    const std::string path = makeFixture(dir, "x1r5g5b5.bmp", "bmp16 19 7");
    const std::string bytes = fileBytes(path);
    ImagePtr image = load(*loader, bytes);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getColorFormat(), ECF_A1R5G5B5);
    // The file sets the unused top bit on every other pixel; none of that becomes transparency.
    const uint32_t offset = getLE32(bytes, 10);
    const int stride = (19 * 2 + 3) & ~3;
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 19; ++x) {
            const size_t at = offset + size_t(6 - y) * stride + x * 2;
            const uint16_t stored = uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8);
            ASSERT_EQ(pixel16(*image, x, y), stored | 0x8000) << x << ", " << y;
        }
    }
    expectPixelsLikeMagick(*image, path, false);
}

TEST_F(BmpLoaderTest, ThirtyTwoBitFilesLoadOpaque)
{
    // Pillow stores RGBA as 32-bit BI_RGB pixels, the alpha in the byte such files leave unused.
    const std::string source = makeSource(dir);
    const std::string path = dir.file("bgra.bmp");
    run(std::string(testsupport::kPython) + " -c \"from PIL import Image; Image.open('" + source +
        "').save('" + path + "')\"");
    const std::string bytes = fileBytes(path);
    ASSERT_EQ(uint8_t(bytes[28]), 32);
    ASSERT_EQ(getLE32(bytes, 30), 0u);
    ImagePtr image = load(*loader, bytes);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getColorFormat(), ECF_A8R8G8B8);
    expectPixelsLikeMagick(*image, source, false);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 19; ++x)
            ASSERT_EQ(channelsAt(*image, x, y).a, 255) << x << ", " << y;
}

TEST_F(BmpLoaderTest, BitFieldsAreRefusedWithTheirMessage)
{
    const std::string source = makeSource(dir);
    const std::string path =
        convert(dir, source, "-alpha off -define bmp:subtype=RGB565", "BMP3:", "565.bmp");
    ASSERT_EQ(getLE32(fileBytes(path), 30), 3u);
    testsupport::LogCapture log;
    EXPECT_FALSE(load(*loader, fileBytes(path)));
    EXPECT_EQ(log.texts(), std::vector<std::string>{"Compression mode not supported."});
}

TEST_F(BmpLoaderTest, RunLength8RunsEndOfLineAndEndOfBitmap)
{
    // 4 × 2: 03 41 | end of line | 02 42 | end of bitmap. Unwritten pixels keep index 0.
    const std::string bmp =
        makeBmp(4, 2, 8, 1, indexPalette(0x43), bytesOf({3, 0x41, 0, 0, 2, 0x42, 0, 1}));
    ImagePtr image = load(*loader, bmp);
    ASSERT_TRUE(image);
    const std::vector<uint32_t> palette = indexPalette(0x43);
    // The first stored row is the bottom one.
    const std::vector<uint16_t> bottom = {pixel16(*image, 0, 1), pixel16(*image, 1, 1),
                                          pixel16(*image, 2, 1), pixel16(*image, 3, 1)};
    const std::vector<uint16_t> top = {pixel16(*image, 0, 0), pixel16(*image, 1, 0),
                                       pixel16(*image, 2, 0), pixel16(*image, 3, 0)};
    const uint16_t a = word16(palette[0x41]), b = word16(palette[0x42]), z = word16(palette[0]);
    EXPECT_EQ(bottom, (std::vector<uint16_t>{a, a, a, z}));
    EXPECT_EQ(top, (std::vector<uint16_t>{b, b, z, z}));
}

TEST_F(BmpLoaderTest, RunLengthCodesAndDeltas)
{
    // 8 × 3, 8-bit: a run, a delta of (2, 1), an absolute run of 3 (padded), end of line, a run
    // that passes the end of the image.
    const std::string rle8 = bytesOf({2, 5, 0, 2, 2, 1, 0, 3, 7, 8, 9, 0, 0, 0, 10, 6, 0, 1});
    ImagePtr image = load(*loader, makeBmp(8, 3, 8, 1, indexPalette(16), rle8));
    ASSERT_TRUE(image);
    EXPECT_EQ(rowIndices(*image, 2), (std::vector<int>{5, 5, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(rowIndices(*image, 1), (std::vector<int>{0, 0, 0, 0, 7, 8, 9, 0}));
    EXPECT_EQ(rowIndices(*image, 0), (std::vector<int>{6, 6, 6, 6, 6, 6, 6, 6}));

    // 4-bit: a run of 3 alternating nibbles, a delta of one pixel from an odd position (it moves
    // exactly one pixel), a run, end of line, an absolute run of 5 (3 bytes, padded to 4).
    const std::string rle4 =
        bytesOf({3, 0x12, 0, 2, 1, 0, 2, 0x33, 0, 0, 0, 5, 0x45, 0x67, 0x80, 0, 0, 1});
    image = load(*loader, makeBmp(8, 2, 4, 2, indexPalette(16), rle4));
    ASSERT_TRUE(image);
    EXPECT_EQ(rowIndices(*image, 1), (std::vector<int>{1, 2, 1, 0, 3, 3, 0, 0}));
    EXPECT_EQ(rowIndices(*image, 0), (std::vector<int>{4, 5, 6, 7, 8, 0, 0, 0}));
}

TEST_F(BmpLoaderTest, NegativeHeightMeansRowsStoredTopDown)
{
    // 2 × 2 24-bit, rows padded to 8 bytes: red, green / blue, white.
    const std::string rows = bytesOf({0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0});
    ImagePtr topDown = load(*loader, makeBmp(2, -2, 24, 0, {}, rows));
    ASSERT_TRUE(topDown);
    EXPECT_EQ(topDown->getDimension(), talvek::core::dimension2d<int>(2, 2));
    EXPECT_EQ(imageBytes(*topDown), Bytes({255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}));
    ImagePtr bottomUp = load(*loader, makeBmp(2, 2, 24, 0, {}, rows));
    ASSERT_TRUE(bottomUp);
    EXPECT_EQ(imageBytes(*bottomUp), Bytes({0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 0}));

    // Run-length rows are always stored bottom up.
    testsupport::LogCapture log;
    EXPECT_FALSE(load(*loader, makeBmp(2, -2, 8, 1, indexPalette(2), bytesOf({2, 1, 0, 1}))));
    EXPECT_EQ(log.texts(), std::vector<std::string>{
                               "CImageLoaderBMP::loadImage: run-length rows cannot be stored top "
                               "down"});
}

TEST_F(BmpLoaderTest, RefusalsAndTheirLines)
{
    struct SCase {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
    };
    std::string wrongId = makeBmp(1, 1, 24, 0, {}, std::string(4, '\0'));
    wrongId[1] = 'A';
    const SCase cases[] = {
        {"wrong id", wrongId, {}},
        {"2 bits per pixel", makeBmp(4, 1, 2, 0, {}, std::string(4, '\0')), {}},
        {"compression 4",
         makeBmp(1, 1, 24, 4, {}, std::string(4, '\0')),
         {"Compression mode not supported."}},
        {"RLE8 at 24 bits",
         makeBmp(1, 1, 24, 1, {}, std::string(4, '\0')),
         {"CImageLoaderBMP::loadImage: run-length mode 1 needs 8 bits per pixel, not 24"}},
        {"RLE4 at 8 bits",
         makeBmp(1, 1, 8, 2, {}, std::string(4, '\0')),
         {"CImageLoaderBMP::loadImage: run-length mode 2 needs 4 bits per pixel, not 8"}},
        {"zero width",
         makeBmp(0, 2, 24, 0, {}, std::string(4, '\0')),
         {"CImageLoaderBMP::loadImage: image size 0x2 not supported"}},
        {"short header",
         makeBmp(1, 1, 24, 0, {}, "").substr(0, 30),
         {"CImageLoaderBMP::loadImage: truncated header (30 of 54 bytes)"}},
        {"short rows",
         makeBmp(3, 2, 24, 0, {}, std::string(20, '\0')),
         {"CImageLoaderBMP::loadImage: truncated pixel data (20 of 21 bytes)"}},
    };
    for (const SCase& c : cases) {
        testsupport::LogCapture log;
        EXPECT_FALSE(load(*loader, c.bytes)) << c.name;
        EXPECT_EQ(log.texts(), c.lines) << c.name;
    }
}

TEST_F(BmpLoaderTest, ContentAndExtensionTests)
{
    EXPECT_TRUE(recognises(*loader, "BM"));
    EXPECT_FALSE(recognises(*loader, "B"));
    EXPECT_FALSE(recognises(*loader, "MB..."));
    EXPECT_FALSE(loader->isALoadableFileFormat(nullptr));
    EXPECT_TRUE(loader->isALoadableFileExtension("textures/a.bmp"));
    EXPECT_TRUE(loader->isALoadableFileExtension("A.BMP"));
    EXPECT_TRUE(loader->isALoadableFileExtension("a.bmp.old"));
    EXPECT_FALSE(loader->isALoadableFileExtension("a.Bmp"));
    EXPECT_FALSE(loader->isALoadableFileExtension(nullptr));
}

TEST_F(BmpLoaderTest, NoFileIsRefusedByTheEntry)
{
    testsupport::LogCapture log;
    EXPECT_FALSE(loader->loadImage(nullptr));
    EXPECT_EQ(log.texts(), std::vector<std::string>{"IImageLoader::loadImage: no file"});
}

TEST_F(BmpLoaderTest, WhatItAllocatesBelongsToTheImage)
{
    const std::string bmp = makeBmp(8, 3, 8, 1, indexPalette(16), bytesOf({24, 1, 0, 1}));
    testsupport::TalvekAllocScope scope;
    {
        ImagePtr image = load(*loader, bmp);
        ASSERT_TRUE(image);
        EXPECT_EQ(scope.leakedBlocks(), 1);
    }
    EXPECT_EQ(scope.leakedBlocks(), 0);
}

}  // namespace
