// Damaged and hostile files for every loader: each fixture cut at every length, headers with
// absurd sizes, palette indices past the palette and run-length codes that leave the image. Each
// gives null or an image, never a crash, a read past the file or a hang; every case runs under a
// 10-second watchdog, and in the sanitizer build under ASan and UBSan.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ImageLoaderTestSupport.h"
#include "testsupport/LogCapture.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/ScopedEngineLogger.h"
#include "testsupport/talvek/TestTalvekAlloc.h"

using namespace imagetest;
using namespace talvek::video;

namespace {

// Ends the test program (SIGALRM) when a case runs for more than 10 seconds: a hang fails.
class SWatchdog {
public:
    // The process has a single alarm timer, so watchdogs must not be nested: an inner one would
    // restart the outer one's 10 seconds and then cancel them in its destructor.
    SWatchdog() { alarm(10); }
    ~SWatchdog() { alarm(0); }
    SWatchdog(const SWatchdog&) = delete;
    SWatchdog& operator=(const SWatchdog&) = delete;
};

// Loads the first `length` bytes from a heap block of exactly that size, so that a read past
// the end is an error the address sanitizer reports.
ImagePtr loadExact(const IImageLoader& loader, const std::string& bytes, size_t length)
{
    // A length of 0 still asks for one byte, so the pointer handed on refers to real storage. The
    // caller must keep `length` within `bytes.size()`, because the copy below does not check it.
    std::unique_ptr<char[]> copy(new char[length ? length : 1]);
    std::memcpy(copy.get(), bytes.data(), length);
    // `copy` is declared before both files, so it is freed after they are dropped. It is gone once
    // this function returns, so the image must not refer to the file's bytes.
    FilePtr file = testsupport::adopt(
        talvek::io::createMemoryReadFile(copy.get(), long(length), "cut", false));
    // The format test gets a file object of its own, so that whatever it reads cannot move the
    // position from which `loadImage` starts.
    FilePtr probe = testsupport::adopt(
        talvek::io::createMemoryReadFile(copy.get(), long(length), "cut", false));
    // The answer is ignored on purpose: a short prefix may be recognised or not. The call is here
    // so that the format test's own reads run against the exact-size block too.
    loader.isALoadableFileFormat(probe.get());
    return loader.loadImage(file.get());
}

// Every prefix of every file: null or an image of the whole file's size; nothing leaks. The
// lines logged on the way are captured (and dropped).
void loadEveryPrefix(const LoaderPtr& loader, const std::vector<std::string>& paths)
{
    // One 10-second limit covers the prefixes of all the paths together. A file of n bytes costs n
    // + 1 loads, so fixtures have to stay small.
    SWatchdog watchdog;
    testsupport::ScopedEngineLogger logger;
    testsupport::LogCapture log;
    // Opened last, after the loader, logger and capture exist. The images made in the loop die
    // inside it, so the count at the end should be back to zero while those older objects are
    // still alive.
    testsupport::TalvekAllocScope scope;
    for (const std::string& path : paths) {
        const std::string bytes = fileBytes(path);
        // The uncut file has to load first: it proves that the fixture is good and supplies the
        // size against which the prefixes are compared. An `ASSERT` here leaves this helper, not
        // the calling test.
        const ImagePtr whole = loadExact(*loader, bytes, bytes.size());
        ASSERT_TRUE(whole) << path;
        for (size_t length = 0; length < bytes.size(); ++length) {
            const ImagePtr image = loadExact(*loader, bytes, length);
            // Null is an accepted result for a cut file. An image is accepted as well, but it must
            // have pixel data and the full size, not a size shrunk to the rows that were present.
            if (image) {
                ASSERT_TRUE(image->getData()) << path << " cut at " << length;
                EXPECT_EQ(image->getDimension(), whole->getDimension())
                    << path << " cut at " << length;
            }
        }
    }
    EXPECT_EQ(scope.leakedBlocks(), 0);
}

class LoaderBadInputTest : public ::testing::Test {
protected:
    // `dir` must stay above `source`, because members are initialised in the order of declaration
    // and the initialiser of `source` writes into `dir`.
    testsupport::TempDir dir;
    std::string source = makeSource(dir, 37, 23);
};

TEST_F(LoaderBadInputTest, BmpCutAtEveryLength)
{
    // Few pixels keep the number of prefixes low, and the odd width makes row padding matter: 11
    // pixels of 24 bits are 33 bytes, stored as 36, so some cuts fall inside the padding.
    const std::string small = makeSource(dir, 11, 5);
    loadEveryPrefix(createImageLoaderBMP(),
                    {convert(dir, small, "-alpha off -type bilevel", "BMP3:", "1.bmp"),
                     convert(dir, small, "-alpha off -colors 16", "BMP3:", "4.bmp"),
                     convert(dir, small, "-alpha off -colors 200", "BMP3:", "8.bmp"),
                     convert(dir, small, "-alpha off -colors 100", "BMP:", "v5.bmp"),
                     convert(dir, small, "-alpha off", "BMP3:", "24.bmp"),
                     makeFixture(dir, "rle8.bmp", "bmp-rle 8"),
                     makeFixture(dir, "rle4.bmp", "bmp-rle 4"),
                     makeFixture(dir, "16.bmp", "bmp16 11 5")});
}

TEST_F(LoaderBadInputTest, TgaCutAtEveryLength)
{
    const std::string small = makeSource(dir, 11, 5);
    // Raw and run-length files are both needed: a cut raw file is short by a computable number of
    // bytes, while a cut run-length file can end between a packet's count and its pixels.
    loadEveryPrefix(createImageLoaderTGA(),
                    {convert(dir, small, "-compress None", "TGA:", "32.tga"),
                     convert(dir, small, "-alpha off -compress RLE", "TGA:", "24rle.tga"),
                     convert(dir, small, "-compress RLE -orient TopLeft", "TGA:", "32rle.tga"),
                     makeFixture(dir, "16.tga", "tga16 11 5 0 0"),
                     makeFixture(dir, "16rle.tga", "tga16 11 5 1 1")});
}

TEST_F(LoaderBadInputTest, PngCutAtEveryLength)
{
    // The interlaced file matters because its early passes are spread over the whole image, so a
    // cut leaves gaps everywhere and not just missing rows at the bottom.
    loadEveryPrefix(
        createImageLoaderPNG(),
        {makeFixture(dir, "g1.png", "png 0 1"), makeFixture(dir, "g16t.png", "png 0 16 trns"),
         makeFixture(dir, "p4t.png", "png 3 4 trns"), makeFixture(dir, "rgba16.png", "png 6 16"),
         convert(dir, makeSource(dir, 11, 5), "-interlace PNG", "PNG32:", "adam7.png")});
}

TEST_F(LoaderBadInputTest, JpegCutAtEveryLength)
{
    const std::string ppm = convert(dir, source, "-alpha off", "PPM:", "s.ppm");
    std::vector<std::string> paths;
    // The empty string gives the default baseline file. The last entry puts a restart marker after
    // each MCU and turns chroma subsampling off, so cuts also land in and around markers.
    for (const char* options : {"", "-progressive", "-arithmetic", "-restart 1B -sample 1x1"}) {
        // The name comes from the number of paths so far, giving j0.jpg to j3.jpg, so that no
        // variant overwrites an earlier one before the loads run.
        const std::string path = dir.file("j" + std::to_string(paths.size()) + ".jpg");
        run(std::string("cjpeg ") + options + " -outfile " + path + " " + ppm);
        paths.push_back(path);
    }
    loadEveryPrefix(createImageLoaderJPG(), paths);
}

TEST_F(LoaderBadInputTest, DdsCutAtEveryLength)
{
    // The two converted files carry mip chains, so cuts land in the smaller levels as well as in
    // level 0.
    loadEveryPrefix(
        createImageLoaderDDS(),
        {convert(dir, makeSource(dir, 32, 16), "-define dds:compression=dxt1", "DDS:", "dxt1.dds"),
         convert(dir, makeSource(dir, 16, 16), "-define dds:compression=dxt5", "DDS:", "dxt5.dds"),
         makeFixture(dir, "atc.dds", "dds ATCA 12 8 3")});
}

// One refused header. `name` also becomes the test's name suffix, so it must be unique and made of
// letters, digits and underscores. `make` receives a directory because some cases patch a file
// written by a tool; those that build their bytes in memory ignore it.
struct SAbsurd {
    const char* name;
    std::function<LoaderPtr()> create;
    std::function<std::string(const testsupport::TempDir&)> make;
    std::string line;  // the last line logged
};

// GoogleTest finds this overload by argument type and prints the case name in failure messages, in
// place of a dump of the struct's bytes.
void PrintTo(const SAbsurd& c, std::ostream* out)
{
    *out << c.name;
}

// A BMP header (no palette) with the given size and depth, and a few bytes of data.
std::string bmpHeader(int32_t width, int32_t height, int bitsPerPixel, int compression = 0)
{
    // 54 bytes are the 14-byte file header and the 40-byte info header, which is why the data
    // offset is 54 and the header size field 40. Fields not set below stay zero.
    std::string bytes(54, '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    putLE32(bytes, 10, 54);
    putLE32(bytes, 14, 40);
    // The casts keep the bit pattern, so a negative height survives: INT_MIN is stored as
    // 0x80000000. A negative height marks rows stored from the top down.
    putLE32(bytes, 18, uint32_t(width));
    putLE32(bytes, 22, uint32_t(height));
    putLE16(bytes, 26, 1);
    putLE16(bytes, 28, uint32_t(bitsPerPixel));
    putLE32(bytes, 30, uint32_t(compression));
    return bytes + std::string(16, '\x11');
}

// Type 2 is raw true colour and 10 is its run-length form. The zero bytes mean no ID field and no
// colour map, so the 64 filler bytes directly after the header are the pixel data that the
// expected lines count.
std::string tgaHeader(int type, int width, int height, int depth)
{
    std::string header(18, '\0');
    header[2] = char(type);
    putLE16(header, 12, uint32_t(width));
    putLE16(header, 14, uint32_t(height));
    header[16] = char(depth);
    return header + std::string(64, '\x22');
}

// Only the header grows; the blocks stay those of a 16x16 level. That is 4 x 4 blocks, so 128
// bytes for DXT1 at 8 bytes a block and 256 for DXT5 at 16, the "available" figures in the
// expected lines.
std::string ddsWithSize(const testsupport::TempDir& dir, const char* fourCC, uint32_t width,
                        uint32_t height, uint32_t mipMapCount)
{
    std::string bytes =
        fileBytes(makeFixture(dir, "a.dds", std::string("dds ") + fourCC + " 16 16 1"));
    // Height comes before width in a DDS header, the reverse of the parameter order here.
    putLE32(bytes, 12, height);
    putLE32(bytes, 16, width);
    putLE32(bytes, 28, mipMapCount);
    return bytes;
}

// A PNG whose header claims the given size, its CRC mended so that libpng reads on.
std::string pngWithSize(const testsupport::TempDir& dir, uint32_t width, uint32_t height)
{
    const std::string path = makeFixture(dir, "a.png", "png 6 8");
    // IHDR holds width and height as big-endian words at bytes 16 to 23, and its CRC at 29 to 32
    // covers the chunk type and data, bytes 12 to 28. The script stands in a double-quoted shell
    // argument, so it uses single quotes only, and it rewrites the file in place.
    run(std::string(testsupport::kPython) + " -c \"import struct, zlib; d = bytearray(open('" +
        path + "', 'rb').read()); d[16:24] = struct.pack('>II', " + std::to_string(width) + ", " +
        std::to_string(height) +
        "); d[29:33] = struct.pack('>I', zlib.crc32(bytes(d[12:29]))); "
        "open('" +
        path + "', 'wb').write(d)\"");
    return fileBytes(path);
}

// A baseline JPEG whose frame header claims the given size.
std::string jpegWithSize(const testsupport::TempDir& dir, uint16_t width, uint16_t height)
{
    const std::string ppm = convert(dir, makeSource(dir, 16, 16), "-alpha off", "PPM:", "s.ppm");
    run("cjpeg -outfile " + dir.file("a.jpg") + " " + ppm);
    std::string bytes = fileBytes(dir.file("a.jpg"));
    // FF C0 starts the baseline frame header. Two length bytes and one precision byte follow, so
    // height is at +5 and width at +7, high byte first. The marker has to be present, since the
    // result of `find` is used unchecked; cjpeg's default output is baseline.
    const size_t frame = bytes.find("\xFF\xC0");
    bytes[frame + 5] = char(height >> 8);
    bytes[frame + 6] = char(height & 0xFF);
    bytes[frame + 7] = char(width >> 8);
    bytes[frame + 8] = char(width & 0xFF);
    return bytes;
}

class LoaderAbsurdSizes : public ::testing::TestWithParam<SAbsurd> {};

TEST_P(LoaderAbsurdSizes, AreRefusedWithALine)
{
    const SAbsurd& c = GetParam();
    testsupport::TempDir dir;
    // Built before the watchdog starts, so the time that external tools take does not count
    // against the loader's 10 seconds.
    const std::string bytes = c.make(dir);
    SWatchdog watchdog;
    testsupport::ScopedEngineLogger logger;
    testsupport::LogCapture log;
    LoaderPtr loader = c.create();
    EXPECT_FALSE(loadExact(*loader, bytes, bytes.size()));
    // Stops the test when nothing was logged, because `back()` on an empty list is undefined. Just
    // the last line is compared, since a loader may log others first, as the DDS loader does with
    // its format line.
    ASSERT_GT(log.count(), 0u);
    EXPECT_EQ(log.texts().back(), c.line);
}

// Several sizes sit at integer limits. DXT5 at 65535x65535 has 16384 x 16384 blocks of 16 bytes,
// exactly 4294967296, which would wrap to 0 in 32 bits. With DXT1, 16 levels add up to 357913942
// blocks of 8 bytes, 2863311536. A BMP of 30000x30000 at 4 bytes a pixel needs 3600000000, past a
// signed int, yet is reported as truncated and not as an unsupported size.
INSTANTIATE_TEST_SUITE_P(
    Headers, LoaderAbsurdSizes,
    ::testing::Values(
        SAbsurd{
            "dds_dxt1_65535", createImageLoaderDDS,
            [](const testsupport::TempDir& d) { return ddsWithSize(d, "DXT1", 65535, 65535, 16); },
            "CImageLoaderDDS::loadImage: truncated pixel data (128 of 2863311536 bytes)"},
        SAbsurd{
            "dds_dxt5_65535", createImageLoaderDDS,
            [](const testsupport::TempDir& d) { return ddsWithSize(d, "DXT5", 65535, 65535, 0); },
            "CImageLoaderDDS::loadImage: truncated pixel data (256 of 4294967296 bytes)"},
        SAbsurd{
            "dds_width_past_int", createImageLoaderDDS,
            [](const testsupport::TempDir& d) { return ddsWithSize(d, "ATCI", 0xFFFFFFFF, 4, 1); },
            "CImageLoaderDDS::loadImage: image size 4294967295x4 not supported"},
        SAbsurd{"dds_mip_count_huge", createImageLoaderDDS,
                [](const testsupport::TempDir& d) {
                    // A 16x16 image has at most five levels (16, 8, 4, 2, 1), so the count must be
                    // refused before anything loops over it.
                    return ddsWithSize(d, "DXT3", 16, 16, 0xFFFFFFFF);
                },
                "CImageLoaderDDS::loadImage: 4294967295 mip levels for a 16x16 image"},
        SAbsurd{"bmp_65536_square", createImageLoaderBMP,
                [](const testsupport::TempDir&) { return bmpHeader(65536, 65536, 24); },
                "CImageLoaderBMP::loadImage: image size 65536x65536 not supported"},
        SAbsurd{"bmp_widest_1bit", createImageLoaderBMP,
                [](const testsupport::TempDir&) { return bmpHeader(INT_MAX, 2, 1); },
                "CImageLoaderBMP::loadImage: image size 2147483647x2 not supported"},
        SAbsurd{"bmp_rle_past_32_bits", createImageLoaderBMP,
                [](const testsupport::TempDir&) { return bmpHeader(50000, 50000, 8, 1); },
                "CImageLoaderBMP::loadImage: image size 50000x50000 not supported"},
        SAbsurd{"bmp_top_down_int_min", createImageLoaderBMP,
                [](const testsupport::TempDir&) { return bmpHeader(1, INT_MIN, 32); },
                "CImageLoaderBMP::loadImage: image size 1x2147483648 not supported"},
        SAbsurd{"bmp_large_without_data", createImageLoaderBMP,
                [](const testsupport::TempDir&) { return bmpHeader(30000, 30000, 32); },
                "CImageLoaderBMP::loadImage: truncated pixel data (16 of 3600000000 bytes)"},
        SAbsurd{"tga_65535_square", createImageLoaderTGA,
                [](const testsupport::TempDir&) { return tgaHeader(2, 65535, 65535, 32); },
                "CImageLoaderTGA::loadImage: image size 65535x65535 not supported"},
        SAbsurd{"tga_large_without_data", createImageLoaderTGA,
                [](const testsupport::TempDir&) { return tgaHeader(2, 40000, 40000, 16); },
                "CImageLoaderTGA::loadImage: truncated pixel data (64 of 3200000000 bytes)"},
        SAbsurd{"tga_rle_large_without_data", createImageLoaderTGA,
                [](const testsupport::TempDir&) { return tgaHeader(10, 40000, 40000, 16); },
                "CImageLoaderTGA::loadImage: truncated run-length data (64 bytes for 1600000000 "
                "pixels)"},
        SAbsurd{"png_65535_square", createImageLoaderPNG,
                [](const testsupport::TempDir& d) { return pngWithSize(d, 65535, 65535); },
                "CImageLoaderPng::loadImage: image size 65535x65535 not supported"},
        SAbsurd{"png_past_libpng_limits", createImageLoaderPNG,
                [](const testsupport::TempDir& d) { return pngWithSize(d, 0x7FFFFFFF, 2); },
                "PNG FATAL ERROR: Invalid IHDR data"},
        SAbsurd{"png_large_without_data", createImageLoaderPNG,
                [](const testsupport::TempDir& d) { return pngWithSize(d, 20000, 20000); },
                "PNG FATAL ERROR: Not enough image data"},
        SAbsurd{"jpeg_65500_square", createImageLoaderJPG,
                [](const testsupport::TempDir& d) { return jpegWithSize(d, 65500, 65500); },
                "CImageLoaderJPG::loadImage: image size 65500x65500 not supported"}),
    [](const ::testing::TestParamInfo<SAbsurd>& info) { return info.param.name; });

// The ECF_A1R5G5B5 word of a pixel.
uint16_t pixel16(const CImage& image, int x, int y)
{
    // Rows are found by pitch, not width, and the word is put together from its low byte first.
    // Nothing is checked: the image must be 16-bit and hold (x, y).
    const uint8_t* p = static_cast<const uint8_t*>(image.getData()) + y * image.getPitch() + x * 2;
    return uint16_t(p[0] | p[1] << 8);
}

// A bitmap with a palette of 0xRRGGBB entries.
std::string bmpWithPalette(int32_t width, int32_t height, int bitsPerPixel, int compression,
                           const std::vector<uint32_t>& palette, const std::string& data)
{
    // `substr` drops the 16 filler bytes, so that the palette follows the header directly. The
    // data offset then moves by 4 bytes an entry: two entries give 54 + 8 = 62.
    std::string bytes = bmpHeader(width, height, bitsPerPixel, compression).substr(0, 54);
    putLE32(bytes, 10, 54 + 4 * uint32_t(palette.size()));
    putLE32(bytes, 34, uint32_t(data.size()));
    // Entries are stored blue, green, red, zero, so 0xF80000 becomes 0, 0, 0xF8, 0. The top byte
    // of each value must be zero, because `rgb >> 16` is not masked.
    for (uint32_t rgb : palette)
        bytes += bytesOf({int(rgb & 0xFF), int(rgb >> 8 & 0xFF), int(rgb >> 16), 0});
    return bytes + data;
}

TEST(LoaderBadInput, PaletteIndicesPastThePaletteAreBlack)
{
    SWatchdog watchdog;
    LoaderPtr loader = createImageLoaderBMP();
    // Two entries, indices 0, 1, 2, 200 and 255 (one row of 5, padded to 8 bytes).
    ImagePtr image = load(*loader, bmpWithPalette(5, 1, 8, 0, {0xF80000, 0x00F800},
                                                  bytesOf({0, 1, 2, 200, 255, 0, 0, 0})));
    ASSERT_TRUE(image);
    const std::vector<uint16_t> words = {pixel16(*image, 0, 0), pixel16(*image, 1, 0),
                                         pixel16(*image, 2, 0), pixel16(*image, 3, 0),
                                         pixel16(*image, 4, 0)};
    // Each channel keeps its top 5 bits under a set alpha bit: red 0xF8 gives 31 << 10 | 0x8000 =
    // 0xFC00, and green gives 31 << 5 | 0x8000 = 0x83E0. Opaque black is therefore 0x8000, not 0.
    EXPECT_EQ(words, (std::vector<uint16_t>{0xFC00, 0x83E0, 0x8000, 0x8000, 0x8000}));

    // 4 bits, one entry: every other index is black. No palette at all: everything is.
    image = load(*loader, bmpWithPalette(4, 1, 4, 0, {0xFFFFFF}, bytesOf({0x0F, 0x70, 0, 0})));
    ASSERT_TRUE(image);
    // The high half of a byte is the left pixel, so 0x0F, 0x70 holds the indices 0, 15, 7, 0, and
    // the two outer pixels are white.
    EXPECT_EQ(pixel16(*image, 0, 0), 0xFFFF);
    EXPECT_EQ(pixel16(*image, 1, 0), 0x8000);
    EXPECT_EQ(pixel16(*image, 2, 0), 0x8000);
    EXPECT_EQ(pixel16(*image, 3, 0), 0xFFFF);
    image = load(*loader, bmpWithPalette(2, 1, 8, 0, {}, bytesOf({7, 9, 0, 0})));
    ASSERT_TRUE(image);
    EXPECT_EQ(pixel16(*image, 0, 0), 0x8000);
    EXPECT_EQ(pixel16(*image, 1, 0), 0x8000);

    // A data offset far past the header: only 256 entries are palette.
    std::vector<uint32_t> long_palette(300, 0x0000F8);
    // Entry 255 is the last that an 8-bit index can reach. It is white and the others blue, so a
    // wrong entry shows. The pixel itself lies at 54 + 4 x 300 = 1254, not right after entry 255.
    long_palette[255] = 0xF8F8F8;
    image = load(*loader, bmpWithPalette(1, 1, 8, 0, long_palette, bytesOf({255, 0, 0, 0})));
    ASSERT_TRUE(image);
    EXPECT_EQ(pixel16(*image, 0, 0), 0xFFFF);
}

TEST(LoaderBadInput, RunLengthCodesThatLeaveTheImage)
{
    SWatchdog watchdog;
    LoaderPtr loader = createImageLoaderBMP();
    std::vector<uint32_t> palette;
    // Entry i has a red of i * 8, which 5 bits reduce to i again, so the red read back from a
    // pixel is its palette index.
    for (int i = 0; i < 16; ++i)
        palette.push_back(uint32_t(i * 8) << 16);
    struct SCase {
        const char* name;
        int bitsPerPixel;
        std::string stream;
        std::vector<int> bottomRow;  // red of each pixel of the first stored row, in 5 bits
    };
    // In 8-bit streams a pair (n, v) is a run, 0 0 ends a line, 0 2 dx dy moves the position, and
    // 0 n with n above 2 starts n literal pixels. The first case writes one pixel of 3, moves by
    // 255, 255 twice, and its last run must be dropped, leaving 3, 0, 0, 0. In 4-bit runs the two
    // halves of the byte alternate, so 0x5A gives 5, 10, 5, 10.
    const SCase cases[] = {
        {"delta far past the end, then a run",
         8,
         bytesOf({1, 3, 0, 2, 255, 255, 0, 2, 255, 255, 4, 5}),
         {3, 0, 0, 0}},
        {"end of line past the last line, then a run",
         8,
         bytesOf({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 200, 1}),
         {0, 0, 0, 0}},
        {"run longer than the image", 8, bytesOf({255, 6}), {6, 6, 6, 6}},
        {"absolute run cut by the end of the file", 8, bytesOf({0, 200, 1, 2, 3}), {1, 2, 3, 0}},
        {"delta cut by the end of the file", 8, bytesOf({2, 9, 0, 2, 1}), {9, 9, 0, 0}},
        {"4-bit delta far past the end",
         4,
         bytesOf({2, 0x11, 0, 2, 255, 255, 4, 0x22}),
         {1, 1, 0, 0}},
        {"4-bit absolute run cut by the end of the file",
         4,
         bytesOf({0, 255, 0x12, 0x34}),
         {1, 2, 3, 4}},
        {"4-bit run longer than the image", 4, bytesOf({255, 0x5A}), {5, 10, 5, 10}},
    };
    for (const SCase& c : cases) {
        // Compression 1 is the 8-bit run-length form and 2 the 4-bit one. The length is the whole
        // file: 54 header bytes, 16 palette entries of 4 bytes, and the stream.
        ImagePtr image = loadExact(
            *loader,
            bmpWithPalette(4, 3, c.bitsPerPixel, c.bitsPerPixel == 8 ? 1 : 2, palette, c.stream),
            54 + 64 + c.stream.size());
        ASSERT_TRUE(image) << c.name;
        std::vector<int> bottom;
        // Row 2 is the bottom of the three rows. With a positive height a BMP stores that row
        // first, so the start of the stream lands there.
        for (int x = 0; x < 4; ++x)
            bottom.push_back(pixel16(*image, x, 2) >> 10 & 31);
        EXPECT_EQ(bottom, c.bottomRow) << c.name;
    }
}

}  // namespace
