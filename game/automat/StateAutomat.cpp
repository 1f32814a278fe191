/*
 * Parses graph resources, builds one state object per record and runs them as a hierarchical
 * machine. Load fetches or creates the shared parse in s_datas and has the owner make the states,
 * whose constructors may call GetSubAutomat and so load sub-automata in turn. Enter queues state
 * 0; Update then performs queued transitions, updates the current state and tests its lists, the
 * first non-zero one queueing the next state. Data measures each expression once with
 * ExpressionEnd, and the evaluation later walks it without bounds checks. Load comes before Enter,
 * which does nothing while there are no states.
 */
#include "automat/StateAutomat.h"

#include <climits>
#include <cstdint>
#include <cstdlib>

#include "generic/core/SysLog.h"
#include "generic/io/DataStream.h"
#include "generic/res/ResStream.h"

// Keyed by the first id of a path only. The pointers are owning: the automaton that brings uses
// down to 0 erases the entry and deletes the parse.
std::map<int, StateAutomat::Data*> StateAutomat::s_datas;

namespace {

// Condition codes.
enum : int {
    // Codes 0 to 14 are the operators. operandsOf tests them as a range, so they must stay
    // contiguous, with kNot first and kRemainder last.
    kNot = 0,
    kAnd = 1,
    kOr = 2,
    kXor = 3,
    kLess = 4,
    kLessEqual = 5,
    kGreater = 6,
    kGreaterEqual = 7,
    kEqual = 8,
    kNotEqual = 9,
    kAdd = 10,
    kSubtract = 11,
    kMultiply = 12,
    kDivide = 13,
    kRemainder = 14,
    kFirstOneParameter = 195,
    kLastOneParameter = 200,
    kFirstTwoParameters = 203,
    kLastTwoParameters = 204,
    kFinished = -1,
    kTrue = 15,
    kSubAutomatDone = 16,
    kMilliseconds = 18,
    kSeconds = 19,
    kRandom = 20,
    kRandomTimesTen = 21,
    kFalse = 22,
    // From here upwards a code is a literal, its value being code - 212: 212 is 0 and 217 is 5.
    kFirstConstant = 212,
};

// The smallest record: type, sub-automaton, name length, list count.
constexpr int kMinRecordBytes = 16;

// Ints a code takes behind itself: operands (expressions) and parameters (plain ints).
int operandsOf(int code)
{
    return code == kNot ? 1 : (code >= kAnd && code <= kRemainder ? 2 : 0);
}
int parametersOf(int code)
{
    // Both ranges are inclusive. The ints counted here are raw values, so a parameter of 1 is not
    // taken for an AND.
    if (code >= kFirstOneParameter && code <= kLastOneParameter) {
        return 1;
    }
    return code >= kFirstTwoParameters && code <= kLastTwoParameters ? 2 : 0;
}

// Signed overflow is undefined in C++, so sums are done unsigned, where they wrap, and converted
// back here.
int32_t wrap(uint32_t value)
{
    return static_cast<int32_t>(value);
}

// Logic and comparisons give 0 or 1, arithmetic the wrapped result. Any code not listed ends in
// the remainder, so callers pass only kAnd to kRemainder.
int binary(int code, int first, int second)
{
    const uint32_t a = static_cast<uint32_t>(first);
    const uint32_t b = static_cast<uint32_t>(second);
    switch (code) {
    case kAnd:
        return first != 0 && second != 0;
    case kOr:
        return first != 0 || second != 0;
    case kXor:
        return (first != 0) != (second != 0);
    case kLess:
        return first < second;
    case kLessEqual:
        return first <= second;
    case kGreater:
        return first > second;
    case kGreaterEqual:
        return first >= second;
    case kEqual:
        return first == second;
    case kNotEqual:
        return first != second;
    case kAdd:
        return wrap(a + b);
    case kSubtract:
        return wrap(a - b);
    case kMultiply:
        return wrap(a * b);
    // By 0 gives 0; INT_MIN / -1 wraps to INT_MIN (its remainder is 0).
    case kDivide:
        return second == 0 ? 0 : (second == -1 ? wrap(0u - a) : first / second);
    default:
        return second == 0 || second == -1 ? 0 : first % second;
    }
}

}  // namespace

// --- Interface

StateAutomat::Interface::~Interface() = default;

// Consumes the common part alone. The next record is read from wherever this leaves the stream, so
// an owner whose records carry more fields must override it and read them too. The caller takes
// ownership of the record.
Structs::SA_State* StateAutomat::Interface::SA_CreateStateData(int, DataStream& stream)
{
    Structs::SA_State* record = new Structs::SA_State;
    if (!record->Read(stream)) {
        delete record;
        return nullptr;
    }
    return record;
}

StateAutomat::State* StateAutomat::Interface::SA_CreateState(StateAutomat& automat,
                                                             const Structs::SA_State& record)
{
    return new State(automat, record);
}

int StateAutomat::Interface::SA_CheckCondition(const State&, int, int, int)
{
    return 0;
}
void StateAutomat::Interface::SA_OnFocusGain(State&, bool) {}
void StateAutomat::Interface::SA_OnUpdate(State&, int) {}
void StateAutomat::Interface::SA_OnFocusLost(State&) {}

// --- State

StateAutomat::State::State(StateAutomat& automat, const Structs::SA_State& record) : m_data(record)
{
    const int v = record.subAutomat;
    // The rest of the path is handed on without its first id: with path 5, 8, 9 the sub-automaton
    // loads graph 8 and keeps 8, 9 for its own states. A path of one id leaves nothing to hand on,
    // so the state gets none.
    if (v == -2 || v == -3) {
        if (automat.m_idCount > 1) {
            m_subAutomat = automat.GetSubAutomat(automat.m_ids + 1, automat.m_idCount - 1);
        }
    } else if (v != -1) {
        m_subAutomat = automat.GetSubAutomat(&v, 1);
    }
}

StateAutomat::State::~State() = default;

void StateAutomat::State::FreeData()
{
    // The record belongs to the graph, which its last user frees right after this.
    const_cast<Structs::SA_State&>(m_data).Free();
}

// --- Data

StateAutomat::Data::Data(int id, Interface& owner)
{
    ResStream file(id);
    DataStream stream(file, DataStream::ENDIAN_LITTLE);
    const int stated = stream.ReadInt();
    // An upper bound for the record count, which keeps a corrupt count from sizing the array: with
    // 100 bytes left at most 6 records of 16 bytes fit.
    const int room = (stream.Size() - stream.Tell()) / kMinRecordBytes;
    int wanted = stated;
    if (stated < 0 || stated > room) {
        sys::println("StateAutomat: graph %d states %d records, room for %d; reading what fits", id,
                     stated, room > 0 ? room : 0);
        wanted = stated < 0 ? 0 : room;
    }
    records = new Structs::SA_State*[wanted > 0 ? wanted : 1];
    while (count < wanted) {
        const int at = stream.Tell();
        Structs::SA_State* record = owner.SA_CreateStateData(stream.Peek4(), stream);
        if (record == nullptr) {
            sys::println("StateAutomat: graph %d ends at record %d of %d (byte %d): it does not "
                         "fit or has no record",
                         id, count, stated, at);
            break;
        }
        // count grows only with an accepted record, so the destructor never reaches the unset
        // slots behind it.
        records[count++] = record;
    }
    file.Close();

    // Lists that could only misread: reported here, emptied so that they never fire.
    for (int i = 0; i < count; ++i) {
        Structs::SA_State& record = *records[i];
        for (int j = 0; j < record.transitionCount; ++j) {
            const int length = record.transitionLengths[j];
            if (length <= 0) {
                sys::println("StateAutomat: graph %d state %d list %d is empty", id, i, j);
                record.transitionLengths[j] = 0;
                continue;
            }
            // Targets are checked after all records are read, because a list may point forward and
            // only now is count final. If reading stopped after 3 records, a list leading to state
            // 4 is emptied here. Target -1 is valid and leaves every state.
            const int target = record.transitions[j][length - 1];
            if (ExpressionEnd(record.transitions[j], length) < 0 || target < -1 ||
                target >= count) {
                sys::println("StateAutomat: graph %d state %d list %d (target %d of %d states) "
                             "cannot be evaluated",
                             id, i, j, target, count);
                record.transitionLengths[j] = 0;
            }
        }
    }
}

StateAutomat::Data::~Data()
{
    for (int i = 0; i < count; ++i) {
        delete records[i];
    }
    delete[] records;
}

// --- StateAutomat

StateAutomat::StateAutomat(Interface& owner, StateAutomat* parent)
    : m_owner(owner), m_parent(parent)
{
    m_ids[0] = -1;
}

// The order matters: FreeData writes through m_data and needs the records alive, the map entry
// goes before the parse it points to, and the state objects go last. A state's destructor must
// therefore not read m_data, which may already be gone.
StateAutomat::~StateAutomat()
{
    if (m_graph != nullptr && --m_graph->uses == 0) {
        for (int i = 0; i < m_stateCount; ++i) {
            if (m_states[i] != nullptr) {
                m_states[i]->FreeData();
            }
        }
        s_datas.erase(m_ids[0]);
        delete m_graph;
    }
    for (int i = 0; i < m_stateCount; ++i) {
        delete m_states[i];
    }
    delete[] m_states;
    // Only a root has children, since GetSubAutomat adds them there.
    for (int i = 0; i < m_childCount; ++i) {
        delete m_children[i];
    }
}

// A path of one id, so states marked -2 or -3 get no sub-automaton.
void StateAutomat::Load(int id)
{
    Load(&id, 1);
}

// Works once per automaton; a second call is refused and changes nothing.
void StateAutomat::Load(const int* ids, int count)
{
    if (m_graph != nullptr || ids == nullptr || count < 1) {
        sys::println("StateAutomat::Load: %s",
                     m_graph != nullptr ? "already loaded" : "no graph id");
        return;
    }
    if (count > kMaxIds) {
        sys::println("StateAutomat::Load: a path of %d graph ids is cut to %d", count, kMaxIds);
        count = kMaxIds;
    }
    // The path must be stored before the states are made, because their constructors read m_ids
    // and m_idCount.
    for (int i = 0; i < count; ++i) {
        m_ids[i] = ids[i];
    }
    m_idCount = count;

    auto found = s_datas.find(m_ids[0]);
    if (found == s_datas.end()) {
        // The first loader's owner makes the records. Later automata reuse them even when their
        // owner is another one, so owners sharing a graph id receive those same record types.
        found = s_datas.emplace(m_ids[0], new Data(m_ids[0], m_owner)).first;
    }
    m_graph = found->second;
    ++m_graph->uses;

    m_stateCount = m_graph->count;
    // The trailing parentheses null the slots, so GetState returns null for a state not made yet
    // while the constructors run.
    m_states = new State*[m_stateCount > 0 ? m_stateCount : 1]();
    for (int i = 0; i < m_stateCount; ++i) {
        m_states[i] = m_owner.SA_CreateState(*this, *m_graph->records[i]);
        if (m_states[i] == nullptr) {
            // Every index must hold a state: the graph and the automaton stop before this one.
            sys::println("StateAutomat: graph %d has no state for record %d (type %d); %d states",
                         m_ids[0], i, m_graph->records[i]->type, i);
            // Lists leading to this index or a later one passed the check at parse time;
            // RequestTransitionTo refuses them from now on.
            m_stateCount = i;
            break;
        }
    }
}

bool StateAutomat::isBeingLoaded(int id) const
{
    // Follows m_madeFor, not m_parent, which skips straight to the root. If graph 1 loads 2 and 2
    // loads 3, a state of 3 asking for 2 finds it on this chain.
    for (const StateAutomat* a = this; a != nullptr; a = a->m_madeFor) {
        if (a->m_ids[0] == id) {
            return true;
        }
    }
    return false;
}

StateAutomat* StateAutomat::GetSubAutomat(const int* ids, int count)
{
    if (ids == nullptr || count < 1) {
        return nullptr;
    }
    StateAutomat* root = this;
    while (root->m_parent != nullptr) {
        root = root->m_parent;
    }
    // A graph still loading is not in m_children yet, so the search below would miss it and load
    // it again without end.
    if (isBeingLoaded(ids[0])) {
        sys::println("StateAutomat: graph %d is its own sub-automaton on the way from graph %d; "
                     "the state gets none",
                     ids[0], root->m_ids[0]);
        return nullptr;
    }
    // Only the first id is compared; the rest of the path is ignored when a child exists. States
    // sharing a child also share its current state and clock.
    for (int i = 0; i < root->m_childCount; ++i) {
        if (root->m_children[i]->m_ids[0] == ids[0]) {
            return root->m_children[i];
        }
    }
    if (root->m_childCount == kMaxChildren) {
        sys::println("StateAutomat: graph %d would be sub-automaton %d of graph %d; the state gets "
                     "none",
                     ids[0], kMaxChildren + 1, root->m_ids[0]);
        return nullptr;
    }
    StateAutomat* child = new StateAutomat(root->m_owner, root);
    // Must be set before Load, whose state constructors already walk this chain.
    child->m_madeFor = this;
    child->Load(ids, count);
    if (root->m_childCount == kMaxChildren) {
        // Filled while this one was loading: its own states took the last places.
        sys::println("StateAutomat: graph %d would be sub-automaton %d of graph %d; the state gets "
                     "none",
                     ids[0], kMaxChildren + 1, root->m_ids[0]);
        // Sub-automata that the child asked for stay with the root, which owns them.
        delete child;
        return nullptr;
    }
    // Added after loading, so a child stands behind those its own states asked for.
    root->m_children[root->m_childCount++] = child;
    return child;
}

void StateAutomat::Enter(bool reset)
{
    if (m_stateCount == 0) {
        return;
    }
    // A restart sets the clock back to 0 and queues state 0. Otherwise the current state regains
    // focus with its entry time and the clock kept.
    if (reset || m_current == nullptr) {
        m_current = nullptr;
        m_time = 0;
        m_next = m_states[0];
        m_pending = true;
    } else {
        OnFocusGain(*m_current, false);
    }
    // Carries out the queued entry at once without advancing the clock, so state 0 has had its
    // focus call when Enter returns.
    Update(0);
}

void StateAutomat::transition(bool& chain)
{
    if (m_current != nullptr) {
        OnFocusLost(*m_current);
        StateAutomat* sub = m_current->m_subAutomat;
        if (m_current->m_data.subAutomat == -2 && sub != nullptr && sub->IsEntered()) {
            sub->OnFocusLost(*sub->GetCurrentState());
        }
    }
    // m_next is read after the focus-lost calls, so a request made in them still changes the
    // target. m_pending is cleared before OnFocusGain, so a request made there survives.
    m_current = m_next;
    m_pending = false;
    if (m_current != nullptr) {
        // Read before OnFocusGain stamps the new time. A state already entered at this clock value
        // ends the chain, so states that lead to each other cannot loop forever within one Update;
        // a transition still pending then waits for the next one.
        chain = m_current->m_enterTime != m_time;
        OnFocusGain(*m_current, true);
    }
}

// Tries the lists in order and the first non-zero one wins. The list 6, 19, 217, 2 reads as
// seconds > 5 with target 2, so it fires from 6000 ms in the state.
void StateAutomat::testTransitions(State& state)
{
    const Structs::SA_State& record = state.m_data;
    for (int i = 0; i < record.transitionCount; ++i) {
        const int length = record.transitionLengths[i];
        if (length == 0) {
            continue;
        }
        const int* cursor = record.transitions[i];
        if (CheckConditions(state, cursor, true) != 0) {
            RequestTransitionTo(record.transitions[i][length - 1]);
            return;
        }
    }
}

void StateAutomat::Update(int ms)
{
    bool chain = m_pending;
    if (m_pending) {
        // Each state passed in the chain gets its own update with the full ms.
        do {
            transition(chain);
            if (m_current == nullptr) {
                break;
            }
            OnUpdate(*m_current, ms);
            testTransitions(*m_current);
        } while (chain && m_pending);
    } else if (m_current != nullptr) {
        // A transition found on this path is only queued; the next Update performs it.
        OnUpdate(*m_current, ms);
        testTransitions(*m_current);
    }
    // The clock moves last, so conditions see the time before this step. A state entered at 500
    // during Update(16) tests with 0 ms in the state, and with 16 in the next Update.
    m_time = wrap(static_cast<uint32_t>(m_time) + static_cast<uint32_t>(ms));
}

void StateAutomat::Exit()
{
    if (m_current != nullptr) {
        m_next = nullptr;
        OnFocusLost(*m_current);
        m_current = m_next;
    }
    // Sub-automata hang on the root alone, so calling Exit on one of them leaves its siblings as
    // they are.
    for (int i = 0; i < m_childCount; ++i) {
        m_children[i]->Exit();
    }
}

StateAutomat::State* StateAutomat::GetCurrentState() const
{
    State* state = m_current;
    while (state != nullptr && state->m_subAutomat != nullptr && state->m_subAutomat->m_current) {
        state = state->m_subAutomat->m_current;
    }
    return state;
}

int StateAutomat::GetCurrentStateType() const
{
    const State* state = GetCurrentState();
    return state != nullptr ? state->m_data.type : -1;
}

int StateAutomat::GetCurrentStateTime() const
{
    const StateAutomat* automat = this;
    if (m_current == nullptr) {
        return 0;
    }
    // Every automaton has its own clock, so the entry time of the innermost state must be
    // subtracted from the clock of the automaton that runs it.
    while (automat->m_current->m_subAutomat != nullptr &&
           automat->m_current->m_subAutomat->m_current != nullptr) {
        automat = automat->m_current->m_subAutomat;
    }
    return wrap(static_cast<uint32_t>(automat->m_time) -
                static_cast<uint32_t>(automat->m_current->m_enterTime));
}

// Only queues the change, which Update performs; a later request before that replaces this one.
void StateAutomat::RequestTransitionTo(int index)
{
    if (index < -1 || index >= m_stateCount) {
        sys::println("StateAutomat::RequestTransitionTo: no state %d of %d in graph %d", index,
                     m_stateCount, m_ids[0]);
        return;
    }
    m_next = index == -1 ? nullptr : m_states[index];
    m_pending = true;
}

StateAutomat::State* StateAutomat::GetState(int index) const
{
    return index >= 0 && index < m_stateCount ? m_states[index] : nullptr;
}

void StateAutomat::OnFocusGain(State& state, bool reset)
{
    m_owner.SA_OnFocusGain(state, true);
    // Drawn at each focus gain, 0 to 99, and then held, so all lists of the state test the same
    // number until the next draw. The expression 4, 20, 242 (random < 30) holds for 30 of the 100
    // values.
    m_random = std::rand() % 100;
    if (reset) {
        state.m_enterTime = m_time;
    }
    StateAutomat* sub = state.m_subAutomat;
    if (sub != nullptr) {
        if (!sub->IsEntered()) {
            sub->Enter(true);
        } else {
            // A sub-automaton marked -3 continues where it stopped; the others restart or resume
            // together with this state.
            sub->Enter(state.m_data.subAutomat == -3 ? false : reset);
        }
    }
}

// A state with a sub-automaton passes the time down and its owner gets no SA_OnUpdate for it. Once
// the sub-automaton has left all its states nothing is updated here, and kSubAutomatDone answers
// 1.
void StateAutomat::OnUpdate(State& state, int ms)
{
    if (state.m_subAutomat != nullptr) {
        if (state.m_subAutomat->IsEntered()) {
            state.m_subAutomat->Update(ms);
        }
    } else {
        m_owner.SA_OnUpdate(state, ms);
    }
}

void StateAutomat::OnFocusLost(State& state)
{
    m_owner.SA_OnFocusLost(state);
}

int StateAutomat::CheckConditions(State& state, const int*& cursor, bool evaluate)
{
    const Step step = operand(state, cursor, evaluate);
    cursor = step.next;
    return step.value;
}

// Leaves, half of every expression, are read in place; only operators recurse.
inline StateAutomat::Step StateAutomat::operand(State& state, const int* cursor, bool evaluate)
{
    const int code = *cursor++;
    if (operandsOf(code) != 0) {
        return walk(state, code, cursor, evaluate);
    }
    switch (parametersOf(code)) {
    case 1:
        return {cursor + 1, StateAutomat::CheckCondition(state, code, cursor[0], -1)};
    case 2:
        return {cursor + 2, StateAutomat::CheckCondition(state, code, cursor[0], cursor[1])};
    default:
        // Under a decided AND or OR the 1 is harmless, as the result no longer depends on the
        // second operand.
        return {cursor, evaluate ? StateAutomat::CheckCondition(state, code, -1, -1) : 1};
    }
}

// Recursion is bounded because lists nested beyond kMaxExpressionDepth were emptied at load. For
// 1, 22, 4, 18, 712, 3 the AND's first operand is 0, so 18 and 712 are not asked and count as 1; 1
// < 1 gives 0, the AND gives 0, and the cursor stops at the target 3.
StateAutomat::Step StateAutomat::walk(State& state, int code, const int* cursor, bool evaluate)
{
    const Step first = operand(state, cursor, evaluate);
    if (code == kNot) {
        return {first.next, first.value == 0};
    }
    // The second operand is always read; a decided AND or OR asks none of its plain leaves.
    const bool decided = (code == kAnd && first.value == 0) || (code == kOr && first.value != 0);
    const Step second = operand(state, first.next, evaluate && !decided);
    return {second.next, binary(code, first.value, second.value)};
}

int StateAutomat::CheckCondition(State& state, int code, int a, int b)
{
    // Literals cannot be negative; an expression gets -1 by subtracting, as in 11, 212, 213 (0 -
    // 1).
    if (code >= kFirstConstant) {
        return code - kFirstConstant;
    }
    const StateAutomat* sub = state.m_subAutomat;
    const int inState =
        wrap(static_cast<uint32_t>(m_time) - static_cast<uint32_t>(state.m_enterTime));
    switch (code) {
    // Without a sub-automaton the owner decides, whereas kSubAutomatDone counts a missing one as
    // done.
    case kFinished:
        if (sub == nullptr) {
            return m_owner.SA_CheckCondition(state, code, a, b);
        }
        return !sub->IsEntered();
    case kTrue:
        return 1;
    case kSubAutomatDone:
        return sub == nullptr || !sub->IsEntered();
    case kMilliseconds:
        return inState;
    case kSeconds:
        // Whole seconds, rounded down: 1999 ms gives 1.
        return inState / 1000;
    case kRandom:
        return m_random;
    case kRandomTimesTen:
        return m_random * 10;
    case kFalse:
        return 0;
    default:
        // Codes with parameters and unlisted ones end here; a and b are -1 where the code carries
        // none.
        return m_owner.SA_CheckCondition(state, code, a, b);
    }
}

// Measures without evaluating, using a small stack in place of recursion. For 1, 0, 15, 22 the AND
// owes 2 and the NOT 1; 15 completes the NOT, which counts as the AND's first operand, and 22
// completes the AND, so the result is 4.
int StateAutomat::ExpressionEnd(const int* list, int length)
{
    // Operands still owed by each open operator, innermost last.
    int owed[kMaxExpressionDepth];
    int depth = 0;
    int at = 0;
    do {
        if (at >= length) {
            return -1;
        }
        const int code = list[at++];
        const int operands = operandsOf(code);
        if (operands > 0) {
            if (depth == kMaxExpressionDepth) {
                return -1;
            }
            owed[depth++] = operands;
            // Jumps to the loop test, which holds because an operator was just opened.
            continue;
        }
        at += parametersOf(code);
        // Parameters may end exactly at length, but not beyond it.
        if (at > length) {
            return -1;
        }
        // A finished operand: close every operator it completes.
        while (depth > 0 && --owed[depth - 1] == 0) {
            --depth;
        }
    } while (depth > 0);
    return at;
}
