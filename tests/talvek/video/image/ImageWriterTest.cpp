// The TGA, PNG and JPEG writers: exact TGA bytes, PNG files that ImageMagick reads back as the
// source and pngcheck accepts, JPEG files that djpeg decodes close to the source, the choice of
// writer by extension, short writes and failed allocations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "talvek/video/image/IImageWriter.h"
#include "testsupport/LogCapture.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"
#include "testsupport/talvek/CMemoryWriteFile.h"
#include "testsupport/talvek/ScopedEngineLogger.h"
#include "testsupport/talvek/TestTalvekAlloc.h"

using namespace talvek;
using namespace talvek::video;

namespace {

using Bytes = std::vector<uint8_t>;
using ImagePtr = boost::intrusive_ptr<CImage>;
using WriterPtr = boost::intrusive_ptr<IImageWriter>;

// Debian's ImageMagick itself.
const std::string kConvert = "/usr/bin/convert";

using testsupport::CMemoryWriteFile;

// Wraps raw pixels, rows packed without padding, in an image of the given format. The caller must
// pass exactly as many bytes as the image holds: the size check records a failure but does not
// stop the copy after it.
ImagePtr makeImage(E_COLOR_FORMAT format, int width, int height, const Bytes& bytes)
{
    ImagePtr image(new CImage(format, core::dimension2d<int>(width, height)));
    EXPECT_EQ(image->getImageDataSizeInBytes(), bytes.size());
    std::memcpy(image->getData(), bytes.data(), bytes.size());
    return image;
}

// Seeded pseudo-random bytes, for pixels that cover every bit.
Bytes noise(size_t count, uint32_t seed)
{
    Bytes bytes(count);
    for (uint8_t& b : bytes) {
        // A linear congruential step that wraps modulo 2^32. The low bits of such a generator
        // repeat after short periods, so the pixels take the top byte. The same seed gives the
        // same bytes, which keeps a failure repeatable.
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(seed >> 24);
    }
    return bytes;
}

// The RGBA bytes a format's pixel stands for in the PNG: channels widened as the writer's
// converters do (16-bit alpha-less red and blue shifted, A1R5G5B5 replicated).
Bytes expectedRgba(E_COLOR_FORMAT format, const Bytes& pixels)
{
    Bytes rgba;
    auto push = [&](uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
        rgba.insert(rgba.end(), {static_cast<uint8_t>(r), static_cast<uint8_t>(g),
                                 static_cast<uint8_t>(b), static_cast<uint8_t>(a)});
    };
    // Fills the three new low bits with the channel's own top bits, so that the range ends stay
    // exact: 0 stays 0, 16 becomes 128 + 4 = 132 and 31 becomes 248 + 7 = 255.
    auto widen = [](uint32_t v) { return v << 3 | v >> 2; };
    switch (format) {
    case ECF_R5G6B5:
        for (size_t i = 0; i < pixels.size(); i += 2) {
            const uint32_t v = pixels[i] | pixels[i + 1] << 8;
            // Plain shifts leave the low bits zero, so white (0xFFFF) comes out as 248, 252, 248
            // and not as 255 three times.
            push((v >> 11) << 3, (v >> 5 & 63) << 2, (v & 31) << 3, 255);
        }
        break;
    case ECF_A1R5G5B5:
        for (size_t i = 0; i < pixels.size(); i += 2) {
            const uint32_t v = pixels[i] | pixels[i + 1] << 8;
            push(widen(v >> 10 & 31), widen(v >> 5 & 31), widen(v & 31), (v & 0x8000) ? 255 : 0);
        }
        break;
    case ECF_R8G8B8:
        for (size_t i = 0; i < pixels.size(); i += 3) {
            push(pixels[i], pixels[i + 1], pixels[i + 2], 255);
        }
        break;
    case ECF_A8R8G8B8:
        for (size_t i = 0; i < pixels.size(); i += 4) {
            // The 32-bit value lies in memory low byte first, as blue, green, red, alpha, hence
            // the swapped indices.
            push(pixels[i + 2], pixels[i + 1], pixels[i], pixels[i + 3]);
        }
        break;
    default:
        // ECF_R8G8B8A8 is already in the order wanted. A format without a case of its own would
        // also pass through unchanged, so a new one needs its own conversion here.
        rgba = pixels;
    }
    return rgba;
}

// Turns the characters of a command's output into unsigned bytes, so that values from 0x80 up
// compare as 128 to 255 whatever the sign of char.
Bytes toBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// Gives each test its own allocation count, engine logger, log capture and temporary directory.
// Members are constructed in the order declared and destroyed in reverse, so the allocation scope
// is set up before the others and outlives them.
class ImageWriterTest : public ::testing::Test {
protected:
    testsupport::TalvekAllocScope m_allocations;
    testsupport::ScopedEngineLogger m_logger;
    testsupport::LogCapture m_log;
    testsupport::TempDir m_dir;

    void TearDown() override
    {
        // Runs once the test body has returned, when its local images, writers and files have been
        // destroyed. A block still counted here was therefore not given back, also on the paths
        // where a write failed.
        EXPECT_EQ(m_allocations.leakedBlocks(), 0) << "the writers leaked memory";
    }

    // Returns the path of the file written. Loops pass the same name in every round, so a file has
    // to be read back before the next round saves over it.
    std::string save(const std::string& name, const Bytes& bytes) const
    {
        return m_dir.write(name, bytes);
    }

    // What ImageMagick reads from a file, as 8-bit RGBA.
    static Bytes readBackRgba(const std::string& path)
    {
        // The raw rgba output has no header: four bytes a pixel, top row first, which is the
        // layout expectedRgba builds.
        return toBytes(testsupport::commandOutput(kConvert + " " + testsupport::shellQuote(path) +
                                                  " -depth 8 rgba:-"));
    }
};

// The formats that the round-trip tests of all three writers loop over. An addition needs a case
// in expectedRgba and, if it has 16 bits, a look at the tolerance and mask used below.
const E_COLOR_FORMAT kWritableFormats[] = {ECF_R5G6B5, ECF_A1R5G5B5, ECF_R8G8B8, ECF_A8R8G8B8,
                                           ECF_R8G8B8A8};

// --- Extensions ---

TEST_F(ImageWriterTest, ExtensionsDecideWhichWriterTakesAName)
{
    const WriterPtr jpg = createImageWriterJPG();
    const WriterPtr tga = createImageWriterTGA();
    const WriterPtr png = createImageWriterPNG();
    // The factory hands over an object whose single reference is the one held by this pointer, so
    // it is freed with the pointer.
    EXPECT_EQ(jpg->getReferenceCount(), 1);
    struct SCase {
        const char* name;
        bool jpg, tga, png;
    };
    // The table pins two different rules. The JPEG writer wants its extension at the end of the
    // name, in all lower or all upper case, so x.Jpg is refused. The TGA and PNG writers also
    // accept theirs in the middle, which is why x.png.tga is taken by both.
    const SCase cases[] = {
        {"x.jpg", true, false, false},         {"x.jpeg", true, false, false},
        {"x.JPG", true, false, false},         {"x.JPEG", true, false, false},
        {"x.Jpg", false, false, false},        {"x.jpeg.bak", false, false, false},
        {"dir.jpg/file", false, false, false}, {"x.tga", false, true, false},
        {"x.TGA", false, true, false},         {"x.tga.bak", false, true, false},
        {"x.png", false, false, true},         {"x.PNG", false, false, true},
        {"x.png.old", false, false, true},     {"x.jpg.png", false, false, true},
        {"x.png.tga", false, true, true},      {"x.bmp", false, false, false},
        {"png", false, false, false},          {"", false, false, false},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(jpg->isAWriteableFileExtension(c.name), c.jpg) << c.name;
        EXPECT_EQ(tga->isAWriteableFileExtension(c.name), c.tga) << c.name;
        EXPECT_EQ(png->isAWriteableFileExtension(c.name), c.png) << c.name;
    }
    for (const WriterPtr& writer : {jpg, tga, png}) {
        EXPECT_FALSE(writer->isAWriteableFileExtension(nullptr));
    }
}

TEST_F(ImageWriterTest, TheFirstWriterThatTakesTheNameWritesTheFile)
{
    // The texture manager's order.
    const WriterPtr writers[] = {createImageWriterJPG(), createImageWriterTGA(),
                                 createImageWriterPNG()};
    const ImagePtr image = makeImage(ECF_R8G8B8, 4, 4, noise(48, 7));
    struct SCase {
        const char* name;
        const char* magic;  // the file's first bytes, or null for no writer
    };
    // The names with two extensions show that order matters: shot.png.tga suits both TGA and PNG
    // and goes to TGA, which is asked first, while shot.jpeg.png is refused by the JPEG writer and
    // reaches PNG.
    const SCase cases[] = {
        {"shot.jpg", "\xFF\xD8\xFF"}, {"shot.JPEG", "\xFF\xD8\xFF"}, {"shot.tga", "\0\0\2"},
        {"shot.png", "\x89PNG"},      {"shot.png.tga", "\0\0\2"},    {"shot.jpeg.png", "\x89PNG"},
        {"shot.bmp", nullptr},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CMemoryWriteFile file(SIZE_MAX, c.name);
        bool written = false;
        for (const WriterPtr& writer : writers) {
            // A writer that accepts the name but fails to write does not end the search; the next
            // one that accepts the name is tried on the same file.
            if (writer->isAWriteableFileExtension(c.name) && writer->writeImage(&file, image, 0)) {
                written = true;
                break;
            }
        }
        EXPECT_EQ(written, c.magic != nullptr);
        if (c.magic) {
            // The TGA magic starts with a zero byte, where strlen would stop at once and the
            // comparison would pass on no bytes at all, so its length of 3 is given by hand.
            const size_t length = c.magic[0] ? std::strlen(c.magic) : 3;
            ASSERT_GE(file.bytes().size(), length);
            EXPECT_EQ(Bytes(file.bytes().begin(), file.bytes().begin() + length),
                      Bytes(c.magic, c.magic + length));
        }
    }
}

// --- TGA ---

Bytes tgaFile(uint16_t width, uint16_t height, uint8_t depth, uint8_t descriptor, const Bytes& rows)
{
    // The first 12 of the 18 header bytes. The 2 in the third byte marks uncompressed true colour;
    // the zeros mean no image ID, no colour map and an origin of 0, 0.
    Bytes bytes = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    bytes.insert(bytes.end(), {static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8),
                               static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8),
                               depth, descriptor});
    bytes.insert(bytes.end(), rows.begin(), rows.end());
    // Eight zero bytes for the two absent area offsets, sixteen for the signature, then the full
    // stop and the literal's own terminating zero: 8 + 16 + 1 + 1 = 26, so the array has to be
    // exactly this long.
    const char footer[26] = "\0\0\0\0\0\0\0\0TRUEVISION-XFILE.";
    bytes.insert(bytes.end(), footer, footer + 26);
    return bytes;
}

TEST_F(ImageWriterTest, TgaBytesAreExactInEveryFormat)
{
    struct SCase {
        E_COLOR_FORMAT format;
        Bytes pixels;  // 2 × 1
        uint8_t depth, descriptor;
        Bytes rows;
    };
    // In the descriptor, 0x20 says that the top row comes first and the low four bits count the
    // alpha bits: 0x21 has one, 0x28 eight, 0x20 none. In the first row 0xF800 becomes 0x8000 | 31
    // << 10 = 0xFC00, stored as 00 FC, and 0x07E0 becomes 0x83E0, stored as E0 83.
    const SCase cases[] = {
        // Red and green 0x07E0: the alpha bit set, green's top five bits kept.
        {ECF_R5G6B5, {0x00, 0xF8, 0xE0, 0x07}, 16, 0x21, {0x00, 0xFC, 0xE0, 0x83}},
        {ECF_A1R5G5B5, {0x34, 0x12, 0x78, 0xD6}, 16, 0x21, {0x34, 0x12, 0x78, 0xD6}},
        // Red, green, blue become blue, green, red.
        {ECF_R8G8B8, {1, 2, 3, 4, 5, 6}, 24, 0x20, {3, 2, 1, 6, 5, 4}},
        {ECF_A8R8G8B8, {1, 2, 3, 4, 5, 6, 7, 8}, 32, 0x28, {1, 2, 3, 4, 5, 6, 7, 8}},
        {ECF_R8G8B8A8, {1, 2, 3, 4, 5, 6, 7, 8}, 32, 0x28, {3, 2, 1, 4, 7, 6, 5, 8}},
    };
    const WriterPtr writer = createImageWriterTGA();
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.format);
        CMemoryWriteFile file;
        EXPECT_TRUE(writer->writeImage(&file, makeImage(c.format, 2, 1, c.pixels), 0));
        EXPECT_EQ(file.bytes(), tgaFile(2, 1, c.depth, c.descriptor, c.rows));
    }

    // 2 × 2 ECF_A8R8G8B8: 18 + 16 + 26 bytes.
    CMemoryWriteFile file;
    // Two rows of different bytes show what one row cannot: that the rows follow each other top
    // first and without padding.
    const Bytes pixels = noise(16, 3);
    EXPECT_TRUE(writer->writeImage(&file, makeImage(ECF_A8R8G8B8, 2, 2, pixels), 0));
    EXPECT_EQ(file.bytes(), tgaFile(2, 2, 32, 0x28, pixels));
    EXPECT_EQ(file.bytes().size(), 60u);
}

TEST_F(ImageWriterTest, TgaFilesReadBackInImageMagick)
{
    const WriterPtr writer = createImageWriterTGA();
    for (E_COLOR_FORMAT format : kWritableFormats) {
        SCOPED_TRACE(format);
        // Made only to ask the format for its bytes per pixel, before the real pixels can be
        // sized.
        ImagePtr probe(new CImage(format, core::dimension2d<int>(1, 1)));
        // The odd width gives rows of 14, 21 or 28 bytes, so padding to four bytes would shift the
        // picture in the 16- and 24-bit formats. Adding the format to the seed gives each one its
        // own pixels.
        const Bytes pixels = noise(7 * 5 * probe->getBytesPerPixel(), 11 + format);
        CMemoryWriteFile file;
        ASSERT_TRUE(writer->writeImage(&file, makeImage(format, 7, 5, pixels), 0));
        const std::string path = save("image.tga", file.bytes());
        Bytes expected = expectedRgba(format, pixels);
        if (format == ECF_R5G6B5) {
            // Stored as ECF_A1R5G5B5 (green's lowest bit dropped), read back replicated.
            expected = expectedRgba(ECF_A1R5G5B5, [&] {
                Bytes a1(pixels.size());
                for (size_t i = 0; i < pixels.size(); i += 2) {
                    const uint32_t v = pixels[i] | pixels[i + 1] << 8;
                    // Sets the alpha bit, moves red up by one place and keeps the top five of
                    // green's six bits: a green of 33 becomes 16.
                    const uint32_t w = 0x8000 | (v >> 11) << 10 | (v >> 6 & 31) << 5 | (v & 31);
                    a1[i] = static_cast<uint8_t>(w);
                    a1[i + 1] = static_cast<uint8_t>(w >> 8);
                }
                return a1;
            }());
        }
        const Bytes actual = readBackRgba(path);
        // Has to stop the test on a mismatch, because the loop below indexes both arrays by the
        // size of one.
        ASSERT_EQ(actual.size(), expected.size());
        // ImageMagick widens 5-bit channels by 255 / 31 rounded down, not by replication: one
        // step apart at most. Alpha (8 bits, or the 16-bit alpha bit) is exact.
        const int tolerance = probe->getBytesPerPixel() == 2 ? 1 : 0;
        for (size_t i = 0; i < actual.size(); ++i) {
            // Every fourth byte is alpha and must match exactly. For a colour, 16 of 31 reads back
            // as 131 (16 × 255 / 31 rounded down) where replication gives 132, hence the one step
            // allowed.
            const int allowed = i % 4 == 3 ? 0 : tolerance;
            ASSERT_LE(std::abs(actual[i] - expected[i]), allowed) << "byte " << i;
        }
    }
}

TEST_F(ImageWriterTest, TgaRefusesWhatItCannotStoreWithoutWriting)
{
    const WriterPtr writer = createImageWriterTGA();
    CMemoryWriteFile file;
    // The refusals share one file, so the count of writes at the end covers them together: not
    // even a header may go out before the image has been checked.
    EXPECT_FALSE(writer->writeImage(&file, makeImage(ECF_DXT1, 4, 4, Bytes(32)), 0));
    EXPECT_FALSE(writer->writeImage(&file, makeImage(ECF_L8, 2, 2, Bytes(4)), 0));
    EXPECT_FALSE(writer->writeImage(&file, ImagePtr(), 0));
    EXPECT_FALSE(writer->writeImage(nullptr, makeImage(ECF_R8G8B8, 1, 1, Bytes(3)), 0));
    // Sizes past the 16-bit header fields.
    EXPECT_FALSE(writer->writeImage(&file, makeImage(ECF_A8, 65536, 1, Bytes(65536)), 0));
    // This format is one the writer stores, so only the width can be the reason for refusing.
    // 65536 needs 17 bits, and its low 16 would put a width of 0 in the header.
    ImagePtr wide(new CImage(ECF_A1R5G5B5, core::dimension2d<int>(65536, 1)));
    EXPECT_FALSE(writer->writeImage(&file, wide, 0));
    // An image without data (its size failed).
    m_log.clear();
    // 70000 × 70000 × 4 is 19.6 billion bytes, more than a 32-bit size can count. The writer has
    // to cope with the image that results.
    ImagePtr empty(new CImage(ECF_A8R8G8B8, core::dimension2d<int>(70000, 70000)));
    EXPECT_FALSE(writer->writeImage(&file, empty, 0));
    EXPECT_EQ(file.writes(), 0);
}

TEST_F(ImageWriterTest, TgaShortWritesFail)
{
    const WriterPtr writer = createImageWriterTGA();
    // Each row is 2 × 3 = 6 bytes, so the whole file is 18 + 3 × 6 + 26 = 62 bytes. The limits
    // below are placed within that.
    const ImagePtr image = makeImage(ECF_R8G8B8, 2, 3, noise(18, 5));
    // In the header: nothing after it.
    CMemoryWriteFile header(10);
    EXPECT_FALSE(writer->writeImage(&header, image, 0));
    EXPECT_EQ(header.writes(), 1);
    // In the second row: the rows stop, the footer is still tried.
    CMemoryWriteFile rows(18 + 6 + 2);
    EXPECT_FALSE(writer->writeImage(&rows, image, 0));
    // The header, the first row, the second row cut short after two bytes, and the footer. The
    // third row is not tried, and the footer does not turn the result back into success.
    EXPECT_EQ(rows.writes(), 4);
    // In the footer.
    CMemoryWriteFile footer(18 + 18 + 25);
    EXPECT_FALSE(writer->writeImage(&footer, image, 0));
    // Room for exactly the 62 bytes. Success here shows that the byte limit, and not the image,
    // made the calls above fail.
    CMemoryWriteFile enough(18 + 18 + 26);
    EXPECT_TRUE(writer->writeImage(&enough, image, 0));
}

// --- PNG ---

TEST_F(ImageWriterTest, PngFilesReadBackIdenticalAndPassPngcheck)
{
    const WriterPtr writer = createImageWriterPNG();
    for (E_COLOR_FORMAT format : kWritableFormats) {
        SCOPED_TRACE(format);
        ImagePtr probe(new CImage(format, core::dimension2d<int>(1, 1)));
        const Bytes pixels = noise(13 * 9 * probe->getBytesPerPixel(), 100 + format);
        CMemoryWriteFile file;
        ASSERT_TRUE(writer->writeImage(&file, makeImage(format, 13, 9, pixels), 0));
        const Bytes& png = file.bytes();
        // The 8-byte signature and the IHDR chunk (4 length, 4 type, 13 data, 4 checksum) make 33
        // bytes. This must hold before bytes 24 and 25 are read: they follow the width and height
        // at 16 to 23.
        ASSERT_GT(png.size(), 33u);
        // IHDR: bit depth 8, colour type RGB with alpha (6) for the formats with alpha, else RGB.
        const bool alpha =
            format == ECF_A1R5G5B5 || format == ECF_A8R8G8B8 || format == ECF_R8G8B8A8;
        EXPECT_EQ(png[24], 8);
        EXPECT_EQ(png[25], alpha ? 6 : 2);
        const std::string path = save("image.png", png);
        EXPECT_EQ(testsupport::runCommand("pngcheck -q " + testsupport::shellQuote(path)), 0);
        // No tolerance, unlike the TGA test: the writer widens the channels to 8 bits itself, so
        // ImageMagick has nothing left to round.
        EXPECT_EQ(readBackRgba(path), expectedRgba(format, pixels));
    }
}

// Three different channel values make a swap of red and blue visible, as it would read back as 30
// 20 10.
TEST_F(ImageWriterTest, PngStoresRedFirstForRgbImages)
{
    CMemoryWriteFile file;
    ASSERT_TRUE(createImageWriterPNG()->writeImage(
        &file, makeImage(ECF_R8G8B8, 1, 1, {0x10, 0x20, 0x30}), 0));
    const std::string path = save("pixel.png", file.bytes());
    EXPECT_EQ(toBytes(testsupport::commandOutput(kConvert + " " + testsupport::shellQuote(path) +
                                                 " -depth 8 rgb:-")),
              (Bytes{0x10, 0x20, 0x30}));
}

TEST_F(ImageWriterTest, PngFailuresLogAndReturnFalse)
{
    const WriterPtr writer = createImageWriterPNG();
    const ImagePtr image = makeImage(ECF_A8R8G8B8, 16, 16, noise(1024, 9));

    // The limit lies past the signature and IHDR (33 bytes), so the write fails inside a later
    // chunk, after libpng has already started its output.
    CMemoryWriteFile shortFile(40, "short.png");
    EXPECT_FALSE(writer->writeImage(&shortFile, image, 0));
    EXPECT_EQ(m_log.texts(), std::vector<std::string>{"PNG FATAL ERROR: Write Error"});

    m_log.clear();
    CMemoryWriteFile file(SIZE_MAX, "failing.png");
    // Fails the very next engine allocation, which is the writer's pixel buffer. Anything
    // allocated through the engine between this call and writeImage would use up the failure
    // instead.
    testsupport::failNextTalvekAllocs(1);
    EXPECT_FALSE(writer->writeImage(&file, image, 0));
    EXPECT_EQ(m_log.texts(), std::vector<std::string>{
                                 "PNGWriter: Internal PNG create image failure\n: failing.png"});

    m_log.clear();
    // Lets one allocation through and fails the second, the array of row pointers. The pixel
    // buffer already exists by then, and the leak check in TearDown shows whether it was released.
    testsupport::failNextTalvekAllocs(1, 1);
    EXPECT_FALSE(writer->writeImage(&file, image, 0));
    EXPECT_EQ(m_log.texts(),
              std::vector<std::string>{
                  "PNGWriter: Internal PNG create row pointers failure\n: failing.png"});

    m_log.clear();
    EXPECT_FALSE(writer->writeImage(&file, makeImage(ECF_DXT5, 4, 4, Bytes(64)), 0));
    EXPECT_EQ(m_log.texts(),
              std::vector<std::string>{
                  "CImageWriterPNG::writeImage: format 16 is not written: failing.png"});
    // Covers the two failed allocations and the refused format, which used this same file: the
    // writer gets its memory and checks the format before any output.
    EXPECT_EQ(file.writes(), 0);

    // libpng refuses sizes past its limits through its error handler.
    m_log.clear();
    // libpng's default limit is one million pixels in either direction, and this width is twice
    // that. The data is 2000000 × 3 = 6000000 bytes.
    ImagePtr huge = makeImage(ECF_R8G8B8, 2000000, 1, Bytes(6000000, 0x40));
    EXPECT_FALSE(writer->writeImage(&file, huge, 0));
    ASSERT_EQ(m_log.count(), 1u);
    // Only the prefix is compared, because the text after it is libpng's own.
    EXPECT_EQ(m_log.texts()[0].rfind("PNG FATAL ERROR: ", 0), 0u) << m_log.texts()[0];

    EXPECT_FALSE(writer->writeImage(nullptr, image, 0));
    EXPECT_FALSE(writer->writeImage(&file, ImagePtr(), 0));
}

// --- JPEG ---

// A smooth picture, of the kind the quality setting is for.
Bytes smoothRgb(int width, int height)
{
    Bytes rgb;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The amplitudes keep the channels away from 0 and 255, so nothing wraps in the cast:
            // red stays within 68 to 188, green runs from 60 to 160 and blue stays within 78 to
            // 178. The width has to be at least 2, since green divides by width - 1.
            rgb.push_back(static_cast<uint8_t>(128 + 60 * std::sin(x * 0.05 + y * 0.02)));
            rgb.push_back(static_cast<uint8_t>(60 + 100 * x / (width - 1)));
            rgb.push_back(static_cast<uint8_t>(128 + 50 * std::cos(y * 0.06 - x * 0.03)));
        }
    }
    return rgb;
}

// Peak signal-to-noise ratio in decibels, higher when the two are closer. The limit of 40 used
// below means a mean squared error under about 6.5. Identical input would divide by zero and gets
// 99 instead. The first array must not be empty, nor the second shorter than it.
double psnr(const Bytes& a, const Bytes& b)
{
    double squares = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = static_cast<double>(a[i]) - b[i];
        squares += d * d;
    }
    const double mse = squares / static_cast<double>(a.size());
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The RGB pixels of djpeg's PPM output.
Bytes djpegRgb(const std::string& path, int width, int height)
{
    const std::string ppm =
        testsupport::commandOutput("djpeg -ppm " + testsupport::shellQuote(path));
    std::istringstream header(ppm);
    std::string magic;
    int w, h, maximum;
    header >> magic >> w >> h >> maximum;
    EXPECT_EQ(magic, "P6");
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    // Reading the maximum stops right behind its last digit, and exactly one whitespace byte
    // separates it from the pixels. For a header of P6, 128 96 and 255 on three lines, tellg gives
    // 13 and the pixels start at 14. Skipping more whitespace could swallow pixels that look like
    // it.
    const size_t start = static_cast<size_t>(header.tellg()) + 1;
    return Bytes(ppm.begin() + static_cast<long>(start), ppm.end());
}

// The image's pixels as RGB, made through the 24-bit image and a format's converted copy.
ImagePtr inFormat(E_COLOR_FORMAT format, const ImagePtr& rgb)
{
    if (format == ECF_R8G8B8) {
        // Returns the caller's own image and not a copy, so a change to the result would also
        // change the source.
        return rgb;
    }
    // 16-bit targets come from the 32-bit copy, which every blit pair reaches.
    ImagePtr argb(new CImage(ECF_A8R8G8B8, rgb));
    if (format == ECF_A8R8G8B8)
        return argb;
    if (format == ECF_R8G8B8A8)
        return ImagePtr(new CImage(ECF_R8G8B8A8, argb));
    // The two 16-bit formats are filled pixel by pixel from the 24-bit image, with setPixel
    // reducing each colour to the target's precision.
    ImagePtr converted(new CImage(format, rgb->getDimension()));
    for (int y = 0; y < rgb->getDimension().Height; ++y)
        for (int x = 0; x < rgb->getDimension().Width; ++x)
            converted->setPixel(x, y, rgb->getPixel(x, y));
    return converted;
}

TEST_F(ImageWriterTest, JpegDecodesCloseToTheSourceAtQuality90)
{
    const int width = 128, height = 96;
    const Bytes source = smoothRgb(width, height);
    const ImagePtr rgb = makeImage(ECF_R8G8B8, width, height, source);
    const WriterPtr writer = createImageWriterJPG();
    for (E_COLOR_FORMAT format : kWritableFormats) {
        SCOPED_TRACE(format);
        const ImagePtr image = inFormat(format, rgb);
        // What the writer encodes, as RGB: 16-bit formats lose their low bits first, and their
        // channels are shifted up, not replicated.
        const uint32_t mask = format == ECF_A1R5G5B5 ? 0xF8 : 0xFF;
        Bytes given;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const SColor c = image->getPixel(x, y);
                given.insert(given.end(), {static_cast<uint8_t>(c.getRed() & mask),
                                           static_cast<uint8_t>(c.getGreen() & mask),
                                           static_cast<uint8_t>(c.getBlue() & mask)});
            }
        }
        // Taken after the image and the expected pixels are made, so the difference counts what
        // happens around the write and not the preparation.
        const long before = testsupport::talvekAllocCounts().allocations;
        CMemoryWriteFile file;
        ASSERT_TRUE(writer->writeImage(&file, image, 90));
        // libjpeg's own memory came through the engine's hooks too, not only the row buffer.
        EXPECT_GT(testsupport::talvekAllocCounts().allocations - before, 5);
        const std::string path = save("image.jpg", file.bytes());
        // Compares with what the writer was given and not with the original picture, so the
        // precision lost in a 16-bit format does not count against the JPEG.
        const double quality = psnr(djpegRgb(path, width, height), given);
        EXPECT_GT(quality, 40.0);
        if (format == ECF_R8G8B8) {
            EXPECT_EQ(
                testsupport::commandOutput("identify -format %Q " + testsupport::shellQuote(path)),
                "90");
        }
    }
}

TEST_F(ImageWriterTest, JpegQualityZeroMeans75)
{
    const ImagePtr image = makeImage(ECF_R8G8B8, 32, 16, smoothRgb(32, 16));
    const WriterPtr writer = createImageWriterJPG();
    CMemoryWriteFile zero, seventyFive, ninety;
    ASSERT_TRUE(writer->writeImage(&zero, image, 0));
    ASSERT_TRUE(writer->writeImage(&seventyFive, image, 75));
    ASSERT_TRUE(writer->writeImage(&ninety, image, 90));
    EXPECT_EQ(zero.bytes(), seventyFive.bytes());
    // Without this the equality above would also hold for a writer that ignored its quality
    // argument.
    EXPECT_NE(zero.bytes(), ninety.bytes());
    const std::string path = save("default.jpg", zero.bytes());
    EXPECT_EQ(testsupport::commandOutput("identify -format %Q " + testsupport::shellQuote(path)),
              "75");
    // Past 100 is 100.
    CMemoryWriteFile hundred, beyond;
    ASSERT_TRUE(writer->writeImage(&hundred, image, 100));
    // The largest unsigned value would be -1 as a signed int, so the limit has to be applied
    // before any conversion; libjpeg would otherwise take it for the lowest quality.
    ASSERT_TRUE(writer->writeImage(&beyond, image, 0xFFFFFFFFu));
    EXPECT_EQ(hundred.bytes(), beyond.bytes());
}

TEST_F(ImageWriterTest, JpegFailuresReturnFalseAndReleaseEverything)
{
    const WriterPtr writer = createImageWriterJPG();
    // Noise compresses badly, so this picture fills the output buffer several times and a write
    // fails while compression is still under way.
    const ImagePtr image = makeImage(ECF_R8G8B8, 128, 128, noise(128 * 128 * 3, 4));
    // A short write when the 4096-byte buffer is emptied, and one at the end.
    CMemoryWriteFile early(1000);
    EXPECT_FALSE(writer->writeImage(&early, image, 90));
    const ImagePtr small = makeImage(ECF_R8G8B8, 8, 8, noise(192, 4));
    CMemoryWriteFile late(10);
    EXPECT_FALSE(writer->writeImage(&late, small, 90));
    // The 8 × 8 picture fits in the buffer whole, so the only write is the one at the end, and its
    // failure must still reach the return value.
    EXPECT_EQ(late.writes(), 1);

    // Formats it does not store: nothing written.
    CMemoryWriteFile file;
    EXPECT_FALSE(writer->writeImage(&file, makeImage(ECF_DXT1, 4, 4, Bytes(32)), 0));
    EXPECT_FALSE(writer->writeImage(&file, makeImage(ECF_A8, 2, 2, Bytes(4)), 0));
    EXPECT_FALSE(writer->writeImage(&file, ImagePtr(), 0));
    EXPECT_FALSE(writer->writeImage(nullptr, small, 0));
    EXPECT_EQ(file.writes(), 0);
    // libjpeg's own limit on sizes.
    EXPECT_FALSE(writer->writeImage(&file, makeImage(ECF_A8R8G8B8, 70000, 1, Bytes(280000)), 0));
    // Unlike the PNG writer, this one reports its failures by the return value alone, libjpeg's
    // errors included.
    EXPECT_TRUE(m_log.texts().empty());

    // Memory running out after each allocation in turn: libjpeg's (through the hooks; it retries
    // a failed one with less) and the row buffer's.
    int failures = 0;
    for (int skip = 0; skip < 200; ++skip) {
        CMemoryWriteFile attempt;
        // Lets the first skip allocations through and then fails up to 1000 in a row, so that
        // libjpeg's smaller retries fail too. With each round the failure moves one allocation
        // further, until the write needs no more than skip of them.
        testsupport::failNextTalvekAllocs(1000, skip);
        const bool written = writer->writeImage(&attempt, small, 90);
        // Cancels the failures left over, before the loop can end, so that they do not hit
        // allocations made after the attempt.
        testsupport::failNextTalvekAllocs(0);
        if (written) {
            break;
        }
        ++failures;
    }
    // More than three failures show that several different allocations were hit. Fewer than 200
    // show that the loop ended with a successful write and did not merely run out of rounds.
    EXPECT_GT(failures, 3);
    EXPECT_LT(failures, 200);
}

// --- Images as the loaders make them ---

TEST_F(ImageWriterTest, R8G8B8A8ImagesAreSavedByEveryWriter)
{
    // Smooth colour (for the JPEG) under noisy alpha.
    const Bytes rgb = smoothRgb(48, 32);
    // Random alpha would make any mixing of alpha into the colour visible as noise in the JPEG,
    // which the comparison at the end would notice.
    const Bytes alpha = noise(48 * 32, 21);
    Bytes pixels;
    for (size_t i = 0; i < alpha.size(); ++i) {
        pixels.insert(pixels.end(), {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], alpha[i]});
    }
    const ImagePtr image = makeImage(ECF_R8G8B8A8, 48, 32, pixels);
    CMemoryWriteFile tga, png, jpg;
    ASSERT_TRUE(createImageWriterTGA()->writeImage(&tga, image, 0));
    ASSERT_TRUE(createImageWriterPNG()->writeImage(&png, image, 0));
    ASSERT_TRUE(createImageWriterJPG()->writeImage(&jpg, image, 100));
    // Both formats keep all 8 bits of the four channels, so the files must give back the exact
    // input, whereas the JPEG can only be close to it.
    EXPECT_EQ(readBackRgba(save("loaded.tga", tga.bytes())), pixels);
    EXPECT_EQ(readBackRgba(save("loaded.png", png.bytes())), pixels);
    // The JPEG holds the colour without alpha.
    EXPECT_GT(psnr(djpegRgb(save("loaded.jpg", jpg.bytes()), 48, 32), rgb), 40.0);
}

}  // namespace
