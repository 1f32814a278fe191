// State graphs from any bytes: the input is graph resources 1, 2 and 3 (so the graph's
// sub-automaton ids and -2 / -3 paths reach itself and each other), loaded by two automata
// that share the parse, entered and stepped through whatever transitions the owner's answers
// fire. Every step stays inside the states read; the parse goes with the last automaton.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "FuzzCheck.h"
#include "automat/StateAutomat.h"
#include "databuild/ResArray.h"
#include "generic/io/DataStream.h"
#include "generic/res/FileManager.h"
#include "talvek/AppPath.h"

using fuzzsupport::check;

namespace {

constexpr int kGraphs = 3;

std::string graphPath(int id)
{
    return "data/graph_" + std::to_string(id) + ".bin";
}

// A data root in a fresh folder holding the three graphs, indexed once.
const std::string& dataRoot()
{
    static const std::string root = [] {
        char folder[] = "/tmp/state-graph-fuzz-XXXXXX";
        check(mkdtemp(folder) != nullptr);
        std::snprintf(m_gAppPath, sizeof m_gAppPath, "%s/", folder);
        std::vector<databuild::RootFile> files;
        for (int id = 1; id <= kGraphs; ++id) {
            files.push_back({{graphPath(id), id, {}}, "", false});
        }
        check(databuild::writeDataRoot(folder, files, false).ok);
        FileManager::Init();
        std::atexit([] { std::filesystem::remove_all(std::string(m_gAppPath)); });
        return std::string(folder);
    }();
    return root;
}

// Answers from the input's bytes; records of types 100 and above carry two ints of their own.
class Owner : public StateAutomat::Interface {
public:
    Owner(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    Structs::SA_State* SA_CreateStateData(int type, DataStream& stream) override
    {
        Structs::SA_State* record = StateAutomat::Interface::SA_CreateStateData(type, stream);
        if (record != nullptr && type >= 100) {
            stream.ReadInt();
            stream.ReadInt();
        }
        return record;
    }
    int SA_CheckCondition(const StateAutomat::State&, int code, int a, int b) override
    {
        ++m_asked;
        const size_t at = static_cast<uint32_t>(code + a * 7 + b * 13 + m_asked) % (m_size + 1);
        return at < m_size ? m_data[at] % 3 : 0;
    }
    void SA_OnUpdate(StateAutomat::State& state, int) override { check(state.m_enterTime >= 0); }

private:
    const uint8_t* m_data;
    size_t m_size;
    unsigned m_asked = 0;
};

void checkCurrent(const StateAutomat& automat)
{
    const StateAutomat::State* current = automat.GetCurrentState();
    check((current == nullptr) == !automat.IsEntered());
    check(automat.GetCurrentStateType() == (current ? current->m_data.type : -1));
    check(automat.GetChildCount() <= StateAutomat::kMaxChildren);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    const std::string& root = dataRoot();
    for (int id = 1; id <= kGraphs; ++id) {
        FILE* file = std::fopen((root + "/" + graphPath(id)).c_str(), "wb");
        check(file != nullptr);
        check(std::fwrite(data, 1, size, file) == size);
        std::fclose(file);
    }
    Owner owner(data, size);
    {
        const int path[] = {1, 2, 3};
        StateAutomat first(owner, nullptr);
        StateAutomat second(owner, nullptr);
        first.Load(path, 3);
        second.Load(2);
        // Ids outside the index parse as empty graphs, held like any other.
        for (const auto& [id, graph] : StateAutomat::s_datas)
            check(graph->uses >= 1 && graph->count >= 0);
        const int steps[] = {0, 16, 1000, 999, 1, 0, 5000, 33};
        for (int ms : steps) {
            for (StateAutomat* automat : {&first, &second}) {
                if (!automat->IsEntered())
                    automat->Enter(true);
                automat->Update(ms);
                checkCurrent(*automat);
                automat->GetCurrentStateTime();
            }
        }
        first.Enter(false);
        first.RequestTransitionTo(first.GetStateCount() - 1);
        first.Update(1);
        first.Exit();
        check(!first.IsEntered());
    }
    check(StateAutomat::s_datas.empty());
    return 0;
}
