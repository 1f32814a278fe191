/*
 * Converts a whole CImage into one buffer of 8-bit RGB or four-channel rows and has libpng write
 * it as a non-interlaced PNG. pixelsFor maps the image's format to a PNG colour type, a row
 * converter and a libpng transform. writeImage sets up libpng, fills the buffer and a table of row
 * pointers, and makes a single png_write_png call whose output goes through writeToFile. An error
 * in libpng or in a file write jumps from onPngError to the setjmp in writeImage, where the memory
 * and libpng's structures are released.
 */
#include "talvek/video/image/CImageWriterPNG.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include <png.h>

#include "talvek/TalvekAlloc.h"
#include "talvek/os/Printer.h"
#include "talvek/video/CColorConverter.h"

namespace talvek {
namespace video {

namespace {

using RowConverter = void (*)(const void* in, int count, void* out);

// How one image format is stored. channels has to equal the bytes per pixel that convert writes,
// since row lengths are computed from it; transforms tells libpng whether the converted bytes
// still have to be swapped from blue first to red first.
struct SPngPixels {
    int colorType;
    uint32_t channels;
    RowConverter convert;
    int transforms;
};

// False for a format the writer does not store.
bool pixelsFor(E_COLOR_FORMAT format, SPngPixels& pixels)
{
    switch (format) {
    case ECF_R5G6B5:
        pixels = {PNG_COLOR_TYPE_RGB, 3, CColorConverter::convert_R5G6B5toR8G8B8,
                  PNG_TRANSFORM_IDENTITY};
        return true;
    case ECF_A1R5G5B5:
        // Expanded to ECF_A8R8G8B8 words, whose bytes come blue first.
        pixels = {PNG_COLOR_TYPE_RGB_ALPHA, 4, CColorConverter::convert_A1R5G5B5toA8R8G8B8,
                  PNG_TRANSFORM_BGR};
        return true;
    case ECF_R8G8B8:
        pixels = {PNG_COLOR_TYPE_RGB, 3, CColorConverter::convert_R8G8B8toR8G8B8,
                  PNG_TRANSFORM_IDENTITY};
        return true;
    case ECF_A8R8G8B8:
        pixels = {PNG_COLOR_TYPE_RGB_ALPHA, 4, CColorConverter::convert_A8R8G8B8toA8R8G8B8,
                  PNG_TRANSFORM_BGR};
        return true;
    case ECF_R8G8B8A8:
        pixels = {PNG_COLOR_TYPE_RGB_ALPHA, 4, CColorConverter::convert_R8G8B8A8toR8G8B8A8,
                  PNG_TRANSFORM_IDENTITY};
        return true;
    default:
        return false;
    }
}

// libpng requires that its error handler does not return. The jump runs no destructors, so
// writeImage should not hold objects that need one after its setjmp.
void onPngError(png_structp png, png_const_charp message)
{
    os::Printer::log("PNG FATAL ERROR", message, ELL_ERROR);
    png_longjmp(png, 1);
}

void writeToFile(png_structp png, png_bytep data, png_size_t length)
{
    io::IWriteFile* file = static_cast<io::IWriteFile*>(png_get_io_ptr(png));
    while (length > 0) {
        // write returns its count as an int, so larger blocks are split: 3,000,000,000 bytes go
        // out as 2,147,483,647 and then 852,516,353.
        const unsigned int chunk = length > INT_MAX ? INT_MAX : static_cast<unsigned int>(length);
        if (file->write(data, chunk) != static_cast<int>(chunk)) {
            png_error(png, "Write Error");
        }
        data += chunk;
        length -= chunk;
    }
}

}  // namespace

boost::intrusive_ptr<IImageWriter> createImageWriterPNG()
{
    return boost::intrusive_ptr<IImageWriter>(new CImageWriterPNG, false);
}

bool CImageWriterPNG::isAWriteableFileExtension(const char* fileName) const
{
    // The match may be anywhere in the name: "shot.png.tmp" is accepted, "shot.Png" is not.
    return fileName && (std::strstr(fileName, ".png") || std::strstr(fileName, ".PNG"));
}

// The last parameter is ignored; compression stays at libpng's default. The format and data checks
// come before libpng is set up, so those early returns have nothing to release.
bool CImageWriterPNG::writeImage(io::IWriteFile* file, const boost::intrusive_ptr<CImage>& image,
                                 uint32_t) const
{
    if (!file || !image) {
        return false;
    }
    SPngPixels pixels;
    if (!pixelsFor(image->getColorFormat(), pixels)) {
        return os::logFailure("CImageWriterPNG::writeImage", "format %d is not written: %s",
                              static_cast<int>(image->getColorFormat()), file->getFileName());
    }
    if (!image->getData()) {
        return false;
    }

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onPngError, nullptr);
    if (!png) {
        os::Printer::log("PNGWriter: Internal PNG create write struct failure\n",
                         file->getFileName(), ELL_ERROR);
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        os::Printer::log("PNGWriter: Internal PNG create info struct failure\n",
                         file->getFileName(), ELL_ERROR);
        png_destroy_write_struct(&png, nullptr);
        return false;
    }

    // Set after setjmp and released after a jump back to it: volatile.
    uint8_t* volatile buffer = nullptr;
    png_bytep* volatile rows = nullptr;
    // Set before the first call that can raise an error, as onPngError has nowhere to jump until
    // then. The creation calls above report failure by returning null instead.
    if (setjmp(png_jmpbuf(png))) {
        TalvekFree(rows);
        TalvekFree(buffer);
        png_destroy_write_struct(&png, &info);
        return false;
    }

    png_set_write_fn(png, file, writeToFile, nullptr);
    const uint32_t width = static_cast<uint32_t>(image->getDimension().Width);
    const uint32_t height = static_cast<uint32_t>(image->getDimension().Height);
    png_set_IHDR(png, info, width, height, 8, pixels.colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);

    const uint64_t rowBytes = static_cast<uint64_t>(width) * pixels.channels;
    // Computed in 64 bits and compared with SIZE_MAX, because 30000 x 40000 pixels of 4 bytes make
    // 4,800,000,000, which a 32-bit size_t would cut to a far smaller allocation.
    const uint64_t bufferBytes = rowBytes * height;
    buffer = bufferBytes <= SIZE_MAX ? static_cast<uint8_t*>(TalvekAlloc(
                                           static_cast<size_t>(bufferBytes), memory::EMH_DEFAULT))
                                     : nullptr;
    if (!buffer) {
        os::Printer::log("PNGWriter: Internal PNG create image failure\n", file->getFileName(),
                         ELL_ERROR);
        png_destroy_write_struct(&png, &info);
        return false;
    }
    const uint8_t* source = static_cast<const uint8_t*>(image->getData());
    for (uint32_t y = 0; y < height; ++y) {
        // Source rows lie getPitch() bytes apart, while the converted ones are packed: 5 pixels of
        // 3 channels take 15 bytes.
        pixels.convert(source + static_cast<size_t>(y) * image->getPitch(), static_cast<int>(width),
                       buffer + y * rowBytes);
    }

    rows = static_cast<png_bytep*>(
        TalvekAlloc(static_cast<size_t>(height) * sizeof(png_bytep), memory::EMH_DEFAULT));
    if (!rows) {
        os::Printer::log("PNGWriter: Internal PNG create row pointers failure\n",
                         file->getFileName(), ELL_ERROR);
        TalvekFree(buffer);
        png_destroy_write_struct(&png, &info);
        return false;
    }
    for (uint32_t y = 0; y < height; ++y) {
        rows[y] = buffer + y * rowBytes;
    }
    // libpng stores only the pointer to the table, so rows and buffer have to stay allocated until
    // png_write_png returns, and freeing them remains this function's task.
    png_set_rows(png, info, rows);
    // Writes the header, the pixels and the end chunk in one go, so the header fields and the rows
    // must both be set by now.
    png_write_png(png, info, pixels.transforms, nullptr);

    TalvekFree(rows);
    TalvekFree(buffer);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace video
}  // namespace talvek
