// The game's data-driven hierarchical state machine. The states, their transitions and the
// condition expressions that fire them come from graph resources; what a state does is supplied
// by the owner through StateAutomat::Interface, which makes the records and the state objects
// and answers the conditions the automaton does not know.
//
// A graph resource is parsed once and shared by every automaton that loads it; it is freed with
// its last user. A state may own a sub-automaton that runs while the state is current; the root
// of a tree keeps every sub-automaton (at most kMaxChildren), shared by all states naming the
// same graph. A graph id already being loaded on the way from the root down to a state gives
// that state no sub-automaton (one line), so self-referencing and cyclic graphs stay finite.
// Lists that can never be evaluated (empty, needing ints past their end, nested too deeply, or
// naming a target outside -1..count-1) are reported once at load and never fire.
//
// Single-threaded: the game thread creates, updates and destroys automata.
#pragma once

#include <map>

#include "automat/SA_State.h"

class DataStream;

class StateAutomat {
public:
    static constexpr int kMaxIds = 8;
    static constexpr int kMaxChildren = 32;
    // Operators that may be open at once in one condition expression.
    static constexpr int kMaxExpressionDepth = 256;

    class State;

    // Makes and runs the states of an automaton. The base reads plain records, makes plain
    // states and answers 0 to every condition.
    class Interface {
    public:
        virtual ~Interface();
        // Reads the whole record, the type included (`type` is peeked). Null: no record, which
        // ends the graph.
        virtual Structs::SA_State* SA_CreateStateData(int type, DataStream& stream);
        // The state object for a record; the automaton owns it.
        virtual State* SA_CreateState(StateAutomat& automat, const Structs::SA_State& record);
        virtual int SA_CheckCondition(const State& state, int type, int a, int b);
        virtual void SA_OnFocusGain(State& state, bool reset);
        virtual void SA_OnUpdate(State& state, int ms);
        virtual void SA_OnFocusLost(State& state);
    };

    // The base of every state object: its record (shared, owned by the graph), its
    // sub-automaton (owned by the root of the tree) and the automaton time it was last entered.
    class State {
    public:
        State(StateAutomat& automat, const Structs::SA_State& record);
        virtual ~State();
        // Frees what the state's record holds; called on every state of the last automaton
        // that uses the graph, before the graph goes.
        virtual void FreeData();

        const Structs::SA_State& m_data;
        StateAutomat* m_subAutomat = nullptr;
        int m_enterTime = -1;
    };

    // One parsed graph resource: its records and the automata using it.
    struct Data {
        Data(int id, Interface& owner);
        ~Data();
        Data(const Data&) = delete;
        Data& operator=(const Data&) = delete;

        int count = 0;
        Structs::SA_State** records = nullptr;
        int uses = 0;
    };

    // Graph resource id to its parse, for as long as an automaton uses it.
    static std::map<int, Data*> s_datas;

    StateAutomat(Interface& owner, StateAutomat* parent);
    virtual ~StateAutomat();
    StateAutomat(const StateAutomat&) = delete;
    StateAutomat& operator=(const StateAutomat&) = delete;

    void Load(int id);
    // A path of graph ids: the first is this automaton's graph, the others go to sub-automata
    // of states marked -2 or -3. A path past kMaxIds is cut, with a line.
    void Load(const int* ids, int count);
    // The root's sub-automaton whose first id is ids[0], made and loaded when there is none;
    // null (one line) when the id is being loaded on the way down to here, or the root holds
    // kMaxChildren already.
    StateAutomat* GetSubAutomat(const int* ids, int count);

    void Enter(bool reset);
    void Update(int ms);
    void Exit();

    bool IsEntered() const { return m_current != nullptr; }
    // The innermost current state (through sub-automata that have one); null when none.
    State* GetCurrentState() const;
    int GetCurrentStateType() const;
    int GetCurrentStateTime() const;
    // Index -1 leaves every state; an index outside -1..count-1 is refused with a line.
    void RequestTransitionTo(int index);
    State* GetState(int index) const;

    int GetStateCount() const { return m_stateCount; }
    int GetId() const { return m_ids[0]; }
    int GetTime() const { return m_time; }
    int GetRandomValue() const { return m_random; }
    StateAutomat* GetParent() const { return m_parent; }
    int GetChildCount() const { return m_childCount; }

    virtual void OnFocusGain(State& state, bool reset);
    virtual void OnUpdate(State& state, int ms);
    virtual void OnFocusLost(State& state);
    // Evaluates one prefix expression from `cursor`, which ends past everything it read. With
    // evaluate false, leaves without parameters are not asked and count as 1. The automaton
    // calls it once a list; the base walks the whole expression itself, asking this class's
    // CheckCondition for its leaves (one indirect call a leaf: the owner's).
    virtual int CheckConditions(State& state, const int*& cursor, bool evaluate);
    // One leaf: the built-in codes, else the owner's answer.
    virtual int CheckCondition(State& state, int code, int a, int b);

    // Where the expression starting at list[0] ends (the ints it reads), or -1 when it needs
    // ints past `length` or nests deeper than kMaxExpressionDepth.
    static int ExpressionEnd(const int* list, int length);

private:
    // A value and where its expression ends, returned in registers: the walk keeps its cursor
    // out of memory.
    struct Step {
        const int* next;
        int value;
    };
    // The operand at the cursor; walk evaluates an operator whose code was read.
    Step operand(State& state, const int* cursor, bool evaluate);
    Step walk(State& state, int code, const int* cursor, bool evaluate);
    void transition(bool& chain);
    void testTransitions(State& state);
    // Whether `id` is this automaton's graph or that of one it was made for, up to the root.
    bool isBeingLoaded(int id) const;

    int m_ids[kMaxIds];
    int m_idCount = 0;
    Interface& m_owner;
    Data* m_graph = nullptr;
    int m_stateCount = 0;
    State** m_states = nullptr;
    State* m_current = nullptr;
    bool m_pending = false;
    State* m_next = nullptr;
    StateAutomat* m_parent;
    // The automaton whose state asked the root for this one (null for a root).
    const StateAutomat* m_madeFor = nullptr;
    StateAutomat* m_children[kMaxChildren];
    int m_childCount = 0;
    int m_random = 0;
    int m_time = 0;
};
