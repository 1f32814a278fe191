// The TGA loader against targas ImageMagick, Pillow and the fixture script wrote: image types 2
// and 10 at 16, 24 and 32 bits, stored bottom up and top down; and small handcrafted files for the
// image id, the colour map, packets that pass the end and what the loader refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImageLoaderTestSupport.h"
#include "testsupport/LogCapture.h"
#include "testsupport/talvek/ScopedEngineLogger.h"

using namespace imagetest;
using namespace talvek::video;

namespace {

// The 26-byte TGA footer: two 4-byte offsets left at zero, 17 characters of signature and a
// closing zero byte. The explicit zero is needed because the string built with length 17 leaves
// out the literal's own terminator.
const std::string kFooter = std::string(8, '\0') + std::string("TRUEVISION-XFILE.", 17) + '\0';

// An 18-byte header of the given type, size, depth and descriptor, without id or colour map.
std::string tgaHeader(int type, int width, int height, int depth, int descriptor)
{
    // Starting from zeros leaves the id length, the colour map fields and the image origin at 0,
    // so pixel data follows directly at offset 18. Tests that need an id or a map patch the bytes
    // afterwards.
    std::string header(18, '\0');
    header[2] = char(type);
    putLE16(header, 12, uint32_t(width));
    putLE16(header, 14, uint32_t(height));
    header[16] = char(depth);
    // Bit 0x20 of the descriptor means the top row is stored first, and the low four bits give the
    // number of alpha bits.
    header[17] = char(descriptor);
    return header;
}

// One targa and the tool that writes it. type, depth and topDown state what the file must contain;
// for Pillow files type and topDown also choose the save options.
struct STarga {
    const char* name;
    const char* tool;       // "convert", "pillow" or "script"
    const char* arguments;  // convert options, Pillow save arguments or script arguments
    int type, depth;
    bool topDown;
};

void PrintTo(const STarga& c, std::ostream* out)
{
    *out << c.name;
}

class TgaFromTools : public ::testing::TestWithParam<STarga> {};

TEST_P(TgaFromTools, PixelsMatchImageMagick)
{
    const STarga& c = GetParam();
    testsupport::TempDir dir;
    std::string path;
    const std::string tool = c.tool;
    if (tool == "script") {
        path = makeFixture(dir, "image.tga", c.arguments);
    } else {
        const std::string source = makeSource(dir);
        if (tool == "convert") {
            // The format prefix is empty, so the .tga extension of the name has to select the
            // format.
            path = convert(dir, source, c.arguments, "", "image.tga");
        } else {
            path = dir.file("image.tga");
            // The arguments are spliced between open() and save() as a method call. The row with
            // ".convert('RGB')" and type 10 top down becomes open(...).convert('RGB').save(...,
            // compression='tga_rle', orientation=1).
            run(std::string(testsupport::kPython) + " -c \"from PIL import Image; Image.open('" +
                source + "')" + c.arguments + ".save('" + path + "'" +
                (c.type == 10 ? ", compression='tga_rle'" : "") +
                (c.topDown ? ", orientation=1" : "") + ")\"");
        }
    }
    const std::string bytes = fileBytes(path);
    // These three checks read the type, depth and row order back from the header. If a tool
    // ignored an option, the test would otherwise pass without covering the kind its name
    // promises.
    ASSERT_EQ(uint8_t(bytes[2]), c.type);
    ASSERT_EQ(uint8_t(bytes[16]), c.depth);
    ASSERT_EQ((uint8_t(bytes[17]) & 0x20) != 0, c.topDown);

    LoaderPtr loader = createImageLoaderTGA();
    // Only files with the footer are recognised by their content; ImageMagick writes none.
    EXPECT_EQ(recognises(*loader, bytes), tool != "convert");
    ImagePtr image = load(*loader, bytes, "image.tga");
    ASSERT_TRUE(image);
    // 16-bit files keep their packed format. 24-bit files become RGBA like 32-bit ones, unlike
    // opaque PNG and JPEG files, which load as RGB.
    EXPECT_EQ(image->getColorFormat(), c.depth == 16 ? ECF_A1R5G5B5 : ECF_R8G8B8A8);
    EXPECT_EQ(image->getDimension(), talvek::core::dimension2d<int>(19, 7));
    expectPixelsLikeMagick(*image, path);
}

// The convert rows cover both types at three depths in both row orders, 12 in all. The Pillow and
// script rows add files that carry the footer, so the content test is tried both ways.
INSTANTIATE_TEST_SUITE_P(
    TypesDepthsAndOrders, TgaFromTools,
    ::testing::Values(
        STarga{"raw24_bottom_up", "convert", "-alpha off -compress None", 2, 24, false},
        STarga{"raw24_top_down", "convert", "-alpha off -compress None -orient TopLeft", 2, 24,
               true},
        STarga{"raw32_bottom_up", "convert", "-compress None", 2, 32, false},
        STarga{"raw32_top_down", "convert", "-compress None -orient TopLeft", 2, 32, true},
        STarga{"raw16_bottom_up", "convert", "-depth 5 -compress None", 2, 16, false},
        STarga{"raw16_top_down", "convert", "-depth 5 -compress None -orient TopLeft", 2, 16, true},
        STarga{"rle24_bottom_up", "convert", "-alpha off -compress RLE", 10, 24, false},
        STarga{"rle24_top_down", "convert", "-alpha off -compress RLE -orient TopLeft", 10, 24,
               true},
        STarga{"rle32_bottom_up", "convert", "-compress RLE", 10, 32, false},
        STarga{"rle32_top_down", "convert", "-compress RLE -orient TopLeft", 10, 32, true},
        STarga{"rle16_bottom_up", "convert", "-depth 5 -compress RLE", 10, 16, false},
        STarga{"rle16_top_down", "convert", "-depth 5 -compress RLE -orient TopLeft", 10, 16, true},
        STarga{"pillow_raw32_bottom_up", "pillow", "", 2, 32, false},
        STarga{"pillow_rle24_top_down", "pillow", ".convert('RGB')", 10, 24, true},
        STarga{"pillow_rle32_top_down", "pillow", "", 10, 32, true},
        STarga{"script_raw16_top_down", "script", "tga16 19 7 1 0", 2, 16, true},
        STarga{"script_rle16_bottom_up", "script", "tga16 19 7 0 1", 10, 16, false}),
    [](const ::testing::TestParamInfo<STarga>& info) { return info.param.name; });

class TgaLoaderTest : public ::testing::Test {
protected:
    LoaderPtr loader = createImageLoaderTGA();
    testsupport::ScopedEngineLogger logger;
};

TEST_F(TgaLoaderTest, SixteenBitPixelsAreKeptAsStored)
{
    // Alpha bit clear on the first pixel, set on the second; bottom up.
    const std::string bytes =
        tgaHeader(2, 2, 2, 16, 0x01) + bytesOf({0x1F, 0x00, 0xE0, 0x83, 0x00, 0x7C, 0xFF, 0xFF});
    ImagePtr image = load(*loader, bytes);
    ASSERT_TRUE(image);
    // The two rows change places while the bytes inside each pixel keep their little-endian order.
    // 0x001F stays without its alpha bit and 0x83E0 stays with it.
    EXPECT_EQ(imageBytes(*image), Bytes({0x00, 0x7C, 0xFF, 0xFF, 0x1F, 0x00, 0xE0, 0x83}));
}

TEST_F(TgaLoaderTest, ImageIdAndColourMapAreSkipped)
{
    // A 3-byte id and a colour map of two 15-bit entries (two bytes each), then one 24-bit pixel.
    std::string header = tgaHeader(2, 1, 1, 24, 0x20);
    header[0] = 3;
    header[1] = 1;
    putLE16(header, 5, 2);
    // A 15-bit entry is stored in whole bytes, (15 + 7) / 8 = 2, so two entries take 4 bytes and
    // the pixel starts at 18 + 3 + 4 = 25. Counting bits instead of bytes would move the start and
    // give wrong colours.
    header[7] = 15;
    ImagePtr image = load(*loader, header + "idn" + bytesOf({1, 2, 3, 4}) + bytesOf({10, 20, 30}));
    ASSERT_TRUE(image);
    // The file stores blue, green, red, so 10, 20, 30 comes out reversed, with 255 as alpha
    // because 24-bit pixels have none.
    EXPECT_EQ(imageBytes(*image), Bytes({30, 20, 10, 255}));
}

TEST_F(TgaLoaderTest, PacketsThatPassTheEndStopThere)
{
    // 3 × 1 at 24 bits: a run of 2, then a raw packet of 4 pixels of which one fits.
    const std::string rle = tgaHeader(10, 3, 1, 24, 0x20) + bytesOf({0x81, 1, 2, 3}) +
                            bytesOf({3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
    ImagePtr image = load(*loader, rle);
    ASSERT_TRUE(image);
    // In a packet's first byte the top bit marks a run and the low seven bits hold the count minus
    // one. 0x81 is a run of 2; 3 is a raw packet of 4, of which only 4, 5, 6 fits and the other
    // nine bytes are ignored.
    EXPECT_EQ(imageBytes(*image), Bytes({3, 2, 1, 255, 3, 2, 1, 255, 6, 5, 4, 255}));

    // A run of 128 over a 2-pixel image.
    image = load(*loader, tgaHeader(10, 2, 1, 32, 0x28) + bytesOf({0xFF, 1, 2, 3, 4}));
    ASSERT_TRUE(image);
    // 0xFF asks for 127 + 1 = 128 pixels and only 2 may be written. The fourth value is the file's
    // own alpha, not 255.
    EXPECT_EQ(imageBytes(*image), Bytes({3, 2, 1, 4, 3, 2, 1, 4}));
}

TEST_F(TgaLoaderTest, RefusalsAndTheirLines)
{
    struct SCase {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
    };
    // Types 1 and 3 fail on the type, while type 2 at 8 bits gets past it and fails on the depth.
    // Short pixels need 2 * 2 * 3 = 12 bytes. In the short run-length stream the first 0x80 yields
    // one pixel and the second has no colour after it. The 200 x 200 image needs at least 313
    // packets of up to 128 pixels, or 1252 bytes, so 4 bytes can be refused by size alone.
    const SCase cases[] = {
        {"colour mapped",
         tgaHeader(1, 1, 1, 8, 0) + std::string(4, '\0'),
         {"Unsupported TGA file type: x.tga"}},
        {"grey",
         tgaHeader(3, 1, 1, 8, 0) + std::string(4, '\0'),
         {"Unsupported TGA file type: x.tga"}},
        {"8-bit true colour",
         tgaHeader(2, 1, 1, 8, 0) + std::string(4, '\0'),
         {"Unsupported TGA format: x.tga"}},
        {"zero height",
         tgaHeader(2, 4, 0, 24, 0),
         {"CImageLoaderTGA::loadImage: image size 4x0 not supported"}},
        {"short header",
         tgaHeader(2, 1, 1, 24, 0).substr(0, 10),
         {"CImageLoaderTGA::loadImage: truncated header (10 of 18 bytes)"}},
        {"short pixels",
         tgaHeader(2, 2, 2, 24, 0) + std::string(11, '\0'),
         {"CImageLoaderTGA::loadImage: truncated pixel data (11 of 12 bytes)"}},
        {"short colour map",
         [] {
             std::string header = tgaHeader(2, 1, 1, 24, 0);
             header[1] = 1;
             // 200 entries of 3 bytes need 600 bytes, but only 30 follow the header.
             putLE16(header, 5, 200);
             header[7] = 24;
             return header + std::string(30, '\0');
         }(),
         {"CImageLoaderTGA::loadImage: truncated image id or colour map"}},
        {"short run-length stream",
         tgaHeader(10, 4, 1, 24, 0) + bytesOf({0x80, 1, 2, 3, 0x80}),
         {"CImageLoaderTGA::loadImage: truncated run-length data (1 of 4 pixels)"}},
        {"run-length stream too short for the size",
         tgaHeader(10, 200, 200, 24, 0) + bytesOf({0xFF, 1, 2, 3}),
         {"CImageLoaderTGA::loadImage: truncated run-length data (4 bytes for 40000 pixels)"}},
    };
    for (const SCase& c : cases) {
        testsupport::LogCapture log;
        EXPECT_FALSE(load(*loader, c.bytes, "x.tga")) << c.name;
        EXPECT_EQ(log.texts(), c.lines) << c.name;
    }
}

TEST_F(TgaLoaderTest, ContentAndExtensionTests)
{
    const std::string withFooter = tgaHeader(2, 1, 1, 24, 0) + "abc" + kFooter;
    EXPECT_TRUE(recognises(*loader, withFooter));
    // The footer is accepted without any header or pixels, so the content test looks only at the
    // end of the file.
    EXPECT_TRUE(recognises(*loader, kFooter));
    EXPECT_FALSE(recognises(*loader, kFooter.substr(1)));
    std::string wrongSignature = withFooter;
    // Overwrites the closing zero byte, which shows that it counts as part of the signature.
    wrongSignature[withFooter.size() - 1] = '!';
    EXPECT_FALSE(recognises(*loader, wrongSignature));
    EXPECT_FALSE(loader->isALoadableFileFormat(nullptr));
    EXPECT_TRUE(loader->isALoadableFileExtension("x.tga"));
    EXPECT_TRUE(loader->isALoadableFileExtension("X.TGA"));
    EXPECT_TRUE(loader->isALoadableFileExtension("x.tga.bak"));
    EXPECT_FALSE(loader->isALoadableFileExtension("x.Tga"));
}

}  // namespace
