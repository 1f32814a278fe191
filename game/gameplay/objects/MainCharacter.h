// The hero: a character that moves between worlds (its world id follows it), arrives with an
// effect after a transport, unlocks abilities, and carries items, ghosts and money. For now it
// keeps what the world manager, the screen effects and the animation sounds use; its behaviour
// comes later. Renderer thread only.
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
    // The character part, then the five extra speeds; the ability mask becomes 2.
    virtual bool Load(const Structs::MainCharacter& record);

    // Bits 1 sword, 4 fist, 8 eagle, 16 chain: 2 after loading, growing 3, 7, 15, 31.
    int GetAbilityMask() const { return m_abilityMask; }
    void SetAbilityMask(int mask) { m_abilityMask = mask; }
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
