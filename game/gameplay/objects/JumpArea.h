// A pass-through area (type 8) the hero jumps across, on foot or on horseback. For now it keeps
// its record's jump mode, which the object collision sweep reads, and the two elevators that
// decide when it is active; its update comes later. Renderer thread only.
#pragma once

#include "gameplay/objects/GameObject.h"

namespace Structs {
struct JumpArea;
}

class JumpArea : public GameObject {
public:
    // The mode that never blocks the hero; other modes block him while his being on horseback
    // equals the mode's lowest bit.
    static constexpr int kModeAlwaysPass = 3;

    JumpArea(int type, GameObject* spawner, WorldManager& worldManager, int worldId);

    using GameObject::Load;
    virtual bool Load(const Structs::JumpArea& record);

    int GetJumpMode() const { return m_jumpMode; }
    void SetJumpMode(int mode) { m_jumpMode = mode; }
    int GetFirstElevatorId() const { return m_elevatorA; }
    int GetSecondElevatorId() const { return m_elevatorB; }

private:
    int m_jumpMode = 0;
    int m_elevatorA = -1;
    int m_elevatorB = -1;
};
