#include "gameplay/World.h"

World::World(WorldManager* worldManager, Structs::WorldDescriptor& descriptor, int worldId)
    : m_worldManager(worldManager), m_worldId(worldId), m_descriptor(&descriptor)
{
}

World::~World() = default;

bool World::LoadMap()
{
    if (IsLoadComplete())
        return false;
    return ++m_loadStep == kLoadSteps;
}

void World::SetCurrentWorld(bool playMusic)
{
    ++m_currentCount;
    if (playMusic)
        PlayWorldBGM();
}

void World::PlayWorldBGM()
{
    ++m_musicCount;
}

void World::Update(int)
{
    ++m_updateCount;
}

int World::GetEnvironmentMap() const
{
    return -1;
}
