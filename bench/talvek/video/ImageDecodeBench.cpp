// Decoding a 2048 × 2048 PNG and JPEG with the engine's loaders (from a file already in memory)
// against ImageMagick's convert turning the same files into raw RGBA, in the same run. The
// convert figures include starting the process, as the engine's figures include copying the file
// and making the image. The pictures are ImageMagick plasma fractals, made once per run.
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "TempDir.h"
#include "Tools.h"
#include "talvek/io/IReadFile.h"
#include "talvek/video/CImage.h"
#include "talvek/video/IImageLoader.h"

namespace {

using namespace talvek;

void run(const std::string& command)
{
    if (testsupport::runCommand(command) != 0)
        throw std::runtime_error("failed: " + command);
}

// The two files in a temporary folder, removed when the program ends.
struct SPictures {
    testsupport::TempDir folder;
    std::string png = folder.file("plasma.png");
    std::string jpeg = folder.file("plasma.jpg");
    std::string pngBytes;
    std::string jpegBytes;

    SPictures()
    {
        run("convert -size 2048x2048 -seed 7 plasma:fractal -alpha set -channel A -fx "
            "'0.5+0.5*sin(i/40)' +channel PNG32:" +
            png);
        run("convert " + png + " -alpha off -quality 90 " + jpeg);
        pngBytes = testsupport::readFile(png);
        jpegBytes = testsupport::readFile(jpeg);
    }
};

const SPictures& pictures()
{
    static SPictures made;
    return made;
}

void decodeWith(benchmark::State& state, video::IImageLoader* created, const std::string& bytes)
{
    const boost::intrusive_ptr<video::IImageLoader> loader(created, false);
    for (auto _ : state) {
        io::IReadFile* file = io::createMemoryReadFile(const_cast<char*>(bytes.data()),
                                                       long(bytes.size()), "bench", false);
        const boost::intrusive_ptr<video::CImage> image = loader->loadImage(file);
        file->drop();
        if (!image) {
            state.SkipWithError("the loader refused the picture");
            return;
        }
        benchmark::DoNotOptimize(image->getData());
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

void BM_EnginePng(benchmark::State& state)
{
    decodeWith(state, video::createImageLoaderPNG(), pictures().pngBytes);
}
BENCHMARK(BM_EnginePng)->Unit(benchmark::kMillisecond);

void BM_ConvertPng(benchmark::State& state)
{
    magickToRGBA(state, pictures().png);
}
BENCHMARK(BM_ConvertPng)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EngineJpeg(benchmark::State& state)
{
    decodeWith(state, video::createImageLoaderJPG(), pictures().jpegBytes);
}
BENCHMARK(BM_EngineJpeg)->Unit(benchmark::kMillisecond);

void BM_ConvertJpeg(benchmark::State& state)
{
    magickToRGBA(state, pictures().jpeg);
}
BENCHMARK(BM_ConvertJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
