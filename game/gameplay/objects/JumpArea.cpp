/*
 * Marks the object as a jump area and, once the base object has loaded its part of the record,
 * copies the jump mode and the two elevator ids.
 */
#include "gameplay/objects/JumpArea.h"

#include "gameplay/Structs.h"

JumpArea::JumpArea(int type, GameObject* spawner, WorldManager& worldManager, int worldId)
    : GameObject(type, spawner, worldManager, worldId)
{
    m_isJumpArea = true;
}

bool JumpArea::Load(const Structs::JumpArea& record)
{
    if (!GameObject::Load(static_cast<const Structs::GameObjectBasic&>(record)))
        return false;
    m_jumpMode = record.jumpMode;
    m_elevatorA = record.firstElevatorId;
    m_elevatorB = record.secondElevatorId;
    return true;
}
