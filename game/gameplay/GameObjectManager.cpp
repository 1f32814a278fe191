/*
 * Turns binary resources into game objects, updates them and sweeps a moving box against them.
 * LoadMetatypes keeps a table of record templates that spawning reads by index, while Load builds
 * the objects of a whole resource; both ways meet in readObject, where the record's leading type
 * int picks the layout and the class. Objects that are added belong to the inherited list.
 * UpdateGameObjects shares its walk fields with that list's linking and unlinking, so objects may
 * come and go during an update. The metatypes must be loaded before one is spawned.
 */
#include "gameplay/GameObjectManager.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "gameplay/Structs.h"
#include "gameplay/WorldManager.h"
#include "gameplay/objects/Character.h"
#include "gameplay/objects/GameObject.h"
#include "gameplay/objects/JumpArea.h"
#include "gameplay/objects/MainCharacter.h"
#include "generic/core/SysLog.h"
#include "generic/io/BufferStream.h"
#include "generic/io/DataStream.h"
#include "generic/res/FileManager.h"

namespace {

// Flag an object must carry before GetObjectRespawnedById treats it as a Character.
constexpr int kFlagCharacter = 0x8000;

// Puts a little-endian int together byte by byte, so the address needs no alignment and the host's
// byte order does not matter. The shifts are done unsigned to keep a high top byte from
// overflowing. Bytes 01 02 00 00 give 513.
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

// Clear runs here and not just in the base destructor because Remove is virtual: by then the
// override that keeps m_rooms and m_doors in step would no longer be reached. The base's own Clear
// then finds an empty list.
GameObjectManager::~GameObjectManager()
{
    // The objects go while the manager is whole: their destructors may still look others up.
    Clear();
    releaseMetatypes();
}

// ---- Metatype table -------------------------------------------------------------------------

void GameObjectManager::releaseMetatypes()
{
    // Freeing null is allowed, so this also serves a manager that has loaded no table. The entries
    // go with the block because they are offsets into it.
    std::free(m_metatypeData);
    m_metatypeData = nullptr;
    m_metatypeDataSize = 0;
    m_metatypes.clear();
}

// Replaces the table. The result tells whether the resource was loaded and copied, not whether it
// was well formed: a bad count gives true with an empty table, and a bad entry gives true with the
// entries before it.
bool GameObjectManager::LoadMetatypes(int res)
{
    // The old table goes first, so after a failed load there are no metatypes rather than those of
    // the previous resource.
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
        // The size is compared with the bytes left, not added to the offset, so a huge value
        // cannot overflow. In a 20-byte table the first record starts at byte 8: a size of 12
        // fits, 13 ends the table.
        if (recordSize < 0 || recordSize > size - offset) {
            sys::println("GameObjectManager::LoadMetatypes: metatype %d of resource %d has size "
                         "%d at byte %d; the table ends there",
                         index, res, recordSize, offset - 4);
            break;
        }
        // Reading stops at the first bad entry instead of skipping it, so an index in this vector
        // is also the record's position in the resource.
        m_metatypes.push_back({offset, recordSize});
        offset += recordSize;
    }
    return true;
}

// Shared range check of the look-ups by index; `where` names the calling method in the log. The
// returned entry is valid until the table is loaded again or released.
const GameObjectManager::Metatype* GameObjectManager::metatype(int index, const char* where) const
{
    if (index < 0 || index >= GetMetatypeCount()) {
        sys::println("GameObjectManager::%s: metatype %d is outside the table of %d", where, index,
                     GetMetatypeCount());
        return nullptr;
    }
    return &m_metatypes[index];
}

// The pointer leads into the manager's own block and is not the caller's to free; the next
// LoadMetatypes makes it stale. For a bad index the size is set to 0.
const unsigned char* GameObjectManager::GetMetatypeRecord(int index, int* size) const
{
    const Metatype* entry = metatype(index, "GetMetatypeRecord");
    if (size)
        *size = entry ? entry->size : 0;
    return entry ? m_metatypeData + entry->offset : nullptr;
}

// Finds the metatypes whose record starts with the given type int. `out` is not bounded here, so
// the caller must provide enough room; a call with null just counts and can be used to size the
// array.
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

// Compares only the part before the first underscore, cut to kMaxMetatypePrefix, and takes the
// first record whose name begins with it. "orc_01" is looked up as "orc", so a stored "orc_boss"
// matches, and so does "orcish" if it comes earlier in the table.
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
        // Rejects a stored name shorter than the prefix, which covers negative lengths too, and
        // one that runs past the record. The memcmp below therefore stays inside the record.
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
    // The same name bounds as in GetMetatypeFromName: the length int sits at byte 8 and at most
    // size - 12 characters can follow. The pointer returned is to that length int, with the
    // characters four bytes further on.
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
    // The record type is the one that belongs to the kind, so the stream is read in that kind's
    // layout even though only the basic part reaches the object below.
    Record record;
    if (!record.Read(stream, size))
        return ReadResult::DoesNotFit;
    // The kinds of these records come later; until then each is a plain object of its type.
    GameObject* built = new GameObject(type, parent, *m_worldManager, worldId);
    // On refusal the object is deleted here and the caller's pointer stays null, so nobody is left
    // holding a half-loaded object.
    if (!built->Load(static_cast<const Structs::GameObjectBasic&>(record))) {
        delete built;
        return ReadResult::Refused;
    }
    object = built;
    return ReadResult::Built;
}

// The counterpart of buildPlain for fighting kinds: reads the kind's own record, then loads its
// Structs::Character part into a Character. Ownership passes to the caller only with the result
// Built.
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

// Builds one object from the record at the stream's position, without listing it. `object` is null
// unless the result is Built, and then the caller owns it. The position afterwards is not promised
// to be the record's end, which is why Load seeks by the entry size.
GameObjectManager::ReadResult GameObjectManager::readObject(DataStream& stream, int size,
                                                            int worldId, GameObject* parent,
                                                            GameObject*& object)
{
    object = nullptr;
    // The size is cut to what the stream still holds: at byte 60 of 100, a size of 64 becomes 40.
    // LoadGameObject relies on this when it passes kStreamEnd.
    const int left = stream.Size() - stream.Tell();
    if (size > left)
        size = left;
    if (size < 4)
        return ReadResult::DoesNotFit;
    // Peeked rather than read, because the type is also the first field of the record that is read
    // next.
    const int type = stream.Peek4();
    if (!m_worldManager) {
        sys::println("GameObjectManager::LoadGameObject: no world manager for an object of "
                     "type %d",
                     type);
        return ReadResult::Refused;
    }
    // Each type id selects both the record layout and the class built from it. A new kind needs
    // its own case here, otherwise its records end in the default branch.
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
    // Jump areas have a class of their own, which is given the full record; CollidAllObjects later
    // asks it for its jump mode.
    case 8: {
        Structs::JumpArea record;
        if (!record.Read(stream, size))
            return ReadResult::DoesNotFit;
        JumpArea* built = new JumpArea(type, parent, *m_worldManager, worldId);
        if (!built->Load(record)) {
            delete built;
            return ReadResult::Refused;
        }
        object = built;
        return ReadResult::Built;
    }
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
    // The hero gets its full record as well, rather than just the Character part that
    // buildCharacter passes on.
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
    // Nothing of the record has been read at this point; Load notices that from the stream
    // position and skips the entry.
    default:
        sys::println("Unknown object type: %d", type);
        return ReadResult::UnknownType;
    }
}

// Reads one object from a stream whose record size is not known and lets it use all the bytes
// left. The object is not added to the list: the caller owns it until it calls Add.
GameObject* GameObjectManager::LoadGameObject(DataStream& stream, int worldId, GameObject* parent)
{
    GameObject* object = nullptr;
    const ReadResult result =
        readObject(stream, Structs::RecordReader::kStreamEnd, worldId, parent, object);
    // Only this case is logged here, since readObject has already reported an unknown type or an
    // absent world manager.
    if (result == ReadResult::DoesNotFit)
        sys::println("GameObjectManager::LoadGameObject: the record at byte %d does not fit "
                     "the stream",
                     stream.Tell());
    return object;
}

// Builds an object from a table record and returns it unlisted, owned by the caller; null for a
// bad index or a record that gives no object.
GameObject* GameObjectManager::CreateGameObjectFromMetatype(int index, int worldId,
                                                            GameObject* parent)
{
    const Metatype* entry = metatype(index, "CreateGameObjectFromMetatype");
    if (!entry)
        return nullptr;
    // The stream covers this one record, so a read cannot run into the next metatype.
    BufferStream bytes(1, entry->size, m_metatypeData + entry->offset);
    DataStream stream(bytes, DataStream::ENDIAN_LITTLE);
    GameObject* object = nullptr;
    if (readObject(stream, entry->size, worldId, parent, object) == ReadResult::DoesNotFit)
        sys::println("GameObjectManager::CreateGameObjectFromMetatype: metatype %d does not fit "
                     "its %d bytes",
                     index, entry->size);
    // The object remembers its index; CollidAllObjects compares it when deciding on a push.
    if (object)
        object->SetMetatype(index);
    return object;
}

// Builds and lists in one step, so the list owns the object and the returned pointer must not be
// deleted. An object spawned during UpdateGameObjects lands at the tail and is updated in that
// same walk.
GameObject* GameObjectManager::SpawnGameObject(int index, int worldId, GameObject* parent)
{
    GameObject* object = CreateGameObjectFromMetatype(index, worldId, parent);
    if (object)
        Add(object);
    return object;
}

// Reads a count, then for each entry a size int and that many bytes of record, and adds what it
// can build. Returns the number of objects added, which may be below the count, or -1 when the
// resource cannot be loaded. A resource with no usable count gives 0.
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
        // A wrong size leaves no way to find the next entry, so the list ends here; objects added
        // so far stay.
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
        // Saved state is applied before the object is listed, so look-ups in the list do not meet
        // it with its initial values.
        if (object && object->IsNeedSave())
            m_savingManager.InitObjectInnerDataFromSaveFile(object);
        // The entry's size, not what the reader consumed, decides where the next entry starts. An
        // entry at byte 4 with size 40 has its record at 8, so reading goes on at 48 even if the
        // record used fewer bytes or its type is unknown.
        if (result == ReadResult::DoesNotFit || stream.Tell() != start + entrySize) {
            sys::println("WARNING: unused parameters were defined");
            stream.Seek(start + entrySize, 0);
        }
        if (!object)
            continue;
        Add(object);
        ++added;
        // Rooms and doors are also kept in vectors of plain pointers. These own nothing, and
        // Remove must take an object out of them before it can be deleted.
        if (object->GetType() == kRoomType)
            m_rooms.push_back(object);
        else if (object->GetType() == kDoorType)
            m_doors.push_back(object);
    }
    // Given back only after the last entry, since the stream was set up on this block.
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
    // The vectors are cleaned first, while the object is certainly alive to tell its type. Erasing
    // an object that is not in them changes nothing.
    if (object && object->GetType() == kRoomType)
        m_rooms.erase(std::remove(m_rooms.begin(), m_rooms.end(), object), m_rooms.end());
    else if (object && object->GetType() == kDoorType)
        m_doors.erase(std::remove(m_doors.begin(), m_doors.end(), object), m_doors.end());
    return GameObjectList::Remove(object);
}

// Expects an object that is already out of the list; it only clears the world manager's reference
// and deletes.
void GameObjectManager::destroy(GameObject* object)
{
    // The world manager only names the hero: it must not keep naming a deleted one.
    if (m_worldManager && m_worldManager->GetMainCharacter() == object)
        m_worldManager->SetMainCharacter(nullptr);
    delete object;
}

void GameObjectManager::UpdateGameObjects(int dt)
{
    // There is one set of walk fields, so a nested walk would overwrite the position of the outer
    // one.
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
            // From here Remove and link can tell that this object is being visited. In a list A,
            // B, C, if A's update removes A and then B, m_walkResume becomes B and then C, and the
            // walk goes on with C. After a removal the object may be deleted, so it is not touched
            // again below.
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
    // Reset so that adding or removing objects outside a walk does not act on a stale position.
    m_walkResume = nullptr;
    m_walkCurrentRemoved = false;
    m_walking = false;
}

// Deletes the objects of one world but spares the hero, even when the hero belongs to that world.
void GameObjectManager::RemoveWorldObjects(int worldId)
{
    GameObject* const hero = m_worldManager ? m_worldManager->GetMainCharacter() : nullptr;
    GameObject* object = m_head;
    while (object) {
        if (object->GetWorldId() != worldId || object == hero) {
            object = GetNext(object);
            continue;
        }
        // Remove returns the follower, which has to be taken before the object and its links are
        // deleted.
        GameObject* next = Remove(object);
        delete object;
        object = next;
    }
    m_rooms.clear();
    m_doors.clear();
}

// Resolves ids that may be special before trying the id table. The special values are tested first
// because the table finds nothing for negative ids.
GameObject* GameObjectManager::GetObjectRespawnedById(int id, GameObject* self) const
{
    if (id == kSelf)
        return self;
    if (id == kHero)
        return m_worldManager ? m_worldManager->GetMainCharacter() : nullptr;
    // The sub-character ids run downwards: kFirstSubChar is index 0, the id one below it index 1,
    // and so on to kLastSubChar. They mean something only relative to a `self` that is a
    // character.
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

// ---- Object collision sweep -----------------------------------------------------------------

namespace {

using vector3df = talvek::core::vector3d<float>;
using aabbox3df = talvek::core::aabbox3d<float>;

// The box an object reports, starting from the unit box so one that reports nothing has one.
aabbox3df boundsOf(GameObject* object)
{
    aabbox3df box(-1, -1, -1, 1, 1, 1);
    object->GetBoundingVolume(box);
    return box;
}

// position +- halfSize, ordered per axis so a negative half size still gives a box.
aabbox3df boxAround(const vector3df& position, const vector3df& halfSize)
{
    aabbox3df box(position - halfSize);
    box.addInternalPoint(position + halfSize);
    return box;
}

// `box` joined with itself moved by `move`.
aabbox3df sweptBox(const aabbox3df& box, const vector3df& move)
{
    // The result encloses start, end and everything between. A box from 0 to 2 on X moved by 5
    // becomes 0 to 7. For a diagonal move it also covers corners the box never passes through.
    aabbox3df swept = box;
    swept.addInternalBox(aabbox3df(box.MinEdge + move, box.MaxEdge + move));
    return swept;
}

bool finite(const vector3df& v)
{
    return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z);
}

}  // namespace

// The cheap axis-aligned test comes first; the oriented box is computed only for objects that ask
// for it and have passed that test.
bool GameObjectManager::ObjIntersectWithAABB(GameObject* obj, const aabbox3df& box)
{
    if (!obj || !boundsOf(obj).intersectsWithBox(box))
        return false;
    return obj->GetDrawObb() ? obj->GetOBB().intersectsWithAABBox(box) : true;
}

// Sweeps the mover's box along `move` and returns the first object in list order that stops it,
// which need not be the nearest. With `blocking` set, `move` is changed to a push-out or a slide;
// otherwise only its Y is cleared. `free` is set to false when the mover already overlaps the
// object and is not set to true here, so the caller initialises it. `depth` counts the method's
// own recursion.
GameObject* GameObjectManager::CollidAllObjects(GameObject* mover, const vector3df& position,
                                                const vector3df& halfSize, vector3df& move,
                                                bool blocking, bool& free, int depth)
{
    // Depths 0 and 1 do work and 2 returns at once, so a call makes at most one further pass.
    if (depth >= 2 || !mover)
        return nullptr;
    // Boxes made of NaN or infinities compare false everywhere and would push other objects
    // with a NaN speed: such a movement collides with nothing and is left as it is.
    if (!finite(position) || !finite(halfSize) || !finite(move)) {
        sys::println("CollidAllObjects: ignoring a non-finite movement of object %d\n",
                     mover->GetId());
        return nullptr;
    }
    const aabbox3df current = boxAround(position, halfSize);
    const aabbox3df swept = sweptBox(current, move);
    MainCharacter* hero =
        mover->GetType() == GameObject::kTypeHero ? mover->AsMainCharacter() : nullptr;
    const bool isHero = mover->GetType() == GameObject::kTypeHero;

    GameObject* found = nullptr;
    for (GameObject* o = GetHead(); o; o = GetNext(o)) {
        const int flags = o->GetFlags();
        // The box test, cheapest to fail, before the mover's questions.
        if (o == mover || !(flags & GameObject::FLAG_ACTIVE) ||
            !(flags & (GameObject::FLAG_SOLID | GameObject::FLAG_COLLISION_CANDIDATE)) ||
            !ObjIntersectWithAABB(o, swept) || mover->IsSubObj(o) || !mover->ShouldCollide(o))
            continue;
        // Marked before the pass tests, so an object the hero may walk through counts as touched
        // too.
        if (isHero)
            o->SetTouchedByHero(true);
        const int passArea = GameObject::FLAG_PASS_AREA | GameObject::FLAG_COLLISION_CANDIDATE;
        // Only the hero in a blocking sweep can pass through something, and only if the object has
        // both flags. In all other cases the first hit ends the search.
        if (!blocking || !isHero || (flags & passArea) != passArea) {
            found = o;
            break;
        }
        JumpArea* jump = o->GetType() == 8 ? o->AsJumpArea() : nullptr;
        const int mode = jump ? jump->GetJumpMode() : 0;
        // Apart from kModeAlwaysPass, the lowest bit of the mode decides: an odd mode stops a hero
        // whose OnHorse() is true, an even mode one for whom it is false. The others go on to the
        // tests below.
        if (o->GetType() == 8 && mode != JumpArea::kModeAlwaysPass &&
            mover->OnHorse() == ((mode & 1) != 0)) {
            found = o;
            break;
        }
        if (hero) {
            hero->SetContactObject(o->GetId());
            // An object without an id does not replace the last contact, so that keeps naming the
            // latest one that can be looked up.
            if (o->GetId() != -1)
                hero->SetLastContactObject(o->GetId());
        }
        const int passBit =
            o->GetType() == 8 ? GameObject::FLAG_PASS_JUMP : GameObject::FLAG_PASS_ORDINARY;
        // A solid object stops the hero even with the pass flag set. If neither condition holds,
        // the hero passes and the search goes on with the next object.
        if ((flags & GameObject::FLAG_SOLID) || !(mover->GetFlags() & passBit)) {
            found = o;
            break;
        }
    }
    if (!found)
        return nullptr;

    const int pushLevel = mover->GetPushLevel();
    // A level of 0 or more pushes objects of the same or a higher level: a mover of level 2 pushes
    // levels 2 and 3 but not 1. A negative level does not push, except for metatype 186.
    if ((pushLevel >= 0 && pushLevel <= found->GetPushLevel()) || mover->GetMetatype() == 186) {
        vector3df direction = found->GetRealPosition() - mover->GetRealPosition();
        // The push stays horizontal, so a difference in height neither lifts the object nor
        // presses it down.
        direction.Y = 0;
        direction.normalize();
        // In double: a huge move's squared length overflows a float.
        const double length =
            std::sqrt(double(move.X) * move.X + double(move.Y) * move.Y + double(move.Z) * move.Z);
        // The speed follows the length of the move but is at least 30: a move of length 5 pushes
        // with 30, one of length 50 with 50. The upper bound keeps the cast to float finite.
        const double speed = std::min(std::max(length, 30.0), double(FLT_MAX));
        found->SetForceSpeed(direction * float(speed));
    }

    if (!blocking) {
        move.Y = 0;
        return found;
    }

    // The boxes overlap before any movement, so shortening the move would not part them; the found
    // object's response picks a way out instead. With a response other than 1 or 2, and a mover
    // that is not a box, the move is left as it is.
    if (ObjIntersectWithAABB(found, current)) {
        free = false;
        const int response = found->GetCollisionResponse();
        if (response == 1 || mover->GetType() == GameObject::kTypeBox) {
            vector3df out = mover->GetRealPosition() - found->GetRealPosition();
            out.normalize();
            // Ten units away from the object's centre and one up. A mover standing 5 units along X
            // at the same height gets the move (10, 1, 0).
            move.set(10 * out.X, 1, 10 * out.Z);
        } else if (response == 2) {
            vector3df facing = found->GetDirection();
            facing.normalize();
            move = facing * 10.0f;
        }
        return found;
    }

    // Each axis is tried alone from the starting box, and those that hit are zeroed, so the mover
    // slides along the obstacle. If only X hits, a move of (5, 0, 3) becomes (0, 0, 3).
    const aabbox3df bounds = boundsOf(found);
    const vector3df axisMoves[3] = {vector3df(move.X, 0, 0), vector3df(0, move.Y, 0),
                                    vector3df(0, 0, move.Z)};
    float* components[3] = {&move.X, &move.Y, &move.Z};
    for (int axis = 0; axis < 3; ++axis) {
        if (sweptBox(current, axisMoves[axis]).intersectsWithBox(bounds))
            *components[axis] = 0;
    }
    // The shortened move may still run into another object, so it is swept once more. That pass
    // can change `move` and `free`, but its result is dropped: the caller gets the object found
    // first.
    CollidAllObjects(mover, position, halfSize, move, true, free, depth + 1);
    return found;
}
