// The PNG loader against every colour type at every bit depth libpng allows, with and without a
// transparency chunk (written by the fixture script), interlaced and Pillow-written files, all
// compared with ImageMagick's decoding; and its "LOAD PNG" and "PNG FATAL ERROR" lines.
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

// One PNG variant. colorType holds the number from the PNG header: 0 grey, 2 RGB, 3 palette, 4
// grey with alpha, 6 RGBA. transparency asks for a tRNS chunk.
struct SPngKind {
    int colorType;
    int bitDepth;
    bool transparency;
};

std::string kindName(const SPngKind& kind)
{
    // Indexed by colour type, so it must be 0 to 6; PNG defines no types 1 and 5, hence the empty
    // entries. {3, 4, true} becomes "palette4_trns". These strings also name the tests, so two
    // equal rows in the list would clash.
    static const char* const names[] = {"gray", "", "rgb", "palette", "gray_alpha", "", "rgba"};
    return std::string(names[kind.colorType]) + std::to_string(kind.bitDepth) +
           (kind.transparency ? "_trns" : "");
}

void PrintTo(const SPngKind& kind, std::ostream* out)
{
    *out << kindName(kind);
}

class PngEveryKind : public ::testing::TestWithParam<SPngKind> {};

TEST_P(PngEveryKind, PixelsMatchImageMagick)
{
    const SPngKind& kind = GetParam();
    testsupport::TempDir dir;
    const std::string path =
        makeFixture(dir, "image.png",
                    "png " + std::to_string(kind.colorType) + " " + std::to_string(kind.bitDepth) +
                        (kind.transparency ? " trns" : ""));
    // Checks the fixture with a separate tool before the loader sees it, so a malformed file is
    // not mistaken for a loader fault.
    run("pngcheck -q " + testsupport::shellQuote(path));
    const std::string bytes = fileBytes(path);

    LoaderPtr loader = createImageLoaderPNG();
    EXPECT_TRUE(recognises(*loader, bytes));
    ImagePtr image = load(*loader, bytes);
    ASSERT_TRUE(image);
    // Types 4 and 6 carry an alpha channel, and a tRNS chunk supplies alpha to the others. So {2,
    // 8, true} must load as RGBA and {3, 8, false} as RGB.
    const bool alpha = kind.colorType == 4 || kind.colorType == 6 || kind.transparency;
    EXPECT_EQ(image->getColorFormat(), alpha ? ECF_R8G8B8A8 : ECF_R8G8B8);
    // With a width of 19 the low depths do not fill their last byte: at 1 bit a row takes 3 bytes,
    // of which 5 bits are unused and must not become pixels.
    EXPECT_EQ(image->getDimension(), talvek::core::dimension2d<int>(19, 7));
    expectPixelsLikeMagick(*image, path);
}

// The gaps follow PNG's rules: palettes stop at 8 bits, types 2, 4 and 6 exist only at 8 and 16,
// and tRNS is not allowed where there is already an alpha channel.
INSTANTIATE_TEST_SUITE_P(
    ColourTypesAndDepths, PngEveryKind,
    ::testing::Values(SPngKind{0, 1, false}, SPngKind{0, 2, false}, SPngKind{0, 4, false},
                      SPngKind{0, 8, false}, SPngKind{0, 16, false}, SPngKind{0, 2, true},
                      SPngKind{0, 8, true}, SPngKind{0, 16, true}, SPngKind{4, 8, false},
                      SPngKind{4, 16, false}, SPngKind{3, 1, false}, SPngKind{3, 2, false},
                      SPngKind{3, 4, false}, SPngKind{3, 8, false}, SPngKind{3, 1, true},
                      SPngKind{3, 2, true}, SPngKind{3, 4, true}, SPngKind{3, 8, true},
                      SPngKind{2, 8, false}, SPngKind{2, 16, false}, SPngKind{2, 8, true},
                      SPngKind{2, 16, true}, SPngKind{6, 8, false}, SPngKind{6, 16, false}),
    [](const ::testing::TestParamInfo<SPngKind>& info) { return kindName(info.param); });

class PngLoaderTest : public ::testing::Test {
protected:
    LoaderPtr loader = createImageLoaderPNG();
    testsupport::ScopedEngineLogger logger;
    testsupport::TempDir dir;
};

TEST_F(PngLoaderTest, InterlacedAndToolWrittenFiles)
{
    const std::string source = makeSource(dir, 37, 23);
    const std::string interlaced = convert(dir, source, "-interlace PNG", "PNG32:", "adam7.png");
    // Byte 28 is the interlace method: 8 signature bytes, 4 of length, 4 of chunk type, 8 of width
    // and height, then depth, colour type, compression and filter. A value of 1 means Adam7.
    // Without this check the test could pass on a file that is not interlaced.
    ASSERT_EQ(fileBytes(interlaced)[28], 1) << "not interlaced";
    const std::string palette = dir.file("palette.png");
    // transparency=3 makes palette entry 3 transparent through a tRNS chunk, which is why this
    // file is expected as RGBA. Both paths go unescaped into Python's single quotes, so they must
    // not contain a quote.
    run(std::string(testsupport::kPython) + " -c \"from PIL import Image; Image.open('" + source +
        "').convert('RGB').quantize(20).save('" + palette + "', transparency=3)\"");
    const std::string grayAlpha = dir.file("la.png");
    run(std::string(testsupport::kPython) + " -c \"from PIL import Image; Image.open('" + source +
        "').convert('LA').save('" + grayAlpha + "')\"");
    const std::string rgb = convert(dir, source, "-alpha off", "PNG24:", "rgb.png");
    for (const std::string& path : {interlaced, palette, grayAlpha, rgb}) {
        ImagePtr image = load(*loader, fileBytes(path));
        ASSERT_TRUE(image) << path;
        EXPECT_EQ(image->getColorFormat(), path == rgb ? ECF_R8G8B8 : ECF_R8G8B8A8) << path;
        expectPixelsLikeMagick(*image, path);
    }
}

TEST_F(PngLoaderTest, SixteenBitSamplesKeepTheirHighByte)
{
    // ImageMagick rounds 16-bit samples when it reduces them to 8 bits; libpng keeps the high
    // byte. The fixture's 16-bit samples vary in the low byte, so the comparison with
    // ImageMagick's 16-bit values shows which one the loader does.
    const std::string path = makeFixture(dir, "gray16.png", "png 0 16");
    ImagePtr image = load(*loader, fileBytes(path));
    ASSERT_TRUE(image);
    // Four 16-bit values per pixel, so the grey sample of pixel i is at i * 4, while the loader's
    // RGB bytes for it start at i * 3.
    const std::vector<uint16_t> magick = magickRGBA16(path);
    int rounded = 0;
    for (size_t i = 0; i < 19 * 7; ++i) {
        const uint16_t sample = magick[i * 4];
        EXPECT_EQ(static_cast<const uint8_t*>(image->getData())[i * 3], sample >> 8);
        // Counts the samples for which rounding would give another byte. For 255 the high byte is
        // 0, but (255 * 255 + 32767) / 65535 is 1. The product is computed in int and stays below
        // 17 million, so it cannot overflow.
        rounded += (sample >> 8) != (sample * 255 + 32767) / 65535;
    }
    // If the fixture held only samples on which both methods agree, the loop above would prove
    // nothing.
    EXPECT_GT(rounded, 0) << "no sample tells the two reductions apart";
}

TEST_F(PngLoaderTest, LinesForWhatItRefuses)
{
    const std::string good = fileBytes(makeFixture(dir, "good.png", "png 2 8"));
    std::string badCrc = good;
    // Offset 29 follows 8 signature bytes, 4 of length, 4 of type and 13 of header data. The
    // header fields stay intact, so only the checksum can cause the refusal.
    badCrc[29] ^= 1;  // the IHDR chunk's CRC
    std::string notPng = good;
    notPng[1] = 'X';
    struct SCase {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
    };
    // Five bytes are fewer than the 8-byte signature. Forty bytes hold the signature and the
    // 25-byte IHDR chunk, then stop inside the next chunk's 8-byte start. The last 12 bytes are
    // the whole IEND chunk, so a file with all its pixels but no end is refused too.
    const SCase cases[] = {
        {"short", good.substr(0, 5), {"LOAD PNG: can't read file\n: x.png"}},
        {"not a png", notPng, {"LOAD PNG: not really a png\n: x.png"}},
        {"bad crc", badCrc, {"PNG FATAL ERROR: IHDR: CRC error"}},
        {"cut after the header", good.substr(0, 40), {"PNG FATAL ERROR: Read Error"}},
        {"no end chunk", good.substr(0, good.size() - 12), {"PNG FATAL ERROR: Read Error"}},
    };
    for (const SCase& c : cases) {
        testsupport::LogCapture log;
        // The name matters here: the "LOAD PNG" lines end with it, while the "PNG FATAL ERROR"
        // lines do not carry it.
        EXPECT_FALSE(load(*loader, c.bytes, "x.png")) << c.name;
        EXPECT_EQ(log.texts(), c.lines) << c.name;
    }
}

TEST_F(PngLoaderTest, AllocationFailuresAreReported)
{
    const std::string good = fileBytes(makeFixture(dir, "good.png", "png 6 8"));
    {
        testsupport::TalvekAllocScope scope;
        testsupport::LogCapture log;
        // Set after the fixture has been read, so the first allocation to fail is the loader's
        // own.
        testsupport::failNextTalvekAllocs(1);
        EXPECT_FALSE(load(*loader, good, "x.png"));
        // An ASSERT because the next line indexes the second entry. Only that entry's text is
        // checked.
        ASSERT_EQ(log.count(), 2u);
        EXPECT_EQ(log.texts()[1], "LOAD PNG: Internal PNG create image struct failure\n: x.png");
        EXPECT_EQ(scope.leakedBlocks(), 0);
    }
    {
        testsupport::TalvekAllocScope scope;
        testsupport::LogCapture log;
        // One allocation goes through and the second fails, which moves the failure on to the row
        // pointers. What was already allocated must be released, as the leak check below demands.
        testsupport::failNextTalvekAllocs(1, 1);
        EXPECT_FALSE(load(*loader, good, "x.png"));
        EXPECT_EQ(log.texts(), std::vector<std::string>{
                                   "LOAD PNG: Internal PNG create row pointers failure\n: x.png"});
        EXPECT_EQ(scope.leakedBlocks(), 0);
    }
}

TEST_F(PngLoaderTest, ContentAndExtensionTests)
{
    const std::string good = fileBytes(makeFixture(dir, "good.png", "png 0 8"));
    // The 8-byte signature alone is enough, and one byte less is not.
    EXPECT_TRUE(recognises(*loader, good.substr(0, 8)));
    EXPECT_FALSE(recognises(*loader, good.substr(0, 7)));
    EXPECT_FALSE(recognises(*loader, "GIF89a.."));
    EXPECT_FALSE(loader->isALoadableFileFormat(nullptr));
    EXPECT_TRUE(loader->isALoadableFileExtension("a/b.png"));
    EXPECT_TRUE(loader->isALoadableFileExtension("b.x.PNG"));
    // Here the extension has to end the name, unlike in the JPEG and TGA loaders, which accept
    // text after it.
    EXPECT_FALSE(loader->isALoadableFileExtension("b.png.bak"));
    // All lower or all upper case is accepted, a mixture is not.
    EXPECT_FALSE(loader->isALoadableFileExtension("b.Png"));
    EXPECT_FALSE(loader->isALoadableFileExtension("png"));
    EXPECT_FALSE(loader->isALoadableFileExtension(nullptr));
}

}  // namespace
