// The base of the game's top-level states (splash, language choice, menu, loading, gameplay):
// the game class's automaton calls FocusGain when the state becomes current, Update once a frame
// while it is, and FocusLost when it is left; the application calls Draw2D, GetClearColor,
// Pause and Resume on the current state. Everything here does nothing.
#pragma once

#include "automat/StateAutomat.h"
#include "talvek/video/SColor.h"

namespace Structs {
// The top-level states read the plain record.
using GameState = SA_State;
}  // namespace Structs

class GameState : public StateAutomat::State {
public:
    GameState(StateAutomat& automat, const Structs::GameState& record)
        : StateAutomat::State(automat, record)
    {
    }
    virtual void FocusGain() {}
    virtual void FocusLost() {}
    virtual void Update(int) {}
    virtual void Pause() {}
    virtual void Resume() {}
    virtual void Draw2D() {}
    // False: the application keeps its own clear colour.
    virtual bool GetClearColor(talvek::video::SColor&) { return false; }
};
