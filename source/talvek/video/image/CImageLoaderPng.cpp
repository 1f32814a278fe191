/*
 * Decodes a PNG stream into a new CImage, with libpng writing the rows straight into the image's
 * memory. decodeImage checks the signature, creates libpng's two structures and hands them to
 * readPng in an SPngRead; readPng requests the conversion to 8-bit RGB or RGBA and reads the
 * pixels through pngRead. A libpng error jumps back into readPng, which then returns false, so
 * success and failure share one clean-up in decodeImage.
 */
#include "talvek/video/image/CImageLoaderPng.h"

#include <climits>
#include <csetjmp>
#include <cstring>

#include <png.h>

#include "talvek/TalvekAlloc.h"
#include "talvek/io/IReadFile.h"
#include "talvek/os/Printer.h"
#include "talvek/video/image/ImageLoaderSupport.h"

namespace talvek {
namespace video {

namespace {

const char* const kWhere = "CImageLoaderPng::loadImage";
constexpr int kSignatureSize = 8;

// libpng's errors end up here: the message is logged and control jumps back to readPng's
// setjmp. Nothing between here and there has a destructor to run.
void pngError(png_structp png, png_const_charp message)
{
    os::Printer::log("PNG FATAL ERROR", message, ELL_ERROR);
    png_longjmp(png, 1);
}

// A short read counts as an error, and png_error does not return. Lengths above INT_MAX are
// refused because read reports its count as an int.
void pngRead(png_structp png, png_bytep data, png_size_t length)
{
    io::IReadFile* file = static_cast<io::IReadFile*>(png_get_io_ptr(png));
    if (length > INT_MAX || file->read(data, static_cast<unsigned int>(length)) != int(length))
        png_error(png, "Read Error");
}

// What readPng makes, kept outside its frame so that it survives a long jump and the caller
// can release it.
struct SPngRead {
    io::IReadFile* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_bytep* rows = nullptr;
    boost::intrusive_ptr<CImage> image;
};

void logWithName(const char* text, io::IReadFile* file)
{
    os::Printer::log(text, file->getFileName(), ELL_ERROR);
}

// Decodes the file (the signature already read) into state.image; false after a logged failure.
bool readPng(SPngRead& state)
{
    // Zero on the first pass, 1 when pngError jumps here. The jump needs this frame alive, so
    // libpng calls that can raise an error belong between this line and the return.
    if (setjmp(png_jmpbuf(state.png)))
        return false;
    png_set_read_fn(state.png, state.file, pngRead);
    // decodeImage has already consumed these 8 bytes; without this call libpng would look for the
    // signature in the bytes after them.
    png_set_sig_bytes(state.png, kSignatureSize);
    png_read_info(state.png, state.info);

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    png_get_IHDR(state.png, state.info, &width, &height, &bitDepth, &colorType, nullptr, nullptr,
                 nullptr);
    const bool gray = colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA;
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(state.png);
    // Only grey and palette images have samples below 8 bits. Grey ones are scaled to the full
    // range (a 4-bit 5 becomes 85); palette indices are just spread to one per byte, since scaling
    // would make them name other entries.
    if (bitDepth < 8) {
        if (gray)
            png_set_expand_gray_1_2_4_to_8(state.png);
        else
            png_set_packing(state.png);
    }
    if (png_get_valid(state.png, state.info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(state.png);
    if (bitDepth == 16)
        png_set_strip_16(state.png);
    if (gray)
        png_set_gray_to_rgb(state.png);
    // Has to precede png_read_update_info. The pass count it returns is not needed, because
    // png_read_image runs all passes itself.
    png_set_interlace_handling(state.png);
    // Applies the requested conversions to info, so that the values fetched below describe the
    // output rows: a palette image with transparency now reports RGBA.
    png_read_update_info(state.png, state.info);
    png_get_IHDR(state.png, state.info, &width, &height, &bitDepth, &colorType, nullptr, nullptr,
                 nullptr);

    const E_COLOR_FORMAT format = colorType == PNG_COLOR_TYPE_RGB_ALPHA ? ECF_R8G8B8A8 : ECF_R8G8B8;
    if (!checkImageSize(kWhere, width, height, format))
        return false;
    state.image = new CImage(format, core::dimension2d<int>(int(width), int(height)));
    uint8_t* data = static_cast<uint8_t*>(state.image->getData());
    if (!data) {
        logWithName("LOAD PNG: Internal PNG create image struct failure\n", state.file);
        return false;
    }
    const uint32_t pitch = state.image->getPitch();
    // libpng fills the image's own rows, so its row length must equal the pitch exactly; 5 RGB
    // pixels make 15 bytes.
    if (png_get_rowbytes(state.png, state.info) != pitch) {
        os::logFailure(kWhere, "rows of %zu bytes for a pitch of %u",
                       static_cast<size_t>(png_get_rowbytes(state.png, state.info)), pitch);
        return false;
    }
    state.rows = static_cast<png_bytep*>(
        TalvekAlloc(sizeof(png_bytep) * size_t(height), memory::EMH_DEFAULT));
    if (!state.rows) {
        logWithName("LOAD PNG: Internal PNG create row pointers failure\n", state.file);
        return false;
    }
    for (png_uint_32 y = 0; y < height; ++y)
        state.rows[y] = data + size_t(y) * pitch;
    png_read_image(state.png, state.rows);
    png_read_end(state.png, nullptr);
    return true;
}

}  // namespace

bool CImageLoaderPng::isALoadableFileExtension(const char* fileName) const
{
    const char* extension = fileName ? strrchr(fileName, '.') : nullptr;
    return extension && (strcmp(extension, ".png") == 0 || strcmp(extension, ".PNG") == 0);
}

// Reads from the current position and leaves it 8 bytes further on. decodeImage reads the
// signature again, so the file has to be back at its start by then.
bool CImageLoaderPng::isALoadableFileFormat(io::IReadFile* file) const
{
    png_byte signature[kSignatureSize];
    return file && file->read(signature, kSignatureSize) == kSignatureSize &&
           png_sig_cmp(signature, 0, kSignatureSize) == 0;
}

boost::intrusive_ptr<CImage> CImageLoaderPng::decodeImage(io::IReadFile* file) const
{
    png_byte signature[kSignatureSize];
    if (file->read(signature, kSignatureSize) != kSignatureSize) {
        logWithName("LOAD PNG: can't read file\n", file);
        return nullptr;
    }
    if (png_sig_cmp(signature, 0, kSignatureSize) != 0) {
        logWithName("LOAD PNG: not really a png\n", file);
        return nullptr;
    }
    SPngRead state;
    state.file = file;
    state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, nullptr);
    if (!state.png) {
        logWithName("LOAD PNG: Internal PNG create read struct failure\n", file);
        return nullptr;
    }
    state.info = png_create_info_struct(state.png);
    if (!state.info) {
        logWithName("LOAD PNG: Internal PNG create info struct failure\n", file);
        png_destroy_read_struct(&state.png, nullptr, nullptr);
        return nullptr;
    }
    // Both outcomes pass through the releases below. On failure an image already made is dropped
    // when state goes out of scope.
    const bool done = readPng(state);
    png_destroy_read_struct(&state.png, &state.info, nullptr);
    TalvekFree(state.rows);
    if (!done)
        return nullptr;
    return state.image;
}

boost::intrusive_ptr<IImageLoader> createImageLoaderPNG()
{
    return boost::intrusive_ptr<IImageLoader>(new CImageLoaderPng, false);
}

}  // namespace video
}  // namespace talvek
