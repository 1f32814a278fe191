// An intrusive list of game objects with an id table. The links live in the objects (a
// previous, a next and an id-chain pointer each), so an object is in at most one list. The id
// table has kIdBuckets chains, an object of id i in chain i mod kIdBuckets, newest first; objects
// with negative ids are listed but never entered. Several objects of one id may be listed: the one
// added first is the one the id finds, and removing it lets the next of that id be found.
//
// The list owns its objects: Clear and the destructor delete every listed object. Remove only
// unlinks. Removing objects (any of them, the current one included) while a walk of
// GameObjectManager::UpdateGameObjects runs is safe. Renderer thread only.
#pragma once

class GameObject;
class IterationCondition;

// Called on objects by ForEach and ForEachIf; the int is not interpreted and is always 0.
class ForEachFunction {
public:
    virtual ~ForEachFunction();
    virtual void operator()(GameObject& object, int unused) = 0;
};

class GameObjectList {
public:
    // A chapter's worlds hold up to a few thousand objects: with 32 chains a look-up walked
    // dozens of objects (a cache miss each), with 1,024 it mostly finds its object first.
    static constexpr int kIdBuckets = 1024;
    // Room in s_gameObjectsFound, the shared result of the random look-ups.
    static constexpr int kMaxFound = 256;
    static GameObject* s_gameObjectsFound[kMaxFound];

    GameObjectList();
    // Deletes every object still listed.
    virtual ~GameObjectList();
    GameObjectList(const GameObjectList&) = delete;
    GameObjectList& operator=(const GameObjectList&) = delete;

    // Appends at the tail and enters the id. Null, or an object already in a list, is ignored.
    virtual void Add(GameObject* object);
    // Unlinks the object and takes its id out of the table; returns the object that followed
    // it. An object that is not in this list is left alone (null).
    virtual GameObject* Remove(GameObject* object);

    // Links `object` behind `after` (a listed object) and enters its id; the tail moves when
    // `after` was the tail. A null `after` links into an empty list only; an object already
    // listed is ignored.
    void InsertAfter(GameObject* object, GameObject* after);
    // Deletes every object, head to tail, and empties the list.
    void Clear();
    // Counted by walking the list.
    int Size() const;
    GameObject* GetHead() const { return m_head; }
    GameObject* GetTail() const { return m_tail; }
    // The object behind a listed object, null at the tail.
    static GameObject* GetNext(const GameObject* object);

    // The first object in list order that respects the condition; a null condition: the head.
    GameObject* GetFirst(const IterationCondition* condition) const;
    // Stores the respecting objects in list order into `out` (when not null; room for `max`) and
    // counts them into `count`. False when `max` were found and more remain, true otherwise. A
    // null condition takes every object; a `max` of 0 or less stores nothing.
    bool FillList(const IterationCondition* condition, int max, GameObject** out, int& count) const;
    // Calls the function on every object (or every respecting one) in list order. The function
    // must not remove objects other than the one it is given.
    void ForEach(ForEachFunction& function);
    void ForEachIf(ForEachFunction& function, const IterationCondition* condition);

    // The id table: the first added object of the id; null for negative or unknown ids.
    GameObject* GetGameObjectByID(int id) const;
    // Null names and prefixes find nothing.
    GameObject* GetGameObjectByName(const char* name) const;
    GameObject* GetGameObjectByPrefix(const char* prefix) const;
    GameObject* GetGameObjectByType(int type) const;
    // One of the first kMaxFound objects of the prefix (in list order), chosen by
    // lrand48() % count; null when there is none. Fills s_gameObjectsFound.
    GameObject* GetRandomGameObjectByPrefix(const char* prefix) const;

protected:
    GameObject* m_head = nullptr;
    GameObject* m_tail = nullptr;
    GameObject* m_idTable[kIdBuckets] = {};

    // The update walk of the derived manager: the object being visited and, once it has been
    // removed, the object the walk goes on with (kept right by Remove and Clear).
    GameObject* m_walkCurrent = nullptr;
    GameObject* m_walkResume = nullptr;
    bool m_walkCurrentRemoved = false;

private:
    void link(GameObject* object, GameObject* after);
    void enterId(GameObject* object);
    void removeId(GameObject* object);
    bool isListed(const GameObject* object) const;
};
