/*
 * Encodes a CImage as JPEG row by row, needing just one converted row and a 4096-byte output
 * buffer of its own. writeImage checks the arguments and picks the row converter and quality;
 * compress then drives libjpeg, which calls the SFileDestination functions to pass finished bytes
 * to the file. Errors in libjpeg or in those functions land at the setjmp in compress, which
 * cleans up and returns false. Bytes written before that stay in the file.
 */
#include "talvek/video/image/CImageWriterJPG.h"

#include <algorithm>
#include <cstring>

#include <jerror.h>

#include "talvek/TalvekAlloc.h"
#include "talvek/video/CColorConverter.h"
#include "talvek/video/image/JpegCommon.h"

namespace talvek {
namespace video {

namespace {

using RowConverter = void (*)(const void* in, int count, void* out);

constexpr size_t kOutputBufferSize = 4096;
constexpr uint32_t kDefaultQuality = 75;

// Rows become red-green-blue bytes; null for a format the writer does not store.
RowConverter rowConverterFor(E_COLOR_FORMAT format)
{
    // Alpha is dropped. Each converter has to write 3 bytes per pixel, because compress sizes its
    // row buffer for that.
    switch (format) {
    case ECF_R5G6B5:
        return CColorConverter::convert_R5G6B5toR8G8B8;
    case ECF_A1R5G5B5:
        return CColorConverter::convert_A1R5G5B5toR8G8B8;
    case ECF_R8G8B8:
        return CColorConverter::convert_R8G8B8toR8G8B8;
    case ECF_A8R8G8B8:
        return CColorConverter::convert_A8R8G8B8toR8G8B8;
    case ECF_R8G8B8A8:
        return CColorConverter::convert_R8G8B8A8toR8G8B8;
    default:
        return nullptr;
    }
}

// libjpeg's destination: a buffer that goes to the file whenever it is full, and at the end.
struct SFileDestination {
    jpeg_destination_mgr pub;  // first, so that cinfo->dest points to the whole
    io::IWriteFile* file;
    JOCTET buffer[kOutputBufferSize];
};

void initDestination(j_compress_ptr cinfo)
{
    SFileDestination* dest = reinterpret_cast<SFileDestination*>(cinfo->dest);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = kOutputBufferSize;
}

// ERREXIT does not return; it leads to the setjmp in compress.
void writeBuffer(j_compress_ptr cinfo, size_t count)
{
    SFileDestination* dest = reinterpret_cast<SFileDestination*>(cinfo->dest);
    if (dest->file->write(dest->buffer, static_cast<unsigned int>(count)) !=
        static_cast<int>(count)) {
        ERREXIT(cinfo, JERR_FILE_WRITE);
    }
}

// libjpeg expects the whole buffer to be written here, whatever free_in_buffer says at that
// moment. TRUE tells it to carry on at once.
boolean emptyOutputBuffer(j_compress_ptr cinfo)
{
    writeBuffer(cinfo, kOutputBufferSize);
    initDestination(cinfo);
    return TRUE;
}

// jpeg_finish_compress calls this for the rest: with 4000 bytes free, 96 are written. After an
// error it is not called, and the buffered bytes are lost.
void termDestination(j_compress_ptr cinfo)
{
    const size_t count = kOutputBufferSize - cinfo->dest->free_in_buffer;
    if (count > 0) {
        writeBuffer(cinfo, count);
    }
}

// The pointers are borrowed for the length of the call, and convert has to match the image's
// colour format.
struct SCompressJob {
    io::IWriteFile* file;
    const CImage* image;
    RowConverter convert;
    int quality;
};

// The libjpeg part, apart so that nothing but the row buffer changes after setjmp.
bool compress(const SCompressJob& job)
{
    jpeg_compress_struct cinfo;
    SJpegErrorManager errors;
    cinfo.err = initJpegErrorManager(errors, nullptr);
    // Set after setjmp and released after a jump back to it: volatile.
    JSAMPLE* volatile row = nullptr;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&cinfo);
        TalvekFree(row);
        return false;
    }
    jpeg_create_compress(&cinfo);

    // Memory from the permanent pool lives until jpeg_destroy_compress, which every way out of
    // this function calls.
    SFileDestination* dest = static_cast<SFileDestination*>((*cinfo.mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_PERMANENT, sizeof(SFileDestination)));
    dest->pub.init_destination = initDestination;
    dest->pub.empty_output_buffer = emptyOutputBuffer;
    dest->pub.term_destination = termDestination;
    dest->file = job.file;
    cinfo.dest = &dest->pub;

    const uint32_t width = static_cast<uint32_t>(job.image->getDimension().Width);
    cinfo.image_width = width;
    cinfo.image_height = static_cast<JDIMENSION>(job.image->getDimension().Height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first; they also install a quality of
    // their own, so jpeg_set_quality has to follow.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, job.quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);

    row = static_cast<JSAMPLE*>(TalvekAlloc(static_cast<size_t>(width) * 3, memory::EMH_DEFAULT));
    if (!row) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    const uint8_t* source = static_cast<const uint8_t*>(job.image->getData());
    while (cinfo.next_scanline < cinfo.image_height) {
        job.convert(source + static_cast<size_t>(cinfo.next_scanline) * job.image->getPitch(),
                    static_cast<int>(width), row);
        // jpeg_write_scanlines advances next_scanline, which drives the loop. The destination
        // never asks libjpeg to pause, so each call takes its row.
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    TalvekFree(row);
    return true;
}

}  // namespace

boost::intrusive_ptr<IImageWriter> createImageWriterJPG()
{
    return boost::intrusive_ptr<IImageWriter>(new CImageWriterJPG, false);
}

bool CImageWriterJPG::isAWriteableFileExtension(const char* fileName) const
{
    const char* extension = fileName ? std::strrchr(fileName, '.') : nullptr;
    if (!extension) {
        return false;
    }
    for (const char* accepted : {".jpg", ".jpeg", ".JPG", ".JPEG"}) {
        if (std::strcmp(extension, accepted) == 0) {
            return true;
        }
    }
    return false;
}

bool CImageWriterJPG::writeImage(io::IWriteFile* file, const boost::intrusive_ptr<CImage>& image,
                                 uint32_t param) const
{
    // A null image leaves convert null, and the test below then stops before it touches the image.
    const RowConverter convert = image ? rowConverterFor(image->getColorFormat()) : nullptr;
    if (!file || !convert || !image->getData()) {
        return false;
    }
    // 0 gives 75, 40 stays 40 and 250 becomes 100. Limiting the value while it is unsigned keeps
    // huge ones from turning negative in the cast.
    const uint32_t quality = param == 0 ? kDefaultQuality : std::min<uint32_t>(param, 100);
    return compress(SCompressJob{file, image.get(), convert, static_cast<int>(quality)});
}

}  // namespace video
}  // namespace talvek
