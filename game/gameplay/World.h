// One world (area) of a chapter, named by its descriptor in the chapter's world list: its map
// models, its sky, its objects, floors and camera floors, camera tracks and animations, fog,
// clear colour and music. It loads in five steps, one a call, so that the loading screen can
// refresh between them; the last step batches the static map into one batch scene node below
// the world's own root and attaches that root to the scene. Owned by its world manager, which
// also owns the descriptor. Renderer thread only.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "talvek/scene/CEmptySceneNode.h"

namespace Structs {
struct WorldDescriptor;
}

namespace talvek {
namespace scene {
class CBatchSceneNode;
class CSceneManager;
class ISceneNode;
}  // namespace scene
}  // namespace talvek

class SceneObject;
class WorldManager;

class World {
public:
    static constexpr int kLoadSteps = 5;
    static constexpr int kMaxExtraMaps = 8;

    World(WorldManager* worldManager, Structs::WorldDescriptor& descriptor, int worldId);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The next load step; true only from the step that completes the world. Later calls do
    // nothing and answer false.
    bool LoadMap();
    bool IsLoadComplete() const { return m_loadStep >= kLoadSteps; }
    int GetLoadStep() const { return m_loadStep; }

    // Applies the world's settings: fog parameters, the gameplay state's clear colour, the
    // camera's planes and the application's clear override; with playMusic also the music.
    void SetCurrentWorld(bool playMusic);
    // Starts the music and ambience of the current chapter and the hero's world, unless the
    // quest timer music plays or they already play.
    void PlayWorldBGM();
    // Counts the update.
    void Update(int dt);

    // A map model of this world under the dynamic group (dynamic) or the static group.
    SceneObject* Add3DMap(int res, int worldId, bool dynamic);
    // The model of a game object, attached to the scene root unless worldId is -1.
    static SceneObject* Add3DObject(int res, int worldId, bool animated);

    int GetWorldId() const { return m_worldId; }
    int GetUpdateCount() const { return m_updateCount; }
    // Resource of the environment map of the world's objects (flag 0x100000).
    int GetEnvironmentMap() const;
    Structs::WorldDescriptor* GetDescriptor() const { return m_descriptor; }
    // How often the world became current, and how often its music was asked for.
    int GetCurrentCount() const { return m_currentCount; }
    int GetMusicCount() const { return m_musicCount; }

    SceneObject* GetMainMap() const { return m_mainMap; }
    // Null outside 0 to 7 or for an empty slot.
    SceneObject* GetExtraMap(int index) const;
    SceneObject* GetSky() const { return m_sky; }
    talvek::scene::ISceneNode* GetRootNode() const { return m_rootNode.get(); }
    // Null once the main map is batched: the group then goes.
    talvek::scene::ISceneNode* GetStaticGroup() const { return m_staticGroup; }
    talvek::scene::ISceneNode* GetDynamicGroup() const { return m_dynamicGroup; }
    // The batched main map below the root; null before the last step or without maps.
    talvek::scene::CBatchSceneNode* GetBatchNode() const { return m_batchNode; }

private:
    void loadGraphicalMaps();
    void batchStaticMap();

    WorldManager* m_worldManager;
    int m_worldId;
    talvek::scene::CSceneManager* m_sceneManager;
    SceneObject* m_mainMap = nullptr;
    SceneObject* m_extraMaps[kMaxExtraMaps] = {};
    SceneObject* m_sky = nullptr;
    int m_updateCount = 0;
    boost::intrusive_ptr<talvek::scene::CEmptySceneNode> m_rootNode;
    talvek::scene::ISceneNode* m_staticGroup = nullptr;
    talvek::scene::ISceneNode* m_dynamicGroup = nullptr;
    // Held by the root node once attached.
    talvek::scene::CBatchSceneNode* m_batchNode = nullptr;
    Structs::WorldDescriptor* m_descriptor;
    int m_loadStep = 0;
    int m_currentCount = 0;
    int m_musicCount = 0;
};
