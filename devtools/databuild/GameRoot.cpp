/*
 * Builds a two-state graph, serialises it into a file under a fixed id, and can write a data root
 * that holds just that file.
 */
#include "databuild/GameRoot.h"

namespace databuild {

StateGraph gameGraph()
{
    StateGraph graph;
    for (int index = 0; index < 2; ++index) {
        GraphState state;
        state.type = kGameStateTypes[index];
        state.name = kGameStateNames[index];
        GraphList list;
        // The last int is the index of the state to go to: 1 - 0 = 1 and 1 - 1 = 0.
        list.ints = {kOperatorAtLeast, kConditionSecondsInState, kConstantOne, 1 - index};
        state.lists.push_back(list);
        graph.states.push_back(state);
    }
    return graph;
}

RootFile gameGraphFile()
{
    RootFile file;
    file.entry.dvdName = kGameGraphFile;
    file.entry.id = kGameGraphId;
    const std::vector<uint8_t> bytes = writeStateGraph(gameGraph());
    file.content.assign(bytes.begin(), bytes.end());
    return file;
}

ResArray writeGameRoot(const std::string& root)
{
    return writeDataRoot(root, {gameGraphFile()}, false);
}

}  // namespace databuild
