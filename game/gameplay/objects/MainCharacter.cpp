#include "gameplay/objects/MainCharacter.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "gameplay/Structs.h"
#include "generic/core/SysLog.h"

namespace {

int addClamped(int a, int b)
{
    return static_cast<int>(std::clamp<std::int64_t>(std::int64_t{a} + b, INT_MIN, INT_MAX));
}

}  // namespace

MainCharacter::MainCharacter(int type, GameObject* spawner, WorldManager& worldManager, int worldId)
    : Character(type, spawner, worldManager, worldId)
{
    m_isMainCharacter = true;
    sys::println("MC Created!\n");
}

MainCharacter::~MainCharacter()
{
    sys::println("MC Destroyed!\n");
}

bool MainCharacter::Load(const Structs::MainCharacter& record)
{
    if (!Character::Load(record))
        return false;
    m_speedF = record.speedF;
    m_speedE = record.speedE;
    m_speedG = record.speedG;
    m_speedD = record.speedD;
    m_speedH = record.speedH;
    m_abilityMask = 2;
    return true;
}

void MainCharacter::AddGhost(int ghosts, int money)
{
    m_ghosts = std::min(addClamped(m_ghosts, ghosts), m_maxGhosts);
    AddMoney(money);
}

void MainCharacter::AddMoney(int money)
{
    m_money = addClamped(m_money, money);
}

GameObject* MainCharacter::GetCurrentTarget() const
{
    return m_currentTargetId == -1 ? nullptr : findObject(m_currentTargetId);
}

void MainCharacter::SetWeaponNode(int weaponId, talvek::scene::ISceneNode* node)
{
    m_weaponNodeId = weaponId;
    m_weaponNode = node;
}

talvek::scene::ISceneNode* MainCharacter::GetWeaponNode(int weaponId) const
{
    return weaponId == m_weaponNodeId ? m_weaponNode.get() : nullptr;
}
