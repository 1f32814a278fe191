// Every game object of the loaded worlds of a chapter, in one list owned by the world manager's
// object manager. It builds objects from object-list resources and from the metatype table
// (resource 4076), choosing the class by the record's type id; updates them once per frame and
// deletes those that ask to be destroyed; removes the objects of an unloaded world (never the
// hero); and resolves the script's relative object ids. It embeds the saved state of the
// chapter's objects.
//
// Resources are untrusted: a metatype table or object list that ends early or holds impossible
// sizes is used up to the last sound entry, with one log line; a record whose reader does not
// end exactly at the entry's size is realigned to it ("WARNING: unused parameters were
// defined"), so one bad record never shifts the next. Metatype indices outside the table give
// null or -1 and a line.
//
// Owns its objects (the list deletes them) and a copy of the metatype bytes. Renderer thread
// only.
#pragma once

#include <functional>
#include <vector>

#include "gameplay/GameObjectList.h"
#include "gameplay/ObjectDataSavingManager.h"
#include "talvek/core/aabbox3d.h"
#include "talvek/core/vector3d.h"

class Attack;
class DataStream;
class GameItem;
class Quest;
class QuestCondition;
class WorldManager;

class GameObjectManager : public GameObjectList {
public:
    static constexpr int kMetatypeResource = 4076;
    // Longest name part (before the first '_') compared by GetMetatypeFromName.
    static constexpr int kMaxMetatypePrefix = 128;
    // Type ids kept in the room and door lists.
    static constexpr int kRoomType = 22;
    static constexpr int kDoorType = 23;
    // Relative ids of GetObjectRespawnedById.
    static constexpr int kSelf = -1;
    static constexpr int kHero = -2;
    static constexpr int kFirstSubChar = -3;
    static constexpr int kLastSubChar = -10;

    // The world manager is the owner, handed to every object built; it may be null only for a
    // manager that builds no objects.
    explicit GameObjectManager(WorldManager* worldManager);
    ~GameObjectManager() override;

    // Loads and indexes the metatype table, replacing any previous one. False (logged) when the
    // resource cannot be loaded; a table that ends early keeps the entries before the fault.
    bool LoadMetatypes(int res);
    // Builds every object of one object-list resource for a world and adds it to the list.
    // Returns the number of objects added; -1 when the resource cannot be loaded.
    int Load(int res, int worldId);
    // Reads one record from the stream (its first int, the type id, peeked) and builds the object
    // of that type; not yet in the list. Null for unknown type ids ("Unknown object type: %d")
    // and for records that do not fit their bytes.
    GameObject* LoadGameObject(DataStream& stream, int worldId, GameObject* parent);
    // LoadGameObject over the metatype's record, then the object keeps the metatype index.
    GameObject* CreateGameObjectFromMetatype(int metatype, int worldId, GameObject* parent);
    // The same, then the object is added to the list.
    GameObject* SpawnGameObject(int metatype, int worldId, GameObject* parent);

    // Attacks, quests, quest conditions and items are built by the combat, quest and item
    // systems, which do not exist yet: these make nothing (null, false).
    Attack* LoadAttack(DataStream& stream);
    Attack* CreateAttackObjectFromMetatype(int metatype);
    Quest* CreateQuestFromMetatype(int questIndex, int metatype);
    QuestCondition* CreateQuestConditionFromMetatype(Quest* quest, int conditionIndex,
                                                     int metatype);
    bool CreateItemObjectFromMetatype(int metatype, GameItem* item);

    int GetMetatypeCount() const { return static_cast<int>(m_metatypes.size()); }
    // The bytes of a metatype's record and their number; null (and 0) with a line for an index
    // outside the table.
    const unsigned char* GetMetatypeRecord(int metatype, int* size) const;
    // The number of metatypes whose record begins with the type id; with `out` not null their
    // indices too, in increasing order (`out` must have room for them all).
    int GetMetatypeListByType(int type, int* out) const;
    // The first metatype (in table order, type -1 skipped) whose name begins with the part of
    // `name` before its first '_' (at most kMaxMetatypePrefix characters), case sensitive; -1
    // when none or for a null name.
    int GetMetatypeFromName(const char* name) const;
    // The address behind the record's type and id, where its name (int length, then the
    // characters) begins. Null with a line for an index outside the table or a record whose
    // name does not lie inside it.
    const char* GetMetatypeName(int metatype) const;

    // Also forgets the object in the room and door lists.
    GameObject* Remove(GameObject* object) override;

    // The per-frame walk: in list order, an object that asks to be destroyed is removed and
    // deleted (the world manager no longer names it as the hero), every other one updated;
    // objects added during the walk are updated in it.
    void UpdateGameObjects(int dt);
    void Update(int dt) { UpdateGameObjects(dt); }
    // Removes and deletes the objects of a world, except the world manager's main character;
    // then empties the room and door lists.
    void RemoveWorldObjects(int worldId);
    // The first object respecting the condition; a null condition gives the head.
    GameObject* GetObject(const IterationCondition* condition) const { return GetFirst(condition); }
    // A script object id: -1 `self`, -2 the hero, -3 to -10 the sub-characters 0 to 7 of `self`
    // when it is a character, any other value the object of that id. Null when there is none.
    GameObject* GetObjectRespawnedById(int id, GameObject* self) const;

    ObjectDataSavingManager& GetSavingManager() { return m_savingManager; }
    const ObjectDataSavingManager& GetSavingManager() const { return m_savingManager; }
    WorldManager* GetWorldManager() const { return m_worldManager; }
    const std::vector<GameObject*>& GetRoomList() const { return m_rooms; }
    const std::vector<GameObject*>& GetDoorList() const { return m_doors; }

    // Whether the object's box (the unit box when it reports none) overlaps `box`, inclusive on
    // every axis; for an object drawn with its oriented box, that box decides.
    bool ObjIntersectWithAABB(GameObject* obj, const talvek::core::aabbox3d<float>& box);
    // Sweeps the mover's box (position +- halfSize) along `move` and returns the first solid
    // object in its way, or null. The object is pushed when the mover's push level allows it;
    // the hero records the pass-through areas he walks through as his contact object. Without
    // `blocking` only the vertical movement is cancelled. With it, a mover already overlapping
    // the object gets `free` false and is pushed out by the object's collision response;
    // otherwise the blocked axes of `move` are zeroed and the corrected move checked once more.
    // Callers pass depth 0. A non-finite position, size or move collides with nothing.
    GameObject* CollidAllObjects(GameObject* mover, const talvek::core::vector3d<float>& position,
                                 const talvek::core::vector3d<float>& halfSize,
                                 talvek::core::vector3d<float>& move, bool blocking, bool& free,
                                 int depth);

    // The game draws no debug boxes; a tool that wants them sets a hook (none by default).
    void drawDebugBox();
    void SetDebugBoxHook(std::function<void()> hook) { m_debugBoxHook = std::move(hook); }

private:
    struct Metatype {
        int offset;  // of the record's first byte in the table's bytes
        int size;
    };

    enum class ReadResult;

    void releaseMetatypes();
    // Null (logged) for an index outside the table.
    const Metatype* metatype(int index, const char* where) const;
    // Reads at most `size` bytes of record from the stream's position and builds its object.
    ReadResult readObject(DataStream& stream, int size, int worldId, GameObject* parent,
                          GameObject*& object);
    // Deletes an object that has left the list; the world manager forgets it as its hero.
    void destroy(GameObject* object);
    template <class Record>
    ReadResult buildPlain(DataStream& stream, int size, int type, int worldId, GameObject* parent,
                          GameObject*& object);
    template <class Record>
    ReadResult buildCharacter(DataStream& stream, int size, int type, int worldId,
                              GameObject* parent, GameObject*& object);

    WorldManager* m_worldManager;
    unsigned char* m_metatypeData = nullptr;
    int m_metatypeDataSize = 0;
    std::vector<Metatype> m_metatypes;
    ObjectDataSavingManager m_savingManager;
    std::vector<GameObject*> m_rooms;
    std::vector<GameObject*> m_doors;
    std::function<void()> m_debugBoxHook;
    bool m_walking = false;
};
