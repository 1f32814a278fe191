// The hero: a character that moves between worlds (its world id follows it), arrives with an
// effect after a transport, unlocks abilities, and carries items, ghosts and money. For now it
// keeps what the world manager, the screen effects, the animation sounds and the HUD use (weapon
// status, ability masks, the nearby and carried objects, riding); its behaviour comes later.
// Renderer thread only.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "gameplay/objects/Character.h"
#include "gameplay/objects/ItemInventory.h"
#include "talvek/scene/ISceneNode.h"

namespace Structs {
struct MainCharacter;
}

class MainCharacter : public Character {
public:
    // The hero's transport timer after a transport request, in ms.
    static constexpr int kTransportDelay = 50;

    // Log "MC Created!" and "MC Destroyed!".
    MainCharacter(int type, GameObject* spawner, WorldManager& worldManager, int worldId);
    ~MainCharacter() override;

    using Character::Load;
    // The character part, then the five extra speeds; the ability mask becomes 2 and the
    // status unarmed.
    virtual bool Load(const Structs::MainCharacter& record);

    // Bits 1 sword, 4 fist, 8 eagle, 16 chain: 2 after loading, growing 3, 7, 15, 31.
    int GetAbilityMask() const { return m_abilityMask; }
    void SetAbilityMask(int mask) { m_abilityMask = mask; }
    // The ability mask the HUD last took notice of; -1 before it has seen one.
    int GetAbilityMaskSeen() const { return m_abilityMaskSeen; }
    void SetAbilityMaskSeen(int mask) { m_abilityMaskSeen = mask; }
    // The equipment follows the abilities of the mask. Until the equipment nodes come this only
    // counts the calls and keeps the last mask.
    void OnSwitchAbility(int mask);
    int GetSwitchAbilityCount() const { return m_switchAbilityCount; }
    int GetLastSwitchAbility() const { return m_lastSwitchAbility; }

    // Weapon status: 1 sword, 2 unarmed, 4 fist, 8 eagle, 16 chain; 0 before loading, 2 after.
    // Stored as given until the weapons come.
    int GetMCStatus() const { return m_mcStatus; }
    void SetMCStatus(int status) { m_mcStatus = status; }

    // Objects offered to the action button, -1 none. With `on` a treasure is taken only into an
    // empty slot, a mirror or bomb always; without it a slot is emptied only when it holds that id.
    int GetNearbyTreasure() const { return m_nearbyTreasure; }
    int GetNearbyMirror() const { return m_nearbyMirror; }
    int GetNearbyBomb() const { return m_nearbyBomb; }
    void SetNearbyTreasure(int id, bool on);
    void SetNearbyMirror(int id, bool on);
    void SetNearbyBomb(int id, bool on);
    // The bomb in the hands, -1 none.
    int GetCarriedObject() const { return m_carriedObject; }
    void SetCarriedObject(int id) { m_carriedObject = id; }
    // The object the hero's own script conditions read (-1 none).
    int GetScriptTargetId() const { return m_scriptTargetId; }
    void SetScriptTargetId(int id) { m_scriptTargetId = id; }

    // Riding: the horse abilities unlock riding and the horse's sprint, in chapter 0 only (and
    // never without a gameplay state). Until the horse model comes, riding is a flag.
    void SetHorseAbility(int value) { m_horseAbility = value; }
    void SetHorseSprintAbility(int value) { m_horseSprintAbility = value; }
    bool CanRideHorse() const;
    bool CanHorseSprint() const;
    void SetRiding(bool riding) { m_riding = riding; }
    bool OnHorse() override { return m_riding || Character::OnHorse(); }
    // The type of the current behaviour state (-1 without one); 29 is the sprint.
    int GetBehaviourStateType() const;
    bool IsSprint() const { return GetBehaviourStateType() == 29; }
    // The hero's behaviour states come with his record; until his kinds do, a graph resource is
    // loaded as his automaton (replacing any), not yet entered.
    void LoadBehaviourGraph(int graphId);
    // Ms until the arrival handling; counts down while positive.
    int GetTransportTimer() const { return m_transportTimer; }
    void SetTransportTimer(int ms) { m_transportTimer = ms; }
    // Whether the arrival effect shows when the transport timer ends.
    bool GetTransportEffect() const { return m_transportEffect; }
    void SetTransportEffect(bool on) { m_transportEffect = on; }

    // The first amount to the ghost total (capped at the maximum), the second to the money.
    void AddGhost(int ghosts, int money);
    void AddMoney(int money);
    int GetGhosts() const { return m_ghosts; }
    int GetMaxGhosts() const { return m_maxGhosts; }
    void SetMaxGhosts(int maximum) { m_maxGhosts = maximum; }
    int GetMoney() const { return m_money; }
    int GetCollectedGhosts() const { return m_collectedGhosts; }
    void IncCollectedGhosts() { ++m_collectedGhosts; }
    ItemInventory& GetInventory() { return m_inventory; }
    // The object the movement met this frame (-1 none) and the last one that was not -1; both
    // set by the object collision sweep.
    int GetContactObject() const { return m_contactObject; }
    void SetContactObject(int id) { m_contactObject = id; }
    int GetLastContactObject() const { return m_lastContactObject; }
    void SetLastContactObject(int id) { m_lastContactObject = id; }

    // The object the hero aims at (-1 none); the targeting states set it.
    void SetCurrentTargetId(int id) { m_currentTargetId = id; }
    int GetCurrentTargetId() const { return m_currentTargetId; }
    // Null without a target or when it no longer exists.
    GameObject* GetCurrentTarget() const;
    // The node that carries a weapon (one reference held), until the weapons themselves come;
    // null for any other weapon id.
    void SetWeaponNode(int weaponId, talvek::scene::ISceneNode* node);
    talvek::scene::ISceneNode* GetWeaponNode(int weaponId) const;

private:
    int m_speedD = 0;
    int m_speedE = 0;
    int m_speedF = 0;
    int m_speedG = 0;
    int m_speedH = 0;
    int m_abilityMask = 0;
    int m_abilityMaskSeen = -1;
    int m_switchAbilityCount = 0;
    int m_lastSwitchAbility = -1;
    int m_mcStatus = 0;
    int m_nearbyTreasure = -1;
    int m_nearbyMirror = -1;
    int m_nearbyBomb = -1;
    int m_carriedObject = -1;
    int m_horseAbility = 0;
    int m_horseSprintAbility = 0;
    bool m_riding = false;
    bool m_transportEffect = false;
    int m_transportTimer = 0;
    ItemInventory m_inventory;
    int m_ghosts = 0;
    int m_maxGhosts = 9999;
    int m_money = 0;
    int m_collectedGhosts = 0;
    int m_contactObject = -1;
    int m_lastContactObject = -1;
    int m_currentTargetId = -1;
    int m_weaponNodeId = -1;
    boost::intrusive_ptr<talvek::scene::ISceneNode> m_weaponNode;
};
