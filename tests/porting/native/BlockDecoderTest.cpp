// The S3TC and ATC decoders against the numpy model in block_reference.py (exactly), and the S3TC
// decoders against two other decoders: libsquish's DecompressImage and Mesa's own, through a real
// upload and draw. Those widen 5/6-bit endpoints by repeating bits (within 1), Mesa also rounds
// what it mixes from both endpoints (1 more; DXT5 alphas within 2), and libsquish makes DXT1's
// three-colour black transparent: the model marks the bytes where each can matter, all others must
// match.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <cstdint>
#include <cstdlib>
#include <squish.h>
#include <sstream>
#include <string>
#include <vector>

#include "GlesContext.h"
#include "TextureReadback.h"
#include "porting/texdecode/AtcDecoder.h"
#include "porting/texdecode/S3tcDecoder.h"
#include "porting/texdecode/TextureSizes.h"
#include "talvek/video/ReferenceModelTest.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace pellam::texdecode;

constexpr uint8_t kMarkEndpoint = 1, kMarkMixed = 2, kMarkBlackAlpha = 4, kMarkMixedAlpha = 8;
constexpr uint32_t kUntouched = 0xCDCDCDCD;

// Our decode of a width x height image, with a guard word after it that must stay untouched.
Bytes decode(uint32_t format, const Bytes& blocks, uint32_t width, uint32_t height)
{
    std::vector<uint32_t> image(size_t(width) * height + 1, kUntouched);
    switch (format) {
    case kDxt1Rgb:
    case kDxt1Rgba:
        BlockDecompressImageDXT1(width, height, blocks.data(), image.data());
        break;
    case kDxt3:
        BlockDecompressImageDXT3(width, height, blocks.data(), image.data());
        break;
    case kDxt5:
        BlockDecompressImageDXT5(width, height, blocks.data(), image.data());
        break;
    default:
        DecompressATITC(blocks.data(), image.data(), width, height, format);
        break;
    }
    EXPECT_EQ(image.back(), kUntouched) << "wrote past the image";
    image.pop_back();
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(image.data());
    return Bytes(bytes, bytes + image.size() * 4);
}

int squishFlags(uint32_t format)
{
    return format == kDxt3 ? squish::kDxt3 : format == kDxt5 ? squish::kDxt5 : squish::kDxt1;
}

Bytes squishDecode(uint32_t format, const Bytes& blocks, int width, int height)
{
    Bytes rgba(size_t(width) * height * 4);
    squish::DecompressImage(rgba.data(), width, height, blocks.data(), squishFlags(format));
    return rgba;
}

enum class EPeer { Squish, Mesa };

// Differences of a peer's decode from ours where the marks do not allow them, as text.
std::string unexpectedDifferences(const Bytes& ours, const Bytes& peer, const Bytes& marks,
                                  EPeer who, int width)
{
    std::ostringstream report;
    int shown = 0, count = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        const int difference = std::abs(int(ours[i]) - int(peer[i]));
        int allowed = (marks[i] & kMarkEndpoint) ? 1 : 0;
        // Mesa rounds the colours and alphas it mixes from both endpoints.
        if (who == EPeer::Mesa && (marks[i] & kMarkMixed))
            allowed += 1;
        if (who == EPeer::Mesa && (marks[i] & kMarkMixedAlpha))
            allowed = 2;
        bool fine = difference <= allowed;
        // libsquish decodes DXT1 as the format with alpha: three-colour black is transparent.
        if (marks[i] & kMarkBlackAlpha)
            fine = peer[i] == (who == EPeer::Squish ? 0 : 255);
        if (!fine && ++count && shown++ < 5) {
            const size_t pixel = i / 4;
            report << " (" << pixel % size_t(width) << ", " << pixel / size_t(width) << ") channel "
                   << i % 4 << ": ours " << int(ours[i]) << ", peer " << int(peer[i]) << ", marks "
                   << int(marks[i]) << ";";
        }
    }
    if (count)
        report << " " << count << " bytes in all";
    return report.str();
}

struct SCase {
    uint32_t format;
    std::string name;
    int width, height;
};

class BlockReference : public videotest::ReferenceModelTest<BlockReference> {
public:
    static constexpr const char* kScript = "porting/native/block_reference.py";

protected:
    static std::vector<SCase> allCases()
    {
        std::vector<SCase> result;
        for (const char* kind : {"block", "image"}) {
            for (const std::string& line : cases(kind)) {
                std::istringstream fields(line);
                SCase c;
                std::string format;
                fields >> format >> c.name >> c.width >> c.height;
                c.format = uint32_t(std::stoul(format, nullptr, 16));
                result.push_back(c);
            }
        }
        return result;
    }

    static bool isS3tc(uint32_t format)
    {
        return compressedFamily(format) == ECompressedFamily::S3tc;
    }
};

TEST_F(BlockReference, DecodesAsTheModel)
{
    const std::vector<SCase> all = allCases();
    ASSERT_EQ(all.size(), 6u * 8u);
    for (const SCase& c : all) {
        const Bytes ours = decode(c.format, file(c.name + ".in"), c.width, c.height);
        EXPECT_TRUE(ours == file(c.name + ".out")) << c.name;
    }
}

TEST_F(BlockReference, LibsquishDiffersOnlyWhereMarked)
{
    for (const SCase& c : allCases()) {
        if (!isS3tc(c.format))
            continue;
        const Bytes blocks = file(c.name + ".in");
        const Bytes ours = decode(c.format, blocks, c.width, c.height);
        const Bytes peer = squishDecode(c.format, blocks, c.width, c.height);
        EXPECT_EQ(
            unexpectedDifferences(ours, peer, file(c.name + ".marks"), EPeer::Squish, c.width), "")
            << c.name;
    }
}

// Mesa decodes DXT1 uploaded as the RGB format, as the engine sends it: black stays opaque.
GLenum mesaFormat(uint32_t format)
{
    return format == kDxt1Rgba ? GLenum(kDxt1Rgb) : GLenum(format);
}

Bytes mesaDecode(uint32_t format, const Bytes& blocks, int width, int height)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glCompressedTexImage2D(GL_TEXTURE_2D, 0, mesaFormat(format), width, height, 0,
                           GLsizei(blocks.size()), blocks.data());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    Bytes pixels = portingtest::readTexture(texture, width, height);
    glDeleteTextures(1, &texture);
    return pixels;
}

TEST_F(BlockReference, MesaDiffersOnlyWhereMarked)
{
    REQUIRE_GLES_CONTEXT(context);
    const std::string extensions = context.glString(GL_EXTENSIONS);
    ASSERT_NE(extensions.find("GL_EXT_texture_compression_s3tc"), std::string::npos) << extensions;
    for (const SCase& c : allCases()) {
        if (!isS3tc(c.format))
            continue;
        const Bytes blocks = file(c.name + ".in");
        const Bytes ours = decode(c.format, blocks, c.width, c.height);
        const Bytes peer = mesaDecode(c.format, blocks, c.width, c.height);
        ASSERT_EQ(peer.size(), ours.size()) << c.name;
        EXPECT_EQ(unexpectedDifferences(ours, peer, file(c.name + ".marks"), EPeer::Mesa, c.width),
                  "")
            << c.name;
    }
}

}  // namespace
