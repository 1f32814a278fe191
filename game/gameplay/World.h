// One world (area) of a chapter, named by its descriptor in the chapter's world list. It loads in
// five steps, one a call, so that the loading screen can refresh between them; step 1 loads the
// world's object lists through the world manager's object manager, the others hand the floors
// and camera data to their owners. Until the map models, the sky and the batching arrive, the
// world has no scene nodes: the steps log their texts and pass the descriptor's resources on.
// Owned by its world manager, which also owns the descriptor. Renderer thread only.
#pragma once

namespace Structs {
struct WorldDescriptor;
}

class WorldManager;

class World {
public:
    static constexpr int kLoadSteps = 5;

    World(WorldManager* worldManager, Structs::WorldDescriptor& descriptor, int worldId);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The next load step; true only from the step that completes the world. Later calls do
    // nothing and answer false.
    bool LoadMap();
    bool IsLoadComplete() const { return m_loadStep >= kLoadSteps; }
    int GetLoadStep() const { return m_loadStep; }

    // Applies the world's settings: the gameplay state's clear colour and the camera's planes;
    // with playMusic also the world's music.
    void SetCurrentWorld(bool playMusic);
    void PlayWorldBGM();
    // Counts the update.
    void Update(int dt);

    int GetWorldId() const { return m_worldId; }
    int GetUpdateCount() const { return m_updateCount; }
    // Resource of the environment map of the world's objects (flag 0x100000).
    int GetEnvironmentMap() const;
    Structs::WorldDescriptor* GetDescriptor() const { return m_descriptor; }
    // How often the world became current, and how often its music was asked for.
    int GetCurrentCount() const { return m_currentCount; }
    int GetMusicCount() const { return m_musicCount; }

private:
    WorldManager* m_worldManager;
    int m_worldId;
    int m_updateCount = 0;
    Structs::WorldDescriptor* m_descriptor;
    int m_loadStep = 0;
    int m_currentCount = 0;
    int m_musicCount = 0;
};
