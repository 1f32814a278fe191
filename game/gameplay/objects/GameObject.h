// The game objects of a world: an id, a position and, for objects that show, their scene object.
// Characters can be hit and have a body; the hero is one of them. The gameplay gives them their
// behaviour and state; the stand-in keeps only what the screen effects read and write. Neither
// owns its scene object. Renderer thread only.
#pragma once

#include "gameplay/objects/ItemInventory.h"
#include "talvek/core/vector3d.h"

class Character;
class SceneObject;

class GameObject {
public:
    explicit GameObject(int id, SceneObject* sceneObject = nullptr)
        : m_id(id), m_sceneObject(sceneObject)
    {
    }
    virtual ~GameObject() = default;
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    int GetId() const { return m_id; }
    // Null for an object that does not show.
    SceneObject* GetSceneObject() const { return m_sceneObject; }
    // The object's position in the world.
    talvek::core::vector3d<float> GetRealPosition() const { return m_position; }
    void SetRealPosition(const talvek::core::vector3d<float>& position) { m_position = position; }
    // The object as a character, or null for one that is not.
    virtual Character* AsCharacter() { return nullptr; }

private:
    int m_id;
    SceneObject* m_sceneObject;
    talvek::core::vector3d<float> m_position;
};

// An object that can be hit: where blows land, and how far its body reaches around it.
class Character : public GameObject {
public:
    using GameObject::GameObject;

    Character* AsCharacter() override { return this; }
    talvek::core::vector3d<float> GetBeAttackPos() const { return m_beAttackPos; }
    void SetBeAttackPos(const talvek::core::vector3d<float>& position) { m_beAttackPos = position; }
    float GetBodyRadius() const { return m_bodyRadius; }
    void SetBodyRadius(float radius) { m_bodyRadius = radius; }

private:
    talvek::core::vector3d<float> m_beAttackPos;
    float m_bodyRadius = 0;
};

// The hero of the current world: its items, its ghosts (capped at a maximum), its money and the
// number of ghosts it has collected.
class MainCharacter : public Character {
public:
    using Character::Character;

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

private:
    ItemInventory m_inventory;
    int m_ghosts = 0;
    int m_maxGhosts = 9999;
    int m_money = 0;
    int m_collectedGhosts = 0;
};
