// Decoding a 2048 × 2048 PNG and JPEG with the engine's loaders (from a file already in memory)
// against ImageMagick's convert turning the same files into raw RGBA, in the same run. The
// convert figures include starting the process, as the engine's figures include copying the file
// and making the image. The pictures are ImageMagick plasma fractals, made once per run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include <boost/intrusive_ptr.hpp>

#include "talvek/io/IReadFile.h"
#include "talvek/video/CImage.h"
#include "talvek/video/IImageLoader.h"

namespace {

using namespace talvek;

void run(const std::string& command)
{
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("failed: " + command);
}

// The two files in a temporary folder, removed when the program ends.
struct SPictures {
    std::string folder;
    std::string png;
    std::string jpeg;
    std::string pngBytes;
    std::string jpegBytes;

    SPictures()
    {
        char name[] = "/tmp/talvek-bench-XXXXXX";
        if (!mkdtemp(name))
            throw std::runtime_error("no temporary folder");
        folder = name;
        png = folder + "/plasma.png";
        jpeg = folder + "/plasma.jpg";
        run("convert -size 2048x2048 -seed 7 plasma:fractal -alpha set -channel A -fx "
            "'0.5+0.5*sin(i/40)' +channel PNG32:" +
            png);
        run("convert " + png + " -alpha off -quality 90 " + jpeg);
        pngBytes = readAll(png);
        jpegBytes = readAll(jpeg);
    }
    ~SPictures() { std::system(("rm -rf '" + folder + "'").c_str()); }

    static std::string readAll(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

const SPictures& pictures()
{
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
