// The gameplay world of one chapter: up to 30 worlds (areas), of which only those around the hero
// are loaded. The room map says which worlds go with which; an incremental loading task loads the
// queued worlds one step a call and unloads the others. The manager owns the game-object manager,
// the two floor maps, the camera manager, the room map and the loaded worlds; it runs the
// per-frame update of the world (slow motion, worlds, objects, camera, world transports and
// deferred loads) and moves the hero between worlds and chapters.
//
// The gameplay state makes one per chapter from the chapter's world-list and room-map resources
// and deletes it when it loses focus. Renderer thread only. Bad data (a short or corrupt world
// list or room map) gives a log line and fewer worlds or nodes, never a failure of the whole.
#pragma once

#include <vector>

namespace Structs {
struct WorldDescriptor;
struct Node;
}  // namespace Structs

namespace talvek {
namespace scene {
class CSceneManager;
}
}  // namespace talvek

class CameraManager;
class GameObject;
class GameObjectManager;
class MainCharacter;
class PhysicalMap;
class World;

// Which worlds must be loaded with which: one node a world, holding the worlds next to it. Read
// once from the chapter's room-map resource (an int count, then that many nodes) and never
// changed. A count past the data reads the nodes that are there; neighbour ids outside the
// world ids are dropped (a line each).
class WorldRoomMap {
public:
    // An empty map: no node.
    WorldRoomMap() = default;
    explicit WorldRoomMap(int res);
    ~WorldRoomMap();
    WorldRoomMap(const WorldRoomMap&) = delete;
    WorldRoomMap& operator=(const WorldRoomMap&) = delete;

    // The node of that world id (linear search), or null.
    const Structs::Node* FindNode(int worldId) const;
    int GetCount() const { return m_count; }
    // Nodes in resource order; null outside 0 to count - 1.
    const Structs::Node* GetNode(int index) const;

private:
    int m_count = 0;
    Structs::Node* m_nodes = nullptr;
};

class WorldManager {
public:
    static constexpr int kMaxWorlds = 30;
    static constexpr int kMetatypeResource = 4076;
    static constexpr int kHeroMetatype = 408;
    // Objects of this type id are the hero's start points.
    static constexpr int kStartPointType = 1;
    static constexpr int kMaxStartPoints = 256;
    // The last part of a slow motion in which the time scale ramps back from 0.1 to 1.
    static constexpr int kSlowMotionRamp = 300;

    // The chapter of those two resources: its world list and its room map.
    WorldManager(int worldListRes, int roomMapRes);
    // A manager without a chapter: no worlds, no room map, no metatypes. For tools and tests that
    // fill the object manager themselves.
    WorldManager();
    ~WorldManager();
    WorldManager(const WorldManager&) = delete;
    WorldManager& operator=(const WorldManager&) = delete;

    // The per-frame update; dt is the frame time in milliseconds.
    void Update(int dt);
    // One step of the loading task: true (as 1) when nothing is left to load, and then the
    // host's spinner is dismissed. progress is a percentage that the task raises. Queued ids
    // outside the world list are dropped (a line each); a switch target that is loaded already is
    // entered when the task drops it from the queue.
    int RunLoopLoadTask(float& progress);
    // Creates the hero and enters that world of the chapter.
    void InitToWorld(int worldId);
    // Unloads one loaded world; other ids do nothing.
    void DeleteWorld(int worldId);
    // Makes the switch target world current and places the hero at the switch target object.
    void SwitchToWorldID();
    // Moves the hero to an object of a world of a chapter; -1 means unchanged or none. A world
    // outside the list is no transport (a line).
    void transportMC(int chapter, int worldId, int objectId, bool arrivalEffect);
    // Slow motion starts by setting m_timeScale and m_slowMotionTimeLeft; this does nothing.
    void SlowMotion() {}

    // The loaded world of that id, or null.
    World* GetWorld(int worldId) const;
    // The descriptor of a world of the list, or null outside 0 to world count - 1.
    Structs::WorldDescriptor* GetWorldDescriptor(int worldId) const;
    int GetWorldCount() const { return m_worldCount; }
    // The object of that name, stored at out[count] (count then incremented) when it exists and
    // the name is not empty; the object or null.
    GameObject* GetGameObjectByName(GameObject** out, int& count, const char* name);

    GameObjectManager* GetGameObjectManager() const { return m_gameObjectManager; }
    // Null until InitToWorld (or a tool) gives the chapter a hero.
    MainCharacter* GetMainCharacter() const { return m_mainCharacter; }
    // The hero is owned by the object manager's list; this only names him.
    void SetMainCharacter(MainCharacter* hero) { m_mainCharacter = hero; }
    // Milliseconds of scaled time since construction.
    int GetGameTime() const { return m_gameTime; }
    PhysicalMap* GetPhysicalMap() const { return m_physicalMap; }
    PhysicalMap* GetCameraPhysicalMap() const { return m_cameraPhysicalMap; }
    CameraManager* GetCameraManager() const { return m_cameraManager; }
    const WorldRoomMap* GetRoomMap() const { return m_roomMap; }
    talvek::scene::CSceneManager* GetSceneManager() const { return m_sceneManager; }

    // Appends a world and its room-map neighbours (node order) to the load queue.
    void QueueWorldWithNeighbours(int worldId);

    // "load sound pool" is logged once a process; tests clear it to see it again.
    static bool s_soundPoolLogged;

private:
    int m_gameTime = 0;
    Structs::WorldDescriptor* m_worldDescriptors = nullptr;
    int m_worldCount = 0;
    World* m_worlds[kMaxWorlds] = {};
    talvek::scene::CSceneManager* m_sceneManager = nullptr;
    GameObjectManager* m_gameObjectManager = nullptr;
    PhysicalMap* m_physicalMap = nullptr;
    PhysicalMap* m_cameraPhysicalMap = nullptr;
    CameraManager* m_cameraManager = nullptr;

public:
    // Set together by a boss's slow event: 0.1 and 5000 ms.
    float m_timeScale = 1.0f;
    int m_slowMotionTimeLeft = 0;
    MainCharacter* m_mainCharacter = nullptr;
    // Frames until a requested world load runs; -1 none. A world switcher appends the worlds to
    // the queue, sets the switch target world, the switch target object -1 and the countdown 1.
    int m_deferredLoadCountdown = -1;
    int m_switchTargetWorld = -1;
    int m_switchTargetObject = -1;
    // World ids still to load; the back is taken first.
    std::vector<int> m_loadQueue;
    int m_loadingWorld = -1;
    float m_progressShare = 0;
    WorldRoomMap* m_roomMap = nullptr;
    bool m_transportPending = false;
    int m_transportWorld = -1;
    int m_transportObject = -1;

private:
    void construct();
    void readWorldList(int res);
    // A queued id names a world of the list.
    bool isListedWorld(int worldId) const;
    // The next valid queued id (removed from the queue), dropping invalid ones with a line; -1
    // when none is left.
    int takeQueuedWorld();
    // Drops invalid ids from the whole queue with a line each.
    void dropUnlistedWorlds();
    void placeHeroAt(GameObject& object);
    // Shows or dismisses the host's busy spinner.
    static void displayIndicator(bool show);
    // The task's answer when nothing is left: whoever showed the spinner for the load, it goes.
    int finishLoading();
};

// Loads "evil.tga" once (kept), draws it at (0, 0) in a scene of its own and logs "drawing spin".
// Nothing calls it.
void DrawLoadingSpinner();
