// Shared strings: interning a new text (record made and freed again), interning a text that is
// already held (a lookup and a count), looking a text up without creating it, and comparing two
// shared strings against comparing their texts.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "talvek/InitSteps.h"
#include "talvek/core/SSharedString.h"

namespace {

using talvek::core::SSharedString;
using SData = talvek::core::SSharedString::SData;

// The engine running, with a table of parameter-like names held for the program's lifetime.
struct SNames {
    SNames()
    {
        talvek::init();
        for (int i = 0; i < 512; ++i) {
            texts.push_back("material.parameter" + std::to_string(i));
            held.emplace_back(texts.back().c_str());
        }
    }
    ~SNames()
    {
        held.clear();
        talvek::exit();
    }

    std::vector<std::string> texts;
    std::vector<SSharedString> held;
};

SNames& names()
{
    static SNames table;
    return table;
}

void BM_SharedStringInternNew(benchmark::State& state)
{
    names();
    const std::string text = "a text nobody else holds";
    for (auto _ : state) {
        SSharedString fresh(text.c_str());
        benchmark::DoNotOptimize(fresh.getData());
    }
}
BENCHMARK(BM_SharedStringInternNew);

void BM_SharedStringInternHeld(benchmark::State& state)
{
    SNames& table = names();
    std::size_t i = 0;
    for (auto _ : state) {
        SSharedString again(table.texts[i++ % table.texts.size()].c_str());
        benchmark::DoNotOptimize(again.getData());
    }
}
BENCHMARK(BM_SharedStringInternHeld);

void BM_SharedStringLookup(benchmark::State& state)
{
    SNames& table = names();
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(SData::get(table.texts[i++ % table.texts.size()].c_str(), false));
}
BENCHMARK(BM_SharedStringLookup);

void BM_SharedStringCompare(benchmark::State& state)
{
    SNames& table = names();
    const SSharedString probe(table.texts[100].c_str());
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(table.held[i++ % table.held.size()] == probe);
}
BENCHMARK(BM_SharedStringCompare);

void BM_SharedStringCompare_peer_strcmp(benchmark::State& state)
{
    SNames& table = names();
    const std::string probe = table.texts[100];
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            std::strcmp(table.texts[i++ % table.texts.size()].c_str(), probe.c_str()) == 0);
}
BENCHMARK(BM_SharedStringCompare_peer_strcmp);

}  // namespace
