// Reading an object list's 2,000 entries (a size, then a GameObjectBasic record with a name and a
// two-id graph) into records, against plain ReadInt over the same bytes: the checks against each
// record's end, the name and list buffers and the record resets are what the ratio shows.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "gameplay/Structs.h"
#include "generic/io/BufferStream.h"
#include "generic/io/DataStream.h"

namespace {

constexpr int kRecords = 2000;

// Little-endian entries of the object list, made once.
const std::vector<unsigned char>& entries()
{
    static const std::vector<unsigned char> bytes = [] {
        std::vector<unsigned char> out;
        auto put = [&out](int value) {
            for (int shift = 0; shift < 32; shift += 8)
                out.push_back(static_cast<unsigned char>(static_cast<unsigned>(value) >> shift));
        };
        for (int i = 0; i < kRecords; ++i) {
            const std::string name = "Goblin_" + std::to_string(i);
            const size_t sizeAt = out.size();
            put(0);
            put(0);
            put(i);
            put(static_cast<int>(name.size()));
            out.insert(out.end(), name.begin(), name.end());
            put(-1);  // animator
            put(2);   // graph
            put(3000 + i % 7);
            put(3100);
            // collision response, flags, mesh, speed, position, push level, radius, quest range
            // and index, hide effect, rotation, scale, oriented box, cull distance
            const int rest[] = {0,  0x4000, -1, 400, 10, 60,  -20, 0,   40, -1,  -1,
                                -1, 0,      0,  90,  0,  100, 100, 100, 0,  5000};
            for (int value : rest)
                put(value);
            const int size = static_cast<int>(out.size() - sizeAt - 4);
            for (int b = 0; b < 4; ++b)
                out[sizeAt + b] =
                    static_cast<unsigned char>(static_cast<unsigned>(size) >> (8 * b));
        }
        return out;
    }();
    return bytes;
}

void BM_ReadObjectRecords(benchmark::State& state)
{
    std::vector<unsigned char> bytes = entries();
    for (auto _ : state) {
        BufferStream buffer(0, static_cast<int>(bytes.size()), bytes.data());
        DataStream stream(buffer, DataStream::ENDIAN_LITTLE);
        long long sum = 0;
        for (int i = 0; i < kRecords; ++i) {
            const int size = stream.ReadInt();
            const int start = stream.Tell();
            Structs::GameObjectBasic record;
            if (!record.Read(stream, size) || stream.Tell() != start + size)
                stream.Seek(start + size, 0);
            sum += record.id + record.graph.At(1) + record.name.Get()[0];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(bytes.size()));
}
BENCHMARK(BM_ReadObjectRecords);

void BM_ReadObjectRecords_floor_ReadInt(benchmark::State& state)
{
    std::vector<unsigned char> bytes = entries();
    const int ints = static_cast<int>(bytes.size() / 4);
    for (auto _ : state) {
        BufferStream buffer(0, static_cast<int>(bytes.size()), bytes.data());
        DataStream stream(buffer, DataStream::ENDIAN_LITTLE);
        long long sum = 0;
        for (int i = 0; i < ints; ++i)
            sum += stream.ReadInt();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(bytes.size()));
}
BENCHMARK(BM_ReadObjectRecords_floor_ReadInt);

}  // namespace
