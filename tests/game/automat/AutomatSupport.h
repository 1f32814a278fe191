// What the automaton tests share: a data root of kit graphs at pinned resource ids, and an
// owner that logs every callback, answers conditions from a table and counts its records.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "automat/StateAutomat.h"
#include "databuild/ResArray.h"
#include "databuild/StateGraph.h"
#include "generic/io/DataStream.h"
#include "generic/res/FileManager.h"
#include "talvek/AppPath.h"
#include "testsupport/LogCapture.h"
#include "testsupport/TempDir.h"

namespace automattest {

// A record that counts its lives, so tests see when the shared parse goes.
struct CountedRecord : Structs::SA_State {
    static inline int s_alive = 0;
    static inline int s_made = 0;
    CountedRecord()
    {
        ++s_alive;
        ++s_made;
    }
    ~CountedRecord() override { --s_alive; }
};

class LoggingOwner;

class LoggedState : public StateAutomat::State {
public:
    LoggedState(StateAutomat& automat, const Structs::SA_State& record, LoggingOwner& owner)
        : StateAutomat::State(automat, record), m_owner(owner)
    {
    }
    void FreeData() override;

private:
    LoggingOwner& m_owner;
};

class LoggingOwner : public StateAutomat::Interface {
public:
    Structs::SA_State* SA_CreateStateData(int type, DataStream& stream) override
    {
        if (type == kUnknownType) {
            return nullptr;
        }
        CountedRecord* record = new CountedRecord;
        if (!record->Read(stream)) {
            delete record;
            return nullptr;
        }
        // Types of 100 and above carry two ints of their own, which this owner skips.
        if (type >= 100) {
            stream.ReadInt();
            stream.ReadInt();
        }
        return record;
    }
    StateAutomat::State* SA_CreateState(StateAutomat& automat,
                                        const Structs::SA_State& record) override
    {
        return new LoggedState(automat, record, *this);
    }
    int SA_CheckCondition(const StateAutomat::State& state, int code, int a, int b) override
    {
        log("cond " + name(state) + " " + std::to_string(code) + " " + std::to_string(a) + " " +
            std::to_string(b));
        const auto found = answers.find(code);
        return found != answers.end() ? found->second : 0;
    }
    void SA_OnFocusGain(StateAutomat::State& state, bool reset) override
    {
        log("gain " + name(state) + (reset ? "" : " (no reset)"));
    }
    void SA_OnUpdate(StateAutomat::State& state, int ms) override
    {
        log("update " + name(state) + " " + std::to_string(ms));
    }
    void SA_OnFocusLost(StateAutomat::State& state) override { log("lost " + name(state)); }

    static std::string name(const StateAutomat::State& state)
    {
        return state.m_data.name != nullptr ? state.m_data.name : "?";
    }
    void log(const std::string& line)
    {
        if (logConditions || line.compare(0, 5, "cond ") != 0) {
            calls.push_back(line);
        }
    }
    std::vector<std::string> take() { return std::exchange(calls, {}); }

    static constexpr int kUnknownType = 99;
    std::map<int, int> answers;
    std::vector<std::string> calls;
    bool logConditions = false;
};

inline void LoggedState::FreeData()
{
    m_owner.log("free " + LoggingOwner::name(*this));
    StateAutomat::State::FreeData();
}

// A record of a plain state: its name, sub-automaton and lists.
inline databuild::GraphState state(const std::string& name,
                                   std::vector<std::vector<int32_t>> lists = {},
                                   int32_t subAutomat = -1, int32_t type = 1)
{
    databuild::GraphState s;
    s.type = type;
    s.subAutomat = subAutomat;
    s.name = name;
    for (auto& ints : lists) {
        s.lists.push_back({std::move(ints), {}});
    }
    return s;
}

// The logged lines, without the line ends that println logs apart.
inline std::vector<std::string> lines(const testsupport::LogCapture& log)
{
    std::vector<std::string> out;
    for (const std::string& text : log.texts()) {
        if (text != "\n") {
            out.push_back(text);
        }
    }
    return out;
}

inline std::string bytes(const std::vector<uint8_t>& data)
{
    return std::string(data.begin(), data.end());
}

// A data root holding graphs at pinned ids; the resource index is made when the test starts.
class AutomatTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        EXPECT_TRUE(StateAutomat::s_datas.empty()) << "a parse outlived its automata";
        FileManager::Destroy();
        m_gAppPath[0] = '\0';
    }
    // Writes the graphs (id to graph) and indexes them.
    void writeGraphs(const std::map<int, databuild::StateGraph>& graphs)
    {
        std::map<int, std::string> raw;
        for (const auto& [id, graph] : graphs) {
            raw[id] = bytes(databuild::writeStateGraph(graph));
        }
        writeRaw(raw);
    }
    void writeRaw(const std::map<int, std::string>& graphs)
    {
        root = dir.makeDir("root" + std::to_string(++roots));
        std::snprintf(m_gAppPath, sizeof m_gAppPath, "%s/", root.c_str());
        std::vector<databuild::RootFile> files;
        for (const auto& [id, content] : graphs) {
            files.push_back({{pathOf(id), id, {}}, content, false});
        }
        FileManager::Destroy();
        const auto index = databuild::writeDataRoot(root, files, false);
        ASSERT_TRUE(index.ok) << index.error;
        FileManager::Init();
    }
    // Replaces a graph's bytes in place (the index stays).
    void rewrite(int id, const std::string& content) const
    {
        dir.write("root" + std::to_string(roots) + "/" + pathOf(id), content);
    }
    static std::string pathOf(int id) { return "data/graph_" + std::to_string(id) + ".bin"; }

    testsupport::TempDir dir;
    std::string root;
    int roots = 0;
    LoggingOwner owner;
};

}  // namespace automattest
