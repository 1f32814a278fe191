// The S3TC decoders against two other decoders: libsquish's DecompressImage and Mesa's own, through
// a real upload and draw. Those widen 5/6-bit endpoints by repeating bits (within 1), Mesa also
// rounds what it mixes from both endpoints (1 more; DXT5 alphas within 2), and libsquish makes
// DXT1's three-colour black transparent: the model marks the bytes where each can matter, all
// others must match.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <cstdint>
#include <cstdlib>
#include <squish.h>
#include <sstream>
#include <string>
#include <vector>

#include "porting/native/BlockDecoding.h"
#include "porting/support/TextureReadback.h"
#include "testsupport/GlesContext.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

namespace {

using namespace pellam::texdecode;
using portingtest::BlockReference;
using portingtest::Bytes;
using portingtest::decode;
using portingtest::SCase;

constexpr uint8_t kMarkEndpoint = 1, kMarkMixed = 2, kMarkBlackAlpha = 4, kMarkMixedAlpha = 8;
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

// Every S3TC case decoded by a peer differs from ours only where the model's marks allow.
void expectPeerMatches(EPeer who, Bytes (*peerDecode)(uint32_t, const Bytes&, int, int))
{
    for (const SCase& c : BlockReference::allCases()) {
        if (!BlockReference::isS3tc(c.format))
            continue;
        const Bytes blocks = BlockReference::file(c.name + ".in");
        const Bytes ours = decode(c.format, blocks, c.width, c.height);
        const Bytes peer = peerDecode(c.format, blocks, c.width, c.height);
        ASSERT_EQ(peer.size(), ours.size()) << c.name;
        EXPECT_EQ(unexpectedDifferences(ours, peer, BlockReference::file(c.name + ".marks"), who,
                                        c.width),
                  "")
            << c.name;
    }
}

TEST_F(BlockReference, LibsquishDiffersOnlyWhereMarked)
{
    expectPeerMatches(EPeer::Squish, squishDecode);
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
    expectPeerMatches(EPeer::Mesa, mesaDecode);
}

struct SMadeBlocks {
    std::string name;
    uint32_t format;
    int width, height;
    Bytes blocks;
};

// A picture with smooth and noisy parts and an alpha ramp, as RGBA rows.
Bytes picture(int width, int height)
{
    Bytes rgba(size_t(width) * height * 4);
    uint32_t noise = 7;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            noise = noise * 1103515245 + 12345;
            uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
            p[0] = uint8_t(x * 255 / (width - 1));
            p[1] = uint8_t((y * 255 / (height - 1)) ^ ((x / 8 % 2) * 0x55));
            p[2] = uint8_t(x < width / 2 ? noise >> 24 : 128);
            p[3] = uint8_t(y * 255 / (height - 1));
        }
    }
    return rgba;
}

// Blocks as the tools that make game textures make them: libsquish's compressor and ImageMagick's
// DDS writer (which writes DXT1 and DXT5).
std::vector<SMadeBlocks> madeBlocks(const testsupport::TempDir& dir)
{
    std::vector<SMadeBlocks> made;
    const int width = 64, height = 48;
    const Bytes rgba = picture(width, height);
    for (const auto& squishFormat :
         {std::make_pair(squish::kDxt1, kDxt1Rgba), std::make_pair(squish::kDxt3, kDxt3),
          std::make_pair(squish::kDxt5, kDxt5)}) {
        const int flags = squishFormat.first | squish::kColourClusterFit;
        Bytes blocks(size_t(squish::GetStorageRequirements(width, height, flags)));
        squish::CompressImage(rgba.data(), width, height, blocks.data(), flags);
        made.push_back({"squish_" + std::to_string(squishFormat.first), squishFormat.second, width,
                        height, blocks});
    }
    for (const char* compression : {"dxt1", "dxt5"}) {
        const std::string dds = dir.file(std::string(compression) + ".dds");
        const std::string command =
            "convert -size 64x48 plasma:fractal -seed 5 -alpha set -channel A -fx i/w +channel "
            "-define dds:compression=" +
            std::string(compression) + " -define dds:mipmaps=0 " + testsupport::shellQuote(dds);
        EXPECT_EQ(testsupport::runCommand(command), 0) << command;
        const std::string file = testsupport::readFile(dds);
        EXPECT_GT(file.size(), 128u);
        const uint32_t format = file.compare(84, 4, "DXT1") == 0 ? kDxt1Rgba : kDxt5;
        made.push_back({std::string("imagemagick_") + compression, format, 64, 48,
                        Bytes(file.begin() + 128, file.end())});
    }
    return made;
}

TEST_F(BlockReference, BlocksMadeByToolsDecodeAsTheModelAndThePeers)
{
    REQUIRE_GLES_CONTEXT(context);
    testsupport::TempDir dir;
    const std::string script = testsupport::testSourceDir() + "/" + kScript;
    for (const SMadeBlocks& made : madeBlocks(dir)) {
        const std::string in = dir.write(made.name + ".in", made.blocks);
        char format[8];
        std::snprintf(format, sizeof format, "%04x", made.format);
        const std::string command =
            std::string(testsupport::kPython) + " " + testsupport::shellQuote(script) + " " +
            testsupport::shellQuote(dir.path()) + " decode " + format + " " +
            testsupport::shellQuote(in) + " " + std::to_string(made.width) + " " +
            std::to_string(made.height) + " " + made.name;
        ASSERT_EQ(testsupport::runCommand(command), 0) << command;
        const std::string expected = testsupport::readFile(dir.file(made.name + ".out"));
        const std::string marksText = testsupport::readFile(dir.file(made.name + ".marks"));
        const Bytes marks(marksText.begin(), marksText.end());
        const Bytes ours = decode(made.format, made.blocks, made.width, made.height);
        EXPECT_TRUE(ours == Bytes(expected.begin(), expected.end())) << made.name;
        EXPECT_EQ(unexpectedDifferences(
                      ours, squishDecode(made.format, made.blocks, made.width, made.height), marks,
                      EPeer::Squish, made.width),
                  "")
            << made.name;
        EXPECT_EQ(unexpectedDifferences(
                      ours, mesaDecode(made.format, made.blocks, made.width, made.height), marks,
                      EPeer::Mesa, made.width),
                  "")
            << made.name;
    }
}

}  // namespace
