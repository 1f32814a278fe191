// The image's scaled copies and mip chains against the plain scaled copy of ScalingReference.h,
// byte for byte: every source and target format, over sizes square, wide, tall, odd, one pixel
// across, and with sides that are not powers of two (whose levels are partly or wholly scaled
// from the image rather than summed from the level before).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ScalingReference.h"
#include "talvek/video/image/CImage.h"
#include "talvek/video/pixel_format.h"
#include "testsupport/LogCapture.h"
#include "testsupport/talvek/ScopedEngineLogger.h"
#include "testsupport/talvek/TestTalvekAlloc.h"

using namespace talvek;
using namespace talvek::video;

namespace {

using Bytes = std::vector<uint8_t>;
using ImagePtr = boost::intrusive_ptr<CImage>;

constexpr uint8_t kUntouched = 0xCD;
// Bytes after the chain that must stay untouched.
constexpr size_t kGuard = 16;

// An image whose bytes follow a fixed pseudo-random sequence.
ImagePtr noiseImage(E_COLOR_FORMAT format, int width, int height, uint32_t seed)
{
    ImagePtr image(new CImage(format, core::dimension2d<int>(width, height)));
    uint8_t* data = static_cast<uint8_t*>(image->getData());
    uint32_t state = seed * 2654435761u + 1;
    for (uint32_t i = 0; i < image->getImageDataSizeInBytes(); ++i) {
        state = state * 1664525u + 1013904223u;
        data[i] = static_cast<uint8_t>(state >> 24);
    }
    return image;
}

// Empty when the two agree, else where they first differ.
std::string firstDifference(const Bytes& actual, const Bytes& expected)
{
    if (actual.size() != expected.size()) {
        return "sizes " + std::to_string(actual.size()) + " and " + std::to_string(expected.size());
    }
    for (size_t i = 0; i < actual.size(); ++i) {
        if (actual[i] != expected[i]) {
            return "byte " + std::to_string(i) + ": " + std::to_string(actual[i]) + ", expected " +
                   std::to_string(expected[i]);
        }
    }
    return std::string();
}

Bytes referenceChain(const CImage& image, E_COLOR_FORMAT format)
{
    Bytes chain;
    for (const scalingreference::SLevel& level :
         scalingreference::mipLevels(image, format, kUntouched)) {
        chain.insert(chain.end(), level.pixels.begin(), level.pixels.end());
    }
    return chain;
}

std::vector<E_COLOR_FORMAT> everyFormat()
{
    std::vector<E_COLOR_FORMAT> formats;
    for (int f = 0; f < ECF_COUNT; ++f) {
        formats.push_back(static_cast<E_COLOR_FORMAT>(f));
    }
    return formats;
}

class CImageMipChainTest : public ::testing::Test {
protected:
    testsupport::TalvekAllocScope m_allocations;
    testsupport::ScopedEngineLogger m_logger;
    testsupport::LogCapture m_log;

    void TearDown() override
    {
        EXPECT_EQ(m_allocations.leakedBlocks(), 0) << "the scaling leaked memory";
        EXPECT_EQ(m_log.texts(), std::vector<std::string>{});
    }

    // Builds the chain into a buffer with a guard after it and checks it against the reference.
    static void expectChainAsReference(const CImage& image, E_COLOR_FORMAT format)
    {
        Bytes expected = referenceChain(image, format);
        const uint32_t chainBytes = static_cast<uint32_t>(expected.size());
        expected.resize(expected.size() + kGuard, kUntouched);
        Bytes actual(expected.size(), kUntouched);
        EXPECT_TRUE(image.copyToScalingMipChain(actual.data(), chainBytes, format));
        const std::string difference = firstDifference(actual, expected);
        EXPECT_TRUE(difference.empty()) << difference;
    }
};

struct SSize {
    int width, height;
};

// Powers of two are summed level by level; the others reach a level (or start) whose boxes are not
// powers of two, from which on the levels are scaled from the image.
const SSize kChainSizes[] = {
    {16, 16}, {256, 256}, {64, 4},   {4, 64},  {32, 1}, {1, 32},   {2, 2},
    {2, 1},   {1, 1},     {7, 5},    {33, 17}, {3, 1},  {1, 3},    {12, 12},
    {48, 20}, {24, 6},    {100, 60}, {64, 12}, {6, 1},  {40, 128},
};

TEST_F(CImageMipChainTest, ChainsAreTheScaledCopiesOfEveryLevel)
{
    for (const SSize& size : kChainSizes) {
        for (E_COLOR_FORMAT source : everyFormat()) {
            const ImagePtr image = noiseImage(source, size.width, size.height, source);
            for (E_COLOR_FORMAT target : everyFormat()) {
                SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) +
                             " from format " + std::to_string(source) + " to " +
                             std::to_string(target));
                expectChainAsReference(*image, target);
            }
        }
    }
}

TEST_F(CImageMipChainTest, ScaledCopiesAreTheReferenceAtEveryRatio)
{
    struct SCase {
        SSize source;
        uint32_t width, height;
        uint32_t pitch;  // 0: packed
    };
    const SCase cases[] = {
        {{16, 16}, 8, 8, 0},  {{16, 16}, 1, 1, 0}, {{64, 4}, 4, 4, 0},    {{4, 4}, 3, 3, 0},
        {{7, 5}, 2, 3, 0},    {{5, 5}, 2, 2, 0},   {{100, 60}, 7, 11, 0}, {{33, 17}, 33, 1, 0},
        {{3, 2}, 7, 5, 0},    {{2, 2}, 5, 5, 0},   {{1, 9}, 1, 4, 0},     {{16, 8}, 8, 4, 64},
        {{12, 12}, 5, 5, 40}, {{9, 1}, 4, 1, 0},   {{1000, 3}, 3, 2, 0},
    };
    for (const SCase& c : cases) {
        for (E_COLOR_FORMAT source : everyFormat()) {
            const ImagePtr image = noiseImage(source, c.source.width, c.source.height, source + 7);
            for (E_COLOR_FORMAT target : everyFormat()) {
                SCOPED_TRACE(std::to_string(c.source.width) + "x" +
                             std::to_string(c.source.height) + " to " + std::to_string(c.width) +
                             "x" + std::to_string(c.height) + " from format " +
                             std::to_string(source) + " to " + std::to_string(target));
                const size_t pitch =
                    c.pitch != 0 ? c.pitch : c.width * pixel_format::getBytesPerPixel(target);
                Bytes expected(pitch * c.height + kGuard, kUntouched);
                Bytes actual = expected;
                scalingreference::scale(*image, expected.data(), c.width, c.height, target, pitch);
                image->copyToScaling(actual.data(), c.width, c.height, target, c.pitch);
                const std::string difference = firstDifference(actual, expected);
                EXPECT_TRUE(difference.empty()) << difference;
            }
        }
    }
}

// The GL driver asks canScaleTo before it builds mip levels: it must answer for exactly the pairs
// whose scaled copy writes the target, so that no level is uploaded that nothing wrote.
TEST_F(CImageMipChainTest, CanScaleToIsTrueExactlyWhereAScaledCopyWritesItsTarget)
{
    unsigned scalable = 0;
    for (E_COLOR_FORMAT source : everyFormat()) {
        const ImagePtr image = noiseImage(source, 4, 4, source + 11);
        for (E_COLOR_FORMAT target : everyFormat()) {
            SCOPED_TRACE("from format " + std::to_string(source) + " to " + std::to_string(target));
            const size_t bytes = 2 * 2 * pixel_format::getBytesPerPixel(target);
            Bytes scaled(bytes + kGuard, kUntouched);
            image->copyToScaling(scaled.data(), 2, 2, target, 0);
            const bool written = scaled != Bytes(bytes + kGuard, kUntouched);
            EXPECT_EQ(image->canScaleTo(target), written);
            scalable += written ? 1 : 0;
        }
    }
    // The 16-, 24- and 32-bit formats, each to each.
    EXPECT_EQ(scalable, 25u);
    EXPECT_FALSE(noiseImage(ECF_A8, 4, 4, 1)->canScaleTo(ECF_A8));
}

TEST_F(CImageMipChainTest, WithoutMemoryForItsSumsAChainScalesEachLevelFromTheImage)
{
    for (E_COLOR_FORMAT format : {ECF_R8G8B8, ECF_A8R8G8B8, ECF_R8G8B8A8}) {
        SCOPED_TRACE(format);
        const ImagePtr image = noiseImage(format, 32, 16, 3);
        testsupport::failNextTalvekAllocs(1);
        expectChainAsReference(*image, format);
        testsupport::failNextTalvekAllocs(0);
    }
}

TEST_F(CImageMipChainTest, ATargetTooSmallOrMissingIsRefusedWithALine)
{
    const ImagePtr image = noiseImage(ECF_R8G8B8A8, 4, 4, 5);
    // Levels 2 × 2 and 1 × 1: 20 bytes.
    Bytes target(20, kUntouched);
    EXPECT_FALSE(image->copyToScalingMipChain(target.data(), 19, ECF_R8G8B8A8));
    EXPECT_EQ(target, Bytes(20, kUntouched));
    EXPECT_FALSE(image->copyToScalingMipChain(nullptr, 20, ECF_R8G8B8A8));
    EXPECT_EQ(m_log.texts(),
              (std::vector<std::string>{"CImage::copyToScalingMipChain: 19 bytes cannot hold the "
                                        "20 bytes of the mip levels of a 4x4 image in format 11",
                                        "CImage::copyToScalingMipChain: no target"}));
    m_log.clear();

    EXPECT_TRUE(image->copyToScalingMipChain(target.data(), 20, ECF_R8G8B8A8));
    // A single pixel has no further levels.
    const ImagePtr dot = noiseImage(ECF_R8G8B8A8, 1, 1, 6);
    Bytes none(4, kUntouched);
    EXPECT_TRUE(dot->copyToScalingMipChain(none.data(), 0, ECF_R8G8B8A8));
    EXPECT_EQ(none, Bytes(4, kUntouched));
}

}  // namespace
