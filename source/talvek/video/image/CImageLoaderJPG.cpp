#include "talvek/video/image/CImageLoaderJPG.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jerror.h>

#include "talvek/io/IReadFile.h"
#include "talvek/os/Printer.h"
#include "talvek/video/image/ImageLoaderSupport.h"
#include "talvek/video/image/JpegCommon.h"

namespace talvek {
namespace video {

namespace {

const char* const kWhere = "CImageLoaderJPG::loadImage";

// libjpeg's errors, and the first of its warnings, as one line.
void outputMessage(j_common_ptr info)
{
    char text[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, text);
    os::Printer::log("JPEG FATAL ERROR", text, ELL_ERROR);
}

// The source is the whole file in memory.
void initSource(j_decompress_ptr) {}

void termSource(j_decompress_ptr) {}

const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

// libjpeg asks for more only when the file has ended early: an end marker lets it finish with
// what it has (the rest of the image comes out grey) instead of asking again and again.
boolean fillInputBuffer(j_decompress_ptr info)
{
    WARNMS(info, JWRN_JPEG_EOF);
    info->src->next_input_byte = kEndOfImage;
    info->src->bytes_in_buffer = sizeof(kEndOfImage);
    return TRUE;
}

// A skip past the end stops at the end; the next read then gets the end marker.
void skipInputData(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* source = info->src;
    const size_t skip = static_cast<unsigned long>(count) < source->bytes_in_buffer
                            ? size_t(count)
                            : source->bytes_in_buffer;
    source->next_input_byte += skip;
    source->bytes_in_buffer -= skip;
}

// What readJpeg works on, kept outside its frame so that it survives a long jump and the
// caller can release it.
struct SJpegRead {
    SJpegErrorManager error;
    jpeg_decompress_struct info;
    jpeg_source_mgr source;
    boost::intrusive_ptr<CImage> image;
};

// Decodes `size` bytes at `data` into state.image; false after a logged failure. Nothing it
// changes after setjmp lives in its own frame: the state is the caller's.
bool readJpeg(SJpegRead& state, const uint8_t* data, size_t size)
{
    if (setjmp(state.error.jump))
        return false;
    jpeg_create_decompress(&state.info);
    state.source.next_input_byte = data;
    state.source.bytes_in_buffer = size;
    state.source.init_source = initSource;
    state.source.fill_input_buffer = fillInputBuffer;
    state.source.skip_input_data = skipInputData;
    state.source.resync_to_restart = jpeg_resync_to_restart;
    state.source.term_source = termSource;
    state.info.src = &state.source;

    jpeg_read_header(&state.info, TRUE);
    if (!checkImageSize(kWhere, state.info.image_width, state.info.image_height, ECF_R8G8B8))
        return false;
    state.info.out_color_space = JCS_RGB;
    state.info.output_components = 3;
    state.info.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&state.info);

    const JDIMENSION height = state.info.output_height;
    state.image =
        new CImage(ECF_R8G8B8, core::dimension2d<int>(int(state.info.output_width), int(height)));
    uint8_t* pixels = static_cast<uint8_t*>(state.image->getData());
    if (!pixels)
        return false;
    const size_t pitch = state.image->getPitch();
    constexpr JDIMENSION kRowsPerCall = 16;
    JSAMPROW rows[kRowsPerCall];
    while (state.info.output_scanline < height) {
        const JDIMENSION first = state.info.output_scanline;
        const JDIMENSION count = height - first < kRowsPerCall ? height - first : kRowsPerCall;
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = pixels + size_t(first + i) * pitch;
        jpeg_read_scanlines(&state.info, rows, count);
    }
    jpeg_finish_decompress(&state.info);
    return true;
}

}  // namespace

bool CImageLoaderJPG::isALoadableFileExtension(const char* fileName) const
{
    return fileName && (strstr(fileName, ".jpg") || strstr(fileName, ".JPG"));
}

bool CImageLoaderJPG::isALoadableFileFormat(io::IReadFile* file) const
{
    uint8_t marker[4];
    if (!file || file->getSize() <= 5 || !file->seek(6, false) || file->read(marker, 4) != 4)
        return false;
    return memcmp(marker, "JFIF", 4) == 0 || memcmp(marker, "FIFJ", 4) == 0;
}

boost::intrusive_ptr<CImage> CImageLoaderJPG::decodeImage(io::IReadFile* file) const
{
    const long fileSize = file->getSize();
    const uint64_t size = fileSize > 0 ? uint64_t(fileSize) : 0;
    CLoaderBuffer data;
    if (!data.allocate(size)) {
        os::logFailure(kWhere, "cannot allocate %llu bytes", static_cast<unsigned long long>(size));
        return nullptr;
    }
    const uint64_t read = readUpTo(file, data.get(), size);

    SJpegRead state;
    memset(&state.info, 0, sizeof(state.info));
    memset(&state.source, 0, sizeof(state.source));
    state.info.err = initJpegErrorManager(state.error, outputMessage);
    const bool done = readJpeg(state, data.get(), size_t(read));
    // Safe after a failure at any point, creation included: the structure was cleared first.
    jpeg_destroy_decompress(&state.info);
    if (!done)
        return nullptr;
    return state.image;
}

boost::intrusive_ptr<IImageLoader> createImageLoaderJPG()
{
    return boost::intrusive_ptr<IImageLoader>(new CImageLoaderJPG, false);
}

}  // namespace video
}  // namespace talvek
