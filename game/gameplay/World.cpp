/*
 * Loads one world from its descriptor in steps and applies its settings when it becomes the
 * current one. Each LoadMap call runs one step: graphical maps, game objects, floors, camera data,
 * then the batching of the static map, which needs the nodes made in the first step.
 * SetCurrentWorld afterwards sets fog, clear colour and camera planes, derives the global clear
 * flags from the names of the world's objects and may start the music. The descriptor is only
 * pointed to and is read again by these calls, so it must outlive the world.
 */
#include "gameplay/World.h"

#include <cstring>

#include "Audio/SoundManager.h"
#include "gameplay/CameraManager.h"
#include "gameplay/GameObjectManager.h"
#include "gameplay/Gameplay.h"
#include "gameplay/PhysicalMap.h"
#include "gameplay/Structs.h"
#include "gameplay/WorldManager.h"
#include "gameplay/objects/GameObject.h"
#include "gameplay/objects/MainCharacter.h"
#include "gameplay/objects/SceneObject.h"
#include "generic/core/Application.h"
#include "generic/core/SysLog.h"
#include "talvek/IDevice.h"
#include "talvek/scene/CBatchSceneNode.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/video/CGlobalMaterialParameterManager.h"
#include "talvek/video/IVideoDriver.h"

using talvek::scene::ISceneNode;

namespace {

// Sounds of the music table.
constexpr int kQuestTimerMusic = 2201;
constexpr int kNoSound = -1;
// The group argument of the music calls.
constexpr int kMusicGroup = 3;

// The ice markers needed before the clear override, and the fire markers.
constexpr int kIceMarkers = 2;
// The first group to reach its number in object-list order decides, see SetCurrentWorld.
constexpr int kFireMarkers = 3;

struct MusicChoice {
    int music = kNoSound;
    int ambience = kNoSound;
};

bool inList(int value, std::initializer_list<int> list)
{
    for (int item : list)
        if (item == value)
            return true;
    return false;
}

// kNoSound music: nothing changes.
MusicChoice chooseMusic(int chapter, int worldId)
{
    // Chapters 2 to 4 ignore the world id, while 0 and 1 pick by it. Chapter 0, world 11 gives
    // music 2208 without ambience; chapter 1, world 0 gives 2210 with ambience 2267; chapter 1,
    // world 1 gives neither, so what is playing goes on.
    switch (chapter) {
    case 0:
        if (inList(worldId, {0, 1, 2, 8, 20, 21, 22, 23, 24}))
            return {2210, kNoSound};
        if (worldId == 3)
            return {2197, kNoSound};
        if (inList(worldId, {4, 11, 13}))
            return {2208, kNoSound};
        if (worldId == 5)
            return {2205, kNoSound};
        return {};
    case 1:
        if (worldId == 0)
            return {2210, 2267};
        if (worldId == 2)
            return {2203, kNoSound};
        return {};
    case 2:
        return {2206, 2347};
    case 3:
        return {2202, 2296};
    case 4:
        return {2207, 2413};
    default:
        return {};
    }
}

bool startsWith(const char* name, const char* prefix)
{
    // A name shorter than the prefix does not match, since the comparison stops at its terminator.
    // `name` must not be null; the object loop skips unnamed objects first.
    return std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

talvek::scene::CSceneManager* sceneManagerOf(WorldManager* worldManager)
{
    // The world manager's scene manager comes first, then the one of the application's device. The
    // result is null when neither exists, and callers have to test for it.
    if (worldManager && worldManager->GetSceneManager())
        return worldManager->GetSceneManager();
    talvek::IDevice* device =
        Application::s_instance ? Application::s_instance->GetDevice() : nullptr;
    return device ? device->getSceneManager() : nullptr;
}

// An empty group below the world's root. Without a scene manager (tools and tests that load a
// world's data only) the group is made here rather than by a factory.
ISceneNode* addGroup(talvek::scene::CSceneManager* sceneManager, ISceneNode* root)
{
    if (sceneManager)
        if (ISceneNode* group = sceneManager->addSceneNode("empty", root))
            return group;
    auto* group = new talvek::scene::CEmptySceneNode(-1);
    // The root holds the group once it is a child, so the creation reference can be dropped. The
    // returned pointer is good only while the group stays in the tree.
    root->addChild(group);
    group->drop();
    return group;
}

}  // namespace

World::World(WorldManager* worldManager, Structs::WorldDescriptor& descriptor, int worldId)
    : m_worldManager(worldManager), m_worldId(worldId),
      m_sceneManager(sceneManagerOf(worldManager)), m_descriptor(&descriptor)
{
    // `false` makes the pointer adopt the reference the new node starts with; adding another would
    // keep the node alive after the reset in the destructor.
    m_rootNode = boost::intrusive_ptr<talvek::scene::CEmptySceneNode>(
        new talvek::scene::CEmptySceneNode(-1), false);
    if (m_sceneManager)
        m_rootNode->setSceneManager(m_sceneManager);
    m_staticGroup = addGroup(m_sceneManager, m_rootNode.get());
    m_dynamicGroup = addGroup(m_sceneManager, m_rootNode.get());
}

World::~World()
{
    delete m_mainMap;
    delete m_sky;
    for (SceneObject*& map : m_extraMaps) {
        delete map;
        map = nullptr;
    }
    // The root leaves the scene before its reference is given up. The driver is asked to clear
    // unused resources last, when the maps and nodes no longer hold theirs.
    m_rootNode->remove();
    m_rootNode.reset();
    if (m_sceneManager && m_sceneManager->getVideoDriver())
        m_sceneManager->getVideoDriver()->removeUnused();
}

SceneObject* World::Add3DMap(int res, int worldId, bool dynamic)
{
    auto* map = new SceneObject(res, worldId, dynamic, false);
    // The group decides what becomes of the node: the static one is compiled into a single batch
    // by batchStaticMap, the dynamic one stays below the world's root. The scene object itself
    // goes to the caller; loadGraphicalMaps stores it in the members the destructor deletes.
    if (ISceneNode* node = map->GetSceneNode())
        (dynamic ? m_dynamicGroup : m_staticGroup)->addChild(node);
    return map;
}

SceneObject* World::Add3DObject(int res, int worldId, bool animated)
{
    auto* object = new SceneObject(res, worldId, animated, false);
    // With a world id of -1 the node is left unattached. Otherwise it goes below the scene's own
    // root, not the world's, so removing the world's root does not take it along. The world keeps
    // no pointer to the object.
    if (worldId != -1)
        if (ISceneNode* node = object->GetSceneNode())
            if (talvek::scene::CSceneManager* sceneManager = sceneManagerOf(nullptr))
                sceneManager->getRootSceneNode()->addChild(node);
    return object;
}

SceneObject* World::GetExtraMap(int index) const
{
    return index >= 0 && index < kMaxExtraMaps ? m_extraMaps[index] : nullptr;
}

void World::loadGraphicalMaps()
{
    const Structs::WorldDescriptor& d = *m_descriptor;
    if (d.maps.Count() > 0) {
        m_mainMap = Add3DMap(d.maps.At(0), m_worldId, false);
        m_mainMap->EnableSpecialEffect();
        const int extra = d.maps.Count() - 1;
        if (extra > kMaxExtraMaps)
            sys::println("World::LoadMap: world %d lists %d extra maps, loading %d", m_worldId,
                         extra, kMaxExtraMaps);
        // Entry 0 is the main map, so extra map i comes from entry i + 1: a list of 4 fills slots
        // 0 to 2. Entries past the limit are reported above and skipped.
        for (int i = 0; i < extra && i < kMaxExtraMaps; ++i) {
            m_extraMaps[i] = Add3DMap(d.maps.At(i + 1), m_worldId, true);
            m_extraMaps[i]->EnableSpecialEffect();
        }
    }
    if (d.skyBox != -1) {
        // The sky is added as dynamic, which keeps it out of the static batch.
        m_sky = Add3DMap(d.skyBox, m_worldId, true);
        m_sky->SetSkyBox();
    }
}

void World::batchStaticMap()
{
    const Structs::WorldDescriptor& d = *m_descriptor;
    // Fog is enabled while the main map's nodes still stand in the static group, before they are
    // compiled. The sky box is left without it.
    if (d.fog) {
        if (m_mainMap)
            m_mainMap->EnableFog(m_mainMap->GetSceneNode(), true);
        for (SceneObject* map : m_extraMaps)
            if (map)
                map->EnableFog(map->GetSceneNode(), true);
    }
    // Without a scene manager there is no batch: the static group stays below the world's root,
    // and the root joins no scene.
    if (!m_sceneManager)
        return;
    // Culling is off just for the compile and comes back on before the result is tested, so a null
    // batch cannot leave it off.
    m_sceneManager->setCullingEnabled(false);
    // The world's root is not in the scene yet, so the group is moved to the scene's root for the
    // compile.
    m_sceneManager->getRootSceneNode()->addChild(m_staticGroup);
    // The compile bakes the nodes' absolute transforms as they stand; nothing has animated the
    // new map yet.
    m_staticGroup->updateAbsolutePosition(true);
    talvek::scene::CBatchSceneNode* batch = m_sceneManager->compile(
        m_staticGroup, nullptr, false, nullptr, talvek::core::vector3d<float>(0, 0, 0));
    m_sceneManager->setCullingEnabled(true);
    // The group goes with its last reference; the map's own scene object keeps the map's nodes.
    m_staticGroup->remove();
    // The group may be gone now, so the pointer is cleared. A static map has to be added before
    // this point, because Add3DMap uses the group.
    m_staticGroup = nullptr;
    if (batch) {
        // The root takes over the batch, and m_batchNode is a plain pointer that holds no
        // reference.
        m_rootNode->addChild(batch);
        batch->drop();
        m_batchNode = batch;
    }
    // Joining the scene comes last, so the maps do not show up in it while the world is still
    // loading.
    m_sceneManager->getRootSceneNode()->addChild(m_rootNode.get());
}

bool World::LoadMap()
{
    const Structs::WorldDescriptor& d = *m_descriptor;
    // One step runs per call, which lets the caller do other work in between. The answer is true
    // only on the call that brings m_loadStep to kLoadSteps; a call after the last case loads
    // nothing and returns false, so the caller must stop at true.
    switch (m_loadStep) {
    case 0:
        sys::println("--------LoadWorld() world %d!", m_worldId);
        sys::println("World loading: graphical maps");
        loadGraphicalMaps();
        break;
    case 1:
        sys::println("World loading: game objects");
        // The constructor accepts a null world manager, but a list with entries needs one here and
        // in the next two steps.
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
        if (d.maps.Count() > 0)
            batchStaticMap();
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
    talvek::video::IVideoDriver* driver =
        m_sceneManager ? m_sceneManager->getVideoDriver() : nullptr;
    // A world without fog leaves the fog parameters as the previous world set them.
    if (d.fog && driver && driver->getGlobalMaterialParameterManager()) {
        const std::uint16_t colour = driver->getFogColorParameterId(0);
        if (colour != talvek::video::IVideoDriver::NO_PARAMETER) {
            talvek::video::CGlobalMaterialParameterManager& globals =
                *driver->getGlobalMaterialParameterManager();
            globals.setParameter(colour, 0,
                                 talvek::video::SColor(static_cast<uint32_t>(d.fogRed),
                                                       static_cast<uint32_t>(d.fogGreen),
                                                       static_cast<uint32_t>(d.fogBlue),
                                                       static_cast<uint32_t>(d.fogAlpha)));
            // The three fog parameters have consecutive ids: colour, density, range. The density
            // is stored in percent, so 25 becomes 0.25.
            globals.setParameter(static_cast<unsigned short>(colour + 1), 0,
                                 static_cast<float>(d.fogDensity) / 100.0f);
            globals.setParameter(
                static_cast<unsigned short>(colour + 2), 0,
                talvek::core::vector2d<float>(static_cast<float>(d.fogRangeFirst),
                                              static_cast<float>(d.fogRangeSecond)));
        }
    }
    if (Gameplay::s_instance)
        Gameplay::s_instance->SetClearColor(talvek::video::SColor(
            static_cast<uint32_t>(d.clearRed), static_cast<uint32_t>(d.clearGreen),
            static_cast<uint32_t>(d.clearBlue), static_cast<uint32_t>(d.clearAlpha)));
    CameraManager* camera = m_worldManager->GetCameraManager();
    camera->SetCamNear(static_cast<float>(d.cameraNear));
    camera->SetCamFar(static_cast<float>(d.cameraFar));

    // Set again for each world so that an earlier verdict does not carry over. g_clearColor is
    // written only when enough markers are found and otherwise keeps its old value.
    g_noClear = true;
    int ice = 0;
    int fire = 0;
    const char* sky = "Default";
    for (GameObject* object = m_worldManager->GetGameObjectManager()->GetHead(); object;
         object = GameObjectList::GetNext(object)) {
        // The list can hold objects of other worlds too, and theirs must not count as markers
        // here.
        if (object->GetWorldId() != m_worldId || !object->GetName())
            continue;
        const char* name = object->GetName();
        if (startsWith(name, "IceDoor1") || startsWith(name, "IceRoom1Step1"))
            ++ice;
        else if (startsWith(name, "BlockNoActive") || startsWith(name, "FireDemonBridge") ||
                 startsWith(name, "DeadAreaNoActive"))
            ++fire;
        // Each object raises at most one counter and the loop stops at the first limit reached:
        // two ice markers give colour 1, three fire markers give 2, even if one ice marker was
        // seen before.
        if (ice >= kIceMarkers || fire >= kFireMarkers) {
            g_clearColor = fire < kFireMarkers ? 1 : 2;
            g_noClear = false;
            sky = "Clear";
            break;
        }
    }
    sys::println("[World] Sky %s... ", sky);
    if (playMusic)
        PlayWorldBGM();
}

void World::PlayWorldBGM()
{
    ++m_musicCount;
    SoundManager* sound = SoundManager::s_instance;
    // The quest timer's music is not interrupted by a change of world.
    if (!sound || sound->IsPlaying(kQuestTimerMusic, false))
        return;
    const int chapter = Gameplay::s_instance ? Gameplay::s_instance->GetChapter() : 0;
    // Without a hero (tools, tests of one world) the world itself stands for his.
    const MainCharacter* hero = m_worldManager->GetMainCharacter();
    // The hero's world selects the music, which may differ from the world this is called on.
    const MusicChoice choice = chooseMusic(chapter, hero ? hero->GetWorldId() : m_worldId);
    if (choice.music == kNoSound)
        return;
    // Music that is already playing is left alone, so moving between worlds that share a track
    // does not restart it.
    if (!sound->IsPlaying(choice.music, false)) {
        sound->StopCurrentPlayingBGM();
        if (!sound->IsPlaying(choice.music, false))
            sound->PlayBGM(choice.music, true, kMusicGroup);
    }
    // Reached even when the music was already running, so a missing ambience is still started.
    if (choice.ambience != kNoSound && !sound->IsPlaying(choice.ambience, false))
        sound->PlayEx(choice.ambience, nullptr, true, 1, 1, kMusicGroup, false);
}

void World::Update(int)
{
    ++m_updateCount;
}

int World::GetEnvironmentMap() const
{
    return m_descriptor->environmentMap;
}
