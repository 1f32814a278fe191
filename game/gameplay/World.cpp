#include "gameplay/World.h"

#include "gameplay/CameraManager.h"
#include "gameplay/GameObjectManager.h"
#include "gameplay/Gameplay.h"
#include "gameplay/PhysicalMap.h"
#include "gameplay/Structs.h"
#include "gameplay/WorldManager.h"
#include "generic/core/SysLog.h"

World::World(WorldManager* worldManager, Structs::WorldDescriptor& descriptor, int worldId)
    : m_worldManager(worldManager), m_worldId(worldId), m_descriptor(&descriptor)
{
}

World::~World() = default;

bool World::LoadMap()
{
    const Structs::WorldDescriptor& d = *m_descriptor;
    switch (m_loadStep) {
    case 0:
        sys::println("--------LoadWorld() world %d!", m_worldId);
        sys::println("World loading: graphical maps");
        break;
    case 1:
        sys::println("World loading: game objects");
        for (int i = 0; i < d.objectLists.Count(); ++i)
            m_worldManager->GetGameObjectManager()->Load(d.objectLists.At(i), m_worldId);
        break;
    case 2:
        sys::println("World loading: physical maps");
        if (d.floors.Count() > 0)
            m_worldManager->GetPhysicalMap()->Add(d.floors.Count(), d.floors.Values(), m_worldId);
        sys::println("World loading: camera physical maps");
        if (d.cameraFloors.Count() > 0)
            m_worldManager->GetCameraPhysicalMap()->Add(d.cameraFloors.Count(),
                                                        d.cameraFloors.Values(), m_worldId);
        break;
    case 3:
        sys::println("World loading: camera tracks");
        for (int i = 0; i < d.cameraTracks.Count(); ++i)
            m_worldManager->GetCameraManager()->AddCameraTrack(d.cameraTracks.At(i), m_worldId);
        sys::println("World loading: camera anims");
        for (int i = 0; i < d.cameraAnimations.Count(); ++i)
            m_worldManager->GetCameraManager()->AddCameraAnim(d.cameraAnimations.At(i), m_worldId);
        break;
    case 4:
        // The map batching of this step waits for the world's map models.
        break;
    default:
        return false;
    }
    ++m_loadStep;
    return m_loadStep == kLoadSteps;
}

void World::SetCurrentWorld(bool playMusic)
{
    sys::println("[World] Setting for current world...");
    ++m_currentCount;
    const Structs::WorldDescriptor& d = *m_descriptor;
    if (Gameplay::s_instance)
        Gameplay::s_instance->SetClearColor(talvek::video::SColor(
            static_cast<uint32_t>(d.clearRed), static_cast<uint32_t>(d.clearGreen),
            static_cast<uint32_t>(d.clearBlue), static_cast<uint32_t>(d.clearAlpha)));
    CameraManager* camera = m_worldManager->GetCameraManager();
    camera->SetCamNear(static_cast<float>(d.cameraNear));
    camera->SetCamFar(static_cast<float>(d.cameraFar));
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
    return m_descriptor->environmentMap;
}
