// A recording stand-in for libGLESv2.so, for the porting layer's hook tests under the emulator:
// the GL calls the game library and the layer make are kept as text lines, glGetError returns a
// settable error once, and glGetIntegerv answers the framebuffer binding the test sets (and an
// unpack alignment kept by glPixelStorei). Single-threaded use.
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

// C linkage keeps the names unmangled, so that the dynamic linker can bind the GL imports of other
// libraries to these functions by name.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Built on the first call, so a GL call made while other static objects are still being set up
// finds the list ready.
std::vector<std::string>& calls()
{
    static std::vector<std::string> lines;
    return lines;
}

unsigned g_error = 0;
int g_framebuffer = 0;
// 4 is GL's own initial unpack alignment.
int g_unpackAlignment = 4;

// The attribute lets the compiler check the arguments against the format. It stands on a separate
// declaration because GCC does not accept it in this place on a definition.
void record(const char* format, ...) __attribute__((format(printf, 1, 2)));
void record(const char* format, ...)
{
    // Longer text is cut at 511 characters. The 128 digits of a 4x4 RGBA image fit whole.
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    calls().push_back(line);
}

size_t pixelBytes(unsigned format, unsigned type)
{
    // These types pack a whole texel into 16 bits, so the format no longer matters. Otherwise each
    // channel counts as one byte.
    if (type == 0x8033 || type == 0x8363)  // 4444, 565
        return 2;
    return format == 0x1907 ? 3 : 4;  // GL_RGB, else GL_RGBA
}

}  // namespace

EXPORT void glViewport(int x, int y, int width, int height)
{
    record("glViewport %d %d %d %d", x, y, width, height);
}

EXPORT void glScissor(int x, int y, int width, int height)
{
    record("glScissor %d %d %d %d", x, y, width, height);
}

EXPORT void glTexImage2D(unsigned target, int level, int internalformat, int width, int height,
                         int border, unsigned format, unsigned type, const void* pixels)
{
    std::string hex;
    // Null pixels are valid in GL and only reserve storage; the line then ends without digits.
    if (pixels && width > 0 && height > 0) {
        const size_t row = size_t(width) * pixelBytes(format, type);
        // Rows start at multiples of the alignment: three RGB texels take 9 bytes, and with
        // alignment 4 the next row starts at 12. Only the 9 bytes are printed, never the padding.
        const size_t stride = (row + g_unpackAlignment - 1) / g_unpackAlignment * g_unpackAlignment;
        const unsigned char* bytes = static_cast<const unsigned char*>(pixels);
        for (int y = 0; y < height; ++y)
            for (size_t i = 0; i < row; ++i) {
                char digits[3];
                std::snprintf(digits, sizeof digits, "%02x", bytes[size_t(y) * stride + i]);
                hex += digits;
            }
    }
    record("glTexImage2D 0x%x %d 0x%x %dx%d %d 0x%x 0x%x %s", target, level,
           unsigned(internalformat), width, height, border, format, type, hex.c_str());
}

// Records the sizes but not the data, since the tests only count whether such a call got through.
EXPORT void glCompressedTexImage2D(unsigned target, int level, unsigned internalformat, int width,
                                   int height, int border, int imageSize, const void*)
{
    record("glCompressedTexImage2D 0x%x %d 0x%x %dx%d %d %d", target, level, internalformat, width,
           height, border, imageSize);
}

EXPORT unsigned glGetError()
{
    const unsigned error = g_error;
    g_error = 0;
    return error;
}

EXPORT void glGetIntegerv(unsigned name, int* value)
{
    // Any other name leaves the caller's value as it was.
    if (name == 0x8CA6)  // GL_FRAMEBUFFER_BINDING
        *value = g_framebuffer;
    else if (name == 0x0CF5)  // GL_UNPACK_ALIGNMENT
        *value = g_unpackAlignment;
}

EXPORT void glPixelStorei(unsigned name, int value)
{
    if (name == 0x0CF5)
        g_unpackAlignment = value;
}

// The test's side.
EXPORT void recording_gl_set_error(unsigned error)
{
    g_error = error;
}

EXPORT void recording_gl_set_framebuffer(int framebuffer)
{
    g_framebuffer = framebuffer;
}

EXPORT int recording_gl_call_count()
{
    return int(calls().size());
}

EXPORT const char* recording_gl_call(int index)
{
    // The index must be below the count. The pointer holds only until the next recorded call or
    // clear, so print or copy the text first.
    return calls()[size_t(index)].c_str();
}

EXPORT void recording_gl_clear()
{
    calls().clear();
}
