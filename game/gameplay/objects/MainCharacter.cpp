/*
 * Keeps the hero's totals, nearby-object slots and masks, mostly as plain state that other code
 * sets and reads back. Loading runs the character part first and stops there if it fails. Both
 * ghosts and money are added through one clamping helper, with AddGhost passing its second amount
 * on to AddMoney. The riding checks combine the hero's own ability values with the chapter of the
 * gameplay state, and the behaviour queries go through an automaton that may be absent.
 */
#include "gameplay/objects/MainCharacter.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "gameplay/Gameplay.h"
#include "gameplay/Structs.h"
#include "generic/core/SysLog.h"

namespace {

// Sums in 64 bits, so nothing overflows before the clamp: INT_MAX plus 1 stays INT_MAX.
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
    m_mcStatus = 2;
    return true;
}

void MainCharacter::AddGhost(int ghosts, int money)
{
    // The cap applies to the sum: with a maximum of 9999, 9990 plus 20 gives 9999.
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

void MainCharacter::OnSwitchAbility(int mask)
{
    ++m_switchAbilityCount;
    m_lastSwitchAbility = mask;
}

void MainCharacter::SetNearbyTreasure(int id, bool on)
{
    // The first treasure offered keeps the slot: while it holds 5, offering 7 changes nothing, and
    // withdrawing 7 leaves 5 in place.
    if (on) {
        if (m_nearbyTreasure == -1)
            m_nearbyTreasure = id;
    } else if (m_nearbyTreasure == id) {
        m_nearbyTreasure = -1;
    }
}

void MainCharacter::SetNearbyMirror(int id, bool on)
{
    if (on)
        m_nearbyMirror = id;
    else if (m_nearbyMirror == id)
        m_nearbyMirror = -1;
}

void MainCharacter::SetNearbyBomb(int id, bool on)
{
    if (on)
        m_nearbyBomb = id;
    else if (m_nearbyBomb == id)
        m_nearbyBomb = -1;
}

bool MainCharacter::CanRideHorse() const
{
    return Gameplay::s_instance && Gameplay::s_instance->GetChapter() == 0 && m_horseAbility != 0;
}

bool MainCharacter::CanHorseSprint() const
{
    return Gameplay::s_instance && Gameplay::s_instance->GetChapter() == 0 &&
           m_horseSprintAbility != 0;
}

int MainCharacter::GetBehaviourStateType() const
{
    return m_automat ? m_automat->GetCurrentStateType() : -1;
}

void MainCharacter::LoadBehaviourGraph(int graphId)
{
    // The old automaton gets its Exit while it still exists. On a first call there is none, and
    // deleting null does nothing.
    if (m_automat)
        m_automat->Exit();
    delete m_automat;
    m_automat = new StateAutomat(*this, nullptr);
    m_automat->Load(graphId);
}
