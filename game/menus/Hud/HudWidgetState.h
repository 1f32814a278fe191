// The state a widget's automaton runs: the common state record followed by one script
// instruction, run when the state is entered.
//
// Record layout (little-endian, after the common part): int32 instruction parameter, int32
// instruction id (-1 none).
#pragma once

#include "automat/SA_State.h"
#include "automat/StateAutomat.h"

namespace Structs {

struct HudWidgetState : public SA_State {
    // The common part, then the two ints; false when the bytes end first (nothing kept).
    bool Read(DataStream& stream);

    int param = 0;
    int instructionId = -1;
};

}  // namespace Structs

class HudWidgetState : public StateAutomat::State {
public:
    HudWidgetState(StateAutomat& automat, const Structs::HudWidgetState& record);

    const Structs::HudWidgetState& GetRecord() const
    {
        return static_cast<const Structs::HudWidgetState&>(m_data);
    }
};
