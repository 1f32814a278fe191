// The gameplay state as the rest of the game sees it: the current world (null while no level is
// loaded) and whether the game is paused by an in-game menu. There is one, s_instance (null
// until the gameplay state exists). The gameplay state fills the world as it loads a level; until
// it does, whoever stands in for it sets the world (not owned). Renderer thread only.
#pragma once

class WorldManager;

class Gameplay {
public:
    static Gameplay* s_instance;

    WorldManager* GetWorld() const { return m_world; }
    void SetWorld(WorldManager* world) { m_world = world; }
    bool IsPaused() const { return m_paused; }
    void SetPaused(bool paused) { m_paused = paused; }

    // The world of the gameplay state, or null when there is no state or no level.
    static WorldManager* CurrentWorld() { return s_instance ? s_instance->m_world : nullptr; }

private:
    WorldManager* m_world = nullptr;
    bool m_paused = false;
};
