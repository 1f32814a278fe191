// The software image's blits, scaled copies and box filter against the numpy model in
// image_reference.py: every operation over every pair of seven formats (unsupported pairs must
// return 0 and leave the destination as it was), scaling between the five 16-, 24- and 32-bit
// formats at shrinking, growing and uneven ratios, and the box filter with biases.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "talvek/video/ReferenceModelTest.h"
#include "talvek/video/image/CImage.h"

using namespace talvek;
using namespace talvek::video;

namespace {

using Bytes = std::vector<uint8_t>;
using ImagePtr = boost::intrusive_ptr<CImage>;

// Names outside these seven make at() throw std::out_of_range, so a format that the script starts
// to use has to be added here as well. A failed lookup then ends the test instead of comparing
// images of the wrong format.
E_COLOR_FORMAT formatNamed(const std::string& name)
{
    static const std::map<std::string, E_COLOR_FORMAT> formats = {
        {"A8", ECF_A8},         {"R5G6B5", ECF_R5G6B5},     {"A1R5G5B5", ECF_A1R5G5B5},
        {"R8G8B8", ECF_R8G8B8}, {"A8R8G8B8", ECF_A8R8G8B8}, {"R8G8B8A8", ECF_R8G8B8A8},
        {"DXT1", ECF_DXT1},
    };
    return formats.at(name);
}

// The base template is handed this class as its argument and supplies cases() and file(), which
// the tests call without declaring them. Case lines come from cases("blit"), cases("scale") and
// cases("box"), and the id at the start of a line names the files that belong to it.
class CImageReferenceTest : public videotest::ReferenceModelTest<CImageReferenceTest> {
public:
    static constexpr const char* kScript = "talvek/video/image/image_reference.py";

protected:
    // An image of the format and size holding the file's bytes.
    static ImagePtr imageFrom(const std::string& name, E_COLOR_FORMAT format, int width, int height)
    {
        const Bytes bytes = file(name);
        ImagePtr image(new CImage(format, core::dimension2d<int>(width, height)));
        EXPECT_EQ(image->getImageDataSizeInBytes(), bytes.size()) << name;
        // The size check above does not stop the function, so the copy takes the smaller of the
        // two sizes. A file of the wrong length then fails the test without reading or writing
        // past a buffer.
        std::memcpy(image->getData(), bytes.data(),
                    std::min<size_t>(bytes.size(), image->getImageDataSizeInBytes()));
        return image;
    }

    static Bytes contents(const CImage& image)
    {
        const uint8_t* data = static_cast<const uint8_t*>(image.getData());
        return Bytes(data, data + image.getImageDataSizeInBytes());
    }
};

TEST_F(CImageReferenceTest, BlitsEveryOperationAndFormatPair)
{
    const std::vector<std::string> blits = cases("blit");
    // The loop below would pass on an empty or shortened list, so the number of cases is tested
    // first.
    ASSERT_GT(blits.size(), 300u);
    int ran = 0;
    for (const std::string& line : blits) {
        std::istringstream fields(line);
        std::string id, dstName, srcName, colourHex;
        int operation, width, height, expectedResult;
        fields >> id >> operation >> dstName >> srcName >> width >> height >> colourHex >>
            expectedResult;
        // The colour is written as hexadecimal digits, which is why it is read as a string and
        // parsed in base 16 rather than extracted as a number.
        const uint32_t colour = static_cast<uint32_t>(std::stoul(colourHex, nullptr, 16));
        ImagePtr dst = imageFrom("blit-" + id + ".dst", formatNamed(dstName), width, height);
        const ImagePtr src = imageFrom("blit-" + id + ".src", formatNamed(srcName), width, height);

        const int result = blit(static_cast<eBlitter>(operation), dst.get(), nullptr, nullptr,
                                src.get(), nullptr, colour);

        SCOPED_TRACE("blit " + line);
        EXPECT_EQ(result, expectedResult);
        EXPECT_EQ(contents(*dst), file("blit-" + id + ".out"));
        // The result is 1 for a blit that ran and 0 for a refused pair, so the sum counts the
        // pairs that ran: 42 + 84 + 14 + 3 + 12 = 155. Should the image and the model both drop a
        // pair, the checks per case would still agree and this total would not.
        ran += result;
    }
    // Colour operations run on three destination formats whatever the source; copies on six
    // same-format pairs and eight conversions; blends on three same-format pairs.
    EXPECT_EQ(ran, 3 * 7 * 2 + 3 * 7 * 4 + (6 + 8) + 3 + 3 * 4);
}

TEST_F(CImageReferenceTest, CopyToScalingAveragesBoxesAndConverts)
{
    const std::vector<std::string> scales = cases("scale");
    ASSERT_GT(scales.size(), 100u);
    for (const std::string& line : scales) {
        std::istringstream fields(line);
        std::string id, srcName, dstName;
        int width, height;
        uint32_t targetWidth, targetHeight;
        fields >> id >> srcName >> width >> height >> dstName >> targetWidth >> targetHeight;
        const ImagePtr src = imageFrom("scale-" + id + ".src", formatNamed(srcName), width, height);
        const Bytes expected = file("scale-" + id + ".out");
        // The target is as long as the expected output and starts as 0xCD, so bytes that the copy
        // leaves alone are compared as 0xCD and not as chance zeros.
        Bytes target(expected.size(), 0xCD);

        src->copyToScaling(target.data(), targetWidth, targetHeight, formatNamed(dstName));

        EXPECT_EQ(target, expected) << "scale " << line;
    }
}

TEST_F(CImageReferenceTest, BoxFilterSumsThroughGetPixel)
{
    const std::vector<std::string> boxes = cases("box");
    ASSERT_FALSE(boxes.empty());
    for (const std::string& line : boxes) {
        std::istringstream fields(line);
        std::string id, srcName, dstName;
        int width, height, targetWidth, targetHeight, bias;
        fields >> id >> srcName >> width >> height >> dstName >> targetWidth >> targetHeight >>
            bias;
        const ImagePtr src = imageFrom("box-" + id + ".src", formatNamed(srcName), width, height);
        // The destination is loaded from a file too, so its content before the filter runs is
        // known to both sides.
        const ImagePtr dst =
            imageFrom("box-" + id + ".dst", formatNamed(dstName), targetWidth, targetHeight);

        src->copyToScalingBoxFilter(dst, bias);

        EXPECT_EQ(contents(*dst), file("box-" + id + ".out")) << "box " << line;
    }
}

}  // namespace
