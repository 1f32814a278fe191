// The native texture loaders on Mesa's OpenGL ES 2.0: uncompressed PVR types and ImageMagick's
// DXT files sampled back, the unpack alignment restored, and the PVRTC and ATC uploads (Mesa has
// neither) checked at the call level.
#include <gtest/gtest.h>

#include <cstdlib>

#include "NativeTextureTestSupport.h"
#include "talvek/video/gl/detail/GLEntryPoints.h"
#include "testsupport/Emulation.h"
#include "testsupport/GlesContext.h"
#include "testsupport/talvek/GLCallCounter.h"

namespace {

using namespace talvek::video::detail;
using nativetex::CMemoryFile;
using talvek::core::dimension2d;

// One compressed upload as GL was asked for it.
struct SCompressedUpload {
    GLint Level;
    GLenum Format;
    GLsizei Width;
    GLsizei Height;
    GLsizei Size;
    // Needed to compare whole upload lists with EXPECT_EQ, which checks the number and order of
    // the uploads along with their fields.
    bool operator==(const SCompressedUpload& o) const
    {
        return Level == o.Level && Format == o.Format && Width == o.Width && Height == o.Height &&
               Size == o.Size;
    }
};

// Lets a failed comparison print readable uploads. The format is in hex as GL headers write it,
// and std::dec must follow because the hex setting would stick to the stream for the sizes after
// it.
std::ostream& operator<<(std::ostream& out, const SCompressedUpload& u)
{
    return out << "{level " << u.Level << ", 0x" << std::hex << u.Format << std::dec << ", "
               << u.Width << "x" << u.Height << ", " << u.Size << " bytes}";
}

// A GL entry point has no parameter for user data, so the recorder reaches its list through this
// shared one. It outlives a single test: clear it before each recording.
std::vector<SCompressedUpload>& compressedUploads()
{
    static std::vector<SCompressedUpload> uploads;
    return uploads;
}

// Records the upload and reads every byte it was given (the sanitizers see an over-read).
void GL_APIENTRY recordCompressedUpload(GLenum, GLint level, GLenum format, GLsizei width,
                                        GLsizei height, GLint, GLsizei size, const void* data)
{
    unsigned sum = 0;
    for (GLsizei i = 0; i < size; ++i)
        sum += static_cast<const std::uint8_t*>(data)[i];
    (void)sum;
    // Nothing is passed on to GL. That is what lets PVRTC and ATC uploads run on Mesa, but it also
    // means the texture gets no image and can't be sampled afterwards.
    compressedUploads().push_back({level, format, width, height, size});
}

// Tests make a context, load the entry points and then call a loader, in that order, since the
// helpers here go through gl(). A successful load leaves its texture bound, and sampleBoundTexture
// draws whatever is bound.
class NativeTextureUploadTest : public nativetex::NativeTextureTest {
protected:
    // Tests that sample give the surface the size of the texture, so that one pixel covers one
    // texel.
    static testsupport::GlesContextOptions contextOf(int width, int height)
    {
        testsupport::GlesContextOptions options;
        options.width = width;
        options.height = height;
        return options;
    }

    // Draws the bound texture over the whole surface, one texel a pixel (level 0, nearest), and
    // returns the surface as RGBA, bottom row (texel row 0) first.
    static std::vector<std::uint8_t> sampleBoundTexture(const testsupport::GlesContext& context)
    {
        // Maps the corners from -1..1 to 0..1. On a surface 5 wide the centre of pixel 0 is at 0.5
        // / 5 = 0.1, which is the centre of texel 0, so nearest sampling returns stored texels
        // unblended.
        static const char* vertex = "attribute vec2 corner;\nvarying vec2 uv;\n"
                                    "void main() { uv = corner * 0.5 + 0.5;"
                                    " gl_Position = vec4(corner, 0.0, 1.0); }\n";
        static const char* fragment = "precision mediump float;\nvarying vec2 uv;\n"
                                      "uniform sampler2D image;\n"
                                      "void main() { gl_FragColor = texture2D(image, uv); }\n";
        // These replace the loader's own settings, so a test that checks those must do it before
        // sampling. Without mip-maps in the filter and with clamped edges, ES 2.0 also accepts
        // sizes that aren't powers of two, such as 5 x 3; with GL_REPEAT such a texture would
        // sample as black.
        gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl().glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        const GLuint program = gl().glCreateProgram();
        for (auto stage : {std::make_pair(GL_VERTEX_SHADER, vertex),
                           std::make_pair(GL_FRAGMENT_SHADER, fragment)}) {
            const GLuint shader = gl().glCreateShader(GLenum(stage.first));
            gl().glShaderSource(shader, 1, &stage.second, nullptr);
            gl().glCompileShader(shader);
            gl().glAttachShader(program, shader);
            // An attached shader is just marked for deletion here and goes away with the program.
            gl().glDeleteShader(shader);
        }
        // Must come before the link: a location bound later has no effect until the next one.
        gl().glBindAttribLocation(program, 0, "corner");
        gl().glLinkProgram(program);
        gl().glUseProgram(program);
        gl().glUniform1i(gl().glGetUniformLocation(program, "image"), 0);
        // Four corners in strip order, read straight from client memory, which ES 2.0 allows while
        // no array buffer is bound.
        static const float corners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        gl().glViewport(0, 0, context.options().width, context.options().height);
        // With blending on, texels with alpha would mix with the surface and not read back as
        // stored.
        gl().glDisable(GL_BLEND);
        gl().glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, corners);
        gl().glEnableVertexAttribArray(0);
        gl().glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        // A program in use is kept alive after glDeleteProgram, so it is released first.
        gl().glUseProgram(0);
        gl().glDeleteProgram(program);
        // GL keeps an error until it is asked for, so this also catches one left by the load
        // before the drawing.
        EXPECT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
        return context.readPixels();
    }

    // loadPVRTexture on a fixture, positioned after its container as the driver hands it over.
    struct SPVRResult {
        // The starting values are ones a good load doesn't give, so a test can tell an output left
        // alone from one written.
        unsigned Name = 0;
        dimension2d<int> Size{-1, -1};
        int InternalFormat = -1;
        int Format = -1;
        int DataType = -1;
        unsigned MipCount = 0;
    };
    // The file starts past the container, and the last argument tells the loader how many bytes
    // were already read. The memory file is gone on return, while the texture lives on in GL and
    // is the caller's to delete.
    SPVRResult loadPVR(const std::string& path, const char* name)
    {
        CMemoryFile file(nativetex::bytesOf(path), name, long(BTEX_CONTAINER_SIZE));
        SPVRResult r;
        r.Name = loadPVRTexture(file.get(), r.Size, r.InternalFormat, r.Format, r.DataType,
                                r.MipCount, unsigned(BTEX_CONTAINER_SIZE));
        return r;
    }
};

// Checks the uploaded texels and not just the calls: a wrong format, data type or row step would
// show as wrong colours. Type 20 is missing from the list because the parser refuses it.
TEST_F(NativeTextureUploadTest, UncompressedPVRTypesSampleExactly)
{
    REQUIRE_GLES_CONTEXT(context, contextOf(5, 3));
    ASSERT_TRUE(loadGLEntryPoints());
    for (int type : {16, 17, 18, 19, 21, 22, 23}) {
        SCOPED_TRACE(type);
        const std::string path = pvrFile("u.pvr", std::to_string(type) + " 5 3 2");
        const SPVRResult r = loadPVR(path, "u.pvr");
        ASSERT_NE(r.Name, 0u);
        EXPECT_EQ(r.Size, dimension2d<int>(5, 3));
        // Two mip-maps in the file and the base level.
        EXPECT_EQ(r.MipCount, 3u);
        // ES 2.0 demands that both be equal for uncompressed uploads.
        EXPECT_EQ(r.InternalFormat, r.Format);
        GLint bound = 0;
        gl().glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(GLuint(bound), r.Name);
        const std::vector<std::uint8_t> pixels = sampleBoundTexture(context);
        // The fixture script writes the expected texels as RGBA beside the PVR file.
        const std::vector<std::uint8_t> expected = nativetex::bytesOf(path + ".rgba");
        if (testsupport::kUnderEmulator) {
            // The emulated run's softpipe widens 5-bit channels by repeating their top bits
            // rather than rounding v * 255 / 31, which is up to 1 apart.
            ASSERT_EQ(pixels.size(), expected.size());
            // For example a 5-bit 3 widens to 24 by repeated bits, while 3 * 255 / 31 = 24.7
            // rounds to 25.
            for (std::size_t i = 0; i < pixels.size(); ++i)
                EXPECT_LE(std::abs(int(pixels[i]) - int(expected[i])), 1) << "byte " << i;
        } else {
            EXPECT_EQ(pixels, expected);
        }
        GLuint name = r.Name;
        gl().glDeleteTextures(1, &name);
    }
    EXPECT_EQ(log.count(), 0u);
}

// With the default alignment of 4 GL would step 12 bytes from row to row, shearing the image and
// reading 12 + 12 + 9 = 33 bytes where 27 are stored. The loader has to switch to 1 and then give
// back what it found, as the alignment is context state that other uploads depend on.
TEST_F(NativeTextureUploadTest, RowsGoBytePackedAndTheAlignmentIsRestored)
{
    REQUIRE_GLES_CONTEXT(context, contextOf(3, 3));
    ASSERT_TRUE(loadGLEntryPoints());
    // 3 texels of 3 bytes: rows of 9 bytes, no multiple of 4.
    const std::string path = pvrFile("rgb.pvr", "21 3 3 0");
    GLint alignment = 0;
    {
        testsupport::GLCallCounter counter;
        ASSERT_NE(loadPVR(path, "rgb.pvr").Name, 0u);
        // One call sets the alignment to 1, the other puts back the old value.
        EXPECT_EQ(counter.count("glPixelStorei"), 2u);
    }
    gl().glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    // 4 is the value a new GL context starts with.
    EXPECT_EQ(alignment, 4);
    EXPECT_EQ(sampleBoundTexture(context), nativetex::bytesOf(path + ".rgba"));
    // Already 1: left alone.
    gl().glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    {
        testsupport::GLCallCounter counter;
        ASSERT_NE(loadPVR(path, "rgb.pvr").Name, 0u);
        EXPECT_EQ(counter.count("glPixelStorei"), 0u);
    }
    gl().glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 1);
}

// Mesa can't take PVRTC, so the real entry is swapped for the recorder and the test compares what
// GL would have been asked: level, format, true pixel size and byte count.
TEST_F(NativeTextureUploadTest, PVRTCLevelsAtTheCallLevel)
{
    REQUIRE_GLES_CONTEXT(context, contextOf(4, 4));
    ASSERT_TRUE(loadGLEntryPoints());
    struct SRow {
        const char* Arguments;
        std::vector<SCompressedUpload> Uploads;
    };
    const GLenum rgba4 = GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG;
    const GLenum rgb4 = GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG;
    const GLenum rgba2 = GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG;
    const GLenum rgb2 = GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG;
    // The byte counts show the 2 x 2 block minimum. At 4 bits per pixel 8 x 4 is 2 x 1 blocks and
    // is sent as 32 bytes, not 16. At 2 bits a block is 8 pixels wide, so 8 x 8 is 1 x 2 blocks
    // and also takes 32.
    const SRow rows[] = {
        {"25 16 16 4 alpha=1",
         {{0, rgba4, 16, 16, 128},
          {1, rgba4, 8, 8, 32},
          {2, rgba4, 4, 4, 32},
          {3, rgba4, 2, 2, 32},
          {4, rgba4, 1, 1, 32}}},
        {"25 8 4 0", {{0, rgb4, 8, 4, 32}}},
        {"24 16 8 1 alpha=1", {{0, rgba2, 16, 8, 32}, {1, rgba2, 8, 4, 32}}},
        {"24 32 16 1", {{0, rgb2, 32, 16, 128}, {1, rgb2, 16, 8, 32}}},
        {"24 8 8 0", {{0, rgb2, 8, 8, 32}}},
    };
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.Arguments);
        // The list is shared by all rows, so the uploads of the row before must go first.
        compressedUploads().clear();
        const testsupport::GLEntryOverride<decltype(gl().glCompressedTexImage2D)> record(
            gl().glCompressedTexImage2D, &recordCompressedUpload);
        testsupport::GLCallCounter counter;
        const SPVRResult r = loadPVR(pvrFile("c.pvr", row.Arguments), "c.pvr");
        ASSERT_NE(r.Name, 0u);
        EXPECT_EQ(compressedUploads(), row.Uploads);
        EXPECT_EQ(r.MipCount, row.Uploads.size());
        EXPECT_EQ(r.DataType, 0);
        EXPECT_EQ(counter.count("glTexImage2D"), 0u);
    }
}

// One counter spans all the refusals, so a loader that made a texture name before checking its
// file would be caught even if it deleted the name again.
TEST_F(NativeTextureUploadTest, RefusedFilesMakeNoGLCall)
{
    REQUIRE_GLES_CONTEXT(context, contextOf(4, 4));
    ASSERT_TRUE(loadGLEntryPoints());
    testsupport::GLCallCounter counter;
    SPVRResult r = loadPVR(pvrFile("short.pvr", "18 4 4 2 cut=1"), "short.pvr");
    EXPECT_EQ(r.Name, 0u);
    // The outputs stay as they were.
    EXPECT_EQ(r.Size, dimension2d<int>(-1, -1));
    EXPECT_EQ(r.MipCount, 0u);
    // Data that fall short of the levels leave no size.
    r = loadPVR(pvrFile("levels.pvr", "18 4 4 1 data=64"), "levels.pvr");
    EXPECT_EQ(r.Name, 0u);
    // loadPVR starts from -1 x -1, so the zeros were written by the loader: this refusal comes
    // later than the one above, which left the size untouched.
    EXPECT_EQ(r.Size, dimension2d<int>(0, 0));
    // A file shorter than the container bytes said were read.
    CMemoryFile tiny(std::vector<std::uint8_t>{'B', 'T'}, "tiny.pvr");
    // The two bytes are fewer than the 8 said to be read already, so a plain subtraction for what
    // remains would go below zero.
    EXPECT_EQ(
        loadPVRTexture(tiny.get(), r.Size, r.InternalFormat, r.Format, r.DataType, r.MipCount, 8),
        0u);
    // Values the loader wouldn't give, to show that a refused file leaves both outputs alone.
    int internalFormat = -1;
    unsigned mipCount = 99;
    CMemoryFile dds(ddsBytes("DXT3 8 8 1"), "dxt3.dds");
    EXPECT_EQ(loadATCTexture(dds.get(), internalFormat, mipCount), 0u);
    EXPECT_EQ(internalFormat, -1);
    EXPECT_EQ(mipCount, 99u);
    EXPECT_EQ(loadATCTexture(nullptr, internalFormat, mipCount), 0u);
    EXPECT_EQ(
        loadPVRTexture(nullptr, r.Size, r.InternalFormat, r.Format, r.DataType, r.MipCount, 8), 0u);
    EXPECT_EQ(counter.total(), 0u);
    // One line for each of the six refused loads, in the order of the calls. With a null file
    // there is no name to add.
    EXPECT_EQ(log.texts(), (std::vector<std::string>{
                               "CCommonGLDriver::loadPVRTexture: data size differs from the "
                               "file: short.pvr",
                               "CCommonGLDriver::loadPVRTexture: levels beyond the data: "
                               "levels.pvr",
                               "CCommonGLDriver::loadPVRTexture: file shorter than its "
                               "container: tiny.pvr",
                               "CCommonGLDriver::loadATCTexture: unsupported FourCC: dxt3.dds",
                               "CCommonGLDriver::loadATCTexture: no file",
                               "CCommonGLDriver::loadPVRTexture: no file"}));
}

// Mesa decodes the uploaded blocks and ImageMagick decodes the same file, so the two check each
// other. The loader's own filters and wrap mode are read first, since sampling changes them.
TEST_F(NativeTextureUploadTest, MagickDXTFilesSampleAsMagickDecodesThem)
{
    REQUIRE_GLES_CONTEXT(context, contextOf(16, 8));
    ASSERT_TRUE(loadGLEntryPoints());
    struct SRow {
        const char* Compression;
        int Mipmaps;
        unsigned Levels;
        GLint MinFilter;
        int Format;
    };
    // Four mip-maps below 16 x 8 (8 x 4, 4 x 2, 2 x 1, 1 x 1) make five levels. A mip-map filter
    // is expected just for those files: with a single level stored, GL would hold the texture
    // incomplete.
    const SRow rows[] = {
        {"dxt1", 0, 1, GL_LINEAR, GL_RGB},
        {"dxt1", 4, 5, GL_LINEAR_MIPMAP_LINEAR, GL_RGB},
        {"dxt5", 0, 1, GL_LINEAR, GL_RGBA},
        {"dxt5", 4, 5, GL_LINEAR_MIPMAP_LINEAR, GL_RGBA},
    };
    for (const SRow& row : rows) {
        SCOPED_TRACE(std::string(row.Compression) + " " + std::to_string(row.Mipmaps));
        const std::string path = magickDDS("m.dds", 16, 8, row.Compression, row.Mipmaps);
        CMemoryFile file(nativetex::bytesOf(path), "m.dds");
        int internalFormat = 0;
        unsigned mipCount = 0;
        const unsigned name = loadATCTexture(file.get(), internalFormat, mipCount);
        ASSERT_NE(name, 0u);
        EXPECT_EQ(internalFormat, row.Format);
        EXPECT_EQ(mipCount, row.Levels);
        GLint value = 0;
        gl().glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
        EXPECT_EQ(value, row.MinFilter);
        gl().glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &value);
        EXPECT_EQ(value, GL_LINEAR);
        gl().glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
        EXPECT_EQ(value, GL_REPEAT);
        // Asked here so that an error of the load isn't blamed on the drawing that follows.
        ASSERT_EQ(gl().glGetError(), GLenum(GL_NO_ERROR));
        const std::vector<std::uint8_t> pixels = sampleBoundTexture(context);
        // ImageMagick gives rows top first; GL's row 0 is the file's first row.
        const std::vector<uint16_t> magick = imagetest::magickRGBA16(path);
        ASSERT_EQ(magick.size(), pixels.size());
        // Mesa's and ImageMagick's decoders round DXT5's interpolated alpha apart by up to 2.
        int worstColour = 0;
        // Colour and alpha are kept apart because their tolerances differ, and the largest
        // difference gives one failure in place of one for each byte.
        int worstAlpha = 0;
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            const bool alpha = i % 4 == 3;
            // A DXT1 file is uploaded as RGB, for which GL returns full alpha whatever the decoder
            // of ImageMagick says. The 16-bit samples are cut to their high byte, so 65535 becomes
            // 255.
            const int expected = (alpha && row.Format == GL_RGB) ? 255 : magick[i] >> 8;
            int& worst = alpha ? worstAlpha : worstColour;
            worst = std::max(worst, std::abs(int(pixels[i]) - expected));
        }
        EXPECT_LE(worstColour, 1);
        EXPECT_LE(worstAlpha, row.Format == GL_RGB ? 0 : 2);
        GLuint texture = name;
        gl().glDeleteTextures(1, &texture);
    }
}

// As for PVRTC, the recorder stands in for a format Mesa lacks. Blocks are 16 bytes: 9 x 5 is 3 x
// 2 blocks or 96 bytes, and the two smaller levels fit in one block each. The width and height
// sent are the real ones, not rounded up to blocks.
TEST_F(NativeTextureUploadTest, ATCLevelsAtTheCallLevel)
{
    REQUIRE_GLES_CONTEXT(context, contextOf(4, 4));
    ASSERT_TRUE(loadGLEntryPoints());
    compressedUploads().clear();
    const testsupport::GLEntryOverride<decltype(gl().glCompressedTexImage2D)> record(
        gl().glCompressedTexImage2D, &recordCompressedUpload);
    CMemoryFile file(ddsBytes("ATCA 9 5 3"), "a.dds");
    int internalFormat = 0;
    unsigned mipCount = 0;
    ASSERT_NE(loadATCTexture(file.get(), internalFormat, mipCount), 0u);
    const GLenum atca = GL_ATC_RGBA_EXPLICIT_ALPHA_AMD;
    EXPECT_EQ(compressedUploads(),
              (std::vector<SCompressedUpload>{
                  {0, atca, 9, 5, 96}, {1, atca, 4, 2, 16}, {2, atca, 2, 1, 16}}));
    EXPECT_EQ(internalFormat, GL_RGBA);
    EXPECT_EQ(mipCount, 3u);
}

}  // namespace
