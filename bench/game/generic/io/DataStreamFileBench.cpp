// Typed 32-bit reads through a DataStream over a plain file (a resource or save file below the
// data root), which the file stream's read window takes from stdio a block at a time. The floor
// is the least such a reader can do: stdio reads of the same blocks, each value copied out.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "generic/io/DataStream.h"
#include "generic/io/FileStream.h"
#include "testsupport/TempDir.h"

namespace {

constexpr int kFileBytes = 16 << 20;

const std::string& filePath()
{
    static testsupport::TempDir dir;
    static const std::string path = [] {
        std::string bytes(kFileBytes, '\0');
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i * 2654435761u >> 24);
        return dir.write("records.bin", bytes);
    }();
    return path;
}

void BM_DataStreamReadIntFile(benchmark::State& state)
{
    const std::string& path = filePath();
    for (auto _ : state) {
        FileStream file(path.c_str(), FileStream::kModeRead);
        DataStream in(file, DataStream::ENDIAN_LITTLE);
        uint32_t sum = 0;
        for (int i = 0; i < kFileBytes / 4; ++i)
            sum += static_cast<uint32_t>(in.ReadInt());
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(BM_DataStreamReadIntFile)->Unit(benchmark::kMillisecond);

void BM_DataStreamReadIntFile_floor_fread(benchmark::State& state)
{
    const std::string& path = filePath();
    for (auto _ : state) {
        FILE* file = std::fopen(path.c_str(), "rb");
        unsigned char block[FileStream::kWindowSize];
        uint32_t sum = 0;
        size_t got;
        while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
            const unsigned char* p = block;
            benchmark::DoNotOptimize(p);
            for (size_t at = 0; at + 4 <= got; at += 4) {
                uint32_t value;
                std::memcpy(&value, p + at, 4);
                sum += value;
            }
        }
        std::fclose(file);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}
BENCHMARK(BM_DataStreamReadIntFile_floor_fread)->Unit(benchmark::kMillisecond);

}  // namespace
