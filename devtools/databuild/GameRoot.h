// The game's top-level state graph (resource kGameGraphId) as the kit writes it: two states that
// hand over to each other once a state has been current for a whole second, so that a running
// game leaves and enters a state every second. Both state types make the game's stand-in state.
#pragma once

#include <string>

#include "databuild/ResArray.h"
#include "databuild/StateGraph.h"

namespace databuild {

constexpr int kGameGraphId = 3210;
constexpr const char* kGameGraphFile = "data/graphs/game.graph";
// The states, in index order, with their record types (splash and loading).
constexpr const char* kGameStateNames[2] = {"Splash", "Loading"};
constexpr int kGameStateTypes[2] = {5, 4};
// Condition codes of the hand-over: whole seconds in the state, at least, the constant 1.
constexpr int kConditionSecondsInState = 19;
constexpr int kOperatorAtLeast = 7;
constexpr int kConstantOne = 213;

StateGraph gameGraph();
// The graph as a file of a data root, at its pinned id.
RootFile gameGraphFile();
// A data root whose index holds the graph alone (for roots without the 2D data).
ResArray writeGameRoot(const std::string& root);

}  // namespace databuild
