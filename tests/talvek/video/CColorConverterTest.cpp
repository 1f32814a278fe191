// The colour converters against the numpy model in color_reference.py, which writes every input
// and the bytes each converter must make of it (all 65536 words for 16-bit inputs), and a few
// cases spelled out by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ReferenceModelTest.h"
#include "talvek/video/CColorConverter.h"

using talvek::video::CColorConverter;
using talvek::video::E_COLOR_FORMAT;
using namespace talvek::video;

namespace {

using Bytes = std::vector<uint8_t>;
using SpanConverter = void (*)(const void*, int, void*);

// Fills the output buffers before a conversion. A pixel that a converter skips keeps 0xCD and
// shows up as a difference unless the model expects that very byte, and calls that must write
// nothing are checked by finding the whole buffer still at this value.
constexpr uint8_t kUntouched = 0xCD;

// Index of the first differing pixel, or -1.
long firstDifference(const Bytes& actual, const Bytes& expected, size_t pixelBytes)
{
    // A size mismatch is reported as a difference at pixel 0, which also keeps the loop below from
    // indexing past the end of the shorter buffer. Two empty buffers count as equal and give -1.
    if (actual.size() != expected.size()) {
        return 0;
    }
    for (size_t i = 0; i < actual.size(); ++i) {
        if (actual[i] != expected[i]) {
            // Turns the byte index into a pixel index: with 3-byte pixels, a mismatch at byte 7 is
            // reported as pixel 2.
            return static_cast<long>(i / pixelBytes);
        }
    }
    return -1;
}

// One row of the span converter table: the function, the formats it links and the pixel sizes the
// tests need to size buffers and count pixels.
struct SSpan {
    // Also the stem of the model's files, "span-" + name + ".in" and ".out", so it has to match
    // the spelling the model uses.
    const char* name;
    SpanConverter convert;
    E_COLOR_FORMAT in;
    E_COLOR_FORMAT out;  // ECF_UNKNOWN for the byte orders that are not formats
    size_t inBytes;
    size_t outBytes;
};

// Builds the name string and the function pointer from the same two tokens, so they cannot
// disagree: SPAN(R5G6B5, R8G8B8, ...) gives "convert_R5G6B5toR8G8B8" and
// &CColorConverter::convert_R5G6B5toR8G8B8. The formats and byte sizes are written by hand and
// must be kept in step with those tokens.
#define SPAN(source, target, inFormat, outFormat, inBytes, outBytes)                               \
    SSpan                                                                                          \
    {                                                                                              \
        "convert_" #source "to" #target, &CColorConverter::convert_##source##to##target, inFormat, \
            outFormat, inBytes, outBytes                                                           \
    }

// A new span converter needs a row here and a "span" case in the model, since the counts are
// compared. Apart from ECF_UNKNOWN targets, a pair of formats may appear only once, because the
// convert_viaFormat test looks rows up by that pair.
const SSpan kSpans[] = {
    SPAN(A1R5G5B5, R8G8B8, ECF_A1R5G5B5, ECF_R8G8B8, 2, 3),
    SPAN(A1R5G5B5, B8G8R8, ECF_A1R5G5B5, ECF_UNKNOWN, 2, 3),
    SPAN(A1R5G5B5, A8R8G8B8, ECF_A1R5G5B5, ECF_A8R8G8B8, 2, 4),
    SPAN(A1R5G5B5, A1R5G5B5, ECF_A1R5G5B5, ECF_A1R5G5B5, 2, 2),
    SPAN(A1R5G5B5, R5G6B5, ECF_A1R5G5B5, ECF_R5G6B5, 2, 2),
    SPAN(A8R8G8B8, R8G8B8, ECF_A8R8G8B8, ECF_R8G8B8, 4, 3),
    SPAN(A8R8G8B8, B8G8R8, ECF_A8R8G8B8, ECF_UNKNOWN, 4, 3),
    SPAN(A8R8G8B8, A8R8G8B8, ECF_A8R8G8B8, ECF_A8R8G8B8, 4, 4),
    SPAN(A8R8G8B8, A1R5G5B5, ECF_A8R8G8B8, ECF_A1R5G5B5, 4, 2),
    SPAN(A8R8G8B8, R8G8B8A8, ECF_A8R8G8B8, ECF_R8G8B8A8, 4, 4),
    SPAN(A8R8G8B8, R5G6B5, ECF_A8R8G8B8, ECF_R5G6B5, 4, 2),
    SPAN(A8R8G8B8, R3G3B2, ECF_A8R8G8B8, ECF_UNKNOWN, 4, 1),
    SPAN(R8G8B8, R8G8B8, ECF_R8G8B8, ECF_R8G8B8, 3, 3),
    SPAN(R8G8B8, A8R8G8B8, ECF_R8G8B8, ECF_A8R8G8B8, 3, 4),
    SPAN(R8G8B8, A1R5G5B5, ECF_R8G8B8, ECF_A1R5G5B5, 3, 2),
    SPAN(R8G8B8, R5G6B5, ECF_R8G8B8, ECF_R5G6B5, 3, 2),
    SPAN(R5G6B5, R5G6B5, ECF_R5G6B5, ECF_R5G6B5, 2, 2),
    SPAN(R5G6B5, R8G8B8, ECF_R5G6B5, ECF_R8G8B8, 2, 3),
    SPAN(R5G6B5, B8G8R8, ECF_R5G6B5, ECF_UNKNOWN, 2, 3),
    SPAN(R5G6B5, A8R8G8B8, ECF_R5G6B5, ECF_A8R8G8B8, 2, 4),
    SPAN(R5G6B5, A1R5G5B5, ECF_R5G6B5, ECF_A1R5G5B5, 2, 2),
    SPAN(R8G8B8A8, A1R5G5B5, ECF_R8G8B8A8, ECF_A1R5G5B5, 4, 2),
    SPAN(R8G8B8A8, R5G6B5, ECF_R8G8B8A8, ECF_R5G6B5, 4, 2),
    SPAN(R8G8B8A8, A8R8G8B8, ECF_R8G8B8A8, ECF_A8R8G8B8, 4, 4),
    SPAN(R8G8B8A8, R8G8B8, ECF_R8G8B8A8, ECF_R8G8B8, 4, 3),
    SPAN(R8G8B8A8, R8G8B8A8, ECF_R8G8B8A8, ECF_R8G8B8A8, 4, 4),
};

#undef SPAN

// Line converters behind one signature; `swap` and `palette` go to those that take them.
using LineConverter = void (*)(const void* in, void* out, int width, int height, int padding,
                               bool flip, bool swap, const uint32_t* palette);

// A line converter together with its output pixel size, which sizes the output buffer and turns a
// differing byte into a pixel index.
struct SLine {
    LineConverter convert;
    size_t outBytes;  // per pixel
};

// Maps the converter name found in a manifest line to its adapter. The map is a function-local
// static, built on the first call, so the find() and end() of separate calls belong to the same
// map and can be compared.
const std::map<std::string, SLine>& lineConverters()
{
    static const std::map<std::string, SLine> converters = {
        {"convert1BitTo16Bit",
         {[](const void* in, void* out, int w, int h, int pad, bool flip, bool, const uint32_t*) {
              // The adapter captures nothing, which lets it convert to the plain LineConverter
              // pointer. Arguments the converter does not take are left unnamed and dropped.
              CColorConverter::convert1BitTo16Bit(in, out, w, h, pad, flip);
          },
          2}},
        {"convert4BitTo16Bit",
         {[](const void* in, void* out, int w, int h, int pad, bool flip, bool,
             const uint32_t* palette) {
              CColorConverter::convert4BitTo16Bit(in, out, w, h, pad, flip, palette);
          },
          2}},
        {"convert8BitTo16Bit",
         {[](const void* in, void* out, int w, int h, int pad, bool flip, bool,
             const uint32_t* palette) {
              CColorConverter::convert8BitTo16Bit(in, out, w, h, pad, flip, palette);
          },
          2}},
        {"convert16BitTo16Bit",
         {[](const void* in, void* out, int w, int h, int pad, bool flip, bool, const uint32_t*) {
              CColorConverter::convert16BitTo16Bit(in, out, w, h, pad, flip);
          },
          2}},
        {"convert24BitTo24Bit",
         {[](const void* in, void* out, int w, int h, int pad, bool flip, bool swap,
             const uint32_t*) {
              CColorConverter::convert24BitTo24Bit(in, out, w, h, pad, flip, swap);
          },
          3}},
        {"convert32BitTo32Bit",
         {[](const void* in, void* out, int w, int h, int pad, bool flip, bool, const uint32_t*) {
              CColorConverter::convert32BitTo32Bit(in, out, w, h, pad, flip);
          },
          4}},
        {"convert_R8G8B8toR8G8B8A8",
         {[](const void* in, void* out, int w, int h, int pad, bool flip, bool swap,
             const uint32_t*) {
              CColorConverter::convert_R8G8B8toR8G8B8A8(in, out, w, h, pad, flip, swap);
          },
          4}},
        {"convert_A8R8G8B8toR8G8B8A8",
         {[](const void* in, void* out, int w, int h, int pad, bool flip, bool, const uint32_t*) {
              CColorConverter::convert_A8R8G8B8toR8G8B8A8(in, out, w, h, pad, flip);
          },
          4}},
        {"convert_R8G8B8A8toA8R8G8B8",
         {[](const void* in, void* out, int w, int h, int pad, bool flip, bool, const uint32_t*) {
              CColorConverter::convert_R8G8B8A8toA8R8G8B8(in, out, w, h, pad, flip);
          },
          4}},
    };
    return converters;
}

// The converters' model, color_reference.py.
class ColorReference : public videotest::ReferenceModelTest<ColorReference> {
public:
    static constexpr const char* kScript = "talvek/video/color_reference.py";
};

// Runs each table row over the model's input file and compares the whole output with the model's,
// stopping at the first malformed input but carrying on after a wrong conversion.
TEST_F(ColorReference, EverySpanConverterMatchesTheModel)
{
    // Only the counts are compared here; a name that differs between the table and the model has
    // to surface when its files are read.
    ASSERT_EQ(cases("span").size(), sizeof(kSpans) / sizeof(kSpans[0]));
    for (const SSpan& span : kSpans) {
        SCOPED_TRACE(span.name);
        const Bytes in = file(std::string("span-") + span.name + ".in");
        const Bytes expected = file(std::string("span-") + span.name + ".out");
        const int count = static_cast<int>(in.size() / span.inBytes);
        // The division above rounds down, so multiplying back proves that the file holds whole
        // pixels: 10 bytes of 3-byte pixels give a count of 3, and 9 is not 10.
        ASSERT_EQ(in.size(), count * span.inBytes);
        if (span.inBytes == 2) {
            ASSERT_EQ(count, 65536) << "16-bit inputs are exhaustive";
        }
        // Exactly sized buffers, so that the sanitizer build sees any access past either end.
        Bytes out(count * span.outBytes, kUntouched);
        span.convert(in.data(), count, out.data());
        EXPECT_EQ(firstDifference(out, expected, span.outBytes), -1);
    }
}

// Replays the manifest's line cases. A case carries its own size, padding and flags, and its id
// selects the input, output and, where needed, palette files.
TEST_F(ColorReference, EveryLineConverterMatchesTheModel)
{
    const std::vector<std::string> lines = cases("line");
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        std::istringstream fields(line);
        int id = 0, width = 0, height = 0, padding = 0, flip = 0, swap = 0;
        std::string name;
        fields >> id >> name >> width >> height >> padding >> flip >> swap;
        // Extraction fails if a field is missing or not a number, and this stops the test before
        // half-read values are used as sizes.
        ASSERT_TRUE(fields) << "bad manifest line";
        const auto converter = lineConverters().find(name);
        ASSERT_NE(converter, lineConverters().end());
        const std::string base = "line-" + std::to_string(id);
        const Bytes in = file(base + ".in");
        const Bytes expected = file(base + ".out");
        std::vector<uint32_t> palette;
        // Only these two converters read a palette file. For the others the vector stays empty,
        // and whatever its data() returns is dropped by the adapter.
        if (name == "convert4BitTo16Bit" || name == "convert8BitTo16Bit") {
            const Bytes bytes = file(base + ".pal");
            palette.resize(bytes.size() / 4);
            // Copied rather than cast, because a byte buffer may not be read through a uint32_t
            // pointer. Four file bytes make one entry, so a 1024-byte file gives 256 entries.
            std::memcpy(palette.data(), bytes.data(), palette.size() * 4);
        }
        // The cast comes first so that the product is computed in size_t. Output rows are packed,
        // with no room for padding: 3 by 2 pixels of 2 bytes take 12 bytes.
        Bytes out(static_cast<size_t>(width) * height * converter->second.outBytes, kUntouched);
        converter->second.convert(in.data(), out.data(), width, height, padding, flip != 0,
                                  swap != 0, palette.data());
        EXPECT_EQ(firstDifference(out, expected, converter->second.outBytes), -1);
    }
}

// The manifest lists the new size before the old one, the same order in which the converter takes
// them.
TEST_F(ColorReference, ResizeMatchesTheModel)
{
    const std::vector<std::string> resizes = cases("resize");
    ASSERT_FALSE(resizes.empty());
    for (const std::string& line : resizes) {
        SCOPED_TRACE(line);
        std::istringstream fields(line);
        int id = 0, newWidth = 0, newHeight = 0, width = 0, height = 0;
        fields >> id >> newWidth >> newHeight >> width >> height;
        ASSERT_TRUE(fields) << "bad manifest line";
        const Bytes in = file("resize-" + std::to_string(id) + ".in");
        const Bytes expected = file("resize-" + std::to_string(id) + ".out");
        // Source rows are packed 16-bit pixels, so the file size must be exactly width * height *
        // 2; a 4 by 3 source takes 24 bytes.
        ASSERT_EQ(in.size(), static_cast<size_t>(width) * height * 2);
        Bytes out(static_cast<size_t>(newWidth) * newHeight * 4, kUntouched);
        CColorConverter::convert16bitToA8R8G8B8andResize(in.data(), out.data(), newWidth, newHeight,
                                                         width, height);
        EXPECT_EQ(firstDifference(out, expected, 4), -1);
    }
}

// Tries all 25 pairs of the five formats. A pair with a row in kSpans must give that row's model
// output; a pair without one must leave the output alone.
TEST_F(ColorReference, ViaFormatPicksTheConverterOfThePair)
{
    const E_COLOR_FORMAT formats[] = {ECF_R5G6B5, ECF_A1R5G5B5, ECF_R8G8B8, ECF_A8R8G8B8,
                                      ECF_R8G8B8A8};
    for (E_COLOR_FORMAT from : formats) {
        for (E_COLOR_FORMAT to : formats) {
            SCOPED_TRACE(testing::Message() << "from " << from << " to " << to);
            const SSpan* match = nullptr;
            const SSpan* input = nullptr;
            // The loop runs to the end, so input becomes the last row with this source format,
            // while match is the one row for the exact pair, if there is one.
            for (const SSpan& span : kSpans) {
                if (span.in == from && span.out == to) {
                    match = &span;
                }
                if (span.in == from) {
                    input = &span;
                }
            }
            ASSERT_NE(input, nullptr);
            // The input comes from one row but is compared below with the output of the matched
            // row. This holds only while the model writes the same input bytes for all converters
            // of one source format.
            const Bytes in = file(std::string("span-") + input->name + ".in");
            const int count = static_cast<int>(in.size() / input->inBytes);
            const size_t outBytes = to == ECF_R8G8B8                           ? 3
                                    : to == ECF_R8G8B8A8 || to == ECF_A8R8G8B8 ? 4
                                                                               : 2;
            Bytes out(count * outBytes, kUntouched);
            CColorConverter::convert_viaFormat(in.data(), from, count, out.data(), to);
            if (match == nullptr) {
                // Only the 16- and 24-bit formats to ECF_R8G8B8A8 lack a converter.
                EXPECT_EQ(to, ECF_R8G8B8A8);
                // ECF_R8G8B8A8 needs no check as a source, because its pair with itself has a row.
                EXPECT_NE(from, ECF_A8R8G8B8);
                EXPECT_EQ(out, Bytes(out.size(), kUntouched));
            } else {
                EXPECT_EQ(firstDifference(out, file(std::string("span-") + match->name + ".out"),
                                          outBytes),
                          -1);
            }
        }
    }
}

// The first pair joins two formats that have converters, but none between them; the others involve
// a format that has no converter at all. The 16-byte output would hold 4 pixels of the widest
// format, so a wrongly chosen converter would show as changed bytes, not as an overrun.
TEST(CColorConverter, ViaFormatIgnoresOtherFormats)
{
    const uint8_t in[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const std::pair<E_COLOR_FORMAT, E_COLOR_FORMAT> pairs[] = {
        {ECF_R5G6B5, ECF_R8G8B8A8},
        {ECF_L8, ECF_A8R8G8B8},
        {ECF_A8R8G8B8, ECF_L8},
        {ECF_UNKNOWN, ECF_UNKNOWN},
        {ECF_A4R4G4B4, ECF_R5G6B5},
        {ECF_R8G8B8A8, ECF_DXT1},
        {static_cast<E_COLOR_FORMAT>(99), ECF_R8G8B8},
    };
    for (const auto& pair : pairs) {
        Bytes out(16, kUntouched);
        CColorConverter::convert_viaFormat(in, pair.first, 4, out.data(), pair.second);
        EXPECT_EQ(out, Bytes(16, kUntouched)) << pair.first << " to " << pair.second;
    }
}

TEST(CColorConverter, HandPickedPixels)
{
    uint32_t words[2];
    // The two words differ only in the top bit, the alpha. Colour fields of 31 must widen to 255,
    // and a clear alpha bit must give alpha 0 without touching the colour.
    const uint16_t a1r5g5b5[2] = {0xFFFF, 0x7FFF};
    CColorConverter::convert_A1R5G5B5toA8R8G8B8(a1r5g5b5, 2, words);
    EXPECT_EQ(words[0], 0xFFFFFFFFu);
    EXPECT_EQ(words[1], 0x00FFFFFFu);

    // 0xA0 is 1010 0000 in binary. Bits are read from the top, so the first three pixels are set,
    // clear, set: white, black with the alpha bit on, white.
    const uint8_t oneBit = 0xA0;
    uint16_t out16[3];
    CColorConverter::convert1BitTo16Bit(&oneBit, out16, 3, 1, 0, false);
    EXPECT_EQ(out16[0], 0xFFFF);
    EXPECT_EQ(out16[1], 0x8000);
    EXPECT_EQ(out16[2], 0xFFFF);

    // Opaque pure red in each layout.
    const uint8_t rgba[4] = {0xFF, 0, 0, 0xFF};
    uint16_t r5g6b5 = 0;
    CColorConverter::convert_R8G8B8A8toR5G6B5(rgba, 1, &r5g6b5);
    // Red fills the top five bits, 11111 000000 00000, which is 0xF800.
    EXPECT_EQ(r5g6b5, 0xF800);
    uint32_t argb = 0;
    CColorConverter::convert_R8G8B8A8toA8R8G8B8(rgba, 1, &argb);
    // The source is a sequence of bytes, red first, while the result is a word with alpha in its
    // top byte and red below it.
    EXPECT_EQ(argb, 0xFFFF0000u);
    uint8_t r3g3b2 = 0;
    // Takes the word produced by the step above, so the order matters. Red keeps its top three
    // bits, 111 000 00, which is 0xE0.
    CColorConverter::convert_A8R8G8B8toR3G3B2(&argb, 1, &r3g3b2);
    EXPECT_EQ(r3g3b2, 0xE0);
}

// Flipping reverses the order of the rows but not of the pixels within a row: the second row,
// 0x33333333 and 0x44444444, comes out first and still reads left to right.
TEST(CColorConverter, FlippedLinesGoBottomUp)
{
    const uint32_t in[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
    uint32_t out[4] = {};
    CColorConverter::convert32BitTo32Bit(in, out, 2, 2, 0, true);
    EXPECT_EQ(out[0], 0x33333333u);
    EXPECT_EQ(out[1], 0x44444444u);
    EXPECT_EQ(out[2], 0x11111111u);
    EXPECT_EQ(out[3], 0x22222222u);
}

// Line and resize converters must return without writing when a pointer is null or a size is zero
// or negative; span converters likewise for their count. Calls with a null destination can only be
// checked by their not crashing.
TEST(CColorConverter, NullPointersAndEmptySizesDoNothing)
{
    const uint32_t palette[256] = {};
    const uint8_t in[64] = {1, 2, 3};
    Bytes out(64, kUntouched);
    const Bytes untouched(64, kUntouched);

    CColorConverter::convert1BitTo16Bit(nullptr, out.data(), 2, 2, 0, false);
    CColorConverter::convert1BitTo16Bit(in, nullptr, 2, 2, 0, false);
    CColorConverter::convert4BitTo16Bit(in, out.data(), 2, 2, 0, false, nullptr);
    CColorConverter::convert8BitTo16Bit(in, out.data(), 2, 2, 0, false, nullptr);
    CColorConverter::convert8BitTo16Bit(in, out.data(), 0, 2, 0, false, palette);
    CColorConverter::convert8BitTo16Bit(in, out.data(), 2, -1, 0, false, palette);
    CColorConverter::convert16BitTo16Bit(in, out.data(), -4, 2, 0, false);
    CColorConverter::convert24BitTo24Bit(in, out.data(), 2, 0, 0, false, true);
    CColorConverter::convert32BitTo32Bit(nullptr, out.data(), 2, 2, 0, false);
    CColorConverter::convert_R8G8B8toR8G8B8A8(in, nullptr, 2, 2, 0, false, false);
    CColorConverter::convert_A8R8G8B8toR8G8B8A8(in, out.data(), 0, 0, 0, false);
    CColorConverter::convert_R8G8B8A8toA8R8G8B8(nullptr, out.data(), 1, 1, 0, false);
    CColorConverter::convert16bitToA8R8G8B8andResize(in, out.data(), 0, 4, 2, 2);
    CColorConverter::convert16bitToA8R8G8B8andResize(in, out.data(), 4, 0, 2, 2);
    CColorConverter::convert16bitToA8R8G8B8andResize(in, out.data(), 4, 4, 0, 2);
    CColorConverter::convert16bitToA8R8G8B8andResize(in, out.data(), 4, 4, 2, -1);
    CColorConverter::convert16bitToA8R8G8B8andResize(nullptr, out.data(), 2, 2, 2, 2);
    // One check covers all the calls above, as they share the same output buffer.
    EXPECT_EQ(out, untouched);

    for (const SSpan& span : kSpans) {
        span.convert(in, 0, out.data());
        span.convert(in, -5, out.data());
        span.convert(nullptr, 4, out.data());
        span.convert(in, 4, nullptr);
        EXPECT_EQ(out, untouched) << span.name;
    }
    CColorConverter::convert_viaFormat(nullptr, ECF_R8G8B8, 4, out.data(), ECF_A8R8G8B8);
    CColorConverter::convert_viaFormat(in, ECF_R8G8B8, 0, out.data(), ECF_A8R8G8B8);
    EXPECT_EQ(out, untouched);
}

// Runs the same pixels through a converter twice, from a buffer of their own and from one byte
// into another buffer, with the destination shifted too. The results are compared with each other;
// whether they are right is left to the model tests.
TEST(CColorConverter, PixelsAtOddAddressesConvertAsAligned)
{
    // Loaders hand in rows at any offset of a file image.
    Bytes source(1 + 4 * 37);
    for (size_t i = 0; i < source.size(); ++i) {
        // Since 37 is odd, the pattern does not repeat within 256 bytes. All 149 source bytes
        // therefore differ, and a read that is off by a byte picks up other values.
        source[i] = static_cast<uint8_t>(i * 37 + 11);
    }
    for (const SSpan& span : kSpans) {
        SCOPED_TRACE(span.name);
        const int count = 37;
        Bytes aligned(span.inBytes * count);
        // Starts at source + 1, so both runs see the same bytes and differ only in address.
        std::memcpy(aligned.data(), source.data() + 1, aligned.size());
        Bytes expected(span.outBytes * count, kUntouched);
        span.convert(aligned.data(), count, expected.data());
        // The extra byte in front moves the output to an odd offset; the comparison below skips
        // it.
        Bytes odd(span.outBytes * count + 1, kUntouched);
        span.convert(source.data() + 1, count, odd.data() + 1);
        EXPECT_EQ(Bytes(odd.begin() + 1, odd.end()), expected);
    }
}

}  // namespace
