// Process buffers against the C heap: one allocation and its release, and a nested set of scratch
// blocks taken and given back in stack order, as the builders and software vertex paths use them.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "talvek/core/ProcessBufferHeap.h"

namespace {

namespace core = talvek::core;

// The engine's 64 KB heap for the program's lifetime.
struct SEngineHeap {
    SEngineHeap() { core::processBufferHeapInit(true); }
    ~SEngineHeap() { core::processBufferHeapInit(false); }
};

void ensureHeap()
{
    static SEngineHeap heap;
}

void BM_ProcessBufferPair(benchmark::State& state)
{
    ensureHeap();
    const int size = static_cast<int>(state.range(0));
    for (auto _ : state) {
        void* p = core::allocProcessBuffer(size);
        benchmark::DoNotOptimize(p);
        core::releaseProcessBuffer(p);
    }
}
BENCHMARK(BM_ProcessBufferPair)->Arg(16)->Arg(256)->Arg(4096);

void BM_ProcessBufferPair_peer_malloc(benchmark::State& state)
{
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        void* p = std::malloc(size);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}
BENCHMARK(BM_ProcessBufferPair_peer_malloc)->Arg(16)->Arg(256)->Arg(4096);

constexpr int kNested = 8;

void BM_ProcessBufferNested(benchmark::State& state)
{
    ensureHeap();
    const int size = static_cast<int>(state.range(0));
    void* blocks[kNested];
    for (auto _ : state) {
        for (void*& block : blocks)
            block = core::allocProcessBuffer(size);
        benchmark::DoNotOptimize(blocks);
        for (int i = kNested - 1; i >= 0; --i)
            core::releaseProcessBuffer(blocks[i]);
    }
}
BENCHMARK(BM_ProcessBufferNested)->Arg(64)->Arg(1024);

void BM_ProcessBufferNested_peer_malloc(benchmark::State& state)
{
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    void* blocks[kNested];
    for (auto _ : state) {
        for (void*& block : blocks)
            block = std::malloc(size);
        benchmark::DoNotOptimize(blocks);
        for (int i = kNested - 1; i >= 0; --i)
            std::free(blocks[i]);
    }
}
BENCHMARK(BM_ProcessBufferNested_peer_malloc)->Arg(64)->Arg(1024);

}  // namespace
