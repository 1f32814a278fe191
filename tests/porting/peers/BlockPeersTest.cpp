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

}  // namespace
