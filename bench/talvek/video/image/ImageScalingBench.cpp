// Building a full mip chain of a 1024 × 1024 RGBA image the way the GL drivers do: level 0
// scaled straight to each level's size with copyToScaling, so level k averages boxes of
// 2^k × 2^k pixels.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "talvek/video/image/CImage.h"

using namespace talvek;
using namespace talvek::video;

namespace {

void BM_MipChainByScaledCopy(benchmark::State& state)
{
    const int side = 1024;
    const E_COLOR_FORMAT format = static_cast<E_COLOR_FORMAT>(state.range(0));
    boost::intrusive_ptr<CImage> image(new CImage(format, core::dimension2d<int>(side, side)));
    uint8_t* data = static_cast<uint8_t*>(image->getData());
    for (uint32_t i = 0; i < image->getImageDataSizeInBytes(); ++i) {
        data[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
    }
    std::vector<uint8_t> level(static_cast<size_t>(side / 2) * (side / 2) * 4);
    for (auto _ : state) {
        for (uint32_t size = side / 2; size >= 1; size /= 2) {
            image->copyToScaling(level.data(), size, size, ECF_R8G8B8A8);
            benchmark::DoNotOptimize(level.data());
        }
        benchmark::ClobberMemory();
    }
    // Each level reads every source pixel once.
    state.SetItemsProcessed(state.iterations() * 10 * side * side);
}

BENCHMARK(BM_MipChainByScaledCopy)
    ->Arg(ECF_R8G8B8A8)
    ->Arg(ECF_A8R8G8B8)
    ->Unit(benchmark::kMillisecond);

}  // namespace
