// The PVRTC decoder against pvrtc_reference.py, a pixel-by-pixel model of the format, and against
// fixtures that need no model: constant images, the colour modes' widening, the twiddled block
// order and images below the minimum size.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "porting/texdecode/PvrtcDecoder.h"
#include "talvek/video/ReferenceModelTest.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kUntouched = 0xCD;

Bytes decode(const Bytes& data, bool twoBits, uint32_t width, uint32_t height)
{
    Bytes image(size_t(width) * height * 4 + 4, kUntouched);
    EXPECT_EQ(PVRTDecompressPVRTC(data.data(), twoBits, width, height, image.data()),
              pellam::texdecode::pvrtcImageBytes(twoBits, width, height));
    EXPECT_EQ(image[image.size() - 4], kUntouched) << "wrote past the image";
    image.resize(image.size() - 4);
    return image;
}

// Blocks that all have the same modulation and colour words.
Bytes constantBlocks(size_t bytes, uint32_t modulation, uint32_t colour)
{
    Bytes data(bytes);
    for (size_t i = 0; i < bytes; i += 8) {
        for (int b = 0; b < 4; ++b) {
            data[i + b] = uint8_t(modulation >> (8 * b));
            data[i + 4 + b] = uint8_t(colour >> (8 * b));
        }
    }
    return data;
}

uint32_t pixelAt(const Bytes& image, uint32_t width, uint32_t x, uint32_t y)
{
    const uint8_t* p = &image[(size_t(y) * width + x) * 4];
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

class PvrtcReference : public videotest::ReferenceModelTest<PvrtcReference> {
public:
    static constexpr const char* kScript = "porting/native/pvrtc_reference.py";
};

TEST_F(PvrtcReference, DecodesAsTheModel)
{
    const std::vector<std::string> all = cases("pvrtc");
    ASSERT_EQ(all.size(), 38u);
    for (const std::string& line : all) {
        std::istringstream fields(line);
        int bits = 0;
        std::string name;
        uint32_t width = 0, height = 0;
        fields >> bits >> name >> width >> height;
        EXPECT_TRUE(decode(file(name + ".in"), bits == 2, width, height) == file(name + ".out"))
            << name;
    }
}

struct SConstantCase {
    const char* what;
    uint32_t colour;  // colour word (A in bits 15-1 with the mode in bit 0, B in bits 31-16)
    uint32_t modulation;
    uint32_t expected;  // 0xRRGGBBAA everywhere
};

// A and B equal make every pixel the same whatever its weight; the words pick the colour modes.
const SConstantCase kConstantCases[] = {
    // Opaque: A is RGB 554 (31, 16, 15), B RGB 555 (31, 16, 31): 5 bits widen by repetition.
    {"opaque", 0xFE1FFE1E, 0x00000000, 0xFF84FFFF},
    {"opaque, weight 8", 0xFE1FFE1E, 0xFFFFFFFF, 0xFF84FFFF},
    // Translucent: alpha 3 bits (7) as 4 then 8 bits, R and G 4 bits (15, 8), blue 3 bits (7).
    {"translucent", 0x7F8F7F8E, 0x55555555, 0xFF8CFFEE},
    {"translucent alpha 1", 0x10001000, 0xAAAAAAAA, 0x00000022},
    // Mode 1, index 2: half way and punched through.
    {"punch-through", 0xFE1FFE1F, 0xAAAAAAAA, 0xFF84FF00},
};

TEST(PvrtcFixtures, ConstantImagesInEveryColourMode)
{
    for (const SConstantCase& c : kConstantCases) {
        for (uint32_t size : {8u, 32u}) {
            const Bytes image =
                decode(constantBlocks(size * size / 2, c.modulation, c.colour), false, size, size);
            for (uint32_t y = 0; y < size; ++y)
                for (uint32_t x = 0; x < size; ++x)
                    ASSERT_EQ(pixelAt(image, size, x, y), c.expected)
                        << c.what << " at (" << x << ", " << y << ") of " << size;
        }
    }
}

TEST(PvrtcFixtures, TwoBitDirectModulationPicksAOrB)
{
    // A opaque black, B opaque white; modulation bits alternate per pixel in each row.
    const uint32_t colour = 0xFFFF8000;
    const Bytes image = decode(constantBlocks(32 * 8 / 4, 0xAAAAAAAA, colour), true, 32, 8);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 32; ++x)
            ASSERT_EQ(pixelAt(image, 32, x, y), (x & 1) ? 0xFFFFFFFFu : 0x000000FFu)
                << x << ", " << y;
}

// Block i gets colour A = B with red i: the pixel at a block's centre-left-top (2, 2) has the
// full weight of its own block, so its red tells which block was read there.
TEST(PvrtcFixtures, BlocksAreTwiddled)
{
    struct SShape {
        uint32_t width, height;
        std::vector<uint32_t> order;  // block index at block (x, y), row by row
    };
    const SShape shapes[] = {
        {16, 16, {0, 2, 8, 10, 1, 3, 9, 11, 4, 6, 12, 14, 5, 7, 13, 15}},
        {32, 8, {0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15}},
        {8, 32, {0, 2, 1, 3, 4, 6, 5, 7, 8, 10, 9, 11, 12, 14, 13, 15}},
    };
    for (const SShape& shape : shapes) {
        const uint32_t blocksX = shape.width / 4, blocks = blocksX * (shape.height / 4);
        Bytes data(blocks * 8);
        for (uint32_t i = 0; i < blocks; ++i) {
            const uint32_t red = i & 31;
            const uint32_t colour = 0x8000 | (red << 10);
            data[8 * i + 4] = uint8_t(colour);  // A: opaque, mode 0
            data[8 * i + 5] = uint8_t(colour >> 8);
            data[8 * i + 6] = uint8_t(colour);
            data[8 * i + 7] = uint8_t(colour >> 8);
        }
        const Bytes image = decode(data, false, shape.width, shape.height);
        for (uint32_t b = 0; b < blocks; ++b) {
            const uint32_t x = b % blocksX * 4 + 2, y = b / blocksX * 4 + 2;
            const uint32_t red = shape.order[b];
            EXPECT_EQ(pixelAt(image, shape.width, x, y) >> 24, (red << 3) | (red >> 2))
                << shape.width << "x" << shape.height << " block " << b;
        }
    }
}

TEST(PvrtcFixtures, SmallImagesAreCutFromTheMinimumSize)
{
    Bytes random(64);
    for (size_t i = 0; i < random.size(); ++i)
        random[i] = uint8_t(i * 151 + 7);
    struct SSmall {
        bool twoBits;
        uint32_t width, height, minimumWidth;
    };
    for (const SSmall& s :
         {SSmall{false, 1, 1, 8}, SSmall{false, 4, 2, 8}, SSmall{false, 2, 8, 8},
          SSmall{true, 1, 1, 16}, SSmall{true, 8, 4, 16}, SSmall{true, 2, 8, 16}}) {
        const Bytes full = decode(random, s.twoBits, s.minimumWidth, 8);
        const Bytes cut = decode(random, s.twoBits, s.width, s.height);
        for (uint32_t y = 0; y < s.height; ++y)
            for (uint32_t x = 0; x < s.width; ++x)
                ASSERT_EQ(pixelAt(cut, s.width, x, y), pixelAt(full, s.minimumWidth, x, y))
                    << s.width << "x" << s.height << " at " << x << ", " << y;
    }
    EXPECT_EQ(pellam::texdecode::pvrtcImageBytes(false, 1, 1), 32u);
    EXPECT_EQ(pellam::texdecode::pvrtcImageBytes(true, 1, 1), 32u);
    EXPECT_EQ(pellam::texdecode::pvrtcImageBytes(true, 32, 4), 64u);
}

}  // namespace
