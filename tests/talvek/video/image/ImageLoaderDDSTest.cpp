// The DDS loader against DXT1 and DXT5 files from ImageMagick and DXT2 to DXT5 and ATC files from
// the fixture script: the blocks of every level are the file's bytes, at the offsets the format
// sizes give; and the headers it refuses, with and without their lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImageLoaderTestSupport.h"
#include "talvek/video/pixel_format.h"
#include "testsupport/LogCapture.h"
#include "testsupport/talvek/ScopedEngineLogger.h"

using namespace imagetest;
using namespace talvek::video;

namespace {

// Header fields, as file offsets (the header starts after the 4-byte magic).
constexpr size_t kFlags = 8;
constexpr size_t kHeight = 12;
// Depth counts only together with the depth flag in the header flags; the refusal test checks both
// combinations.
constexpr size_t kDepth = 24;
constexpr size_t kMipMapCount = 28;
constexpr size_t kPixelFormatFlags = 80;
constexpr size_t kFourCC = 84;
// The 4-byte magic and the 124-byte header put the first block at 128.
constexpr size_t kDataOffset = 128;

// The image holds the file's blocks from offset 128 and a level pointer for every further
// level, each after the sizes of the levels before it.
void expectBlocksOfFile(const CImage& image, const std::string& bytes, uint32_t levels)
{
    // Expects a file of at least 128 bytes, since `substr` throws when the start lies past the
    // end.
    const std::string blocks = bytes.substr(kDataOffset);
    ASSERT_EQ(image.getImageDataSizeInBytes(), blocks.size());
    EXPECT_TRUE(imageBytes(image) == Bytes(blocks.begin(), blocks.end()));
    // The image counts the levels after level 0, while `levels` includes it, so a file with one
    // level gives 0 and no pointer array at all.
    ASSERT_EQ(image.getMipMapCount(), levels - 1);
    if (levels == 1) {
        EXPECT_EQ(image.getMipMapsData(), nullptr);
        return;
    }
    const uint8_t* data = static_cast<const uint8_t*>(image.getData());
    size_t offset = 0;
    for (uint32_t level = 1; level < levels; ++level) {
        // Adds the size of the level before, so level 1 starts where level 0 ends. For DXT1 at 8x8
        // the levels take 32, 8 and 8 bytes, which puts level 1 at 32 and level 2 at 40.
        offset += pixel_format::computeMipmapSizeInBytes(
            image.getColorFormat(), uint32_t(image.getDimension().Width),
            uint32_t(image.getDimension().Height), uint8_t(level - 1), false);
        EXPECT_EQ(image.getMipMapsData()[level - 1], data + offset) << "level " << level;
    }
    // The array ends with a null pointer after its `levels - 1` entries.
    EXPECT_EQ(image.getMipMapsData()[levels - 1], nullptr);
}

// One file and what the loader should make of it. `fourCC` is what the file says and `format` what
// the image reports; they differ for DXT2 and DXT4, which load as ECF_DXT3 and ECF_DXT5.
struct SDdsKind {
    const char* name;
    const char* tool;       // "convert" or "script"
    const char* arguments;  // convert options or script arguments
    const char* fourCC;
    E_COLOR_FORMAT format;
    int width, height;
    uint32_t levels;
    const char* line;  // what the loader logs, or "" for nothing
};

void PrintTo(const SDdsKind& kind, std::ostream* out)
{
    *out << kind.name;
}

class DdsFromTools : public ::testing::TestWithParam<SDdsKind> {};

TEST_P(DdsFromTools, BlocksAreTheFilesBytes)
{
    const SDdsKind& kind = GetParam();
    testsupport::TempDir dir;
    // Any tool name other than "convert" goes to the fixture script.
    const std::string path = std::string(kind.tool) == "convert"
                                 ? convert(dir, makeSource(dir, kind.width, kind.height),
                                           kind.arguments, "DDS:", "image.dds")
                                 : makeFixture(dir, "image.dds", kind.arguments);
    const std::string bytes = fileBytes(path);
    // These two checks are on the tool's output, not the loader: a tool that chose another format
    // or number of levels would make the rest meaningless. A mip count of 0 in the header means
    // one level, hence the maximum with 1.
    ASSERT_EQ(bytes.substr(kFourCC, 4), kind.fourCC);
    ASSERT_EQ(std::max<uint32_t>(getLE32(bytes, kMipMapCount), 1), kind.levels);

    LoaderPtr loader = createImageLoaderDDS();
    testsupport::ScopedEngineLogger logger;
    // The capture starts before `recognises`, so a line logged by the format test would break the
    // exact comparison at the end as well.
    testsupport::LogCapture log;
    EXPECT_TRUE(recognises(*loader, bytes));
    ImagePtr image = load(*loader, bytes);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getColorFormat(), kind.format);
    // The size stays the one in the header and is not rounded up to whole 4x4 blocks: 19x7 remains
    // 19x7, though its blocks cover 20x8.
    EXPECT_EQ(image->getDimension(), talvek::core::dimension2d<int>(kind.width, kind.height));
    expectBlocksOfFile(*image, bytes, kind.levels);
    EXPECT_EQ(log.texts(),
              *kind.line ? std::vector<std::string>{kind.line} : std::vector<std::string>{});
}

// A full chain for 32x16 has 6 levels, since the longer side halves from 32 down to 1.
// `dds:mipmaps=1` asks for one level beyond level 0, which makes 2.
INSTANTIATE_TEST_SUITE_P(
    FourCCs, DdsFromTools,
    ::testing::Values(
        // ImageMagick makes mip levels for power-of-two sizes only.
        SDdsKind{"magick_dxt1_chain", "convert", "-alpha off -define dds:compression=dxt1", "DXT1",
                 ECF_DXT1, 32, 16, 6, "DDS : ECF_DXT1 format"},
        SDdsKind{"magick_dxt1_two_levels", "convert",
                 "-alpha off -define dds:compression=dxt1 -define dds:mipmaps=1", "DXT1", ECF_DXT1,
                 32, 16, 2, "DDS : ECF_DXT1 format"},
        SDdsKind{"magick_dxt1_odd_size", "convert", "-alpha off -define dds:compression=dxt1",
                 "DXT1", ECF_DXT1, 19, 7, 1, "DDS : ECF_DXT1 format"},
        SDdsKind{"magick_dxt5_chain", "convert", "-define dds:compression=dxt5", "DXT5", ECF_DXT5,
                 64, 32, 7, "DDS : ECF_DXT5 format"},
        SDdsKind{"magick_dxt5_odd_size", "convert", "-define dds:compression=dxt5", "DXT5",
                 ECF_DXT5, 37, 23, 1, "DDS : ECF_DXT5 format"},
        SDdsKind{"script_dxt2", "script", "dds DXT2 19 7 3", "DXT2", ECF_DXT3, 19, 7, 3,
                 "DDS : ECF_DXT3 format"},
        SDdsKind{"script_dxt3", "script", "dds DXT3 64 8 7", "DXT3", ECF_DXT3, 64, 8, 7,
                 "DDS : ECF_DXT3 format"},
        SDdsKind{"script_dxt4", "script", "dds DXT4 8 8 4", "DXT4", ECF_DXT5, 8, 8, 4,
                 "DDS : ECF_DXT5 format"},
        // 8 × 8 with three levels: 32 + 8 + 8 bytes.
        SDdsKind{"script_dxt1_8x8", "script", "dds DXT1 8 8 3", "DXT1", ECF_DXT1, 8, 8, 3,
                 "DDS : ECF_DXT1 format"},
        // Mip-map count 1: level 0 only.
        SDdsKind{"script_dxt1_count_one", "script", "dds DXT1 8 8 1", "DXT1", ECF_DXT1, 8, 8, 1,
                 "DDS : ECF_DXT1 format"},
        SDdsKind{"script_atc", "script", "dds 'ATC ' 16 16 5", "ATC ", ECF_ATC, 16, 16, 5, ""},
        SDdsKind{"script_atca", "script", "dds ATCA 20 12 2", "ATCA", ECF_ATCA, 20, 12, 2, ""},
        SDdsKind{"script_atci", "script", "dds ATCI 4 4 0", "ATCI", ECF_ATCI, 4, 4, 1, ""}),
    [](const ::testing::TestParamInfo<SDdsKind>& info) { return info.param.name; });

class DdsLoaderTest : public ::testing::Test {
protected:
    LoaderPtr loader = createImageLoaderDDS();
    testsupport::ScopedEngineLogger logger;
    testsupport::TempDir dir;
};

TEST_F(DdsLoaderTest, FormatLinesAreInformation)
{
    const std::string bytes = fileBytes(makeFixture(dir, "a.dds", "dds DXT5 8 8 1"));
    // With the threshold at warning, information lines are dropped. The load must still succeed,
    // so that the empty log is not just the result of a refused file.
    logger.logger()->setLogLevel(talvek::ELL_WARNING);
    testsupport::LogCapture log;
    EXPECT_TRUE(load(*loader, bytes));
    EXPECT_EQ(log.count(), 0u);
}

TEST_F(DdsLoaderTest, HeadersItRefuses)
{
    // The file is 128 header bytes and 168 bytes of blocks: 128 + 32 + 8 for the levels 16, 8 and
    // 4.
    const std::string good = fileBytes(makeFixture(dir, "a.dds", "dds DXT1 16 16 3"));
    // Changes one 32-bit field in a fresh copy, so the cases do not affect each other.
    auto patched = [&](size_t offset, uint32_t value) {
        std::string bytes = good;
        putLE32(bytes, offset, value);
        return bytes;
    };
    std::string volume = patched(kDepth, 4);
    // The flag is added to those already set, because losing a required one would have the file
    // refused for that reason and without the volume line.
    putLE32(volume, kFlags, getLE32(good, kFlags) | 0x800000);
    struct SCase {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
    };
    // An empty list means that the file is refused silently. Flags 0x7 lack the pixel format bit
    // 0x1000, and 0x1006 lacks the capabilities bit 0x1. Cutting at 100 bytes leaves 96 after the
    // magic. A 16x16 image has five levels, so 6 is the first count too many. The size and level
    // checks come after the format line, so their cases expect two lines.
    const SCase cases[] = {
        {"header size", patched(4, 128), {}},
        {"no pixel format flag", patched(kFlags, 0x7), {}},
        {"no capabilities flag", patched(kFlags, 0x1006), {}},
        {"unknown FourCC", patched(kFourCC, 0x30315844 /* "DX10" */), {}},
        {"volume", volume, {"UNSUPORTED DDS FORMAT TEXTURE"}},
        {"no FourCC", patched(kPixelFormatFlags, 0x40), {"UNKNOWN DDS FORMAT TEXTURE"}},
        {"short header",
         good.substr(0, 100),
         {"CImageLoaderDDS::loadImage: truncated header (96 of 124 bytes)"}},
        {"short blocks",
         good.substr(0, good.size() - 1),
         {"DDS : ECF_DXT1 format",
          "CImageLoaderDDS::loadImage: truncated pixel data (167 of 168 bytes)"}},
        {"levels past 1x1",
         patched(kMipMapCount, 6),
         {"DDS : ECF_DXT1 format", "CImageLoaderDDS::loadImage: 6 mip levels for a 16x16 image"}},
        {"zero height",
         patched(kHeight, 0),
         {"DDS : ECF_DXT1 format", "CImageLoaderDDS::loadImage: image size 16x0 not supported"}},
    };
    for (const SCase& c : cases) {
        // A new capture for each case keeps the lines of earlier cases out of the comparison.
        testsupport::LogCapture log;
        EXPECT_FALSE(load(*loader, c.bytes)) << c.name;
        EXPECT_EQ(log.texts(), c.lines) << c.name;
    }
    // A depth without the depth flag is not a volume.
    EXPECT_TRUE(load(*loader, patched(kDepth, 4)));
}

TEST_F(DdsLoaderTest, ContentAndExtensionTests)
{
    // Three bytes are enough for the content test, and what follows them does not matter; the
    // letters must be upper case.
    EXPECT_TRUE(recognises(*loader, "DDS"));
    EXPECT_TRUE(recognises(*loader, "DDS |"));
    EXPECT_FALSE(recognises(*loader, "DD"));
    EXPECT_FALSE(recognises(*loader, "dds "));
    EXPECT_FALSE(loader->isALoadableFileFormat(nullptr));
    EXPECT_TRUE(loader->isALoadableFileExtension("a.dds"));
    // The extension may be followed by another one, but its case must match.
    EXPECT_TRUE(loader->isALoadableFileExtension("a.dds.gz"));
    EXPECT_FALSE(loader->isALoadableFileExtension("a.DDS"));
    EXPECT_FALSE(loader->isALoadableFileExtension(nullptr));
}

}  // namespace
