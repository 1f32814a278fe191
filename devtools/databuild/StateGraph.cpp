/*
 * Serialises a state graph into one byte buffer: the state count, then each state's fixed fields,
 * name, lists and raw tail. An override replaces only the stored number, so the real name, lists
 * and values still follow in full.
 */
#include "databuild/StateGraph.h"

#include "databuild/Bytes.h"

namespace databuild {

std::vector<uint8_t> writeStateGraph(const StateGraph& graph)
{
    Bytes out;
    out.i32(graph.writtenCount.value_or(static_cast<int32_t>(graph.states.size())));
    for (const GraphState& state : graph.states) {
        out.i32(state.type);
        out.i32(state.subAutomat);
        out.i32(state.writtenNameLength.value_or(static_cast<int32_t>(state.name.size())));
        out.raw(state.name);
        out.i32(state.writtenListCount.value_or(static_cast<int32_t>(state.lists.size())));
        for (const GraphList& list : state.lists) {
            out.i32(list.writtenLength.value_or(static_cast<int32_t>(list.ints.size())));
            for (int32_t value : list.ints) {
                out.i32(value);
            }
        }
        out.raw(state.tail.data(), state.tail.size());
    }
    std::vector<uint8_t> bytes = out.data();
    // The cut comes last and only shortens: a cutAt at or past the end changes nothing.
    if (graph.cutAt && *graph.cutAt < bytes.size()) {
        bytes.resize(*graph.cutAt);
    }
    return bytes;
}

}  // namespace databuild
