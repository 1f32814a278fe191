// The texture manager's pixel work on textures that keep their image: colour keys and normal
// maps in the 16-bit and both 32-bit formats, against a Python model for the normal maps, and
// the formats and locks they refuse.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "TextureManagerTestSupport.h"
#include "testsupport/talvek/CTestTexture.h"

namespace {

using namespace talvek;
using namespace talvek::video;
using testsupport::CImageTexture;
using texturetest::TextureManager;

using Bytes = std::vector<unsigned char>;

// A texture's pixels before and after.
struct SPixelCase {
    const char* what;
    E_COLOR_FORMAT format;
    Bytes before, after;
};

// Each test wraps hand-written bytes in a texture, lets the manager change them in place and reads
// them back from the same image. CImageTexture also counts unlocks and regenerations, so the tests
// can check the locking as well as the pixels.
class TexturePixels : public TextureManager {
protected:
    // Copies the bytes into an image made by the manager and hands that image to the texture. The
    // vector has to fill the image exactly: 2x1 takes 8 bytes in the 32-bit formats and 4 in
    // ECF_A1R5G5B5.
    boost::intrusive_ptr<CImageTexture> texture(E_COLOR_FORMAT format, int width, int height,
                                                const Bytes& pixels) const
    {
        const auto made = manager().createImage(format, core::dimension2d<int>(width, height));
        EXPECT_EQ(made->getImageDataSizeInBytes(), pixels.size());
        std::memcpy(made->getData(), pixels.data(), pixels.size());
        return new CImageTexture(made);
    }
    // Returns a copy, so a result stays as it was even if the texture is changed again.
    static Bytes pixels(const boost::intrusive_ptr<CImageTexture>& t)
    {
        const auto* data = static_cast<const unsigned char*>(t->getImage()->getData());
        return Bytes(data, data + t->getImage()->getImageDataSizeInBytes());
    }
};

// In ECF_A8R8G8B8 the word 0x10C86428 lies in memory as 40, 100, 200, 0x10, blue first. It matches
// the key and becomes 0. Its neighbour differs by one step of blue, so it keeps its colour and is
// made opaque. In the 16-bit case 0x658D has blue 13 instead of 5 and becomes 0xE58D.
TEST_F(TexturePixels, TheKeyColourBecomesTransparentBlackInEveryFormat)
{
    // Key red 200, green 100, blue 40, alpha ignored.
    const SPixelCase cases[] = {
        // 0xAARRGGBB words: the key with alpha 0x10, another colour with alpha 0.
        {"A8R8G8B8",
         ECF_A8R8G8B8,
         {40, 100, 200, 0x10, 41, 100, 200, 0},
         {0, 0, 0, 0, 41, 100, 200, 0xFF}},
        {"R8G8B8A8",
         ECF_R8G8B8A8,
         {200, 100, 40, 0x10, 200, 100, 41, 0},
         {0, 0, 0, 0, 200, 100, 41, 0xFF}},
        // 5-bit channels of 200, 100, 40 are 25, 12, 5: 0x6585 without alpha; the low bits of the
        // 8-bit key drop out, so 203, 103, 47 keys the same pixel.
        {"A1R5G5B5", ECF_A1R5G5B5, {0x85, 0x65, 0x8D, 0x65}, {0, 0, 0x8D, 0xE5}},
    };
    for (const SPixelCase& c : cases) {
        const auto t = texture(c.format, 2, 1, c.before);
        manager().makeColorKeyTexture(t.get(), SColor(200, 100, 40, 77));
        EXPECT_EQ(pixels(t), c.after) << c.what;
        // A successful keying has to give its lock back exactly once.
        EXPECT_EQ(t->unlocks, 1) << c.what;
    }
    // Shifted right by 3, the key 203, 103, 47 gives 25, 12, 5 and so matches 0x6585. The second
    // pixel is black but not the key, so it becomes opaque black, 0x8000, and not transparent.
    const auto t16 = texture(ECF_A1R5G5B5, 2, 1, {0x85, 0x65, 0x00, 0x00});
    manager().makeColorKeyTexture(t16.get(), SColor(203, 103, 47, 0));
    EXPECT_EQ(pixels(t16), (Bytes{0, 0, 0, 0x80}));
    EXPECT_TRUE(log.texts().empty());
}

// Pixel (1, 1) is the last of the four. In the 16-bit case it holds 0x9234 and pixel 0 holds
// 0x1234, which differ only in the alpha bit 0x8000. With that bit forced on they compare equal
// and both are cleared, while the two pixels between them turn opaque.
TEST_F(TexturePixels, AKeyPixelComparesWithAlphaForcedOn)
{
    // The key is pixel (1, 1) of a 2x2 texture; pixel 0 has the key's colour, other alpha.
    const SPixelCase cases[] = {
        {"A8R8G8B8",
         ECF_A8R8G8B8,
         {1, 2, 3, 0, 9, 9, 9, 0, 9, 9, 9, 9, 1, 2, 3, 0x80},
         {0, 0, 0, 0, 9, 9, 9, 0xFF, 9, 9, 9, 0xFF, 0, 0, 0, 0}},
        {"R8G8B8A8",
         ECF_R8G8B8A8,
         {1, 2, 3, 0, 9, 9, 9, 0, 9, 9, 9, 9, 1, 2, 3, 0x80},
         {0, 0, 0, 0, 9, 9, 9, 0xFF, 9, 9, 9, 0xFF, 0, 0, 0, 0}},
        {"A1R5G5B5",
         ECF_A1R5G5B5,
         {0x34, 0x12, 0x00, 0x00, 0x00, 0x00, 0x34, 0x92},
         {0, 0, 0x00, 0x80, 0x00, 0x80, 0, 0}},
    };
    for (const SPixelCase& c : cases) {
        const auto t = texture(c.format, 2, 2, c.before);
        manager().makeColorKeyTexture(t.get(), core::position2d<int>(1, 1));
        EXPECT_EQ(pixels(t), c.after) << c.what;
    }
    EXPECT_TRUE(log.texts().empty());
}

// The positions are one past the right edge, one past the bottom edge and one left of the texture.
// The unlock count of 1 shows that this refusal also has to release the texture.
TEST_F(TexturePixels, AKeyPixelOutsideTheTextureChangesNothing)
{
    const Bytes before{1, 2, 3, 4, 5, 6, 7, 8};
    for (const core::position2d<int>& at :
         {core::position2d<int>(2, 0), core::position2d<int>(0, 1), core::position2d<int>(-1, 0)}) {
        const auto t = texture(ECF_R8G8B8A8, 2, 1, before);
        // The log runs on through the loop, and each round expects its own message alone.
        log.clear();
        manager().makeColorKeyTexture(t.get(), at);
        EXPECT_EQ(pixels(t), before);
        EXPECT_EQ(t->unlocks, 1);
        EXPECT_EQ(log.texts(),
                  std::vector<std::string>{"CTextureManager::makeColorKeyTexture: key pixel (" +
                                           std::to_string(at.X) + ", " + std::to_string(at.Y) +
                                           ") outside 2x1"});
    }
}

TEST_F(TexturePixels, OtherFormatsAndFailedLocksAreRefused)
{
    const auto rgb = texture(ECF_R5G6B5, 1, 1, {1, 2});
    manager().makeColorKeyTexture(rgb.get(), SColor(0, 0, 0, 0));
    manager().makeNormalMapTexture(rgb.get(), 1.0f);
    EXPECT_EQ(pixels(rgb), (Bytes{1, 2}));
    // An unsupported format ends without an unlock, unlike a key pixel outside the texture.
    EXPECT_EQ(rgb->unlocks, 0);
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{
                  "Error: Unsupported texture color format for making color key channel.",
                  "Error: Unsupported texture color format for making normal map."}));

    // A GL texture without image or size has nothing to lock.
    log.clear();
    const auto empty = driver.createTexture(nullptr, "empty", true);
    empty->lock(true);
    manager().makeColorKeyTexture(empty.get(), SColor(0, 0, 0, 0));
    manager().makeNormalMapTexture(empty.get(), 1.0f);
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{"Could not lock texture for making color key channel.",
                                        "Could not lock texture for making normal map."}));
    // Null textures only have to be survived: reaching the end of the test is the check.
    manager().makeColorKeyTexture(nullptr, SColor(0, 0, 0, 0));
    manager().makeNormalMapTexture(nullptr, 1.0f);
}

TEST_F(TexturePixels, AGLTextureIsKeyedAsItsRGBABytes)
{
    const auto t = manager().addTexture(
        "keyed", texture(ECF_R8G8B8A8, 2, 1, {7, 8, 9, 0, 1, 1, 1, 0})->getImage(), false);
    // The bytes expected below are in red, green, blue, alpha order, so another format would make
    // them meaningless.
    ASSERT_EQ(t->getColorFormat(), ECF_R8G8B8A8);
    // Forgets the upload made by addTexture, so that the single "update" copy recorded afterwards
    // must come from the keying.
    driver.textureCalls.clear();
    manager().makeColorKeyTexture(t.get(), SColor(7, 8, 9, 0));
    const auto* data = static_cast<const unsigned char*>(t->getImage()->getData());
    EXPECT_EQ(Bytes(data, data + 8), (Bytes{0, 0, 0, 0, 1, 1, 1, 0xFF}));
    EXPECT_EQ(driver.textureCalls,
              std::vector<std::string>{
                  "copyTexture " + std::to_string(static_cast<CGLTexture*>(t.get())->getGLName()) +
                  " update"});
}

// Writes two digits for each byte, high half first. Small values keep their leading zero, 11
// giving "0b", because unhex splits the text into pairs.
std::string hex(const Bytes& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const unsigned char b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// Turns "0b30" back into 11, 48. A single digit left at the end is ignored, and empty text gives
// no bytes.
Bytes unhex(const std::string& text)
{
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<unsigned char>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Channels within one step: the model computes in double precision, the engine in float.
bool nearlyEqual(E_COLOR_FORMAT format, const Bytes& actual, const Bytes& expected)
{
    // This also catches a model that printed nothing, since its empty result has another size than
    // the texture.
    if (actual.size() != expected.size())
        return false;
    if (format != ECF_A1R5G5B5) {
        for (std::size_t i = 0; i < actual.size(); ++i)
            if (std::abs(int(actual[i]) - int(expected[i])) > 1)
                return false;
        return true;
    }
    // The 16-bit pixels are rebuilt low byte first and compared by channel. One step of red
    // changes the word by 1024 and its high byte by 4, so a comparison by bytes would reject it.
    // The alpha bit has no tolerance.
    for (std::size_t i = 0; i < actual.size(); i += 2) {
        const unsigned a = actual[i] | actual[i + 1] << 8, e = expected[i] | expected[i + 1] << 8;
        if ((a & 0x8000) != (e & 0x8000))
            return false;
        for (unsigned shift : {0u, 5u, 10u})
            if (std::abs(int(a >> shift & 31) - int(e >> shift & 31)) > 1)
                return false;
    }
    return true;
}

TEST_F(TexturePixels, NormalMapsMatchTheModel)
{
    struct Case {
        const char* name;
        E_COLOR_FORMAT format;
        unsigned bytesPerPixel;
    };
    const Case cases[] = {{"a8r8g8b8", ECF_A8R8G8B8, 4},
                          {"r8g8b8a8", ECF_R8G8B8A8, 4},
                          {"a1r5g5b5", ECF_A1R5G5B5, 2}};
    // Unequal sides make a mix-up of width and height, or a wrong row step, show in the result.
    const int width = 5, height = 3;
    for (const Case& c : cases) {
        for (const float amplitude : {1.0f, 9.5f}) {
            Bytes before(width * height * c.bytesPerPixel);
            // Gives 11, 48, 85, 122 and so on, modulo 256. As 37 is odd, no value repeats within
            // the 60 bytes of the largest case, so neighbouring heights differ.
            for (std::size_t i = 0; i < before.size(); ++i)
                before[i] = static_cast<unsigned char>(i * 37 + 11);
            const auto t = texture(c.format, width, height, before);
            manager().makeNormalMapTexture(t.get(), amplitude);
            EXPECT_EQ(t->unlocks, 1);
            EXPECT_EQ(t->regenerations, 1);
            // The model gets the untouched bytes in hex, because the engine has already
            // overwritten the texture's own.
            std::string expected = testsupport::commandOutput(
                std::string(testsupport::kPython) + " " +
                testsupport::shellQuote(testsupport::testSourceDir() +
                                        "/talvek/video/normal_map_model.py") +
                " " + c.name + " " + std::to_string(width) + " " + std::to_string(height) + " " +
                std::to_string(amplitude) + " " + hex(before));
            // Left in place, trailing blanks could form a pair of their own, on which std::stoi
            // throws.
            while (!expected.empty() && (expected.back() == '\n' || expected.back() == ' '))
                expected.pop_back();
            EXPECT_TRUE(nearlyEqual(c.format, pixels(t), unhex(expected)))
                << c.name << " amplitude " << amplitude << "\n  engine " << hex(pixels(t))
                << "\n  model  " << expected;
        }
    }
}

// The amplitude of 4 must not matter, as there are no height differences to scale. The comparison
// is exact, without the one-step tolerance used against the model, and so fixes the middle at 127
// rather than 128.
TEST_F(TexturePixels, AFlatHeightFieldFacesStraightOut)
{
    // Every neighbour alike: n = (0, -1, 0), so red and green sit at the middle, blue at 0, and
    // the alpha keeps the height.
    const auto t = texture(ECF_R8G8B8A8, 2, 2, Bytes(16, 90));
    manager().makeNormalMapTexture(t.get(), 4.0f);
    EXPECT_EQ(pixels(t),
              (Bytes{127, 127, 0, 90, 127, 127, 0, 90, 127, 127, 0, 90, 127, 127, 0, 90}));
}

}  // namespace
