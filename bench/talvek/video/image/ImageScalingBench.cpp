// Building the full mip chain of a 1024 × 1024 32-bit image into RGBA8 the way the GL drivers
// do, with copyToScalingMipChain: level k averages boxes of 2^k × 2^k pixels of the image.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "talvek/video/image/CImage.h"

using namespace talvek;
using namespace talvek::video;

namespace {

constexpr int kSide = 1024;
// Levels 512 × 512 down to 1 × 1 of four bytes a pixel.
constexpr uint32_t kChainBytes = (kSide * kSide - 1) / 3 * 4;

boost::intrusive_ptr<CImage> makeImage(E_COLOR_FORMAT format)
{
    boost::intrusive_ptr<CImage> image(new CImage(format, core::dimension2d<int>(kSide, kSide)));
    uint8_t* data = static_cast<uint8_t*>(image->getData());
    for (uint32_t i = 0; i < image->getImageDataSizeInBytes(); ++i) {
        data[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
    }
    return image;
}

void BM_MipChainByScaledCopy(benchmark::State& state)
{
    const boost::intrusive_ptr<CImage> image =
        makeImage(static_cast<E_COLOR_FORMAT>(state.range(0)));
    std::vector<uint8_t> chain(kChainBytes);
    for (auto _ : state) {
        if (!image->copyToScalingMipChain(chain.data(), kChainBytes, ECF_R8G8B8A8)) {
            state.SkipWithError("the chain does not fit");
            break;
        }
        benchmark::DoNotOptimize(chain.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

// The least a chain can cost: each level a plain 2 × 2 average of the level before, so the
// image is read once and the chain after it once more (4/3 of the image in all).
void BM_MipChainByScaledCopy_floor_boxpyramid(benchmark::State& state)
{
    const boost::intrusive_ptr<CImage> image =
        makeImage(static_cast<E_COLOR_FORMAT>(state.range(0)));
    std::vector<uint8_t> chain(kChainBytes);
    for (auto _ : state) {
        const uint8_t* in = static_cast<const uint8_t*>(image->getData());
        uint8_t* out = chain.data();
        for (uint32_t size = kSide / 2; size >= 1; size /= 2) {
            const size_t inPitch = size_t(size) * 2 * 4;
            for (uint32_t y = 0; y < size; ++y) {
                const uint8_t* top = in + size_t(y) * 2 * inPitch;
                const uint8_t* bottom = top + inPitch;
                uint8_t* row = out + size_t(y) * size * 4;
                for (uint32_t x = 0; x < size; ++x, top += 8, bottom += 8, row += 4) {
                    for (int c = 0; c < 4; ++c) {
                        row[c] = uint8_t((top[c] + top[c + 4] + bottom[c] + bottom[c + 4]) >> 2);
                    }
                }
            }
            in = out;
            out += size_t(size) * size * 4;
        }
        benchmark::DoNotOptimize(chain.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

BENCHMARK(BM_MipChainByScaledCopy)
    ->Arg(ECF_R8G8B8A8)
    ->Arg(ECF_A8R8G8B8)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MipChainByScaledCopy_floor_boxpyramid)
    ->Arg(ECF_R8G8B8A8)
    ->Arg(ECF_A8R8G8B8)
    ->Unit(benchmark::kMillisecond);

}  // namespace
