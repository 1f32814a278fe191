// Any bytes as a native texture file: the first byte chooses the loader (even: a "BTEX" PVR file
// through loadPVRTexture after its container check, odd: a DDS-shaped file through
// loadATCTexture), the rest is the file. GL is a table of stand-ins whose uploads read every byte
// GL would read (rows padded to the unpack alignment set), so that an over-read of the file's
// block shows. A loaded texture must have uploaded each level it reports.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "talvek/io/IReadFile.h"
#include "talvek/video/gl/detail/GLEntryPoints.h"
#include "talvek/video/gl/detail/NativeTextureFiles.h"

#include "FuzzCheck.h"

namespace {

using namespace talvek;
using namespace talvek::video::detail;

struct SFakeGL {
    GLint Alignment = 4;
    unsigned Uploads = 0;
    unsigned Sum = 0;
};

SFakeGL& fake()
{
    static SFakeGL state;
    return state;
}

// Loads the bytes one by one, so that a sanitizer build stops at the first one outside the block.
void readBytes(const void* data, std::uint64_t size)
{
    const std::uint8_t* bytes = static_cast<const std::uint8_t*>(data);
    for (std::uint64_t i = 0; i < size; ++i)
        fake().Sum += bytes[i];
}

std::uint64_t bytesPerPixel(GLenum format, GLenum type)
{
    // Any other type counts as a packed 16-bit pixel, two bytes whatever the format.
    if (type != GL_UNSIGNED_BYTE)
        return 2;
    switch (format) {
    case GL_RGBA:
        return 4;
    case GL_RGB:
        return 3;
    case GL_LUMINANCE_ALPHA:
        return 2;
    default:
        return 1;
    }
}

// Fills one name whatever count is asked for. It must not be zero, since the entry point takes a
// zero name for a failed load.
void GL_APIENTRY genTextures(GLsizei, GLuint* names)
{
    names[0] = 1;
}
void GL_APIENTRY bindTexture(GLenum, GLuint) {}
void GL_APIENTRY texParameteri(GLenum, GLenum, GLint) {}
// Answers every query with the alignment, so a loader that saves and restores it gets back what
// was set.
void GL_APIENTRY getIntegerv(GLenum, GLint* value)
{
    *value = fake().Alignment;
}
void GL_APIENTRY pixelStorei(GLenum, GLint value)
{
    fake().Alignment = value;
}
void GL_APIENTRY texImage2D(GLenum, GLint, GLint, GLsizei width, GLsizei height, GLint,
                            GLenum format, GLenum type, const void* data)
{
    fuzzsupport::check(width > 0 && height > 0);
    const std::uint64_t row = std::uint64_t(width) * bytesPerPixel(format, type);
    const std::uint64_t alignment = std::uint64_t(fake().Alignment);
    // Rounds the row up to the alignment: 3 RGB pixels are 9 bytes, which at alignment 4 become
    // 12.
    const std::uint64_t pitch = (row + alignment - 1) / alignment * alignment;
    // The last row is read without its padding: two such rows take 12 + 9 = 21 bytes, not 24.
    readBytes(data, pitch * std::uint64_t(height - 1) + row);
    ++fake().Uploads;
}
void GL_APIENTRY compressedTexImage2D(GLenum, GLint, GLenum, GLsizei, GLsizei, GLint, GLsizei size,
                                      const void* data)
{
    // Must come before the cast, which would turn a negative size into a huge one.
    fuzzsupport::check(size >= 0);
    readBytes(data, std::uint64_t(size));
    ++fake().Uploads;
}

void installFakeGL()
{
    SGLEntryPoints& table = gl();
    table.glGenTextures = genTextures;
    table.glBindTexture = bindTexture;
    table.glTexParameteri = texParameteri;
    table.glGetIntegerv = getIntegerv;
    table.glPixelStorei = pixelStorei;
    table.glTexImage2D = texImage2D;
    table.glCompressedTexImage2D = compressedTexImage2D;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool installed = (installFakeGL(), true);
    (void)installed;
    if (size == 0)
        return 0;
    const bool pvr = data[0] % 2 == 0;
    const size_t fileSize = size - 1;
    // An empty file still gets one byte, because malloc(0) may return null.
    char* bytes = static_cast<char*>(std::malloc(fileSize ? fileSize : 1));
    std::memcpy(bytes, data + 1, fileSize);
    io::IReadFile* file = io::createMemoryReadFile(bytes, long(fileSize), "fuzz.tex", false);
    fake().Uploads = 0;
    unsigned mipCount = 0;
    unsigned name = 0;
    if (pvr) {
        std::uint8_t container[BTEX_CONTAINER_SIZE];
        const int got = file->read(container, sizeof(container));
        // A short read or a refused container leaves name at 0, so the final check then expects no
        // uploads.
        if (got == int(sizeof(container)) && isBTEXContainer(container, sizeof(container))) {
            core::dimension2d<int> textureSize;
            int internalFormat = 0, format = 0, dataType = 0;
            name = loadPVRTexture(file, textureSize, internalFormat, format, dataType, mipCount,
                                  unsigned(BTEX_CONTAINER_SIZE));
            if (name)
                fuzzsupport::check(textureSize.Width > 0 && textureSize.Height > 0);
        }
    } else {
        int internalFormat = 0;
        name = loadATCTexture(file, internalFormat, mipCount);
        if (name)
            fuzzsupport::check(internalFormat == GL_RGB || internalFormat == GL_RGBA);
    }
    // A load that gives no name must have uploaded nothing, so a refusal has to come before the
    // first level goes up. With a name, three reported levels need exactly three uploads.
    fuzzsupport::check(name ? mipCount >= 1 && fake().Uploads == mipCount : fake().Uploads == 0);
    file->drop();
    std::free(bytes);
    return 0;
}
