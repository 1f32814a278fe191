// Software texture decoding on one thread, in Mpix/s: the S3TC decoders against libsquish's
// DecompressImage on the same blocks in the same run (goal: twice as fast), ATC RGB and
// interpolated alpha (goal: 600), PVRTC 4 bpp (goal: 150) and 2 bpp.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <dlfcn.h>
#include <squish.h>
#include <vector>

#include "porting/texdecode/AtcDecoder.h"
#include "porting/texdecode/PvrtcDecoder.h"
#include "porting/texdecode/S3tcDecoder.h"
#include "porting/texdecode/TextureSizes.h"

namespace {

using namespace pellam::texdecode;

// Debian's libsquish decodes with OpenMP threads: the comparison is on one thread each.
const bool kOneThread = [] {
    using SetThreads = void (*)(int);
    // The lookup happens at run time, so the benchmark needs no link to OpenMP, and when the
    // symbol is absent nothing is called. The constant exists only to run this lambda during
    // static initialisation, before any benchmark starts.
    if (auto set = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "omp_set_num_threads")))
        set(1);
    return true;
}();

// Blocks that libsquish made of a smooth image with noise, so that every palette rule occurs.
std::vector<uint8_t> squishBlocks(int size, int flags)
{
    std::vector<uint8_t> rgba(size_t(size) * size * 4);
    uint32_t noise = 12345;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // A linear congruential step that wraps at 32 bits. The fixed seed gives the same
            // image on each run. The high bits are used below because the low bits of such a
            // generator repeat quickly.
            noise = noise * 1103515245 + 12345;
            uint8_t* p = &rgba[(size_t(y) * size + x) * 4];
            // Red rises with x and green with y, from 0 to 254 at size 1024 (1023 * 255 / 1024,
            // rounded down).
            p[0] = uint8_t(x * 255 / size);
            p[1] = uint8_t(y * 255 / size);
            // The sum is cut to its low eight bits, so blue wraps instead of saturating. The noise
            // adds 0 to 15.
            p[2] = uint8_t((x ^ y) + (noise >> 28));
            p[3] = uint8_t(noise >> 24);
        }
    }
    // DXT1 takes 8 bytes per 4x4 block and DXT5 takes 16, so a 1024 image needs 524,288 or
    // 1,048,576 bytes.
    std::vector<uint8_t> blocks(size_t(squish::GetStorageRequirements(size, size, flags)));
    // Range fit is squish's quick colour search, which keeps the untimed setup short at 2048. It
    // matters only when compressing, so the decoders are not given this flag.
    squish::CompressImage(rgba.data(), size, size, blocks.data(), flags | squish::kColourRangeFit);
    return blocks;
}

// Serves as compressed input without an encoder. The fixed seed makes each run decode the same
// blocks, and the top byte of the state is the best mixed one.
std::vector<uint8_t> randomBytes(size_t bytes)
{
    std::vector<uint8_t> data(bytes);
    uint32_t state = 2026;
    for (uint8_t& b : data) {
        state = state * 1664525 + 1013904223;
        b = uint8_t(state >> 24);
    }
    return data;
}

// Call it after the timing loop, when iterations() covers the whole run. kIsRate then divides by
// the elapsed time: 100 decodes at 1024 are 104.9 Mpix, and taking 0.5 s they report about 210.
void reportPixels(benchmark::State& state, int size)
{
    state.counters["Mpix/s"] = benchmark::Counter(
        double(size) * size * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

// The decoder is a template argument, so the call needs no run-time function pointer. Flags only
// selects how the input blocks are made and must name the format that Decode expects.
template <void (*Decode)(uint32_t, uint32_t, const uint8_t*, uint32_t*), int Flags>
void BM_Ours(benchmark::State& state)
{
    const int size = int(state.range(0));
    const std::vector<uint8_t> blocks = squishBlocks(size, Flags);
    std::vector<uint32_t> image(size_t(size) * size);
    for (auto _ : state) {
        Decode(uint32_t(size), uint32_t(size), blocks.data(), image.data());
        benchmark::DoNotOptimize(image.data());
    }
    reportPixels(state, size);
}

// Builds its input with the same deterministic squishBlocks call as BM_Ours, so for equal Flags
// and size both decode identical bytes. The output is also four bytes per pixel.
template <int Flags> void BM_Libsquish(benchmark::State& state)
{
    const int size = int(state.range(0));
    const std::vector<uint8_t> blocks = squishBlocks(size, Flags);
    std::vector<uint8_t> image(size_t(size) * size * 4);
    for (auto _ : state) {
        squish::DecompressImage(image.data(), size, size, blocks.data(), Flags);
        benchmark::DoNotOptimize(image.data());
    }
    reportPixels(state, size);
}

// Format sets both the input size and the decoder's mode. The two must agree, or the decoder could
// read past the end of the blocks.
template <uint32_t Format> void BM_Atc(benchmark::State& state)
{
    const int size = int(state.range(0));
    const std::vector<uint8_t> blocks =
        randomBytes(size_t(compressedImageBytes(Format, uint32_t(size), uint32_t(size))));
    std::vector<uint32_t> image(size_t(size) * size);
    for (auto _ : state) {
        DecompressATITC(blocks.data(), image.data(), uint32_t(size), uint32_t(size), Format);
        benchmark::DoNotOptimize(image.data());
    }
    reportPixels(state, size);
}

// TwoBits is passed to the size calculation and to the decoder alike, so the buffer fits the
// chosen bit rate.
template <bool TwoBits> void BM_Pvrtc(benchmark::State& state)
{
    const int size = int(state.range(0));
    const std::vector<uint8_t> data =
        randomBytes(size_t(pvrtcImageBytes(TwoBits, uint32_t(size), uint32_t(size))));
    std::vector<uint8_t> image(size_t(size) * size * 4);
    for (auto _ : state) {
        PVRTDecompressPVRTC(data.data(), TwoBits, uint32_t(size), uint32_t(size), image.data());
        benchmark::DoNotOptimize(image.data());
    }
    reportPixels(state, size);
}

// Expands to calls chained onto a registration, so each benchmark runs at the same two sizes.
// UseRealTime bases the Mpix/s rate on wall time, which would also count work done on other
// threads.
#define SIZES ->Arg(1024)->Arg(2048)->UseRealTime()->Unit(benchmark::kMillisecond)

BENCHMARK(BM_Ours<BlockDecompressImageDXT1, squish::kDxt1>)->Name("BM_Dxt1") SIZES;
BENCHMARK(BM_Libsquish<squish::kDxt1>)->Name("BM_Dxt1_peer_libsquish") SIZES;
BENCHMARK(BM_Ours<BlockDecompressImageDXT5, squish::kDxt5>)->Name("BM_Dxt5") SIZES;
BENCHMARK(BM_Libsquish<squish::kDxt5>)->Name("BM_Dxt5_peer_libsquish") SIZES;
BENCHMARK(BM_Atc<kAtcRgb>)->Name("BM_AtcRgb") SIZES;
BENCHMARK(BM_Atc<kAtcInterpolatedAlpha>)->Name("BM_AtcInterpolatedAlpha") SIZES;
BENCHMARK(BM_Pvrtc<false>)->Name("BM_Pvrtc4bpp") SIZES;
BENCHMARK(BM_Pvrtc<true>)->Name("BM_Pvrtc2bpp") SIZES;

}  // namespace
