// Writes state graph resources (the records of the game's state automata), with hooks that make
// the broken graphs its tests need: wrong counts and lengths, cuts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace databuild {

struct GraphList {
    std::vector<int32_t> ints;             // the expression, then the target index
    std::optional<int32_t> writtenLength;  // written instead of ints.size()
};

struct GraphState {
    int32_t type = 1;
    int32_t subAutomat = -1;
    std::string name;
    std::vector<GraphList> lists;
    std::vector<uint8_t> tail;  // the owner's own record fields, raw
    std::optional<int32_t> writtenNameLength;
    std::optional<int32_t> writtenListCount;
};

struct StateGraph {
    StateGraph() = default;
    StateGraph(std::vector<GraphState> states_) : states(std::move(states_)) {}

    std::vector<GraphState> states;
    std::optional<int32_t> writtenCount;  // written instead of states.size()
    std::optional<size_t> cutAt;          // the file ends at this byte
};

std::vector<uint8_t> writeStateGraph(const StateGraph& graph);

}  // namespace databuild
