// The common part of a state record of a state graph resource, shared by every automaton that
// loads the graph (the graph owns it). Owners whose states need more data derive their own
// record types from it and read their fields behind the common part.
//
// Layout (little-endian): int32 type; int32 sub-automaton (-1 none, -2 / -3 from the owner's id
// path, -2 restarting and -3 resuming it, else a graph resource id); int32 name length and the
// name's bytes (0: no name); int32 list count n; n times an int32 length L and L int32, one
// condition expression in prefix form whose last int is the index of the target state.
#pragma once

class DataStream;

namespace Structs {

struct SA_State {
    SA_State() = default;
    SA_State(const SA_State&) = delete;
    SA_State& operator=(const SA_State&) = delete;
    virtual ~SA_State();

    // Reads the common part. Every count and length is checked against the bytes the stream has
    // left before anything is allocated; false (and nothing kept) when one does not fit, so the
    // caller can end the graph there. Logs nothing: the graph reader says where it stopped.
    bool Read(DataStream& stream);
    // Frees the name and the lists (idempotent).
    void Free();

    int type = 0;
    int subAutomat = -1;
    char* name = nullptr;  // zero-terminated, null when the record has none
    int transitionCount = 0;
    int* transitionLengths = nullptr;  // transitionCount lengths
    int** transitions = nullptr;       // transitionCount lists
};

}  // namespace Structs
