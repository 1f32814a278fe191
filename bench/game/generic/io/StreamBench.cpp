// The game's streams on the work its loaders do most: typed 32-bit reads through a DataStream
// over a memory block (floor: memcpy of each value out of the same block), and many small writes
// into an owned BufferStream, which grows to exactly what each write needs (peer: a std::vector
// appending the same bytes).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "generic/io/BufferStream.h"
#include "generic/io/DataStream.h"

namespace {

constexpr int kReadBytes = 16 << 20;
constexpr int kWriteBytes = 1 << 20;

const std::vector<unsigned char>& readBlock()
{
    static const std::vector<unsigned char> block = [] {
        std::vector<unsigned char> bytes(kReadBytes);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<unsigned char>(i * 2654435761u >> 24);
        return bytes;
    }();
    return block;
}

void BM_DataStreamReadInt(benchmark::State& state)
{
    std::vector<unsigned char> block = readBlock();
    for (auto _ : state) {
        BufferStream buffer(1, kReadBytes, block.data());
        DataStream in(buffer, DataStream::ENDIAN_LITTLE);
        uint32_t sum = 0;
        for (int i = 0; i < kReadBytes / 4; ++i)
            sum += static_cast<uint32_t>(in.ReadInt());
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * kReadBytes);
}
BENCHMARK(BM_DataStreamReadInt)->Unit(benchmark::kMillisecond);

void BM_DataStreamReadInt_floor_memcpy(benchmark::State& state)
{
    std::vector<unsigned char> block = readBlock();
    for (auto _ : state) {
        uint32_t sum = 0;
        const unsigned char* p = block.data();
        benchmark::DoNotOptimize(p);
        for (int i = 0; i < kReadBytes / 4; ++i) {
            uint32_t value;
            std::memcpy(&value, p + 4 * i, 4);
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * kReadBytes);
}
BENCHMARK(BM_DataStreamReadInt_floor_memcpy)->Unit(benchmark::kMillisecond);

void BM_BufferStreamWrite4(benchmark::State& state)
{
    const unsigned char value[4] = {1, 2, 3, 4};
    for (auto _ : state) {
        BufferStream out(BufferStream::kModeWritable, 0, nullptr);
        for (int i = 0; i < kWriteBytes / 4; ++i)
            out.Write(value, 4);
        benchmark::DoNotOptimize(out.GetPtr());
    }
    state.SetBytesProcessed(state.iterations() * kWriteBytes);
}
BENCHMARK(BM_BufferStreamWrite4)->Unit(benchmark::kMillisecond);

void BM_BufferStreamWrite4_peer_vector(benchmark::State& state)
{
    const unsigned char value[4] = {1, 2, 3, 4};
    for (auto _ : state) {
        std::vector<unsigned char> out;
        for (int i = 0; i < kWriteBytes / 4; ++i)
            out.insert(out.end(), value, value + 4);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * kWriteBytes);
}
BENCHMARK(BM_BufferStreamWrite4_peer_vector)->Unit(benchmark::kMillisecond);

}  // namespace
