#include "gameplay/WorldManager.h"

#include "gameplay/CameraManager.h"
#include "gameplay/GameObjectManager.h"
#include "gameplay/PhysicalMap.h"
#include "gameplay/World.h"

bool WorldManager::s_soundPoolLogged = false;

WorldRoomMap::WorldRoomMap(int) {}

WorldRoomMap::~WorldRoomMap() = default;

const Structs::Node* WorldRoomMap::FindNode(int) const
{
    return nullptr;
}

const Structs::Node* WorldRoomMap::GetNode(int) const
{
    return nullptr;
}

WorldManager::WorldManager(int, int)
{
    construct();
}

WorldManager::WorldManager()
{
    construct();
}

void WorldManager::construct()
{
    m_physicalMap = new PhysicalMap;
    m_cameraPhysicalMap = new PhysicalMap;
    m_cameraManager = new CameraManager(*this);
    m_gameObjectManager = new GameObjectManager(this);
    m_roomMap = new WorldRoomMap;
}

WorldManager::~WorldManager()
{
    for (int id = 0; id < kMaxWorlds; ++id)
        DeleteWorld(id);
    delete m_gameObjectManager;
    delete m_physicalMap;
    delete m_cameraPhysicalMap;
    delete m_cameraManager;
    delete m_roomMap;
}

void WorldManager::Update(int) {}

int WorldManager::RunLoopLoadTask(float&)
{
    return 1;
}

void WorldManager::InitToWorld(int) {}

void WorldManager::DeleteWorld(int worldId)
{
    if (worldId < 0 || worldId >= kMaxWorlds)
        return;
    delete m_worlds[worldId];
    m_worlds[worldId] = nullptr;
}

void WorldManager::SwitchToWorldID() {}

void WorldManager::transportMC(int, int, int, bool) {}

World* WorldManager::GetWorld(int worldId) const
{
    return worldId >= 0 && worldId < kMaxWorlds ? m_worlds[worldId] : nullptr;
}

Structs::WorldDescriptor* WorldManager::GetWorldDescriptor(int) const
{
    return nullptr;
}

GameObject* WorldManager::GetGameObjectByName(GameObject**, int&, const char*)
{
    return nullptr;
}

void WorldManager::QueueWorldWithNeighbours(int worldId)
{
    m_loadQueue.push_back(worldId);
}

void DrawLoadingSpinner() {}
