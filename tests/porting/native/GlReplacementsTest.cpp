// The GL replacements on Mesa: the viewport and scissor box the driver ends up with, the texture
// upload's error lines, the 16-bit conversions (against sixteen_bit_reference.py and through a
// real upload), and what a compressed upload gives, or refuses, read back from the texture.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "porting/GlReplacements.h"
#include "porting/Screen.h"
#include "porting/support/TextureReadback.h"
#include "porting/texdecode/AtcDecoder.h"
#include "porting/texdecode/PvrtcDecoder.h"
#include "porting/texdecode/S3tcDecoder.h"
#include "porting/texdecode/TextureSizes.h"
#include "talvek/video/ReferenceModelTest.h"
#include "testsupport/GlesContext.h"
#include "testsupport/LogCapture.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testsupport::LogCapture;
using namespace pellam::texdecode;

// The priority expected on the lines the replacements log for upload errors and refusals.
constexpr int kWarning = 5;

// Sets the surface size for one scope. The destructor puts back 0 x 0 even when an ASSERT leaves
// the test early, so later tests do not inherit the size.
class SurfaceSize {
public:
    SurfaceSize(int32_t width, int32_t height) { pellam::recordSurfaceSize(width, height); }
    ~SurfaceSize() { pellam::recordSurfaceSize(0, 0); }
};

std::vector<GLint> integers(GLenum name)
{
    // Sized for the four integers of a viewport or scissor box; the -1 values remain visible if
    // the query writes nothing.
    std::vector<GLint> values(4, -1);
    glGetIntegerv(name, values.data());
    return values;
}

// With no framebuffer object bound, the box passed in is ignored, offsets included, and the driver
// gets the whole surface.
TEST(GlReplacements, ViewportAndScissorCoverTheSurface)
{
    REQUIRE_GLES_CONTEXT(context);
    const SurfaceSize surface(1280, 720);
    const std::vector<GLint> whole = {0, 0, 1280, 720};
    my_glViewport(0, 0, 800, 480);
    EXPECT_EQ(integers(GL_VIEWPORT), whole);
    my_glViewport(10, 20, 30, 40);
    EXPECT_EQ(integers(GL_VIEWPORT), whole);
    my_glScissor(5, 6, 7, 8);
    EXPECT_EQ(integers(GL_SCISSOR_BOX), whole);
}

// The same calls keep their arguments while a framebuffer object is bound, since its size has
// nothing to do with the surface.
TEST(GlReplacements, ViewportAndScissorPassThroughOnAFramebufferObject)
{
    REQUIRE_GLES_CONTEXT(context);
    const SurfaceSize surface(1280, 720);
    GLuint framebuffer = 0, colour = 0;
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGB565, 64, 64);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    my_glViewport(1, 2, 30, 40);
    my_glScissor(3, 4, 10, 20);
    EXPECT_EQ(integers(GL_VIEWPORT), (std::vector<GLint>{1, 2, 30, 40}));
    EXPECT_EQ(integers(GL_SCISSOR_BOX), (std::vector<GLint>{3, 4, 10, 20}));
    // Back on the default framebuffer, the call that passed through a moment ago covers the
    // surface again, so the replacement has to look at the current binding each time.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    my_glViewport(1, 2, 30, 40);
    EXPECT_EQ(integers(GL_VIEWPORT), (std::vector<GLint>{0, 0, 1280, 720}));
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &colour);
}

// Makes a texture and leaves it bound, so the uploads that follow go into it. It must be declared
// after the GL context: locals are destroyed in reverse order, and glDeleteTextures needs the
// context still current.
class Texture {
public:
    Texture()
    {
        glGenTextures(1, &m_id);
        glBindTexture(GL_TEXTURE_2D, m_id);
    }
    ~Texture() { glDeleteTextures(1, &m_id); }
    GLuint id() const { return m_id; }

private:
    GLuint m_id = 0;
};

TEST(GlReplacements, UploadErrorsAreLoggedOnceAfterTheUpload)
{
    REQUIRE_GLES_CONTEXT(context);
    const Texture texture;
    const Bytes pixels(4 * 4 * 4, 0x80);
    struct SCase {
        GLenum target;
        GLint internalformat;
        GLsizei width;
        GLenum format;
        const char* line;
    };
    // The expected lines show two forms: the invalid operation appears by name, while an unknown
    // target and a negative width appear as the codes 0x0500 and 0x0501.
    const SCase cases[] = {
        // GL ES makes an RGBA texture from RGB data an invalid operation.
        {GL_TEXTURE_2D, GL_RGBA, 4, GL_RGB, "glTexImage2D return GL_INVALID_OPERATION"},
        {0x1234, GL_RGBA, 4, GL_RGBA, "glTexImage2D return error code 0x0500"},
        {GL_TEXTURE_2D, GL_RGBA, -1, GL_RGBA, "glTexImage2D return error code 0x0501"},
    };
    for (const SCase& c : cases) {
        // A new capture for each case, so the count of 1 covers this upload alone.
        LogCapture log;
        my_glTexImage2D(c.target, 0, c.internalformat, c.width, 4, 0, c.format, GL_UNSIGNED_BYTE,
                        pixels.data());
        ASSERT_EQ(log.records().size(), 1u) << c.line;
        EXPECT_EQ(log.records()[0].text, c.line);
        EXPECT_EQ(log.records()[0].tag, "PellamTARVO");
        EXPECT_EQ(log.records()[0].priority, kWarning);
        // The replacement has to fetch the error in order to log it, and that clears GL's error
        // flag, so nothing is left for the next glGetError.
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "the error was read";
    }
    LogCapture log;
    // A valid upload after the failed ones logs nothing, which also shows that no earlier error is
    // reported late.
    my_glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    EXPECT_EQ(log.count(), 0u);
}

class SixteenBitReference : public videotest::ReferenceModelTest<SixteenBitReference> {
public:
    static constexpr const char* kScript = "porting/native/sixteen_bit_reference.py";
};

// Each model line reads "<name> <width> <height> <alignment>", and the converted words must match
// the model's output byte for byte.
TEST_F(SixteenBitReference, ConversionsEqualTheModel)
{
    int seen = 0;
    for (const char* kind : {"rgba4444", "rgb565"}) {
        for (const std::string& line : cases(kind)) {
            std::istringstream fields(line);
            std::string name;
            uint32_t width = 0, height = 0, alignment = 0;
            fields >> name >> width >> height >> alignment;
            const Bytes expected = file(name + ".out");
            // Sized from the model's output, which settles how much room the conversion has. Words
            // it does not write stay 0.
            std::vector<uint16_t> words(expected.size() / 2, 0);
            if (std::string(kind) == "rgba4444")
                pellam::convertRgbaTo4444(file(name + ".in").data(), width, height, alignment,
                                          words.data());
            else
                pellam::convertRgbTo565(file(name + ".in").data(), width, height, alignment,
                                        words.data());
            const uint8_t* bytes = reinterpret_cast<const uint8_t*>(words.data());
            EXPECT_TRUE(Bytes(bytes, bytes + expected.size()) == expected) << name;
            ++seen;
        }
    }
    // Without this count, a model that listed no cases would let the test pass without comparing
    // anything.
    EXPECT_EQ(seen, 32);
}

// Switches the global flag on for one scope and off again on every way out, so other tests upload
// at full depth.
class SixteenBitRendering {
public:
    SixteenBitRendering() { is16BitRendering = 1; }
    ~SixteenBitRendering() { is16BitRendering = 0; }
};

// Through Mesa: what a 16-bit texture holds reads back widened to 8 bits again.
TEST(GlReplacements, SixteenBitUploadsReachTheTextureAs16BitPixels)
{
    REQUIRE_GLES_CONTEXT(context);
    const SixteenBitRendering sixteenBits;
    // Rows of 3 RGB pixels: the unpack alignment of 4 pads them, on both sides.
    const int width = 3, height = 2;
    // RGBA rows are 12 bytes and need no padding. The RGB rows below have 9 bytes of pixels and 3
    // of zeros, and as 16-bit pixels they shrink to 6 bytes padded to 8.
    const Bytes rgba = {0, 17, 34, 255, 200, 100, 50,  25,  255, 254, 15, 16,
                        1, 2,  3,  4,   128, 127, 126, 125, 90,  80,  70, 60};
    const Bytes rgb = {0,   17,  34,  200, 100, 50, 255, 254, 15, 0, 0, 0,
                       128, 127, 126, 90,  80,  70, 1,   2,   3,  0, 0, 0};
    // Uploads through the 16-bit path and reads the texture back.
    auto upload = [&](GLint format, const Bytes& pixels) {
        // Each call uses its own texture, so the RGB result cannot be left over from the RGBA
        // upload.
        const Texture texture;
        LogCapture log;
        my_glTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, GLenum(format),
                        GL_UNSIGNED_BYTE, pixels.data());
        EXPECT_EQ(log.count(), 0u);
        return portingtest::readTexture(texture.id(), width, height);
    };
    const Bytes backRgba = upload(GL_RGBA, rgba);
    ASSERT_EQ(backRgba.size(), size_t(width * height * 4));
    // Only the upper 4 bits survive, and multiplying by 17 spreads 0 to 15 over 0 to 255: 200
    // becomes 12 and reads back as 204.
    for (int i = 0; i < width * height * 4; ++i)
        EXPECT_EQ(backRgba[size_t(i)], (rgba[size_t(i)] >> 4) * 17) << "byte " << i;
    const Bytes back = upload(GL_RGB, rgb);
    ASSERT_EQ(back.size(), size_t(width * height * 4));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Input rows are 12 bytes apart because of the padding, while the texture read back is
            // tightly packed RGBA.
            const uint8_t* in = &rgb[size_t(y) * 12 + size_t(x) * 3];
            const uint8_t* out = &back[(size_t(y) * width + x) * 4];
            const int bits[3] = {5, 6, 5};
            for (int c = 0; c < 3; ++c) {
                // Keeps the top 5, 6 or 5 bits of the channel. A green of 100 becomes 100 >> 2 =
                // 25.
                const int top = in[c] >> (8 - bits[c]);
                // Scales to 0..255, rounding to the nearest by adding half the divisor: for that
                // green, (25 * 255 + 31) / 63 = 101.
                const int widened = (top * 255 + ((1 << bits[c]) - 1) / 2) / ((1 << bits[c]) - 1);
                EXPECT_EQ(out[c], widened) << x << ", " << y << " channel " << c;
            }
            // An RGB texture stores no alpha, and GL reads it as opaque.
            EXPECT_EQ(out[3], 255);
        }
    }
}

// A 1 x 1 red texture, so that an upload that did not happen shows.
void uploadRed()
{
    const uint8_t red[4] = {255, 0, 0, 255};
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Calls GL directly rather than the replacement, so the starting picture does not depend on
    // the code under test.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, red);
}

// Bytes that differ from their neighbours: 13, 110, 207, 48 and so on. As 97 is odd, the values
// repeat only after 256 bytes.
Bytes pattern(size_t bytes)
{
    Bytes data(bytes);
    for (size_t i = 0; i < bytes; ++i)
        data[i] = uint8_t(i * 97 + 13);
    return data;
}

// Our own decode of a compressed image as RGBA bytes.
Bytes decoded(uint32_t format, const Bytes& data, uint32_t width, uint32_t height)
{
    std::vector<uint32_t> words(size_t(width) * height);
    // Has to cover each format the upload test lists; a format of no family leaves the words at 0.
    switch (compressedFamily(format)) {
    case ECompressedFamily::S3tc:
        if (format == kDxt5)
            BlockDecompressImageDXT5(width, height, data.data(), words.data());
        else if (format == kDxt3)
            BlockDecompressImageDXT3(width, height, data.data(), words.data());
        else
            BlockDecompressImageDXT1(width, height, data.data(), words.data());
        break;
    case ECompressedFamily::Atc:
        DecompressATITC(data.data(), words.data(), width, height, format);
        break;
    case ECompressedFamily::Pvrtc:
        // The second argument picks the 2-bit variant, for the RGB and RGBA formats alike.
        PVRTDecompressPVRTC(data.data(), format == kPvrtcRgb2 || format == kPvrtcRgba2, width,
                            height, reinterpret_cast<uint8_t*>(words.data()));
        break;
    case ECompressedFamily::None:
        break;
    }
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(words.data());
    Bytes rgba(bytes, bytes + words.size() * 4);
    // The PVRTC decoder is the same for RGB and RGBA, but a texture without alpha reads back as
    // 255, so the expected alpha bytes are set to that.
    if (format == kPvrtcRgb4 || format == kPvrtcRgb2)
        for (size_t i = 3; i < rgba.size(); i += 4)
            rgba[i] = 255;
    return rgba;
}

TEST(GlReplacements, CompressedUploadsArriveDecoded)
{
    REQUIRE_GLES_CONTEXT(context);
    const uint32_t formats[] = {kDxt1Rgb,
                                kDxt1Rgba,
                                kDxt3,
                                kDxt5,
                                kAtcRgb,
                                kAtcExplicitAlpha,
                                kAtcInterpolatedAlpha,
                                kPvrtcRgb4,
                                kPvrtcRgb2,
                                kPvrtcRgba4,
                                kPvrtcRgba2};
    // 1 x 1 and 2 x 2 are mip levels whose RGB rows the default alignment of 4 would pad.
    const std::pair<uint32_t, uint32_t> sizes[] = {{16, 16}, {8, 32}, {2, 2}, {1, 1}};
    for (uint32_t format : formats) {
        for (const auto& size : sizes) {
            const Texture texture;
            // Exactly as many bytes as the format needs at this size, so the upload is not refused
            // as too short.
            const Bytes data =
                pattern(size_t(compressedImageBytes(format, size.first, size.second)));
            LogCapture log;
            my_glCompressedTexImage2D(GL_TEXTURE_2D, 0, format, GLsizei(size.first),
                                      GLsizei(size.second), 0, GLsizei(data.size()), data.data());
            EXPECT_EQ(log.count(), 0u) << std::hex << format;
            GLint alignment = 0;
            glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
            // The decoded rows may need another unpack alignment, and a changed value left behind
            // would skew the game's next upload.
            EXPECT_EQ(alignment, 4) << "the game's alignment is restored";
            EXPECT_TRUE(portingtest::readTexture(texture.id(), int(size.first), int(size.second)) ==
                        decoded(format, data, size.first, size.second))
                << std::hex << format << std::dec << " " << size.first << "x" << size.second;
        }
    }
}

// A 0 x 0 level needs no data: an empty texture goes up, nothing is logged.
TEST(GlReplacements, EmptyCompressedUploadsNeedNoData)
{
    REQUIRE_GLES_CONTEXT(context);
    // PVRTC is absent because it refuses 0 x 0 as not a power of two, as the next test expects.
    for (uint32_t format :
         {kDxt1Rgb, kDxt3, kDxt5, kAtcRgb, kAtcExplicitAlpha, kAtcInterpolatedAlpha}) {
        const Texture texture;
        LogCapture log;
        my_glCompressedTexImage2D(GL_TEXTURE_2D, 0, format, 0, 0, 0, 0, nullptr);
        EXPECT_EQ(log.count(), 0u) << std::hex << format;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << std::hex << format;
    }
}

TEST(GlReplacements, RefusedCompressedUploadsLeaveTheTextureAlone)
{
    REQUIRE_GLES_CONTEXT(context);
    // Large enough for the small images below, so those refusals depend on the stated imageSize,
    // not on the real buffer.
    const Bytes data = pattern(4096);
    struct SCase {
        GLenum format;
        GLsizei width, height, imageSize;
        const char* line;  // null: refused without a line
    };
    // DXT1 at 8x8 is 2 x 2 blocks of 8 bytes, 32 in all; DXT5 at 5x5 rounds up to 2 x 2 blocks of
    // 16, so 64. PVRTC has a minimum of 32 bytes, even for 4x4. The huge DXT3 size gives 2^29
    // blocks a side, and 2^58 blocks of 16 bytes are 2^62, which only 64-bit arithmetic can hold.
    const SCase cases[] = {
        {0x8D64, 4, 4, 8, nullptr},  // ETC1: no decoder
        {0x1234, 4, 4, 8, nullptr},
        {kDxt1Rgb, 8, 8, 31,
         "my_glCompressedTexImage2D: 0x83f0 image of 8x8 needs 32 bytes, got 31"},
        {kDxt5, 5, 5, 63, "my_glCompressedTexImage2D: 0x83f3 image of 5x5 needs 64 bytes, got 63"},
        {kAtcRgb, 4, 4, -1, "my_glCompressedTexImage2D: 0x8c92 image of 4x4 needs 8 bytes, got -1"},
        {kPvrtcRgba4, 4, 4, 31,
         "my_glCompressedTexImage2D: 0x8c02 image of 4x4 needs 32 bytes, got 31"},
        {kPvrtcRgb2, 8, 8, 31,
         "my_glCompressedTexImage2D: 0x8c01 image of 8x8 needs 32 bytes, got 31"},
        {kPvrtcRgb4, 12, 8, 4096,
         "my_glCompressedTexImage2D: PVRTC image size 12x8 is not a power of two"},
        {kPvrtcRgb4, 0, 0, 4096,
         "my_glCompressedTexImage2D: PVRTC image size 0x0 is not a power of two"},
        {kDxt1Rgba, -4, 4, 4096,
         "my_glCompressedTexImage2D: 0x83f1 image has a negative size -4x4"},
        {kDxt3, 0x7FFFFFFF, 0x7FFFFFFF, 4096,
         "my_glCompressedTexImage2D: 0x83f2 image of 2147483647x2147483647 needs "
         "4611686018427387904 bytes, got 4096"},
    };
    for (const SCase& c : cases) {
        const Texture texture;
        // Comes before the log capture, and gives the refused upload a picture it could destroy.
        uploadRed();
        LogCapture log;
        my_glCompressedTexImage2D(GL_TEXTURE_2D, 0, c.format, c.width, c.height, 0, c.imageSize,
                                  data.data());
        if (c.line) {
            ASSERT_EQ(log.count(), 1u) << c.line;
            EXPECT_EQ(log.records()[0].text, c.line);
            EXPECT_EQ(log.records()[0].priority, kWarning);
        } else {
            EXPECT_EQ(log.count(), 0u);
        }
        // Still 1 x 1 and red: a refusal must neither replace the image nor upload an empty one.
        EXPECT_EQ(portingtest::readTexture(texture.id(), 1, 1), (Bytes{255, 0, 0, 255}))
            << std::hex << c.format;
    }
}

}  // namespace
