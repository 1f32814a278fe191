// Short-name lookups in the resource index: 10,000 names, each asked once per iteration, against
// a hash map of the same names looked up with the same `const char*` (no string made per lookup).
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "databuild/ResArray.h"
#include "generic/res/FileManager.h"

namespace {

constexpr int kNames = 10000;

const databuild::ResArray& index()
{
    static const databuild::ResArray built = [] {
        std::vector<databuild::ResEntry> entries;
        for (int i = 0; i < kNames; ++i) {
            entries.push_back({"data/folder" + std::to_string(i % 40) + "/Resource_" +
                                   std::to_string(i * 7919 % 100000) + ".Bin",
                               {},
                               {}});
        }
        return databuild::buildResArray(entries);
    }();
    return built;
}

void BM_GetId(benchmark::State& state)
{
    FileManager manager(index().bytes.data(), static_cast<int>(index().bytes.size()));
    for (auto _ : state) {
        for (const std::string& name : index().shortNames)
            benchmark::DoNotOptimize(manager._GetId(name.c_str()));
    }
    state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_GetId);

void BM_GetId_peer_unordered_map(benchmark::State& state)
{
    std::unordered_map<std::string_view, int> map;
    for (int id = 0; id < kNames; ++id)
        map.emplace(index().shortNames[static_cast<size_t>(id)], id);
    for (auto _ : state) {
        for (const std::string& name : index().shortNames)
            benchmark::DoNotOptimize(map.find(name.c_str())->second);
    }
    state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_GetId_peer_unordered_map);

}  // namespace
