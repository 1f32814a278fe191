/*
 * Loads the worlds around the hero, unloads the others and runs the chapter's per-frame update.
 * The constructor reads the world list and the room map; after that RunLoopLoadTask creates worlds
 * from the ids in m_loadQueue, one load step a call. Update scales the frame time, passes it to
 * worlds, objects and camera, and then runs a pending transport or deferred load to its end within
 * that frame. Both kinds of load share the queue and the switch target, which must be set before
 * the task's first call, as that call deletes the worlds the queue does not name.
 */
#include "gameplay/WorldManager.h"

#include <locale.h>

#include <algorithm>
#include <cstdio>

#include <boost/intrusive_ptr.hpp>

#include "gameplay/CameraManager.h"
#include "gameplay/GameObjectManager.h"
#include "gameplay/Gameplay.h"
#include "gameplay/IterationCondition.h"
#include "gameplay/PhysicalMap.h"
#include "gameplay/Structs.h"
#include "gameplay/World.h"
#include "gameplay/objects/GameObject.h"
#include "gameplay/objects/MainCharacter.h"
#include "generic/core/Application.h"
#include "generic/core/SysLog.h"
#include "generic/io/DataStream.h"
#include "generic/res/ResStream.h"
#include "generic/sys/GameSettings.h"
#include "talvek/IDevice.h"
#include "talvek/video/C2DDriver.h"
#include "talvek/video/CTextureManager.h"
#include "talvek/video/IVideoDriver.h"

bool WorldManager::s_soundPoolLogged = false;

namespace {

// The smallest room-map node: a world id and an empty neighbour list.
constexpr int kMinNodeBytes = 8;

// Checks the slot range of m_worlds, not whether the chapter has such a world; isListedWorld does
// that. With 12 worlds in the list, id 20 passes here and fails there.
bool isWorldId(int id)
{
    return id >= 0 && id < WorldManager::kMaxWorlds;
}

// "%f" of a percentage under the C locale, so that a host's comma-decimal locale never shows.
void formatPercent(float value, char (&text)[64])
{
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    // uselocale changes the calling thread's locale alone, and the previous one is put back so
    // that other output keeps its format. The longest finite float takes 48 bytes with sign, six
    // decimals and terminator, so 64 are enough.
    const locale_t previous = uselocale(cLocale);
    std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
    uselocale(previous);
}

}  // namespace

// An early return leaves m_nodes null and m_count 0, so FindNode and GetNode answer null and a
// queued world brings no neighbours with it.
WorldRoomMap::WorldRoomMap(int res)
{
    ResStream file(res);
    if (!file.IsValid()) {
        sys::println("WorldRoomMap::WorldRoomMap: no room map %d", res);
        return;
    }
    DataStream stream(file, DataStream::ENDIAN_LITTLE);
    const int size = stream.Size();
    if (size < 4) {
        sys::println("WorldRoomMap::WorldRoomMap: room map %d holds no count", res);
        return;
    }
    int count = stream.ReadInt();
    if (count < 0) {
        sys::println("WorldRoomMap::WorldRoomMap: room map %d counts %d nodes", res, count);
        return;
    }
    // The count comes from the data: never allocate more nodes than the bytes can hold.
    const int fit = (size - 4) / kMinNodeBytes;
    // The fit is an upper bound, as a node with neighbours takes more than 8 bytes. A resource of
    // 44 bytes fits at most (44 - 4) / 8 = 5 nodes, so a count of 1000 becomes 5; Read then finds
    // out whether each node is complete.
    if (count > fit) {
        sys::println("WorldRoomMap::WorldRoomMap: room map %d counts %d nodes, %d fit", res, count,
                     fit);
        count = fit;
    }
    m_nodes = new Structs::Node[count > 0 ? count : 1];
    for (int i = 0; i < count; ++i) {
        Structs::Node& node = m_nodes[m_count];
        // m_count rises only after a node is read and filtered, so a node cut short stays outside
        // the count and the nodes before it stay usable.
        if (!node.Read(stream, size - stream.Tell())) {
            sys::println("WorldRoomMap::WorldRoomMap: room map %d ends inside node %d", res, i);
            break;
        }
        // Neighbours index the worlds' slots: an id outside them would be queued for loading.
        const Structs::IntList& stored = node.neighbours;
        int* kept = new int[stored.Count() > 0 ? stored.Count() : 1];
        int keptCount = 0;
        for (int n = 0; n < stored.Count(); ++n) {
            const int neighbour = stored.At(n);
            if (isWorldId(neighbour))
                kept[keptCount++] = neighbour;
            else
                sys::println("WorldRoomMap::WorldRoomMap: world %d lists neighbour %d, not a world",
                             node.worldId, neighbour);
        }
        // stored refers to this same list, so the replacement has to wait until the loop has read
        // the last neighbour.
        node.neighbours.Reset(kept, keptCount);
        ++m_count;
    }
}

WorldRoomMap::~WorldRoomMap()
{
    delete[] m_nodes;
}

// If two nodes carry the same world id, the first in the resource wins.
const Structs::Node* WorldRoomMap::FindNode(int worldId) const
{
    for (int i = 0; i < m_count; ++i)
        if (m_nodes[i].worldId == worldId)
            return &m_nodes[i];
    return nullptr;
}

const Structs::Node* WorldRoomMap::GetNode(int index) const
{
    return index >= 0 && index < m_count ? &m_nodes[index] : nullptr;
}

WorldManager::WorldManager(int worldListRes, int roomMapRes)
{
    // Must come first: the metatypes go into the object manager and the world list into the
    // descriptor array that construct makes.
    construct();
    m_gameObjectManager->LoadMetatypes(kMetatypeResource);
    readWorldList(worldListRes);
    m_roomMap = new WorldRoomMap(roomMapRes);
}

WorldManager::WorldManager()
{
    construct();
    m_roomMap = new WorldRoomMap;
}

// The camera manager and the object manager get this manager while it is half built:
// m_worldDescriptors and m_roomMap are still null, and the camera manager is made before the
// object manager exists. Without an application or a device the scene manager is null and the rest
// is made all the same.
void WorldManager::construct()
{
    talvek::IDevice* device =
        Application::s_instance ? Application::s_instance->GetDevice() : nullptr;
    m_sceneManager = device ? device->getSceneManager() : nullptr;
    m_physicalMap = new PhysicalMap(m_sceneManager);
    m_cameraPhysicalMap = new PhysicalMap(m_sceneManager);
    m_cameraManager = new CameraManager(*this);
    m_gameObjectManager = new GameObjectManager(this);
    m_worldDescriptors = new Structs::WorldDescriptor[kMaxWorlds];
}

void WorldManager::readWorldList(int res)
{
    ResStream file(res);
    if (!file.IsValid()) {
        sys::println("WorldManager::WorldManager: no world list %d", res);
        return;
    }
    DataStream stream(file, DataStream::ENDIAN_LITTLE);
    const int size = stream.Size();
    if (size < 4) {
        sys::println("WorldManager::WorldManager: world list %d holds no count", res);
        return;
    }
    // The count is the resource's last int; the records end where it begins.
    const int end = size - 4;
    // In a list of 1004 bytes the count lies at offset 1000 and the records fill 0 to 999, so the
    // stream jumps to the end for the count and then back to the start.
    stream.Seek(end, 0);
    int count = stream.ReadInt();
    stream.Seek(0, 0);
    if (count < 0) {
        sys::println("WorldManager::WorldManager: world list %d counts %d worlds", res, count);
        return;
    }
    if (count > kMaxWorlds) {
        sys::println("WorldManager::WorldManager: world list %d counts %d worlds, reading %d", res,
                     count, kMaxWorlds);
        count = kMaxWorlds;
    }
    for (int i = 0; i < count; ++i) {
        if (!m_worldDescriptors[i].Read(stream, end - stream.Tell())) {
            sys::println("WorldManager::WorldManager: world list %d ends inside world %d", res, i);
            return;
        }
        // Raised record by record, so a list that ends early keeps its complete worlds and each id
        // below m_worldCount has a descriptor that was read.
        m_worldCount = i + 1;
    }
}

WorldManager::~WorldManager()
{
    // The worlds go first, because DeleteWorld still needs the object manager, both floor maps and
    // the camera manager.
    for (int id = 0; id < kMaxWorlds; ++id)
        DeleteWorld(id);
    delete[] m_worldDescriptors;
    m_mainCharacter = nullptr;
    delete m_gameObjectManager;
    delete m_physicalMap;
    delete m_cameraPhysicalMap;
    delete m_cameraManager;
    delete m_roomMap;
}

void WorldManager::Update(int dt)
{
    // The time left runs on the unscaled dt, so 5000 ms of slow motion last 5000 ms of frame time.
    // Above 300 ms left the scale stays as the starter set it; then it climbs linearly: with 150
    // ms left it is 150 * 0.9 / 300 + 0.1 = 0.55.
    if (m_slowMotionTimeLeft > 0) {
        m_slowMotionTimeLeft -= dt;
        if (m_slowMotionTimeLeft <= 0)
            m_timeScale = 1.0f;
        else if (m_slowMotionTimeLeft <= kSlowMotionRamp)
            m_timeScale = static_cast<float>(kSlowMotionRamp - m_slowMotionTimeLeft) * 0.9f /
                              static_cast<float>(kSlowMotionRamp) +
                          0.1f;
    }
    // The fraction is cut off: a frame of 16 ms at scale 0.1 counts as 1 ms.
    const int scaled = static_cast<int>(static_cast<float>(dt) * m_timeScale);
    m_gameTime += scaled;

    for (World* world : m_worlds)
        if (world)
            world->Update(scaled);
    // The quests would see the unscaled dt here; the chapter has no quest manager yet.
    m_gameObjectManager->UpdateGameObjects(scaled);
    m_cameraManager->Update(scaled);

    // Stands after the updates above because the load deletes worlds and their objects, which must
    // not happen while those are being walked through. A transport asked for during the object
    // update is thus carried out in the same frame.
    if (m_transportPending) {
        if (m_mainCharacter)
            m_mainCharacter->SetWorldId(m_transportWorld);
        // Ids already queued for a deferred load stay in the queue and are loaded along with
        // these; resetting the countdown below then keeps that load from running a second time.
        QueueWorldWithNeighbours(m_transportWorld);
        m_deferredLoadCountdown = 1;
        m_switchTargetWorld = m_transportWorld;
        m_switchTargetObject = m_transportObject;
        float progress = 0;
        while (!RunLoopLoadTask(progress)) {
        }
        m_deferredLoadCountdown = -1;
        m_transportPending = false;
        return;
    }

    // A countdown of 1 drops to 0 at the end of one update, and the load runs in the next,
    // blocking that frame until the task answers true.
    if (m_deferredLoadCountdown == 0) {
        displayIndicator(true);
        float progress = 0;
        while (!RunLoopLoadTask(progress)) {
        }
        m_deferredLoadCountdown = -1;
    } else if (m_deferredLoadCountdown > 0) {
        --m_deferredLoadCountdown;
    }
}

// Works in two phases told apart by m_loadingWorld. While it is -1, the call plans: it deletes
// worlds not queued, strikes loaded ones off the queue and picks the first to load. Otherwise the
// call does one load step of that world, and on its completion enters it if it is the switch
// target and takes the next id. Callers repeat the call with the same progress variable until it
// answers true.
int WorldManager::RunLoopLoadTask(float& progress)
{
    if (!s_soundPoolLogged && progress > 40.0f) {
        s_soundPoolLogged = true;
        sys::println("load sound pool");
    }

    // takeQueuedWorld yields listed ids only, so this catches an id put into the public
    // m_loadingWorld from outside, before it indexes the arrays.
    if (m_loadingWorld != -1 && !isListedWorld(m_loadingWorld)) {
        sys::println("WorldManager::RunLoopLoadTask: world %d is not in the world list",
                     m_loadingWorld);
        m_loadingWorld = takeQueuedWorld();
        if (m_loadingWorld == -1)
            return finishLoading();
    }

    if (m_loadingWorld != -1) {
        World*& world = m_worlds[m_loadingWorld];
        if (!world)
            world = new World(this, m_worldDescriptors[m_loadingWorld], m_loadingWorld);
        // LoadMap answers false on a world that is already complete, so without the first test
        // such a world would never finish and the caller's loop would not end.
        const bool complete = world->IsLoadComplete() || world->LoadMap();
        // A world takes five steps. With two worlds to load the share is 50, each call adds 10,
        // and the tenth brings progress to 100.
        progress += m_progressShare / 5.0f;
        char percent[64];
        formatPercent(progress, percent);
        sys::println("-------load pecent %s%%------\n", percent);
        if (!complete)
            return false;
        sys::println("Finish Loading Map");
        if (m_loadingWorld == m_switchTargetWorld) {
            SwitchToWorldID();
            m_switchTargetWorld = -1;
            m_switchTargetObject = -1;
        }
        m_loadingWorld = takeQueuedWorld();
        if (m_loadingWorld != -1)
            return false;
        return finishLoading();
    }

    dropUnlistedWorlds();
    // An empty queue ends the task before the loop below, which would otherwise delete all loaded
    // worlds.
    if (m_loadQueue.empty())
        return finishLoading();
    // The queue serves as the list of worlds to keep. With 2 and 3 loaded and 3, 4, 5 queued,
    // world 2 is deleted, 3 is struck off, and 4 and 5 remain, each worth 50 percent; 5 is loaded
    // first, as the back is taken first.
    for (int id = 0; id < kMaxWorlds; ++id) {
        auto queued = std::find(m_loadQueue.begin(), m_loadQueue.end(), id);
        if (queued == m_loadQueue.end())
            DeleteWorld(id);
        else if (m_worlds[id])
            m_loadQueue.erase(queued);
    }
    // A target that was loaded already never completes a load, so it is entered here, once the
    // worlds it does not need are gone.
    if (m_switchTargetWorld != -1 && GetWorld(m_switchTargetWorld) &&
        std::find(m_loadQueue.begin(), m_loadQueue.end(), m_switchTargetWorld) ==
            m_loadQueue.end()) {
        SwitchToWorldID();
        m_switchTargetWorld = -1;
        m_switchTargetObject = -1;
    }
    // A queue of worlds that were all loaded already ends here, without a world completing.
    if (m_loadQueue.empty())
        return finishLoading();
    m_progressShare = 100.0f / static_cast<float>(m_loadQueue.size());
    m_loadingWorld = takeQueuedWorld();
    return false;
}

// Places the hero by the saved spawn point: above 0 it is the id of an object, 0 means the first
// start point found, and a negative value leaves him where he was spawned. The camera is set up
// last, once his position is final.
void WorldManager::InitToWorld(int worldId)
{
    GameObject* spawned = m_gameObjectManager->SpawnGameObject(kHeroMetatype, worldId, nullptr);
    if (!spawned || spawned->GetType() != GameObject::kTypeHero) {
        sys::println("WorldManager::InitToWorld: metatype %d makes no hero", kHeroMetatype);
        return;
    }
    // The type id says the object manager built the hero's class.
    MainCharacter* hero = static_cast<MainCharacter*>(spawned);
    m_mainCharacter = hero;
    if (World* world = GetWorld(worldId))
        world->SetCurrentWorld(true);

    GameSettings* settings = GameSettings::GetInstance();
    // The hero reads no saved body yet; the settings still open and check his save file.
    settings->LoadMainCharacter([](DataStream&) {});

    const int checkpoint = settings->GetSpawnPoint();
    if (checkpoint > 0) {
        if (GameObject* object = m_gameObjectManager->GetGameObjectByID(checkpoint))
            placeHeroAt(*object);
    } else if (checkpoint == 0) {
        GameObject* found[kMaxStartPoints];
        int count = 0;
        IterationConditionType startPoints(kStartPointType);
        m_gameObjectManager->FillList(&startPoints, kMaxStartPoints, found, count);
        if (count > 0)
            placeHeroAt(*found[0]);
    }
    m_cameraManager->InitMCCam();
}

// Does nothing for an id without a loaded world, so the destructor and the loading task can pass
// it every slot. What belongs to the world in the managers is removed before the world itself.
void WorldManager::DeleteWorld(int worldId)
{
    if (!isWorldId(worldId) || !m_worlds[worldId])
        return;
    m_gameObjectManager->RemoveWorldObjects(worldId);
    m_physicalMap->Remove(worldId);
    m_cameraPhysicalMap->Remove(worldId);
    m_cameraManager->RemoveCamera(worldId);
    delete m_worlds[worldId];
    m_worlds[worldId] = nullptr;
    sys::println("--------WorldManager::UnloadWorld() world %d!", worldId);
}

// Leaves the switch target set; the task clears it after the call. The hero gets his world id
// before SetCurrentWorld, because the music is chosen by the hero's world. Without a target object
// he keeps his position.
void WorldManager::SwitchToWorldID()
{
    if (m_mainCharacter)
        m_mainCharacter->SetWorldId(m_switchTargetWorld);
    if (World* world = GetWorld(m_switchTargetWorld))
        world->SetCurrentWorld(true);
    GameObject* target = m_gameObjectManager->GetGameObjectByID(m_switchTargetObject);
    if (target && m_mainCharacter) {
        placeHeroAt(*target);
        m_cameraManager->InitMCCam();
    }
}

// Takes one of three routes: another chapter is handed to the gameplay state, another world of
// this chapter is only noted for Update, and a move within the hero's world happens at once.
void WorldManager::transportMC(int chapter, int worldId, int objectId, bool arrivalEffect)
{
    MainCharacter* hero = m_mainCharacter;
    if (chapter != -1) {
        Gameplay* play = Gameplay::s_instance;
        if (!play) {
            sys::println("WorldManager::transportMC: no gameplay state for chapter %d", chapter);
            return;
        }
        // The current chapter's own number counts as no chapter change and falls through to the
        // world check.
        if (chapter != play->GetChapter()) {
            if (hero) {
                hero->SetTransportTimer(MainCharacter::kTransportDelay);
                hero->SetTransportEffect(arrivalEffect);
            }
            play->ChangeChapter(chapter, worldId, objectId);
            return;
        }
    }
    if (!hero)
        return;
    if (worldId != -1 && worldId != hero->GetWorldId()) {
        if (!isListedWorld(worldId)) {
            sys::println("WorldManager::transportMC: world %d is not in the world list", worldId);
            return;
        }
        m_transportPending = true;
        m_transportWorld = worldId;
        m_transportObject = objectId;
        hero->SetTransportTimer(MainCharacter::kTransportDelay);
        hero->SetTransportEffect(arrivalEffect);
        return;
    }
    if (objectId == -1)
        return;
    if (GameObject* object = m_gameObjectManager->GetGameObjectByID(objectId)) {
        placeHeroAt(*object);
        m_cameraManager->InitMCCam();
        hero->SetTransportEffect(arrivalEffect);
        hero->SetTransportTimer(MainCharacter::kTransportDelay);
    }
}

World* WorldManager::GetWorld(int worldId) const
{
    return isWorldId(worldId) ? m_worlds[worldId] : nullptr;
}

Structs::WorldDescriptor* WorldManager::GetWorldDescriptor(int worldId) const
{
    return isListedWorld(worldId) ? &m_worldDescriptors[worldId] : nullptr;
}

GameObject* WorldManager::GetGameObjectByName(GameObject** out, int& count, const char* name)
{
    if (!name || !*name)
        return nullptr;
    GameObject* object = m_gameObjectManager->GetGameObjectByName(name);
    if (object && out)
        out[count++] = object;
    return object;
}

// The world goes in ahead of its neighbours and so is loaded after them, as ids are taken from the
// back. Duplicates are not filtered: an id met again after its world was loaded costs one more
// call, which finds it complete.
void WorldManager::QueueWorldWithNeighbours(int worldId)
{
    m_loadQueue.push_back(worldId);
    if (const Structs::Node* node = m_roomMap ? m_roomMap->FindNode(worldId) : nullptr)
        for (int i = 0; i < node->neighbours.Count(); ++i)
            m_loadQueue.push_back(node->neighbours.At(i));
}

bool WorldManager::isListedWorld(int worldId) const
{
    return worldId >= 0 && worldId < m_worldCount;
}

int WorldManager::takeQueuedWorld()
{
    while (!m_loadQueue.empty()) {
        const int id = m_loadQueue.back();
        m_loadQueue.pop_back();
        if (isListedWorld(id))
            return id;
        sys::println("WorldManager::RunLoopLoadTask: world %d is not in the world list", id);
    }
    return -1;
}

void WorldManager::dropUnlistedWorlds()
{
    // Compacts the queue in place. The write position never passes the read position, so the loop
    // reads each id before it can be overwritten.
    auto kept = m_loadQueue.begin();
    for (int id : m_loadQueue) {
        if (isListedWorld(id))
            *kept++ = id;
        else
            sys::println("WorldManager::RunLoopLoadTask: world %d is not in the world list", id);
    }
    m_loadQueue.erase(kept, m_loadQueue.end());
}

// Needs a hero: the callers check or set m_mainCharacter first.
void WorldManager::placeHeroAt(GameObject& object)
{
    m_mainCharacter->InitPosition(object.GetFootPosition(), object.GetRotation());
}

void WorldManager::displayIndicator(bool show)
{
    if (Application::s_instance)
        Application::s_instance->PXL_DisplayIndicator(show, false, false);
}

int WorldManager::finishLoading()
{
    displayIndicator(false);
    return true;
}

void DrawLoadingSpinner()
{
    // Kept for the process once loaded, as the spinner is drawn frame after frame.
    static talvek::video::ITexture* s_spinner = nullptr;
    talvek::video::IVideoDriver* driver =
        Application::s_instance ? Application::s_instance->GetVideoDriver() : nullptr;
    if (!driver)
        return;
    // detach gives up the smart pointer's reference without releasing it, so the raw static
    // pointer stays valid after the temporary is gone.
    if (!s_spinner && driver->getTextureManager())
        s_spinner = driver->getTextureManager()->getTexture("evil.tga").detach();
    driver->beginScene();
    talvek::video::C2DDriver::draw2DImage(driver, s_spinner, {0, 0});
    driver->endScene();
    sys::println("drawing spin");
}
