// The loaded world: its game objects (and through them its hero). The gameplay makes one per
// chapter and loads, updates and leaves its worlds; until it does, a world is an empty object
// manager that its maker fills. Renderer thread only.
#pragma once

#include "gameplay/objects/GameObjectManager.h"

class MainCharacter;

class WorldManager {
public:
    GameObjectManager* GetGameObjectManager() { return &m_objects; }
    // Null without a hero.
    MainCharacter* GetMainCharacter() const { return m_objects.GetHero(); }

private:
    GameObjectManager m_objects;
};
