// The software image: construction and mip chains, pixel access, fills, rectangles, clipped copies,
// lines, scaled copies and the failures of absurd sizes. The executors' arithmetic over every
// format pair is checked against the numpy model in CImageReferenceTest.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "talvek/TalvekAlloc.h"
#include "talvek/video/image/CImage.h"
#include "testsupport/LogCapture.h"
#include "testsupport/talvek/ScopedEngineLogger.h"
#include "testsupport/talvek/TestTalvekAlloc.h"

using namespace talvek;
using namespace talvek::video;

namespace {

using Bytes = std::vector<uint8_t>;
using ImagePtr = boost::intrusive_ptr<CImage>;
using Size = core::dimension2d<int>;
using Pos = core::position2d<int>;
using Rect = core::rect<int>;

// Overwrites the whole pixel block, so a test can tell written bytes from untouched ones. The
// default of zero also means alpha 0, which the line tests rely on. The size must be one the image
// accepts, because a refused image has null data.
ImagePtr makeImage(E_COLOR_FORMAT format, int width, int height, uint8_t fillByte = 0)
{
    ImagePtr image(new CImage(format, Size(width, height)));
    std::memset(image->getData(), fillByte, image->getImageDataSizeInBytes());
    return image;
}

// Copies as many bytes as the image reports for its data. For an image built over back-to-back
// levels that includes the mip levels, not just level 0.
Bytes contents(const CImage& image)
{
    const uint8_t* data = static_cast<const uint8_t*>(image.getData());
    return Bytes(data, data + image.getImageDataSizeInBytes());
}

Bytes bytesAt(const void* p, size_t count)
{
    const uint8_t* data = static_cast<const uint8_t*>(p);
    return Bytes(data, data + count);
}

// Reads through memcpy, so neither alignment nor aliasing matters. The value is in the machine's
// byte order: stored bytes 56 34 12 78 read as 0x78123456 on a little-endian machine. Nothing
// checks x and y, so they must lie inside a format of four bytes per pixel.
uint32_t word32(const CImage& image, int x, int y)
{
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(image.getData()) + y * image.getPitch() + x * 4, 4);
    return v;
}

// The counterpart of word32 for formats of two bytes per pixel, with the same demand that x and y
// lie inside the image.
uint16_t word16(const CImage& image, int x, int y)
{
    uint16_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(image.getData()) + y * image.getPitch() + x * 2, 2);
    return v;
}

// The block comes from the engine's allocator because an adopting image frees it, and because the
// fixture counts such blocks. Whoever calls this has to hand the block to an image that takes
// ownership, or the leak check fails.
void* allocCopy(const Bytes& bytes)
{
    void* p = TalvekAlloc(bytes.size(), memory::EMH_DEFAULT);
    std::memcpy(p, bytes.data(), bytes.size());
    return p;
}

// Images are locals of the test bodies, so they are gone by the time TearDown counts blocks. Log
// lines are captured but not required to be absent here, so a test that expects a line has to
// compare m_log itself.
class CImageTest : public ::testing::Test {
protected:
    testsupport::TalvekAllocScope m_allocations;
    testsupport::ScopedEngineLogger m_logger;
    testsupport::LogCapture m_log;

    void TearDown() override
    {
        EXPECT_EQ(m_allocations.leakedBlocks(), 0) << "the images leaked memory";
    }
};

// --- Construction ---

TEST_F(CImageTest, PlainImageHasPitchSizeAndNoLevels)
{
    ImagePtr image(new CImage(ECF_R8G8B8, Size(3, 2)));
    EXPECT_EQ(image->getReferenceCount(), 1);  // the pointer took the first reference
    // Rows are packed without padding to a word: 3 pixels of 3 bytes give a pitch of 9, and two
    // rows give 18.
    EXPECT_EQ(image->getPitch(), 9u);
    EXPECT_EQ(image->getImageDataSizeInBytes(), 18u);
    EXPECT_EQ(image->getColorFormat(), ECF_R8G8B8);
    EXPECT_EQ(image->getDimension(), Size(3, 2));
    EXPECT_EQ(image->getBytesPerPixel(), 3u);
    EXPECT_EQ(image->getBitsPerPixel(), 24u);
    EXPECT_NE(image->getData(), nullptr);
    EXPECT_EQ(image->getMipMapsData(), nullptr);
    EXPECT_EQ(image->getMipMapCount(), 0u);
    EXPECT_FALSE(image->hasMipMaps());
    EXPECT_TRUE(image->ownsData());
}

TEST_F(CImageTest, MipChainHalvesDownToOnePixelFilledWithLevelBytes)
{
    // A side halves until it reaches 1 and then stays there: 4 × 2 gives 2 × 1 and 1 × 1. The
    // fresh levels are filled with a byte that grows by 15 per level (0, 15, 30), so the checks
    // can tell which level a pointer leads to.
    ImagePtr image(new CImage(ECF_A8R8G8B8, Size(4, 2), true));
    ASSERT_TRUE(image->hasMipMaps());
    ASSERT_EQ(image->getMipMapCount(), 2u);
    void** levels = image->getMipMapsData();
    EXPECT_EQ(bytesAt(levels[0], 8), Bytes(8, 0));   // 2 × 1
    EXPECT_EQ(bytesAt(levels[1], 4), Bytes(4, 15));  // 1 × 1
    // The table has one entry more than the level count, and that last entry is null. This makes
    // it valid to read the entry at index getMipMapCount().
    EXPECT_EQ(levels[2], nullptr);

    ImagePtr tall(new CImage(ECF_A8, Size(1, 8), true));
    EXPECT_EQ(tall->getMipMapCount(), 3u);
    EXPECT_EQ(bytesAt(tall->getMipMapsData()[2], 1), Bytes(1, 30));

    // A 1 × 1 image asked for a chain gets a table holding just the terminator, while an image
    // built without the flag gets no table at all. Code that walks the levels has to cope with
    // both.
    ImagePtr single(new CImage(ECF_A8R8G8B8, Size(1, 1), true));
    ASSERT_NE(single->getMipMapsData(), nullptr);
    EXPECT_EQ(single->getMipMapsData()[0], nullptr);
    EXPECT_EQ(single->getMipMapCount(), 0u);

    ImagePtr without(new CImage(ECF_A8R8G8B8, Size(4, 4), false));
    EXPECT_EQ(without->getMipMapsData(), nullptr);
}

TEST_F(CImageTest, BackToBackLevelsSitAtTheFormatSizes)
{
    struct SCase {
        E_COLOR_FORMAT format;
        int width, height;
        uint32_t mipCount;
        uint32_t dataSize;
        std::vector<size_t> offsets;
    };
    // The offsets add up the sizes of the levels before. DXT1 at 8 × 8 has 2 × 2 blocks of 8
    // bytes, so level 1 starts at 32; levels 1 and 2 take one block each, which puts level 2 at 40
    // and the end at 48.
    const SCase cases[] = {
        {ECF_DXT1, 8, 8, 2, 48, {32, 40}},                    // blocks of 8 bytes, 1 block minimum
        {ECF_DXT5, 8, 4, 3, 80, {32, 48, 64}},                // 2 × 1 blocks, then one each
        {ECF_A8R8G8B8, 4, 4, 2, 84, {64, 80}},                // 4 × 4, 2 × 2, 1 × 1
        {ECF_R8G8B8, 4, 2, 2, 33, {24, 30}},                  // 4 × 2, 2 × 1, 1 × 1
        {ECF_R5G6B5, 2, 8, 3, 32 + 8 + 4 + 2, {32, 40, 44}},  // the width stops at 1
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.format);
        Bytes bytes(c.dataSize);
        for (size_t i = 0; i < bytes.size(); ++i) {
            // The byte at an index holds that index, so a copy that is shifted or cut short shows
            // up in the comparison.
            bytes[i] = static_cast<uint8_t>(i);
        }
        void* adopted = allocCopy(bytes);
        // The two flags at the end make the image take over the block instead of copying it. The
        // pointers in the table lead into that same block, so the levels are not allocations of
        // their own.
        ImagePtr image(new CImage(c.format, Size(c.width, c.height), adopted, c.dataSize,
                                  c.mipCount, true, true));
        ASSERT_EQ(image->getData(), adopted);
        EXPECT_EQ(image->getImageDataSizeInBytes(), c.dataSize);
        ASSERT_EQ(image->getMipMapCount(), c.mipCount);
        // This stays false for levels packed behind level 0, although the count and the table are
        // filled. Images whose levels lie in separate blocks answer true, as the level array test
        // shows.
        EXPECT_FALSE(image->hasMipMaps());
        uint8_t* base = static_cast<uint8_t*>(adopted);
        for (size_t k = 0; k < c.offsets.size(); ++k) {
            EXPECT_EQ(image->getMipMapsData()[k], base + c.offsets[k]) << "level " << k + 1;
        }
        EXPECT_EQ(image->getMipMapsData()[c.mipCount], nullptr);

        ImagePtr copy(new CImage(c.format, Size(c.width, c.height), bytes.data(), c.dataSize,
                                 c.mipCount, false, false));
        // With both flags false the image makes its own block, and the level pointers have to be
        // based on that block. Pointers into the caller's bytes would dangle once the caller frees
        // them.
        ASSERT_NE(copy->getData(), static_cast<void*>(bytes.data()));
        EXPECT_EQ(contents(*copy), bytes);
        EXPECT_EQ(copy->getMipMapsData()[0], static_cast<uint8_t*>(copy->getData()) + c.offsets[0]);
    }
}

TEST_F(CImageTest, BackToBackLevelsMustFitTheirData)
{
    Bytes bytes(47);
    // Level 0 and two levels need 32 + 8 + 8 = 48 bytes, one more than is given. The image then
    // becomes empty as a whole; it does not keep the levels that would have fitted.
    ImagePtr image(new CImage(ECF_DXT1, Size(8, 8), bytes.data(), 47, 2, false, true));
    EXPECT_EQ(image->getData(), nullptr);
    EXPECT_EQ(image->getDimension(), Size(0, 0));
    EXPECT_EQ(image->getMipMapsData(), nullptr);
    EXPECT_EQ(m_log.texts(), std::vector<std::string>{
                                 "CImage: 2 mip levels of a 8x8 image of format 13 do not fit in "
                                 "47 bytes"});

    // A count far past the 1 × 1 level: every further level is one block.
    Bytes many(32 + 8 + 8 * 40);
    // The buffer holds exactly this count: 32 + 8 × 41 = 360 bytes, with the last level starting
    // at 32 + 8 × 40 = 352.
    ImagePtr deep(new CImage(ECF_DXT1, Size(8, 8), many.data(), static_cast<uint32_t>(many.size()),
                             41, false, true));
    EXPECT_EQ(deep->getMipMapCount(), 41u);
    EXPECT_EQ(deep->getMipMapsData()[40], static_cast<uint8_t*>(deep->getData()) + 32 + 8 * 40);
    // The size has to be worked out without wrapping. In 32 bits, 32 + 8 × 4294967295 would come
    // to 24, which would seem to fit in the 360 bytes.
    ImagePtr tooDeep(new CImage(ECF_DXT1, Size(8, 8), many.data(),
                                static_cast<uint32_t>(many.size()), 0xFFFFFFFFu, false, true));
    EXPECT_EQ(tooDeep->getData(), nullptr);
}

TEST_F(CImageTest, LevelArraysAreCopiedOrAdopted)
{
    const Bytes level0(64, 1), level1(16, 2), level2(4, 3);
    // The array holds one pointer per level below level 0 and ends with null, which is how the
    // image learns that there are two. The sizes follow from the format: 2 × 2 pixels take 16
    // bytes and 1 × 1 takes 4.
    std::vector<void*> levels = {const_cast<uint8_t*>(level1.data()),
                                 const_cast<uint8_t*>(level2.data()), nullptr};
    ImagePtr copy(new CImage(ECF_A8R8G8B8, Size(4, 4), const_cast<uint8_t*>(level0.data()),
                             levels.data(), false, false));
    EXPECT_TRUE(copy->hasMipMaps());
    ASSERT_EQ(copy->getMipMapCount(), 2u);
    EXPECT_EQ(contents(*copy), level0);
    EXPECT_NE(copy->getMipMapsData()[0], levels[0]);
    EXPECT_EQ(bytesAt(copy->getMipMapsData()[0], 16), level1);
    EXPECT_EQ(bytesAt(copy->getMipMapsData()[1], 4), level2);

    // An adopted chain consists of four blocks: the pointer table, two levels and the pixels. The
    // image frees them all, so they must come from the engine's allocator, including the table
    // itself.
    void** adoptedLevels = static_cast<void**>(TalvekAlloc(3 * sizeof(void*), memory::EMH_DEFAULT));
    adoptedLevels[0] = allocCopy(level1);
    adoptedLevels[1] = allocCopy(level2);
    adoptedLevels[2] = nullptr;
    void* adoptedData = allocCopy(level0);
    ImagePtr adopted(new CImage(ECF_A8R8G8B8, Size(4, 4), adoptedData, adoptedLevels, true, true));
    EXPECT_EQ(adopted->getData(), adoptedData);
    EXPECT_EQ(adopted->getMipMapsData(), adoptedLevels);
    EXPECT_EQ(adopted->getMipMapCount(), 2u);
    // The destructor frees the adopted chain (the fixture checks for leaks).

    ImagePtr none(new CImage(ECF_A8R8G8B8, Size(4, 4), const_cast<uint8_t*>(level0.data()),
                             static_cast<void**>(nullptr), false, true));
    // A null level array is accepted and means an image without a chain.
    EXPECT_FALSE(none->hasMipMaps());
    EXPECT_EQ(none->getMipMapsData(), nullptr);
}

TEST_F(CImageTest, DataIsCopiedAdoptedOrBorrowed)
{
    Bytes pixels = {1, 2, 3, 4, 5, 6};
    // Of the two flags, the first says whether the image uses the given memory itself and the
    // second whether it frees that memory. With the first one false the image works on a copy,
    // which it owns although the second flag is false as well.
    ImagePtr copy(new CImage(ECF_R8G8B8, Size(2, 1), pixels.data(), false, false));
    EXPECT_NE(copy->getData(), static_cast<void*>(pixels.data()));
    EXPECT_EQ(contents(*copy), pixels);
    EXPECT_TRUE(copy->ownsData());  // the copy is the image's own to free

    void* adopted = allocCopy(pixels);
    // Both flags set: the image works on the block it was given and frees it when it dies. The
    // caller must not free it too.
    ImagePtr owner(new CImage(ECF_R8G8B8, Size(2, 1), adopted, true, true));
    EXPECT_EQ(owner->getData(), adopted);

    {
        // Used but not owned: writes go straight to the caller's bytes, which must outlive the
        // image. The inner scope ends the image before the bytes are looked at, so the check also
        // shows that they were not freed.
        ImagePtr borrower(new CImage(ECF_R8G8B8, Size(2, 1), pixels.data(), true, false));
        EXPECT_EQ(borrower->getData(), static_cast<void*>(pixels.data()));
        borrower->setPixel(0, 0, SColor(9, 8, 7, 255));
        EXPECT_FALSE(borrower->ownsData());
    }
    EXPECT_EQ(pixels, (Bytes{9, 8, 7, 4, 5, 6}));  // still there after the image died
}

TEST_F(CImageTest, ConvertedCopyTakesSizeAndMipFlag)
{
    ImagePtr source(new CImage(ECF_R8G8B8, Size(2, 2), true));
    source->setPixel(0, 0, SColor(10, 20, 30, 255));
    source->setPixel(1, 1, SColor(40, 50, 60, 255));
    // The new image takes its size from the source and also builds a chain because the source has
    // one. A 2 × 2 image has a single further level, hence the count of 1.
    ImagePtr converted(new CImage(ECF_A8R8G8B8, source));
    EXPECT_EQ(converted->getDimension(), Size(2, 2));
    EXPECT_TRUE(converted->hasMipMaps());
    EXPECT_EQ(converted->getMipMapCount(), 1u);
    // The bytes 10, 20 and 30 are 0x0A, 0x14 and 0x1E. The 24-bit source stores no alpha, so the
    // copy is opaque.
    EXPECT_EQ(word32(*converted, 0, 0), 0xFF0A141Eu);
    EXPECT_EQ(converted->getPixel(1, 1), SColor(40, 50, 60, 255));

    // A null source gives an empty image, not a crash, so callers have to look at the size or the
    // data to notice.
    ImagePtr empty(new CImage(ECF_A8R8G8B8, ImagePtr()));
    EXPECT_EQ(empty->getDimension(), Size(0, 0));
    EXPECT_EQ(empty->getData(), nullptr);
}

TEST_F(CImageTest, ConvertedCopiesReachPairsTheBlitterLacks)
{
    // The blitter has no pair from ECF_R5G6B5; the copy still holds the source's colours (five
    // bits widened by a shift, as the converter does).
    for (E_COLOR_FORMAT target : {ECF_R8G8B8A8, ECF_A8R8G8B8, ECF_R8G8B8}) {
        SCOPED_TRACE(target);
        ImagePtr source(new CImage(ECF_R5G6B5, Size(3, 2)));
        // fill() writes whole 32-bit words. The 3 × 2 pixels take 12 bytes, exactly three words,
        // so no pixel is left out here.
        source->fill(SColor(255, 0, 0, 255));
        source->setPixel(2, 1, SColor(0, 0, 255, 255));
        ImagePtr converted(new CImage(target, source));
        // Of 255 the top five bits remain, 31, and 31 << 3 is 248. The low bits are not filled up,
        // so full red does not come back as 255.
        EXPECT_EQ(converted->getPixel(0, 0), SColor(248, 0, 0, 255));
        EXPECT_EQ(converted->getPixel(2, 1), SColor(0, 0, 248, 255));
    }
    // A pair no converter reaches starts as zeros, with a line.
    ImagePtr alpha(new CImage(ECF_A8, Size(2, 1)));
    // The source holds something other than zero, so the zeros expected below cannot be its own
    // bytes carried over.
    std::memset(alpha->getData(), 0x77, 2);
    ImagePtr converted(new CImage(ECF_R8G8B8A8, alpha));
    EXPECT_EQ(contents(*converted), Bytes(8, 0));
    EXPECT_EQ(m_log.texts(),
              (std::vector<std::string>{"CImage: no conversion from format 2 to format 11"}));
}

TEST_F(CImageTest, PartialCopyKeepsTheSourceFormat)
{
    ImagePtr source = makeImage(ECF_R8G8B8A8, 4, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            // Red holds the column and green the row, so a copied pixel tells where it came from.
            // Position (1, 2) has to give (1, 2) in the first pixel of the part.
            source->setPixel(x, y, SColor(x, y, 0, 255));
        }
    }
    ImagePtr part(new CImage(source, Pos(1, 2), Size(2, 2)));
    EXPECT_EQ(part->getColorFormat(), ECF_R8G8B8A8);
    EXPECT_EQ(part->getPixel(0, 0), SColor(1, 2, 0, 255));
    EXPECT_EQ(part->getPixel(1, 1), SColor(2, 3, 0, 255));

    // An area reaching past the source copies only what lies inside it.
    ImagePtr over(new CImage(source, Pos(3, 3), Size(3, 3)));
    EXPECT_EQ(over->getPixel(0, 0), SColor(3, 3, 0, 255));
}

TEST_F(CImageTest, AbsurdSizesGiveAnEmptyImageAndALine)
{
    struct SCase {
        E_COLOR_FORMAT format;
        int width, height;
        const char* line;
    };
    // The byte counts pass 32 bits in different ways. 65536 × 65536 × 4 is 2^34, and INT_MAX
    // pixels of 4 bytes overflow in a single row. DXT5 at 65535 × 65535 is 16384 × 16384 blocks of
    // 16 bytes, exactly 2^32, which would wrap to zero. Negative sides are refused with the same
    // line.
    const SCase cases[] = {
        {ECF_A8R8G8B8, 65536, 65536,
         "CImage: a 65536x65536 image of format 10 does not fit in 32-bit sizes"},
        {ECF_R8G8B8A8, INT_MAX, 1,
         "CImage: a 2147483647x1 image of format 11 does not fit in 32-bit sizes"},
        {ECF_R8G8B8, 70000, 70000,
         "CImage: a 70000x70000 image of format 9 does not fit in 32-bit sizes"},
        {ECF_DXT5, 65535, 65535,
         "CImage: a 65535x65535 image of format 16 does not fit in 32-bit sizes"},
        {ECF_A8R8G8B8, -4, 4, "CImage: a -4x4 image of format 10 does not fit in 32-bit sizes"},
        {ECF_A8R8G8B8, 4, -4, "CImage: a 4x-4 image of format 10 does not fit in 32-bit sizes"},
    };
    for (const SCase& c : cases) {
        m_log.clear();
        // A mip chain is asked for as well, to show that a refused image does not end up with a
        // level table either.
        ImagePtr image(new CImage(c.format, Size(c.width, c.height), true));
        EXPECT_EQ(image->getData(), nullptr);
        EXPECT_EQ(image->getDimension(), Size(0, 0));
        EXPECT_EQ(image->getImageDataSizeInBytes(), 0u);
        EXPECT_EQ(image->getMipMapsData(), nullptr);
        EXPECT_EQ(m_log.texts(), std::vector<std::string>{c.line});
        // Every operation on it is harmless.
        image->setPixel(0, 0, SColor(1, 2, 3, 4));
        EXPECT_EQ(image->getPixel(0, 0), SColor());
        image->fill(SColor(1, 2, 3, 4));
        image->drawLine(Pos(0, 0), Pos(5, 5), SColor(1, 2, 3, 255));
        const Rect all(0, 0, 10, 10);
        EXPECT_EQ(blit(EB_COLOR, image.get(), nullptr, nullptr, nullptr, &all, 0), 0);
        // The buffer starts as zeros and must still be zeros afterwards: scaling from an empty
        // image writes nothing.
        uint8_t buffer[16] = {};
        image->copyToScaling(buffer, 2, 2, ECF_A8R8G8B8);
        EXPECT_EQ(Bytes(buffer, buffer + 16), Bytes(16, 0));
    }

    // Adopted data of an impossible image is freed rather than kept.
    void* adopted = TalvekAlloc(16, memory::EMH_DEFAULT);
    ImagePtr image(new CImage(ECF_A8R8G8B8, Size(70000, 70000), adopted, true, true));
    EXPECT_EQ(image->getData(), nullptr);
}

TEST_F(CImageTest, FailedAllocationGivesAnEmptyImageAndALine)
{
    // Makes the next engine allocation fail, which is the pixel block of 2 × 2 × 4 = 16 bytes
    // named in the line.
    testsupport::failNextTalvekAllocs(1);
    ImagePtr image(new CImage(ECF_A8R8G8B8, Size(2, 2)));
    EXPECT_EQ(image->getData(), nullptr);
    EXPECT_EQ(image->getDimension(), Size(0, 0));
    EXPECT_EQ(m_log.texts(),
              std::vector<std::string>{"CImage: out of memory for 16 bytes of a 2x2 image"});

    m_log.clear();
    testsupport::failNextTalvekAllocs(1, 2);  // level 0 and the table, then level 1 fails
    // By the time level 1 fails, the pixels and the table are already allocated. The constructor
    // has to give both back, and the leak check in TearDown would notice if it did not.
    ImagePtr chain(new CImage(ECF_A8R8G8B8, Size(4, 4), true));
    EXPECT_EQ(chain->getData(), nullptr);
    EXPECT_EQ(chain->getMipMapsData(), nullptr);
    EXPECT_EQ(m_log.texts(), std::vector<std::string>{"CImage: out of memory for a mip level"});
}

// --- Pixels ---

TEST_F(CImageTest, PixelsReadBackInEveryFormat)
{
    struct SCase {
        E_COLOR_FORMAT format;
        SColor written;
        Bytes stored;
        SColor read;
    };
    // For R5G6B5, 0x12, 0x34 and 0x56 shrink to 2, 13 and 10, packed as 0x11AA and stored low byte
    // first. Reading shifts back to 16, 52 and 80. A1R5G5B5 also repeats the top bits when it
    // widens: 6 becomes 48 + 1 = 49 and 31 becomes 255. Its alpha bit is set for a written alpha
    // of 1 and reads back as 255.
    const SCase cases[] = {
        {ECF_A8, SColor(10, 20, 30, 40), {40}, SColor(0, 0, 0, 40)},
        {ECF_R5G6B5, SColor(255, 255, 255, 0), {0xFF, 0xFF}, SColor(248, 252, 248, 255)},
        {ECF_R5G6B5, SColor(0x12, 0x34, 0x56, 9), {0xAA, 0x11}, SColor(16, 52, 80, 255)},
        {ECF_A1R5G5B5, SColor(255, 255, 255, 1), {0xFF, 0xFF}, SColor(255, 255, 255, 255)},
        {ECF_A1R5G5B5, SColor(0x12, 0x34, 0x56, 0), {0xCA, 0x08}, SColor(16, 49, 82, 0)},
        {ECF_R8G8B8,
         SColor(0x12, 0x34, 0x56, 0x78),
         {0x12, 0x34, 0x56},
         SColor(0x12, 0x34, 0x56, 255)},
        {ECF_A8R8G8B8,
         SColor(0x12, 0x34, 0x56, 0x78),
         {0x56, 0x34, 0x12, 0x78},
         SColor(0x12, 0x34, 0x56, 0x78)},
        {ECF_R8G8B8A8,
         SColor(0x12, 0x34, 0x56, 0x78),
         {0x12, 0x34, 0x56, 0x78},
         SColor(0x12, 0x34, 0x56, 0x78)},
        // Formats without a pixel writer or reader.
        {ECF_L8, SColor(1, 2, 3, 4), {0xAB}, SColor()},
        {ECF_A4R4G4B4, SColor(1, 2, 3, 4), {0xAB, 0xAB}, SColor()},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.format);
        ImagePtr image = makeImage(c.format, 3, 2, 0xAB);
        image->setPixel(2, 1, c.written);
        // Pixel (2, 1) is the last one of the 3 × 2 image: one full row plus two pixels. An offset
        // error would therefore show as a changed neighbour or a missing write.
        const size_t offset = image->getPitch() + 2 * image->getBytesPerPixel();
        EXPECT_EQ(bytesAt(static_cast<uint8_t*>(image->getData()) + offset, c.stored.size()),
                  c.stored);
        EXPECT_EQ(image->getPixel(2, 1), c.read);
        // Only that pixel changed.
        Bytes expected(image->getImageDataSizeInBytes(), 0xAB);
        // The expected image is the 0xAB background with just the stored bytes put in. For formats
        // without a writer these are 0xAB too, so the image must be unchanged.
        std::memcpy(expected.data() + offset, c.stored.data(), c.stored.size());
        EXPECT_EQ(contents(*image), expected);
    }
}

TEST_F(CImageTest, PixelsOutsideAreIgnoredAndReadAsZero)
{
    ImagePtr image = makeImage(ECF_R8G8B8A8, 3, 2, 0x5C);
    // The extreme coordinates make sure that the range is tested before an offset is computed,
    // since multiplying INT_MIN by a pitch or pixel size would overflow.
    const Pos outside[] = {{-1, 0}, {0, -1}, {3, 0}, {0, 2}, {INT_MIN, INT_MIN}, {INT_MAX, 1}};
    for (const Pos& p : outside) {
        image->setPixel(p.X, p.Y, SColor(1, 2, 3, 4));
        EXPECT_EQ(image->getPixel(p.X, p.Y), SColor()) << p.X << "," << p.Y;
    }
    EXPECT_EQ(contents(*image), Bytes(24, 0x5C));
}

TEST_F(CImageTest, FillWritesWholeWordsOfTheFormatsItKnows)
{
    struct SCase {
        E_COLOR_FORMAT format;
        int width;
        Bytes expected;
    };
    // With these channels R5G6B5 packs to 0x11AA. A1R5G5B5 packs to 0x08CA, and the non-zero alpha
    // sets the top bit, giving 0x88CA. The R8G8B8A8 and R8G8B8 images stay zero because fill()
    // does not handle them, although setPixel() does.
    const SColor colour(0x12, 0x34, 0x56, 0x78);
    const SCase cases[] = {
        // Three 16-bit pixels: one word filled, the two bytes after it untouched.
        {ECF_R5G6B5, 3, {0xAA, 0x11, 0xAA, 0x11, 0x00, 0x00}},
        {ECF_A1R5G5B5, 2, {0xCA, 0x88, 0xCA, 0x88}},
        {ECF_A8R8G8B8, 2, {0x56, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0x78}},
        {ECF_R8G8B8A8, 2, Bytes(8, 0)},
        {ECF_R8G8B8, 2, Bytes(6, 0)},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.format);
        ImagePtr image = makeImage(c.format, c.width, 1);
        image->fill(colour);
        EXPECT_EQ(contents(*image), c.expected);
    }
}

// --- Rectangles and copies ---

TEST_F(CImageTest, RectanglesFillOrBlendClippedToTheImage)
{
    ImagePtr image = makeImage(ECF_A8R8G8B8, 4, 3);
    // The right and bottom edges of a rectangle are exclusive. Clipped to the 4 × 3 image, this
    // one covers columns 2 and 3 of rows 1 and 2.
    image->drawRectangle(Rect(2, 1, 10, 10), SColor(0x10, 0x20, 0x30, 255));
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            const bool inside = x >= 2 && y >= 1;
            EXPECT_EQ(word32(*image, x, y), inside ? 0xFF102030u : 0u) << x << "," << y;
        }
    }
    // Half-transparent white over black: 128 × 255 >> 8 = 127, alpha forced opaque.
    image->drawRectangle(Rect(-5, -5, 1, 1), SColor(255, 255, 255, 128));
    // The rectangle reaches to x = 1, which is exclusive, so pixel (0, 0) is blended and pixel (1,
    // 0) stays zero.
    EXPECT_EQ(word32(*image, 0, 0), 0xFF7F7F7Fu);
    EXPECT_EQ(word32(*image, 1, 0), 0u);

    // Opaque rectangles work on R8G8B8A8 with the bytes in red, green, blue, alpha order, whereas
    // fill() leaves that format alone.
    ImagePtr rgba = makeImage(ECF_R8G8B8A8, 2, 1);
    rgba->drawRectangle(Rect(0, 0, 1, 1), SColor(0x10, 0x20, 0x30, 255));
    EXPECT_EQ(contents(*rgba), (Bytes{0x10, 0x20, 0x30, 0xFF, 0, 0, 0, 0}));
}

TEST_F(CImageTest, RectanglesOn16BitImagesKeepRedAndBlueInPlace)
{
    ImagePtr image = makeImage(ECF_A1R5G5B5, 2, 1);
    image->drawRectangle(Rect(0, 0, 1, 1), SColor(255, 0, 0, 255));
    // 0xFC00 is the alpha bit 0x8000 plus 31 << 10. If red and blue were swapped, it would be
    // 0x801F.
    EXPECT_EQ(word16(*image, 0, 0), 0xFC00);  // red in bits 10-14
    EXPECT_EQ(image->getPixel(0, 0), SColor(255, 0, 0, 255));

    // Blended: a = 128 → (128 + 1) >> 3 = 16 of 32 toward blue's 31 gives 15.
    image->drawRectangle(Rect(1, 0, 2, 1), SColor(0, 0, 255, 128));
    EXPECT_EQ(word16(*image, 1, 0), 0x800F);

    // Unsupported destinations are left as they are.
    ImagePtr rgb = makeImage(ECF_R8G8B8, 2, 1, 0x33);
    rgb->drawRectangle(Rect(0, 0, 2, 1), SColor(255, 0, 0, 255));
    EXPECT_EQ(contents(*rgb), Bytes(6, 0x33));
}

TEST_F(CImageTest, CopiesAreClippedToTargetClipAndSource)
{
    ImagePtr source = makeImage(ECF_A8, 4, 4);
    for (int i = 0; i < 16; ++i) {
        // Values start at 1 so that 0 can stand for a target pixel nothing was copied to.
        static_cast<uint8_t*>(source->getData())[i] = static_cast<uint8_t>(i + 1);
    }
    struct SCase {
        const char* name;
        Pos position;
        Rect sourceRect;
        bool hasClip;
        Rect clip;
        std::vector<std::string> rows;  // of the 6 × 3 target, '.' untouched
    };
    // Source pixel values 1..16 are printed as letters a..p.
    const SCase cases[] = {
        {"whole", {1, 0}, {0, 0, 4, 4}, false, {}, {".abcd.", ".efgh.", ".ijkl."}},
        {"right edge", {4, 1}, {0, 0, 4, 4}, false, {}, {"......", "....ab", "....ef"}},
        {"negative position", {-2, -3}, {0, 0, 4, 4}, false, {}, {"op....", "......", "......"}},
        {"source part", {0, 0}, {1, 1, 3, 3}, false, {}, {"fg....", "jk....", "......"}},
        {"clip", {0, 0}, {0, 0, 4, 4}, true, {1, 1, 3, 2}, {"......", ".fg...", "......"}},
        // A clip larger than the target still stops at the target's edges.
        {"clip past target",
         {3, 0},
         {0, 0, 4, 4},
         true,
         {-10, -10, 100, 100},
         {"...abc", "...efg", "...ijk"}},
        // A source rectangle past the source reads only the source; the rest moves along.
        {"source rect past source",
         {0, 0},
         {2, -1, 6, 3},
         false,
         {},
         {"......", "cd....", "gh...."}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        ImagePtr target = makeImage(ECF_A8, 6, 3);
        // Whatever is cut off at the top or left moves the start in the source along. At (-2, -3)
        // the copy skips two columns and three rows, so the first pixel read is index 3 × 4 + 2 =
        // 14, the letter o. In the last case source row -1 does not exist, so row 0 lands in
        // target row 1.
        source->copyTo(target, c.position, c.sourceRect, c.hasClip ? &c.clip : nullptr);
        std::vector<std::string> rows;
        for (int y = 0; y < 3; ++y) {
            std::string row;
            for (int x = 0; x < 6; ++x) {
                const uint8_t v = static_cast<uint8_t*>(target->getData())[y * 6 + x];
                row += v == 0 ? '.' : static_cast<char>('a' + v - 1);
            }
            rows.push_back(row);
        }
        EXPECT_EQ(rows, c.rows);
    }

    ImagePtr target = makeImage(ECF_A8, 6, 3);
    // Column 6 is the first one past the 6 wide target, so nothing is left after clipping and the
    // blit returns 0.
    const Pos right(6, 0);
    EXPECT_EQ(blit(EB_TEXTURE_COPY, target.get(), nullptr, &right, source.get(), nullptr, 0), 0);
    // Adding the source's size to this position would overflow an int, so the clipping has to
    // manage without wrapping round to a place inside the target.
    const Pos far(INT_MAX, INT_MAX);
    EXPECT_EQ(blit(EB_TEXTURE_COPY, target.get(), nullptr, &far, source.get(), nullptr, 0), 0);
    // Of the 4 × 4 source just the first pixel, value 1, still fits. It lands at index 2 × 6 + 5 =
    // 17.
    const Pos corner(5, 2);
    EXPECT_EQ(blit(EB_TEXTURE_COPY, target.get(), nullptr, &corner, source.get(), nullptr, 0), 1);
    EXPECT_EQ(static_cast<uint8_t*>(target->getData())[17], 1);
    EXPECT_EQ(contents(*target), [] {
        Bytes b(18, 0);
        b[17] = 1;
        return b;
    }());

    // The whole-image form, and a copy of an image onto itself.
    source->copyTo(source, Pos(1, 0));
    // Source and target overlap within the row. The result 1, 1, 2, 3 shows that the old values
    // are moved; a plain forward copy byte by byte would smear the first one into 1, 1, 1, 1.
    EXPECT_EQ(bytesAt(source->getData(), 4), (Bytes{1, 1, 2, 3}));
}

TEST_F(CImageTest, UnsupportedPairsChangeNothingAndReturnZero)
{
    ImagePtr source = makeImage(ECF_R5G6B5, 2, 2, 0x77);
    ImagePtr target = makeImage(ECF_A8R8G8B8, 2, 2, 0x11);
    // blit() reports a pair without an executor by returning 0, but copyTo() below gives no sign
    // of it. The two fill bytes differ, so a stray write would show in the target.
    EXPECT_EQ(blit(EB_TEXTURE_COPY, target.get(), nullptr, nullptr, source.get(), nullptr, 0), 0);
    source->copyTo(target, Pos(0, 0));
    EXPECT_EQ(contents(*target), Bytes(16, 0x11));
    // Texture operations need a source.
    EXPECT_EQ(blit(EB_TEXTURE_BLEND, target.get(), nullptr, nullptr, nullptr, nullptr, 0), 0);
    EXPECT_EQ(blit(EB_COLOR, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0);
    // An operation number that the blitter does not know is refused like an unsupported pair, even
    // though source and target are valid.
    EXPECT_EQ(
        blit(static_cast<eBlitter>(9), target.get(), nullptr, nullptr, target.get(), nullptr, 0),
        0);
    // A colour blit without a source rectangle has no area.
    EXPECT_EQ(blit(EB_COLOR, target.get(), nullptr, nullptr, nullptr, nullptr, 0xFFFFFFFFu), 0);
    EXPECT_EQ(contents(*target), Bytes(16, 0x11));
}

TEST_F(CImageTest, CopyWithAlphaBlendsOrModulates)
{
    // 32-bit: opaque white selects the plain blend, half alpha moves half way.
    ImagePtr source = makeImage(ECF_A8R8G8B8, 2, 1);
    source->setPixel(0, 0, SColor(255, 255, 255, 128));
    source->setPixel(1, 1, SColor(9, 9, 9, 9));  // outside: ignored
    source->setPixel(1, 0, SColor(200, 100, 50, 255));
    ImagePtr target = makeImage(ECF_A8R8G8B8, 2, 1);
    source->copyToWithAlpha(target, Pos(0, 0), Rect(0, 0, 2, 1), SColor(255, 255, 255, 255));
    EXPECT_EQ(word32(*target, 0, 0), 0xFF808080u);  // a' = 129: 129 × 255 >> 8 = 128
    // The blend adds 1 to the alpha, so 255 becomes 256 and the shift by 8 gives the colour back
    // exactly: 200 × 256 >> 8 = 200. Without that step opaque pixels would come out slightly
    // darker.
    EXPECT_EQ(word32(*target, 1, 0), 0xFFC86432u);

    // Modulated by a colour: red (200 × 128) >> 8 = 100, green (100 × 255) >> 8 = 99, alpha
    // (255 × 255) >> 8 = 254; then blended over black with a' = 255: 99 and 98.
    ImagePtr modulated = makeImage(ECF_A8R8G8B8, 2, 1);
    // At position -1 the first source pixel falls off the left side and the second, (200, 100,
    // 50), lands on target pixel 0. Target pixel 1 gets nothing.
    source->copyToWithAlpha(modulated, Pos(-1, 0), Rect(0, 0, 2, 1), SColor(128, 255, 0, 255));
    EXPECT_EQ(word32(*modulated, 0, 0), 0xFF636200u);
    EXPECT_EQ(word32(*modulated, 1, 0), 0u);
}

TEST_F(CImageTest, CopyWithAlphaOn16BitImagesKeepsRedAndBlueInPlace)
{
    ImagePtr source = makeImage(ECF_A1R5G5B5, 2, 1);
    source->setPixel(0, 0, SColor(255, 255, 255, 255));
    source->setPixel(1, 0, SColor(255, 255, 255, 255));
    ImagePtr target = makeImage(ECF_A1R5G5B5, 2, 1);
    // Modulated by red: 31 × 31 / 32 = 30 in red only.
    source->copyToWithAlpha(target, Pos(0, 0), Rect(0, 0, 1, 1), SColor(255, 0, 0, 255));
    // The five bits 30 << 10 are 0x7800, and the alpha bit makes that 0xF800. Because the product
    // is divided by 32 and not by 31, full red times full red loses one step.
    EXPECT_EQ(word16(*target, 0, 0), 0xF800);
    // And by blue.
    source->copyToWithAlpha(target, Pos(1, 0), Rect(1, 0, 2, 1), SColor(0, 0, 255, 255));
    EXPECT_EQ(word16(*target, 1, 0), 0x801E);
}

// --- Lines ---

struct SLineImage {
    ImagePtr image;
    // Takes alpha other than zero as the mark of a drawn pixel. This works on an image that starts
    // as zeros with lines drawn in an opaque colour.
    std::vector<std::string> rows() const
    {
        std::vector<std::string> result;
        for (int y = 0; y < image->getDimension().Height; ++y) {
            std::string row;
            for (int x = 0; x < image->getDimension().Width; ++x) {
                row += image->getPixel(x, y).getAlpha() != 0 ? '#' : '.';
            }
            result.push_back(row);
        }
        return result;
    }
};

TEST_F(CImageTest, LinesLeaveOutTheirEndPointAndAreClipped)
{
    struct SCase {
        const char* name;
        Pos from, to;
        std::vector<std::string> rows;  // of a 5 × 3 image
    };
    // The start is drawn and the end is not, whichever way the line runs: from (3, 2) back to (0,
    // 2) covers columns 3, 2 and 1. In "shallow" the line is half a row down at x = 1 and stays in
    // row 0. The length of "huge" does not fit in an int, so the clipping has to calculate in
    // something wider.
    const SCase cases[] = {
        {"horizontal", {0, 0}, {3, 0}, {"###..", ".....", "....."}},
        {"backwards", {3, 2}, {0, 2}, {".....", ".....", ".###."}},
        {"vertical", {1, 0}, {1, 2}, {".#...", ".#...", "....."}},
        {"diagonal", {0, 0}, {2, 2}, {"#....", ".#...", "....."}},
        // Cut at the last row: the end moves to (2, 2), which is then left out.
        {"diagonal out", {0, 0}, {3, 3}, {"#....", ".#...", "....."}},
        {"shallow", {0, 0}, {4, 2}, {"##...", "..##.", "....."}},
        {"zero length", {2, 1}, {2, 1}, {".....", ".....", "....."}},
        // Clipped: the end point moves onto the last column, which is then left out.
        {"through", {-5, 1}, {10, 1}, {".....", "####.", "....."}},
        {"from outside", {2, -4}, {2, 1}, {"..#..", ".....", "....."}},
        {"both above", {-3, -1}, {9, -2}, {".....", ".....", "....."}},
        {"both left", {-1, 0}, {-7, 2}, {".....", ".....", "....."}},
        {"huge", {INT_MIN, 1}, {INT_MAX, 1}, {".....", "####.", "....."}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SLineImage line{makeImage(ECF_A8R8G8B8, 5, 3)};
        line.image->drawLine(c.from, c.to, SColor(1, 2, 3, 255));
        EXPECT_EQ(line.rows(), c.rows);
    }
}

TEST_F(CImageTest, LinesStayWithinHalfAPixelOfTheSegment)
{
    ImagePtr image = makeImage(ECF_A8R8G8B8, 40, 30);
    // Shallow and steep lines in several directions. The ends all lie inside the 40 × 30 image, so
    // clipping does not change the pixel counts checked below.
    const Pos ends[][2] = {{{0, 0}, {39, 7}},
                           {{3, 29}, {11, 0}},
                           {{39, 29}, {0, 13}},
                           {{20, 2}, {21, 28}},
                           {{5, 5}, {34, 26}}};
    for (const auto& end : ends) {
        // The image is reused for all the lines and has to be cleared, or pixels of the line
        // before would be counted again.
        std::memset(image->getData(), 0, image->getImageDataSizeInBytes());
        image->drawLine(end[0], end[1], SColor(255, 255, 255, 255));
        const double dx = end[1].X - end[0].X, dy = end[1].Y - end[0].Y;
        // The distance of a pixel from the line is the cross product of the line's direction and
        // the offset from its start, divided by this length.
        const double length = std::sqrt(dx * dx + dy * dy);
        int drawn = 0;
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < 40; ++x) {
                if (image->getPixel(x, y).getAlpha() == 0)
                    continue;
                ++drawn;
                // Bresenham keeps each pixel within half a pixel of the segment along the
                // minor axis, so its distance from the segment is at most that.
                const double distance =
                    std::abs(dy * (x - end[0].X) - dx * (y - end[0].Y)) / length;
                EXPECT_LE(distance, 0.5 + 1e-9) << x << "," << y;
            }
        }
        // The line takes one pixel per step along its longer axis and leaves out the end. From (0,
        // 0) to (39, 7) that makes 39 pixels, without gaps or doubled ones.
        EXPECT_EQ(drawn, std::max(std::abs(end[1].X - end[0].X), std::abs(end[1].Y - end[0].Y)));
        EXPECT_NE(image->getPixel(end[0].X, end[0].Y).getAlpha(), 0u);
        EXPECT_EQ(image->getPixel(end[1].X, end[1].Y).getAlpha(), 0u);
    }
}

TEST_F(CImageTest, LinesSetOrBlendOnlyOnTheirFormats)
{
    ImagePtr argb = makeImage(ECF_A8R8G8B8, 3, 1);
    argb->drawLine(Pos(0, 0), Pos(2, 0), SColor(255, 255, 255, 128));
    EXPECT_EQ(word32(*argb, 0, 0), 0xFF7F7F7Fu);  // blended with a = 128
    EXPECT_EQ(word32(*argb, 2, 0), 0u);

    ImagePtr a1 = makeImage(ECF_A1R5G5B5, 3, 1);
    a1->drawLine(Pos(0, 0), Pos(2, 0), SColor(255, 0, 0, 255));
    EXPECT_EQ(word16(*a1, 0, 0), 0xFC00);
    // The first line stopped before x = 2, so pixel 1 is already red. This second line covers that
    // pixel alone and blends blue over it.
    a1->drawLine(Pos(1, 0), Pos(2, 0), SColor(0, 0, 255, 128));
    // a5 = 16: red 31 + 16 × (0 − 31) / 32 = 16 (the division truncates), blue 0 → 15.
    EXPECT_EQ(word16(*a1, 1, 0), 0xC00F);

    // R8G8B8A8 is among the formats that lines leave untouched, although drawRectangle() writes to
    // it.
    for (E_COLOR_FORMAT format : {ECF_R8G8B8, ECF_R8G8B8A8, ECF_R5G6B5}) {
        ImagePtr other = makeImage(format, 3, 1, 0x44);
        other->drawLine(Pos(0, 0), Pos(2, 0), SColor(255, 0, 0, 255));
        EXPECT_EQ(contents(*other), Bytes(other->getImageDataSizeInBytes(), 0x44)) << format;
    }
}

// --- Scaling ---

TEST_F(CImageTest, ScalingAveragesBoxes)
{
    ImagePtr image = makeImage(ECF_A8R8G8B8, 4, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            // The channels change in different ways, so a mix-up of channels, rows or columns
            // changes the averages.
            image->setPixel(x, y, SColor(x * 10, y * 10, x * y, 255 - x));
        }
    }
    uint32_t half[4];
    image->copyToScaling(half, 2, 2, ECF_A8R8G8B8);
    // Block (0, 0): red (0+10+0+10)/4 = 5, green 5, blue (0+0+0+1)/4 = 0, alpha (255+254)*2/4.
    EXPECT_EQ(half[0], SColor(5, 5, 0, 254).toA8R8G8B8());
    // The last box covers columns and rows 2 and 3: red and green (20 + 30) / 2 = 25, alpha (253 +
    // 252) / 2 rounded down to 252.
    EXPECT_EQ(half[3], SColor(25, 25, 6, 252).toA8R8G8B8());  // blue (4+6+6+9)/4

    // 3 × 3 at steps of 1.33 takes boxes of 2 × 2: pixel (2, 2) starts at 2.67 → 2.
    uint32_t third[9];
    // The boxes start at 0, 1 and 2 and are two pixels wide, so they overlap, and the inner rows
    // and columns count towards two target pixels.
    image->copyToScaling(third, 3, 3, ECF_A8R8G8B8);
    EXPECT_EQ(third[8], SColor(25, 25, 6, 252).toA8R8G8B8());
    // Blue is (1 + 2 + 2 + 4) / 4, rounded down to 2, and alpha is 253.5, rounded down to 253.
    EXPECT_EQ(third[4], SColor(15, 15, 2, 253).toA8R8G8B8());  // rows and columns 1-2

    // Into another image: scaled, or copied when the sizes agree.
    ImagePtr target = makeImage(ECF_R8G8B8A8, 2, 2);
    image->copyToScaling(target);
    EXPECT_EQ(target->getPixel(1, 1), SColor(25, 25, 6, 252));
    ImagePtr same = makeImage(ECF_R8G8B8A8, 4, 4);
    image->copyToScaling(same);
    // With equal sizes nothing is averaged: pixel (3, 2) arrives as it was set, with its bytes
    // reordered for the other format.
    EXPECT_EQ(same->getPixel(3, 2), SColor(30, 20, 6, 252));
    image->copyToScaling(ImagePtr());
}

TEST_F(CImageTest, SameSizeScalingCopiesRowsAndClearsWiderPitches)
{
    ImagePtr image = makeImage(ECF_R8G8B8, 2, 2);
    const Bytes pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::memcpy(image->getData(), pixels.data(), pixels.size());
    Bytes packed(12, 0xEE);
    image->copyToScaling(packed.data(), 2, 2, ECF_R8G8B8);
    EXPECT_EQ(packed, pixels);

    Bytes wide(2 * 8 + 2, 0xEE);
    // With a pitch of 8 a row has 6 bytes of pixels and 2 of padding, and the padding is set to
    // zero. The buffer is two bytes longer than two rows to show that nothing is written past the
    // last pitch.
    image->copyToScaling(wide.data(), 2, 2, ECF_R8G8B8, 8);
    EXPECT_EQ(wide, (Bytes{1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0, 0xEE, 0xEE}));

    // Nothing for a null target or an empty size.
    image->copyToScaling(nullptr, 2, 2, ECF_R8G8B8);
    Bytes untouched(4, 0xEE);
    // A side of zero must be caught before the ratio of the sizes is worked out, since that would
    // divide by zero.
    image->copyToScaling(untouched.data(), 0, 2, ECF_R8G8B8);
    image->copyToScaling(untouched.data(), 2, 0, ECF_R8G8B8);
    EXPECT_EQ(untouched, Bytes(4, 0xEE));
}

TEST_F(CImageTest, MipLevelsScaleFrom24BitAndSixteenBitImages)
{
    // A 24-bit image averages opaque; a 16-bit one samples its start pixel.
    ImagePtr rgb = makeImage(ECF_R8G8B8, 2, 2);
    rgb->setPixel(0, 0, SColor(100, 0, 0, 255));
    rgb->setPixel(1, 1, SColor(0, 0, 200, 255));
    uint8_t average[4] = {};
    // Two of the four pixels are zero, so red is 100 / 4 = 25 and blue 200 / 4 = 50. Alpha is 255
    // because the source has none.
    rgb->copyToScaling(average, 1, 1, ECF_R8G8B8A8);
    EXPECT_EQ(Bytes(average, average + 4), (Bytes{25, 0, 50, 255}));

    ImagePtr a1 = makeImage(ECF_A1R5G5B5, 2, 2);
    a1->setPixel(0, 0, SColor(255, 0, 0, 255));
    uint8_t sampled[4] = {};
    // Just one of the four pixels is set. An average would give red 255 / 4 = 63, so the full 255
    // shows that the first pixel was taken as it is.
    a1->copyToScaling(sampled, 1, 1, ECF_R8G8B8A8);
    EXPECT_EQ(Bytes(sampled, sampled + 4), (Bytes{255, 0, 0, 255}));
}

TEST_F(CImageTest, PixelBoxDividesByThePowerOfTwoBelowItsArea)
{
    // The pixels are all alike, so a change in the result comes from the divisor alone. Nine
    // pixels divided by 8 turn 20 into 180 / 8 = 22 and 200 into 225.
    ImagePtr image = makeImage(ECF_R8G8B8A8, 3, 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            image->setPixel(x, y, SColor(20, 100, 0, 200));
        }
    }
    // Nine pixels divided by 8.
    EXPECT_EQ(image->getPixelBox(0, 0, 3, 3, 0), SColor(22, 112, 0, 225));
    // Bias, clamped at both ends.
    EXPECT_EQ(image->getPixelBox(0, 0, 3, 3, -30), SColor(0, 82, 0, 195));
    // The bias is added after the division and also applies to alpha: 225 + 40 would be 265 and
    // stops at 255. With -30 above, red would be -8 and stops at 0.
    EXPECT_EQ(image->getPixelBox(0, 0, 3, 3, 40), SColor(62, 152, 40, 255));
    // Pixels outside count as zero.
    EXPECT_EQ(image->getPixelBox(2, 2, 2, 2, 0), SColor(5, 25, 0, 50));
    // An empty box has a sum of zero and must not lead to a division by zero, so the bias is all
    // that remains.
    EXPECT_EQ(image->getPixelBox(0, 0, 0, 0, 3), SColor(3, 3, 3, 3));

    ImagePtr target = makeImage(ECF_R8G8B8A8, 1, 1);
    image->copyToScalingBoxFilter(target, 0);
    EXPECT_EQ(target->getPixel(0, 0), SColor(22, 112, 0, 225));  // one 3 × 3 box
}

}  // namespace
