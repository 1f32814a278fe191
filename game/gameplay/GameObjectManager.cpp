#include "gameplay/GameObjectManager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "gameplay/Structs.h"
#include "gameplay/WorldManager.h"
#include "gameplay/objects/Character.h"
#include "gameplay/objects/GameObject.h"
#include "gameplay/objects/MainCharacter.h"
#include "generic/core/SysLog.h"
#include "generic/io/BufferStream.h"
#include "generic/io/DataStream.h"
#include "generic/res/FileManager.h"

namespace {

constexpr int kFlagCharacter = 0x8000;

int readInt(const unsigned char* bytes)
{
    return static_cast<int>(static_cast<unsigned>(bytes[0]) | static_cast<unsigned>(bytes[1]) << 8 |
                            static_cast<unsigned>(bytes[2]) << 16 |
                            static_cast<unsigned>(bytes[3]) << 24);
}

}  // namespace

// What became of one record: an object, a type id without a class, or fields that do not fit
// the record's bytes.
enum class GameObjectManager::ReadResult { Built, UnknownType, DoesNotFit, Refused };

GameObjectManager::GameObjectManager(WorldManager* worldManager) : m_worldManager(worldManager) {}

GameObjectManager::~GameObjectManager()
{
    // The objects go while the manager is whole: their destructors may still look others up.
    Clear();
    releaseMetatypes();
}

// ---- Metatype table -------------------------------------------------------------------------

void GameObjectManager::releaseMetatypes()
{
    std::free(m_metatypeData);
    m_metatypeData = nullptr;
    m_metatypeDataSize = 0;
    m_metatypes.clear();
}

bool GameObjectManager::LoadMetatypes(int res)
{
    releaseMetatypes();
    int size = 0;
    void* block = FileManager::s_mgr ? FileManager::s_mgr->_Load(res, &size) : nullptr;
    if (!block) {
        sys::println("GameObjectManager::LoadMetatypes: resource %d cannot be loaded", res);
        return false;
    }
    // A copy of our own: the table lives for the chapter, longer than the resource manager
    // may keep its blocks (a data root changed under it frees none of them).
    m_metatypeData = static_cast<unsigned char*>(std::malloc(size > 0 ? size : 1));
    if (!m_metatypeData) {
        FileManager::s_mgr->_Unload(block);
        sys::println("GameObjectManager::LoadMetatypes: no memory for the %d bytes of resource %d",
                     size, res);
        return false;
    }
    std::memcpy(m_metatypeData, block, size);
    FileManager::s_mgr->_Unload(block);
    m_metatypeDataSize = size;
    // Table: int count, then per metatype an int size and that many bytes of record.
    if (size < 4) {
        sys::println("GameObjectManager::LoadMetatypes: resource %d holds no count", res);
        return true;
    }
    const int count = readInt(m_metatypeData);
    if (count < 0) {
        sys::println("GameObjectManager::LoadMetatypes: resource %d has count %d", res, count);
        return true;
    }
    // Every entry takes at least its size int: the count cannot ask for more than that.
    m_metatypes.reserve(std::min(count, (size - 4) / 4));
    int offset = 4;
    for (int index = 0; index < count; ++index) {
        if (size - offset < 4) {
            sys::println("GameObjectManager::LoadMetatypes: resource %d ends after %d of %d "
                         "metatypes",
                         res, index, count);
            break;
        }
        const int recordSize = readInt(m_metatypeData + offset);
        offset += 4;
        if (recordSize < 0 || recordSize > size - offset) {
            sys::println("GameObjectManager::LoadMetatypes: metatype %d of resource %d has size "
                         "%d at byte %d; the table ends there",
                         index, res, recordSize, offset - 4);
            break;
        }
        m_metatypes.push_back({offset, recordSize});
        offset += recordSize;
    }
    return true;
}

const GameObjectManager::Metatype* GameObjectManager::metatype(int index, const char* where) const
{
    if (index < 0 || index >= GetMetatypeCount()) {
        sys::println("GameObjectManager::%s: metatype %d is outside the table of %d", where, index,
                     GetMetatypeCount());
        return nullptr;
    }
    return &m_metatypes[index];
}

const unsigned char* GameObjectManager::GetMetatypeRecord(int index, int* size) const
{
    const Metatype* entry = metatype(index, "GetMetatypeRecord");
    if (size)
        *size = entry ? entry->size : 0;
    return entry ? m_metatypeData + entry->offset : nullptr;
}

int GameObjectManager::GetMetatypeListByType(int type, int* out) const
{
    int count = 0;
    for (int index = 0; index < GetMetatypeCount(); ++index) {
        const Metatype& entry = m_metatypes[index];
        if (entry.size < 4 || readInt(m_metatypeData + entry.offset) != type)
            continue;
        if (out)
            out[count] = index;
        ++count;
    }
    return count;
}

int GameObjectManager::GetMetatypeFromName(const char* name) const
{
    if (!name)
        return -1;
    const char* underscore = std::strchr(name, '_');
    int length = underscore ? static_cast<int>(underscore - name) : static_cast<int>(strlen(name));
    length = std::min(length, kMaxMetatypePrefix);
    for (int index = 0; index < GetMetatypeCount(); ++index) {
        const Metatype& entry = m_metatypes[index];
        // Type and id, then the name's length and characters; a record too short for them has
        // no name to compare.
        if (entry.size < 12)
            continue;
        const unsigned char* record = m_metatypeData + entry.offset;
        if (readInt(record) == -1)
            continue;
        const int stored = readInt(record + 8);
        if (stored < length || stored > entry.size - 12)
            continue;
        if (std::memcmp(record + 12, name, length) == 0)
            return index;
    }
    return -1;
}

const char* GameObjectManager::GetMetatypeName(int index) const
{
    const Metatype* entry = metatype(index, "GetMetatypeName");
    if (!entry)
        return nullptr;
    const unsigned char* record = m_metatypeData + entry->offset;
    if (entry->size < 12 || readInt(record + 8) < 0 || readInt(record + 8) > entry->size - 12) {
        sys::println("GameObjectManager::GetMetatypeName: metatype %d has no name inside its %d "
                     "bytes",
                     index, entry->size);
        return nullptr;
    }
    return reinterpret_cast<const char*>(record + 8);
}

// ---- Building objects -----------------------------------------------------------------------

template <class Record>
GameObjectManager::ReadResult GameObjectManager::buildPlain(DataStream& stream, int size, int type,
                                                            int worldId, GameObject* parent,
                                                            GameObject*& object)
{
    Record record;
    if (!record.Read(stream, size))
        return ReadResult::DoesNotFit;
    // The kinds of these records come later; until then each is a plain object of its type.
    GameObject* built = new GameObject(type, parent, *m_worldManager, worldId);
    if (!built->Load(static_cast<const Structs::GameObjectBasic&>(record))) {
        delete built;
        return ReadResult::Refused;
    }
    object = built;
    return ReadResult::Built;
}

template <class Record>
GameObjectManager::ReadResult
GameObjectManager::buildCharacter(DataStream& stream, int size, int type, int worldId,
                                  GameObject* parent, GameObject*& object)
{
    Record record;
    if (!record.Read(stream, size))
        return ReadResult::DoesNotFit;
    // Enemies, bombs, chests and bosses fight: until their kinds exist they are characters.
    Character* built = new Character(type, parent, *m_worldManager, worldId);
    if (!built->Load(static_cast<const Structs::Character&>(record))) {
        delete built;
        return ReadResult::Refused;
    }
    object = built;
    return ReadResult::Built;
}

GameObjectManager::ReadResult GameObjectManager::readObject(DataStream& stream, int size,
                                                            int worldId, GameObject* parent,
                                                            GameObject*& object)
{
    object = nullptr;
    const int left = stream.Size() - stream.Tell();
    if (size > left)
        size = left;
    if (size < 4)
        return ReadResult::DoesNotFit;
    const int type = stream.Peek4();
    if (!m_worldManager) {
        sys::println("GameObjectManager::LoadGameObject: no world manager for an object of "
                     "type %d",
                     type);
        return ReadResult::Refused;
    }
    switch (type) {
    case 0:
    case 1:
    case 7:
    case 22:
    case 25:
    case 26:
        return buildPlain<Structs::GameObjectBasic>(stream, size, type, worldId, parent, object);
    case 2:
        return buildPlain<Structs::TriggerZone>(stream, size, type, worldId, parent, object);
    case 3:
        return buildPlain<Structs::CameraTriggerZone>(stream, size, type, worldId, parent, object);
    case 4:
        return buildPlain<Structs::WorldSwitcher>(stream, size, type, worldId, parent, object);
    case 5:
        return buildPlain<Structs::RespawnPoint>(stream, size, type, worldId, parent, object);
    case 8:
        return buildPlain<Structs::JumpArea>(stream, size, type, worldId, parent, object);
    case 9:
        return buildPlain<Structs::DeadArea>(stream, size, type, worldId, parent, object);
    case 12:
        return buildPlain<Structs::Box>(stream, size, type, worldId, parent, object);
    case 14:
        return buildPlain<Structs::Mirror>(stream, size, type, worldId, parent, object);
    case 15:
        return buildPlain<Structs::LightSource>(stream, size, type, worldId, parent, object);
    case 17:
        return buildPlain<Structs::Elevator>(stream, size, type, worldId, parent, object);
    case 23:
        return buildPlain<Structs::Door>(stream, size, type, worldId, parent, object);
    case 24:
        return buildPlain<Structs::TransportMC>(stream, size, type, worldId, parent, object);
    case 27:
        return buildPlain<Structs::IronChain>(stream, size, type, worldId, parent, object);
    case 28:
        return buildPlain<Structs::LightingChain>(stream, size, type, worldId, parent, object);
    case 29:
        return buildPlain<Structs::Weapon>(stream, size, type, worldId, parent, object);
    case 10:
    case 18:
    case 20:
        return buildCharacter<Structs::Character>(stream, size, type, worldId, parent, object);
    case 13:
        return buildCharacter<Structs::Bomb>(stream, size, type, worldId, parent, object);
    case 16:
        return buildCharacter<Structs::Treasure>(stream, size, type, worldId, parent, object);
    case 19:
        return buildCharacter<Structs::IceDemonPure>(stream, size, type, worldId, parent, object);
    case 21:
        return buildCharacter<Structs::FinalBossPure>(stream, size, type, worldId, parent, object);
    case 11: {
        Structs::MainCharacter record;
        if (!record.Read(stream, size))
            return ReadResult::DoesNotFit;
        MainCharacter* hero = new MainCharacter(type, parent, *m_worldManager, worldId);
        if (!hero->Load(record)) {
            delete hero;
            return ReadResult::Refused;
        }
        object = hero;
        return ReadResult::Built;
    }
    default:
        sys::println("Unknown object type: %d", type);
        return ReadResult::UnknownType;
    }
}

GameObject* GameObjectManager::LoadGameObject(DataStream& stream, int worldId, GameObject* parent)
{
    GameObject* object = nullptr;
    const ReadResult result =
        readObject(stream, Structs::RecordReader::kStreamEnd, worldId, parent, object);
    if (result == ReadResult::DoesNotFit)
        sys::println("GameObjectManager::LoadGameObject: the record at byte %d does not fit "
                     "the stream",
                     stream.Tell());
    return object;
}

GameObject* GameObjectManager::CreateGameObjectFromMetatype(int index, int worldId,
                                                            GameObject* parent)
{
    const Metatype* entry = metatype(index, "CreateGameObjectFromMetatype");
    if (!entry)
        return nullptr;
    BufferStream bytes(1, entry->size, m_metatypeData + entry->offset);
    DataStream stream(bytes, DataStream::ENDIAN_LITTLE);
    GameObject* object = nullptr;
    if (readObject(stream, entry->size, worldId, parent, object) == ReadResult::DoesNotFit)
        sys::println("GameObjectManager::CreateGameObjectFromMetatype: metatype %d does not fit "
                     "its %d bytes",
                     index, entry->size);
    if (object)
        object->SetMetatype(index);
    return object;
}

GameObject* GameObjectManager::SpawnGameObject(int index, int worldId, GameObject* parent)
{
    GameObject* object = CreateGameObjectFromMetatype(index, worldId, parent);
    if (object)
        Add(object);
    return object;
}

int GameObjectManager::Load(int res, int worldId)
{
    int size = 0;
    void* block = FileManager::s_mgr ? FileManager::s_mgr->_Load(res, &size) : nullptr;
    if (!block) {
        sys::println("GameObjectManager::Load: resource %d cannot be loaded", res);
        return -1;
    }
    BufferStream bytes(1, size, block);
    DataStream stream(bytes, DataStream::ENDIAN_LITTLE);
    int added = 0;
    const int count = size >= 4 ? stream.ReadInt() : 0;
    if (size < 4)
        sys::println("GameObjectManager::Load: resource %d holds no count", res);
    else if (count < 0)
        sys::println("GameObjectManager::Load: resource %d has count %d", res, count);
    for (int entry = 0; entry < count; ++entry) {
        const int at = stream.Tell();
        if (size - at < 4) {
            sys::println("GameObjectManager::Load: resource %d ends after %d of %d entries", res,
                         entry, count);
            break;
        }
        const int entrySize = stream.ReadInt();
        const int start = at + 4;
        if (entrySize < 0 || entrySize > size - start) {
            sys::println("GameObjectManager::Load: entry %d of resource %d has size %d at byte "
                         "%d; the list ends there",
                         entry, res, entrySize, at);
            break;
        }
        GameObject* object = nullptr;
        const ReadResult result = readObject(stream, entrySize, worldId, nullptr, object);
        if (result == ReadResult::DoesNotFit)
            sys::println("GameObjectManager::Load: entry %d of resource %d does not fit its %d "
                         "bytes",
                         entry, res, entrySize);
        if (object && object->IsNeedSave())
            m_savingManager.InitObjectInnerDataFromSaveFile(object);
        if (result == ReadResult::DoesNotFit || stream.Tell() != start + entrySize) {
            sys::println("WARNING: unused parameters were defined");
            stream.Seek(start + entrySize, 0);
        }
        if (!object)
            continue;
        Add(object);
        ++added;
        if (object->GetType() == kRoomType)
            m_rooms.push_back(object);
        else if (object->GetType() == kDoorType)
            m_doors.push_back(object);
    }
    FileManager::s_mgr->_Unload(block);
    return added;
}

// Attacks, quests, quest conditions and items: their systems build them (none yet).

Attack* GameObjectManager::LoadAttack(DataStream&)
{
    return nullptr;
}

Attack* GameObjectManager::CreateAttackObjectFromMetatype(int)
{
    return nullptr;
}

Quest* GameObjectManager::CreateQuestFromMetatype(int, int)
{
    return nullptr;
}

QuestCondition* GameObjectManager::CreateQuestConditionFromMetatype(Quest*, int, int)
{
    return nullptr;
}

bool GameObjectManager::CreateItemObjectFromMetatype(int, GameItem*)
{
    return false;
}

// ---- The list -------------------------------------------------------------------------------

GameObject* GameObjectManager::Remove(GameObject* object)
{
    if (object && object->GetType() == kRoomType)
        m_rooms.erase(std::remove(m_rooms.begin(), m_rooms.end(), object), m_rooms.end());
    else if (object && object->GetType() == kDoorType)
        m_doors.erase(std::remove(m_doors.begin(), m_doors.end(), object), m_doors.end());
    return GameObjectList::Remove(object);
}

void GameObjectManager::destroy(GameObject* object)
{
    // The world manager only names the hero: it must not keep naming a deleted one.
    if (m_worldManager && m_worldManager->GetMainCharacter() == object)
        m_worldManager->SetMainCharacter(nullptr);
    delete object;
}

void GameObjectManager::UpdateGameObjects(int dt)
{
    if (m_walking) {
        sys::println("GameObjectManager::UpdateGameObjects: called during its own walk; ignored");
        return;
    }
    m_walking = true;
    GameObject* object = m_head;
    while (object) {
        m_walkCurrentRemoved = false;
        // The life time is tested inline first: only an object whose life ran out may go.
        if (object->GetLifeTime() == 0 && object->NeedToDestroy()) {
            // Remove keeps m_walkResume right should the destructor take others along.
            m_walkResume = Remove(object);
            destroy(object);
        } else {
            m_walkCurrent = object;
            m_walkResume = nullptr;
            object->Update(dt);
            // Read after the update: objects it appended behind the tail are visited too.
            if (!m_walkCurrentRemoved)
                m_walkResume = GetNext(object);
            m_walkCurrent = nullptr;
        }
        object = m_walkResume;
    }
    m_walkResume = nullptr;
    m_walkCurrentRemoved = false;
    m_walking = false;
}

void GameObjectManager::RemoveWorldObjects(int worldId)
{
    GameObject* const hero = m_worldManager ? m_worldManager->GetMainCharacter() : nullptr;
    GameObject* object = m_head;
    while (object) {
        if (object->GetWorldId() != worldId || object == hero) {
            object = GetNext(object);
            continue;
        }
        GameObject* next = Remove(object);
        delete object;
        object = next;
    }
    m_rooms.clear();
    m_doors.clear();
}

GameObject* GameObjectManager::GetObjectRespawnedById(int id, GameObject* self) const
{
    if (id == kSelf)
        return self;
    if (id == kHero)
        return m_worldManager ? m_worldManager->GetMainCharacter() : nullptr;
    if (id <= kFirstSubChar && id >= kLastSubChar) {
        if (!self || !(self->GetFlags() & kFlagCharacter))
            return nullptr;
        const Character* character = self->AsCharacter();
        return character ? character->GetSubChar(kFirstSubChar - id) : nullptr;
    }
    return GetGameObjectByID(id);
}

void GameObjectManager::drawDebugBox()
{
    if (m_debugBoxHook)
        m_debugBoxHook();
}
