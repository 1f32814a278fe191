// The JPEG loader against files cjpeg and ImageMagick wrote, each decoded byte for byte as
// `djpeg -nosmooth -rgb` decodes it (the same libjpeg-turbo): baseline, progressive, arithmetic,
// grey, subsampled, with restart markers, cut short; and its memory, its content test and its
// "JPEG FATAL ERROR" lines.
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

// The pixels djpeg decodes from `path` (which may be cut short: djpeg then warns and exits with
// status 2, as the loader logs a warning).
Bytes djpegPixels(const testsupport::TempDir& dir, const std::string& path, int& width, int& height)
{
    // The name is fixed, so each call in the same directory overwrites the last djpeg.ppm. That is
    // harmless because the pixels are copied into the returned Bytes before another call can run.
    const std::string ppm = dir.file("djpeg.ppm");
    const int status = testsupport::runCommand("djpeg -nosmooth -rgb -pnm -outfile " +
                                               testsupport::shellQuote(ppm) + " " +
                                               testsupport::shellQuote(path) + " 2>/dev/null");
    if (status != 0 && status != 2)
        throw std::runtime_error("djpeg failed on " + path);
    const std::string bytes = fileBytes(ppm);
    // "P6\n<width> <height>\n255\n" then the pixels.
    int maxValue = 0;
    // Filled by %n with the number of characters matched so far. sscanf does not count %n in its
    // result, so a good header still returns 3.
    int consumed = 0;
    if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &width, &height, &maxValue, &consumed) != 3 ||
        maxValue != 255)
        throw std::runtime_error("djpeg wrote no 8-bit PPM for " + path);
    // The match stops right after "255", and exactly one newline separates it from the pixels. For
    // "P6\n37 23\n255\n" consumed is 12 and the pixels start at 13. Whitespace at the end of the
    // format would also swallow leading pixel bytes that happen to look like blanks.
    return Bytes(bytes.begin() + consumed + 1, bytes.end());
}

// Decodes the same file a second time with djpeg and compares size, then pixels. The size check is
// an ASSERT, which leaves only this function: the calling test carries on after it fails.
void expectLikeDjpeg(const CImage& image, const testsupport::TempDir& dir, const std::string& path)
{
    int width = 0;
    int height = 0;
    const Bytes expected = djpegPixels(dir, path, width, height);
    // Holds for grey files too: djpeg's -rgb writes three channels for them, so the loader has to
    // expand grey to match.
    EXPECT_EQ(image.getColorFormat(), ECF_R8G8B8);
    ASSERT_EQ(image.getDimension(), talvek::core::dimension2d<int>(width, height));
    // Wrapped in EXPECT_TRUE so that a mismatch prints the path and not two whole pixel arrays.
    EXPECT_TRUE(imageBytes(image) == expected) << path << " differs from djpeg's pixels";
}

// A PPM of the fixture pattern, cjpeg's input.
std::string makePpm(const testsupport::TempDir& dir, int width, int height)
{
    return convert(dir, makeSource(dir, width, height), "-alpha off", "PPM:", "source.ppm");
}

// Runs cjpeg and returns the path of the new file. The options go to the shell unquoted so that
// "-quality 95 -sample 1x1" splits into separate arguments, while both paths are quoted. An empty
// string leaves cjpeg at its defaults.
std::string cjpeg(const testsupport::TempDir& dir, const std::string& ppm,
                  const std::string& options, const std::string& name)
{
    const std::string path = dir.file(name);
    run("cjpeg " + options + " -outfile " + testsupport::shellQuote(path) + " " +
        testsupport::shellQuote(ppm));
    return path;
}

// One encoding to try. The name becomes the suffix of the test's name, so it has to be unique in
// the list and made of letters, digits and underscores.
struct SJpegKind {
    const char* name;
    const char* options;  // cjpeg's
    int width, height;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SJpegKind. Without it a failure would print the struct's raw bytes.
void PrintTo(const SJpegKind& kind, std::ostream* out)
{
    *out << kind.name;
}

class JpegFromCjpeg : public ::testing::TestWithParam<SJpegKind> {};

TEST_P(JpegFromCjpeg, PixelsEqualDjpeg)
{
    const SJpegKind& kind = GetParam();
    testsupport::TempDir dir;
    const std::string path =
        cjpeg(dir, makePpm(dir, kind.width, kind.height), kind.options, "image.jpg");
    const std::string bytes = fileBytes(path);
    LoaderPtr loader = createImageLoaderJPG();
    EXPECT_TRUE(recognises(*loader, bytes));
    ImagePtr image = load(*loader, bytes);
    ASSERT_TRUE(image);
    expectLikeDjpeg(*image, dir, path);
}

// 37 x 23 is no multiple of a block size, so the last blocks are only partly used: with 16 x 16
// units for 4:2:0 the file holds 3 x 2 of them, covering 48 x 32. "-restart 1B" puts a restart
// marker after every unit, and "-sample 1x2" halves the chroma vertically where 2x1 halves it
// horizontally.
INSTANTIATE_TEST_SUITE_P(
    Encodings, JpegFromCjpeg,
    ::testing::Values(SJpegKind{"baseline_420", "", 37, 23},
                      SJpegKind{"quality95_444", "-quality 95 -sample 1x1", 37, 23},
                      SJpegKind{"optimized_422", "-optimize -sample 2x1", 37, 23},
                      SJpegKind{"grey", "-grayscale", 37, 23},
                      SJpegKind{"progressive", "-progressive", 37, 23},
                      SJpegKind{"arithmetic", "-arithmetic", 37, 23},
                      SJpegKind{"restart_markers", "-restart 1B", 37, 23},
                      SJpegKind{"one_pixel", "", 1, 1},
                      SJpegKind{"tall", "-progressive -sample 1x2", 9, 70}),
    [](const ::testing::TestParamInfo<SJpegKind>& info) { return info.param.name; });

class JpegLoaderTest : public ::testing::Test {
protected:
    LoaderPtr loader = createImageLoaderJPG();
    testsupport::ScopedEngineLogger logger;
    testsupport::TempDir dir;
};

TEST_F(JpegLoaderTest, FileFromImageMagick)
{
    const std::string path =
        convert(dir, makeSource(dir, 37, 23), "-alpha off -quality 80", "JPEG:", "magick.jpg");
    ImagePtr image = load(*loader, fileBytes(path));
    ASSERT_TRUE(image);
    expectLikeDjpeg(*image, dir, path);
}

TEST_F(JpegLoaderTest, FilesThatEndEarlyDecodeAsFarAsTheyGo)
{
    const std::string ppm = makePpm(dir, 64, 48);
    for (const char* options : {"", "-progressive"}) {
        const std::string whole = fileBytes(cjpeg(dir, ppm, options, "whole.jpg"));
        // Multiplying before dividing keeps the integer result exact enough: 1000 bytes are cut to
        // 600. A baseline file then lacks its lower rows, while a progressive one lacks later
        // scans and so detail.
        const std::string cut = dir.write("cut.jpg", whole.substr(0, whole.size() * 3 / 5));
        // Declared inside the loop so that the second encoding starts with an empty list of lines.
        testsupport::LogCapture log;
        ImagePtr image = load(*loader, fileBytes(cut));
        ASSERT_TRUE(image) << options;
        // Exactly one line is expected, and despite its wording the image is still returned.
        EXPECT_EQ(log.texts(),
                  std::vector<std::string>{"JPEG FATAL ERROR: Premature end of JPEG file"});
        expectLikeDjpeg(*image, dir, cut);
    }
}

TEST_F(JpegLoaderTest, ExifFilesAreRecognisedByTheirExtensionOnly)
{
    // The JFIF segment replaced by a small Exif one: the content test looks for "JFIF" only.
    const std::string jfif = fileBytes(cjpeg(dir, makePpm(dir, 16, 16), "", "jfif.jpg"));
    // A JPEG segment length is big-endian and counts its own two bytes but not the two marker
    // bytes before it. The usual JFIF length bytes 0 and 16 give 16, so the segment ends at offset
    // 4 + 16 = 20. The uint8_t casts keep a byte above 127 from turning negative.
    const size_t app0Length = size_t(uint8_t(jfif[4])) << 8 | uint8_t(jfif[5]);
    // Keeps the two start-of-image bytes, then adds an APP1 segment whose length of 8 covers 2
    // length bytes, "Exif" and two zeros, then everything after the old JFIF segment.
    const std::string exif = jfif.substr(0, 2) + bytesOf({0xFF, 0xE1, 0, 8}) + "Exif" +
                             std::string(2, '\0') + jfif.substr(4 + app0Length);
    const std::string path = dir.write("exif.jpg", exif);
    EXPECT_TRUE(recognises(*loader, jfif));
    EXPECT_FALSE(recognises(*loader, exif));
    EXPECT_TRUE(loader->isALoadableFileExtension("exif.jpg"));
    // Loading does not depend on the content test: the file refused by it two checks earlier
    // decodes normally.
    ImagePtr image = load(*loader, exif);
    ASSERT_TRUE(image);
    expectLikeDjpeg(*image, dir, path);
}

TEST_F(JpegLoaderTest, LibjpegMemoryComesFromTheEngineHooks)
{
    const std::string bytes = fileBytes(cjpeg(dir, makePpm(dir, 64, 48), "-progressive", "p.jpg"));
    {
        testsupport::TalvekAllocScope scope;
        ImagePtr image = load(*loader, bytes);
        ASSERT_TRUE(image);
        // The file copy and the image are two blocks; libjpeg's pools are the rest.
        EXPECT_GT(scope.allocationsSince(), 4);
        // The image is still held here and accounts for the one block. The file copy and all of
        // libjpeg's memory have to be back by the time load returns.
        EXPECT_EQ(scope.leakedBlocks(), 1);
    }
    // With the hooks failing after the file copy, libjpeg cannot even set up.
    testsupport::TalvekAllocScope scope;
    testsupport::LogCapture log;
    // Armed only after the file has been made and read, so that the count starts with the loader's
    // own allocations: one goes through and the next one fails.
    testsupport::failNextTalvekAllocs(1, 1);
    EXPECT_FALSE(load(*loader, bytes));
    // Case 0 is libjpeg's number for failing to allocate its memory manager, the first thing it
    // sets up.
    EXPECT_EQ(log.texts(),
              std::vector<std::string>{"JPEG FATAL ERROR: Insufficient memory (case 0)"});
    EXPECT_EQ(scope.leakedBlocks(), 0);
}

TEST_F(JpegLoaderTest, LinesForWhatItRefuses)
{
    // A valid JPEG that fails late: its header reads well, but libjpeg has no conversion from CMYK
    // to RGB.
    const std::string cmyk = fileBytes(
        convert(dir, makeSource(dir), "-alpha off -colorspace CMYK", "JPEG:", "cmyk.jpg"));
    struct SCase {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
    };
    // 0x47 0x49 are the letters "GI". The empty file gives two lines because the end of the data
    // is first reported and then replaced by an end-of-image marker, 0xff 0xd9, which is then read
    // where the start marker should be.
    const SCase cases[] = {
        {"not a jpeg", "GIF89a, say", {"JPEG FATAL ERROR: Not a JPEG file: starts with 0x47 0x49"}},
        {"empty",
         "",
         {"JPEG FATAL ERROR: Premature end of JPEG file",
          "JPEG FATAL ERROR: Not a JPEG file: starts with 0xff 0xd9"}},
        {"cmyk", cmyk, {"JPEG FATAL ERROR: Unsupported color conversion request"}},
    };
    for (const SCase& c : cases) {
        testsupport::TalvekAllocScope scope;
        testsupport::LogCapture log;
        EXPECT_FALSE(load(*loader, c.bytes)) << c.name;
        EXPECT_EQ(log.texts(), c.lines) << c.name;
        // libjpeg's errors cut decoding short, so this checks that the refusal paths release the
        // file copy and the decoder's memory as well.
        EXPECT_EQ(scope.leakedBlocks(), 0) << c.name;
    }
}

TEST_F(JpegLoaderTest, ContentAndExtensionTests)
{
    EXPECT_TRUE(recognises(*loader, bytesOf({0xFF, 0xD8, 0xFF, 0xE0, 0, 16}) + "JFIF"));
    // The four letters at offset 6 are accepted in reversed order too.
    EXPECT_TRUE(recognises(*loader, bytesOf({0xFF, 0xD8, 0xFF, 0xE0, 0, 16}) + "FIFJ"));
    // Nine bytes in all, one fewer than offset 6 plus four letters needs.
    EXPECT_FALSE(recognises(*loader, bytesOf({0xFF, 0xD8, 0xFF, 0xE0, 0, 16}) + "JFI"));
    EXPECT_FALSE(recognises(*loader, bytesOf({0xFF, 0xD8, 0xFF, 0xE1, 0, 16}) + "Exif"));
    EXPECT_FALSE(loader->isALoadableFileFormat(nullptr));
    EXPECT_TRUE(loader->isALoadableFileExtension("a.jpg"));
    EXPECT_TRUE(loader->isALoadableFileExtension("A.JPG"));
    // The extension may be followed by more text, while "a.jpeg" fails because it does not contain
    // ".jpg".
    EXPECT_TRUE(loader->isALoadableFileExtension("a.jpg.1"));
    EXPECT_FALSE(loader->isALoadableFileExtension("a.jpeg"));
    EXPECT_FALSE(loader->isALoadableFileExtension(nullptr));
}

}  // namespace
