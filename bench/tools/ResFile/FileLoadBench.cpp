// Loading one 16 MB BRES file of 1,000,000 references (a 4 MB array of reference fields, each
// reaching one of 1,000,000 8-byte records in scattered order), against its floors on the same
// bytes:
// - BM_BresLoad: res::File::Init from a reader over the bytes, as separate blocks (read, then
//   every listed place and value checked and resolved), and the file freed;
// - BM_BresLoad_floor_read: the same reads into the same allocations, freed the same way, no
//   relocation;
// - BM_BresLoad_floor_tableloop: that read plus a plain loop over the table adding the entry's
//   value into each place, unchecked: the least relocation can cost.
// In memory, BM_BresRelocateInMemory relocates the image in place and
// BM_BresRelocateInMemory_floor_tableloop runs the plain loop over it. Each iteration needs the
// image as the file has it: it is copied back with the timing paused, on both sides.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "ResFile/File.h"
#include "databuild/Bres.h"
#include "tools/ResFile/ResFileSupport.h"

namespace {

using talvek::res::File;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kReferences = 1000000;
constexpr std::uint32_t kTargetSize = 8;

const Bytes& fileBytes()
{
    static const Bytes bytes = [] {
        databuild::Bres file;
        const databuild::BresPlace places = file.main(Bytes(4 * std::size_t{kReferences}, 0));
        const databuild::BresPlace targets =
            file.main(Bytes(kTargetSize * std::size_t{kReferences}, 0));
        file.root(places);
        // Scattered targets: each place reaches a record far from its neighbour's.
        for (std::uint32_t i = 1; i < kReferences; ++i)
            file.ref(places + 4 * i,
                     targets + kTargetSize * static_cast<std::uint32_t>(std::uint64_t{i} * 7919 %
                                                                        kReferences));
        return file.bytes();
    }();
    return bytes;
}

std::uint32_t word(const std::uint8_t* at)
{
    std::uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

struct SHeader {
    std::uint32_t fileSize, count, origin, tailSize;

    explicit SHeader(const std::uint8_t* h)
        : fileSize(word(h + 12)), count(word(h + 16)), origin(word(h + 20)), tailSize(word(h + 44))
    {
    }
    std::uint32_t tableEnd() const { return File::HEADER_SIZE + 4 * count; }
    std::uint32_t mainSize() const { return fileSize - tailSize - tableEnd(); }
};

// The entries' places as offsets from `base`, each given the stored value plus `delta`.
void addIntoPlaces(const std::uint32_t* table, std::uint32_t count, std::uint8_t* base,
                   std::uint32_t delta)
{
    for (std::uint32_t j = 1; j < count; ++j) {
        std::uint8_t* place = base + table[j];
        std::uint32_t value;
        std::memcpy(&value, place, 4);
        value += delta;
        std::memcpy(place, &value, 4);
    }
}

// What File::Init reads as separate blocks: the header, the table, the main data and the tail, in
// the same allocations. Calls `work` with the table and the blocks, then frees them.
template <typename Work> void readBlocks(const Bytes& bytes, Work work)
{
    resfiletest::CBytesReader reader(bytes);
    std::uint8_t h[File::HEADER_SIZE];
    reader.seek(0, false);
    reader.read(h, File::HEADER_SIZE);
    const SHeader header(h);
    std::vector<std::uint32_t> table(header.count);
    auto* data = new (std::nothrow) std::uint8_t[File::HEADER_SIZE + header.mainSize()];
    auto* tail = header.tailSize ? new (std::nothrow) std::uint8_t[header.tailSize] : nullptr;
    std::memcpy(data, h, File::HEADER_SIZE);
    reader.seek(File::HEADER_SIZE, false);
    reader.read(table.data(), 4 * header.count);
    reader.read(data + File::HEADER_SIZE, header.mainSize());
    if (tail)
        reader.read(tail, header.tailSize);
    work(table.data(), header, data);
    benchmark::DoNotOptimize(data);
    benchmark::ClobberMemory();
    delete[] data;
    delete[] tail;
}

void setCounters(benchmark::State& state)
{
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fileBytes().size()));
    state.SetItemsProcessed(state.iterations() * kReferences);
}

void BM_BresLoad(benchmark::State& state)
{
    const Bytes& bytes = fileBytes();
    for (auto _ : state) {
        resfiletest::CBytesReader reader(bytes);
        File file;
        if (file.Init(&reader, nullptr))
            state.SkipWithError("the file did not load");
        benchmark::DoNotOptimize(file.getRoot<std::uint32_t>());
    }
    setCounters(state);
}
BENCHMARK(BM_BresLoad)->Unit(benchmark::kMillisecond);

void BM_BresLoad_floor_read(benchmark::State& state)
{
    for (auto _ : state)
        readBlocks(fileBytes(), [](const std::uint32_t*, const SHeader&, std::uint8_t*) {});
    setCounters(state);
}
BENCHMARK(BM_BresLoad_floor_read)->Unit(benchmark::kMillisecond);

void BM_BresLoad_floor_tableloop(benchmark::State& state)
{
    for (auto _ : state) {
        readBlocks(
            fileBytes(), [](const std::uint32_t* table, const SHeader& header, std::uint8_t* data) {
                // The main data starts at the header's end, the header at its place.
                addIntoPlaces(table, header.count, data + File::HEADER_SIZE - header.tableEnd(),
                              0u - header.origin);
            });
    }
    setCounters(state);
}
BENCHMARK(BM_BresLoad_floor_tableloop)->Unit(benchmark::kMillisecond);

// Runs `relocate` on a fresh copy of the file's image per iteration; the copy is not timed.
template <typename Relocate> void inMemory(benchmark::State& state, Relocate relocate)
{
    const Bytes& bytes = fileBytes();
    Bytes image(bytes.size());
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(image.data(), bytes.data(), bytes.size());
        state.ResumeTiming();
        relocate(image.data(), static_cast<std::uint32_t>(image.size()));
        benchmark::ClobberMemory();
    }
    setCounters(state);
}

void BM_BresRelocateInMemory(benchmark::State& state)
{
    inMemory(state, [&state](std::uint8_t* image, std::uint32_t size) {
        File file;
        if (file.Init(image, size, nullptr) != 0)
            state.SkipWithError("the image did not relocate");
        benchmark::DoNotOptimize(file.getRoot<std::uint32_t>());
    });
}
BENCHMARK(BM_BresRelocateInMemory)->Unit(benchmark::kMillisecond);

void BM_BresRelocateInMemory_floor_tableloop(benchmark::State& state)
{
    inMemory(state, [](std::uint8_t* image, std::uint32_t) {
        const SHeader header(image);
        addIntoPlaces(reinterpret_cast<const std::uint32_t*>(image + File::HEADER_SIZE),
                      header.count, image, 0u - header.origin);
    });
}
BENCHMARK(BM_BresRelocateInMemory_floor_tableloop)->Unit(benchmark::kMillisecond);

}  // namespace
