// One frame of 2,000 automata sharing one graph: each Update runs its state's owner update and
// tests five 12-int condition lists (none fires, so every list is evaluated whole), against the
// same expressions evaluated from one flat array by a plain recursive walk that asks the same
// owner for the same leaves.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "automat/StateAutomat.h"
#include "databuild/ResArray.h"
#include "databuild/StateGraph.h"
#include "generic/res/FileManager.h"
#include "talvek/AppPath.h"

namespace {

constexpr int kAutomata = 2000;
constexpr int kLists = 5;
constexpr int kListInts = 12;
constexpr int kGraph = 1;

// AND(ms in state < 1000, OR(leaf 196 p, EQ(leaf 100, NOT leaf 17))), then target 0: false
// with the owner's answers of 0, after asking it three times.
std::vector<int32_t> list(int p)
{
    return {1, 4, 18, 1212, 2, 196, p, 8, 100, 0, 17, 0};
}

class Owner : public StateAutomat::Interface {
public:
    int SA_CheckCondition(const StateAutomat::State&, int code, int a, int b) override
    {
        asked += code + a + b;
        return 0;
    }
    void SA_OnUpdate(StateAutomat::State&, int ms) override { updated += ms; }
    long long asked = 0;
    long long updated = 0;
};

// The data root with the graph, made once for the program.
void makeRoot()
{
    static const bool made = [] {
        char folder[] = "/tmp/automat-bench-XXXXXX";
        if (mkdtemp(folder) == nullptr) {
            std::abort();
        }
        std::snprintf(m_gAppPath, sizeof m_gAppPath, "%s/", folder);
        databuild::GraphState s;
        s.name = "bench";
        for (int i = 0; i < kLists; ++i) {
            s.lists.push_back({list(i), {}});
        }
        const std::vector<uint8_t> bytes = databuild::writeStateGraph(databuild::StateGraph({s}));
        databuild::RootFile file{
            {"data/graph.bin", kGraph, {}}, std::string(bytes.begin(), bytes.end()), false};
        if (!databuild::writeDataRoot(folder, {file}, false).ok) {
            std::abort();
        }
        FileManager::Init();
        std::atexit([] { std::filesystem::remove_all(std::string(m_gAppPath)); });
        return true;
    }();
    (void)made;
}

void BM_UpdateAutomata(benchmark::State& state)
{
    makeRoot();
    Owner owner;
    std::vector<std::unique_ptr<StateAutomat>> automata;
    for (int i = 0; i < kAutomata; ++i) {
        automata.push_back(std::make_unique<StateAutomat>(owner, nullptr));
        automata.back()->Load(kGraph);
        automata.back()->Enter(true);
    }
    for (auto _ : state) {
        for (auto& automat : automata) {
            automat->Update(16);
        }
        benchmark::ClobberMemory();
    }
    if (owner.asked == 0 || automata[0]->GetCurrentStateTime() == 0) {
        state.SkipWithError("the lists were not evaluated");
    }
    benchmark::DoNotOptimize(owner.updated);
    state.SetItemsProcessed(state.iterations() * kAutomata);
}
BENCHMARK(BM_UpdateAutomata);

// The plain walk: the codes the lists use, nothing else; the owner is asked through its
// interface, as the automaton asks it.
struct Flat {
    StateAutomat::Interface& owner;
    const StateAutomat::State& state;
    int inState;
    const int* at;

    int eval()
    {
        const int code = *at++;
        switch (code) {
        case 0:
            return eval() == 0;
        case 1: {
            const int first = eval();
            return (eval() != 0) & (first != 0);
        }
        case 2: {
            const int first = eval();
            return (eval() != 0) | (first != 0);
        }
        case 7: {
            const int first = eval();
            return first >= eval();
        }
        case 8: {
            const int first = eval();
            return first == eval();
        }
        case 18:
            return inState;
        case 196:
            return owner.SA_CheckCondition(state, code, *at++, -1);
        default:
            return code >= 212 ? code - 212 : owner.SA_CheckCondition(state, code, -1, -1);
        }
    }
};

void BM_UpdateAutomata_floor_flat_expressions(benchmark::State& state)
{
    makeRoot();
    Owner owner;
    StateAutomat one(owner, nullptr);
    one.Load(kGraph);
    std::vector<int> flat;
    for (int a = 0; a < kAutomata; ++a) {
        for (int i = 0; i < kLists; ++i) {
            const std::vector<int32_t> ints = list(i);
            flat.insert(flat.end(), ints.begin(), ints.end());
        }
    }
    std::vector<int> times(kAutomata, 0);
    StateAutomat::State& s = *one.GetState(0);
    StateAutomat::Interface* asked = &owner;
    // Hidden from the compiler, so the calls stay calls through the interface.
    benchmark::DoNotOptimize(asked);
    for (auto _ : state) {
        const int* list = flat.data();
        for (int a = 0; a < kAutomata; ++a) {
            asked->SA_OnUpdate(s, 16);
            for (int i = 0; i < kLists; ++i, list += kListInts) {
                Flat walk{*asked, s, times[static_cast<size_t>(a)], list};
                if (walk.eval() != 0) {
                    std::abort();
                }
            }
            times[static_cast<size_t>(a)] += 16;
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(owner.updated);
    state.SetItemsProcessed(state.iterations() * kAutomata);
}
BENCHMARK(BM_UpdateAutomata_floor_flat_expressions);

}  // namespace
