// What the block decoder tests share: our decode of an image, checked for writes past it, and the
// cases of the numpy model block_reference.py.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "porting/texdecode/AtcDecoder.h"
#include "porting/texdecode/S3tcDecoder.h"
#include "porting/texdecode/TextureSizes.h"
#include "talvek/video/ReferenceModelTest.h"

namespace portingtest {

using Bytes = std::vector<uint8_t>;

// Fills the whole buffer before a decode, so it marks the guard word and also any pixel a decoder
// leaves unwritten, which then comes back as CD bytes and shows up in the comparison.
constexpr uint32_t kUntouched = 0xCDCDCDCD;

// Our decode of a width x height image, with a guard word after it that must stay untouched.
inline Bytes decode(uint32_t format, const Bytes& blocks, uint32_t width, uint32_t height)
{
    // One word more than the pixels, so the buffer has a valid guard even for a 0 x 0 image. The
    // cast comes first so that the product is worked out in size_t.
    std::vector<uint32_t> image(size_t(width) * height + 1, kUntouched);
    switch (format) {
    case pellam::texdecode::kDxt1Rgb:
    case pellam::texdecode::kDxt1Rgba:
        BlockDecompressImageDXT1(width, height, blocks.data(), image.data());
        break;
    case pellam::texdecode::kDxt3:
        BlockDecompressImageDXT3(width, height, blocks.data(), image.data());
        break;
    case pellam::texdecode::kDxt5:
        BlockDecompressImageDXT5(width, height, blocks.data(), image.data());
        break;
    // Any format not named above goes to the ATC decoder, which also gets the format itself. Its
    // arguments start with the data, not with the size.
    default:
        DecompressATITC(blocks.data(), image.data(), width, height, format);
        break;
    }
    EXPECT_EQ(image.back(), kUntouched) << "wrote past the image";
    // The guard goes before the copy, so the result is width * height * 4 bytes.
    image.pop_back();
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(image.data());
    return Bytes(bytes, bytes + image.size() * 4);
}

struct SCase {
    uint32_t format;
    std::string name;
    int width, height;
};

class BlockReference : public videotest::ReferenceModelTest<BlockReference> {
public:
    static constexpr const char* kScript = "porting/native/block_reference.py";
    using ReferenceModelTest<BlockReference>::file;

    // Each model line reads "<format> <name> <width> <height>".
    static std::vector<SCase> allCases()
    {
        std::vector<SCase> result;
        for (const char* kind : {"block", "image"}) {
            for (const std::string& line : cases(kind)) {
                std::istringstream fields(line);
                SCase c;
                std::string format;
                fields >> format >> c.name >> c.width >> c.height;
                // Read as text first because the field is hexadecimal: "83f1" gives 0x83f1, where
                // a plain extraction into an integer would expect decimal.
                c.format = uint32_t(std::stoul(format, nullptr, 16));
                result.push_back(c);
            }
        }
        return result;
    }

    static bool isS3tc(uint32_t format)
    {
        return pellam::texdecode::compressedFamily(format) ==
               pellam::texdecode::ECompressedFamily::S3tc;
    }
};

}  // namespace portingtest
