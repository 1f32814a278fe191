// Decoding a 2048 × 2048 PNG and JPEG with the engine's loaders from a file already in memory,
// against libpng and libjpeg-turbo called in this process on the same bytes with the same output
// (8-bit RGBA rows for the PNG; RGB rows without fancy upsampling for the JPEG, as the loader asks
// for), each iteration allocating its pixels. ImageMagick's convert turning the same files into
// raw RGBA stands beside them as a whole process, start-up included. The pictures are ImageMagick
// plasma fractals, made once per run.
#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include <boost/intrusive_ptr.hpp>

#include "talvek/io/IReadFile.h"
#include "talvek/video/image/CImage.h"
#include "talvek/video/image/IImageLoader.h"
#include "talvek/video/image/JpegCommon.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

namespace {

using namespace talvek;

// Times full decodes of two generated pictures along three routes: the engine's loader, the codec
// library called in process, and a convert process. A benchmark asks pictures() for a file's bytes
// or path, which makes both files on the first request, and hands it to a helper that does one
// whole decode per iteration. The in-process peers are split in two: an inner function arms setjmp
// and decodes, and its caller creates and destroys the library state, so a failed decode returns
// false and is still cleaned up. Pixels count as items on every route, which makes the rates
// comparable.
void run(const std::string& command)
{
    if (testsupport::runCommand(command) != 0)
        throw std::runtime_error("failed: " + command);
}

// The two files in a temporary folder, removed when the program ends.
struct SPictures {
    // Has to stay declared before png and jpeg, whose initialisers call folder.file().
    testsupport::TempDir folder;
    std::string png = folder.file("plasma.png");
    std::string jpeg = folder.file("plasma.jpg");
    std::string pngBytes;
    std::string jpegBytes;

    SPictures()
    {
        // The fixed seed asks for the same fractal on each run. Alpha follows a sine of the
        // column, from 0 to 1 and repeating about every 251 columns (2π × 40), so the channel
        // isn't constant. PNG32 forces four 8-bit channels, which pngDecode relies on for RGBA
        // rows.
        run("convert -size 2048x2048 -seed 7 plasma:fractal -alpha set -channel A -fx "
            "'0.5+0.5*sin(i/40)' +channel PNG32:" +
            png);
        // Reads the PNG just written, so the order matters; alpha is dropped because JPEG has
        // none.
        run("convert " + png + " -alpha off -quality 90 " + jpeg);
        pngBytes = testsupport::readFile(png);
        jpegBytes = testsupport::readFile(jpeg);
    }
};

const SPictures& pictures()
{
    // Built on the first call, while a benchmark's helper arguments are evaluated, so the convert
    // runs stay outside the timed loops.
    static SPictures made;
    return made;
}

void decodeWith(benchmark::State& state, const boost::intrusive_ptr<video::IImageLoader>& loader,
                const std::string& bytes)
{
    for (auto _ : state) {
        io::IReadFile* file = io::createMemoryReadFile(const_cast<char*>(bytes.data()),
                                                       long(bytes.size()), "bench", false);
        const boost::intrusive_ptr<video::CImage> image = loader->loadImage(file);
        // Dropped before the image is checked, so the refusal path releases the file too.
        file->drop();
        if (!image) {
            state.SkipWithError("the loader refused the picture");
            return;
        }
        benchmark::DoNotOptimize(image->getData());
    }
    state.SetItemsProcessed(state.iterations() * 2048 * 2048);
}

struct SPngSource {
    // A reference, so the string must outlive the source.
    const std::string& bytes;
    size_t position = 0;
};

void pngReadMemory(png_structp png, png_bytep out, png_size_t length)
{
    SPngSource& source = *static_cast<SPngSource*>(png_get_io_ptr(png));
    // position never passes the size, so the subtraction can't wrap: at 90 of 100 bytes, a request
    // for 20 exceeds the 10 left. png_error doesn't return; it jumps back to the setjmp in
    // pngDecode.
    if (length > source.bytes.size() - source.position)
        png_error(png, "read past the end");
    std::memcpy(out, source.bytes.data() + source.position, length);
    source.position += length;
}

// What pngDecode fills, outside its frame so that it survives libpng's long jump.
struct SPngDecode {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<uint8_t> pixels;
    std::vector<png_bytep> rows;
};

bool pngDecode(SPngDecode& state, SPngSource& source)
{
    // Armed before the reads below, since an error in any of them resumes here and returns false.
    if (setjmp(png_jmpbuf(state.png)))
        return false;
    png_set_read_fn(state.png, &source, pngReadMemory);
    png_read_info(state.png, state.info);
    // Must precede png_read_update_info, which settles the row layout that png_get_rowbytes
    // reports.
    png_set_interlace_handling(state.png);
    png_read_update_info(state.png, state.info);
    // No format conversion is requested, so the row size follows the file: 2048 × 4 = 8192 bytes
    // here.
    const size_t pitch = png_get_rowbytes(state.png, state.info);
    const png_uint_32 height = png_get_image_height(state.png, state.info);
    // Sized before the row pointers are taken, because a later resize could move the pixels and
    // leave them dangling.
    state.pixels.resize(pitch * height);
    state.rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        state.rows[y] = state.pixels.data() + y * pitch;
    png_read_image(state.png, state.rows.data());
    png_read_end(state.png, nullptr);
    return true;
}

void libpngDecode(benchmark::State& state, const std::string& bytes)
{
    for (auto _ : state) {
        SPngSource source{bytes};
        SPngDecode decode;
        decode.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        decode.info = png_create_info_struct(decode.png);
        const bool decoded = pngDecode(decode, source);
        png_destroy_read_struct(&decode.png, &decode.info, nullptr);
        if (!decoded) {
            state.SkipWithError("libpng refused the picture");
            return;
        }
        benchmark::DoNotOptimize(decode.pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * 2048 * 2048);
}

// What jpegDecode fills, outside its frame so that it survives libjpeg's long jump.
struct SJpegDecode {
    video::SJpegErrorManager error;
    jpeg_decompress_struct info;
    std::vector<uint8_t> pixels;
};

bool jpegDecode(SJpegDecode& state, const std::string& bytes)
{
    if (setjmp(state.error.jump))
        return false;
    jpeg_mem_src(&state.info, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&state.info, TRUE);
    // Set between jpeg_read_header, which fills in the defaults, and jpeg_start_decompress, which
    // acts on them.
    state.info.out_color_space = JCS_RGB;
    state.info.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&state.info);
    // output_width is valid only once decompression has started; three bytes a pixel gives 6144 a
    // row.
    const size_t pitch = size_t(state.info.output_width) * 3;
    state.pixels.resize(pitch * state.info.output_height);
    while (state.info.output_scanline < state.info.output_height) {
        // jpeg_read_scanlines advances output_scanline, which both picks the next row and ends the
        // loop.
        JSAMPROW row = state.pixels.data() + state.info.output_scanline * pitch;
        jpeg_read_scanlines(&state.info, &row, 1);
    }
    jpeg_finish_decompress(&state.info);
    return true;
}

void libjpegDecode(benchmark::State& state, const std::string& bytes)
{
    for (auto _ : state) {
        SJpegDecode decode;
        // Installed before jpeg_create_decompress, which may already report errors through it.
        decode.info.err = video::initJpegErrorManager(decode.error, nullptr);
        jpeg_create_decompress(&decode.info);
        const bool decoded = jpegDecode(decode, bytes);
        jpeg_destroy_decompress(&decode.info);
        if (!decoded) {
            state.SkipWithError("libjpeg refused the picture");
            return;
        }
        benchmark::DoNotOptimize(decode.pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * 2048 * 2048);
}

void magickToRGBA(benchmark::State& state, const std::string& path)
{
    const std::string command = "convert " + path + " -depth 8 RGBA:/dev/null";
    for (auto _ : state)
        run(command);
    state.SetItemsProcessed(state.iterations() * 2048 * 2048);
}

void BM_PngDecode(benchmark::State& state)
{
    decodeWith(state, video::createImageLoaderPNG(), pictures().pngBytes);
}
BENCHMARK(BM_PngDecode)->Unit(benchmark::kMillisecond);

void BM_PngDecode_peer_libpng(benchmark::State& state)
{
    libpngDecode(state, pictures().pngBytes);
}
BENCHMARK(BM_PngDecode_peer_libpng)->Unit(benchmark::kMillisecond);

void BM_PngDecode_peer_convert_process(benchmark::State& state)
{
    magickToRGBA(state, pictures().png);
}
// The decoding happens in a child process, whose CPU time isn't counted as this one's, so
// wall-clock time is measured.
BENCHMARK(BM_PngDecode_peer_convert_process)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JpegDecode(benchmark::State& state)
{
    decodeWith(state, video::createImageLoaderJPG(), pictures().jpegBytes);
}
BENCHMARK(BM_JpegDecode)->Unit(benchmark::kMillisecond);

void BM_JpegDecode_peer_libjpeg(benchmark::State& state)
{
    libjpegDecode(state, pictures().jpegBytes);
}
BENCHMARK(BM_JpegDecode_peer_libjpeg)->Unit(benchmark::kMillisecond);

void BM_JpegDecode_peer_convert_process(benchmark::State& state)
{
    magickToRGBA(state, pictures().jpeg);
}
BENCHMARK(BM_JpegDecode_peer_convert_process)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
