#include "menus/Hud/HudWidgetState.h"

#include "generic/io/DataStream.h"

namespace Structs {

bool HudWidgetState::Read(DataStream& stream)
{
    if (!SA_State::Read(stream))
        return false;
    // Both ints or neither: a cut tail makes no state.
    if (stream.Size() - stream.Tell() < 8) {
        Free();
        return false;
    }
    param = stream.ReadInt();
    instructionId = stream.ReadInt();
    return true;
}

}  // namespace Structs

HudWidgetState::HudWidgetState(StateAutomat& automat, const Structs::HudWidgetState& record)
    : StateAutomat::State(automat, record)
{
}
