/*
 * Keeps game objects in a doubly linked list and, for ids of 0 and up, in hash chains, both
 * threaded through the objects themselves. Objects come in through InsertAfter and leave through
 * Remove, and each updates list and chain together. Both also adjust the walk fields, so that a
 * derived class can go through the list while objects come and go. Searches by name, prefix or
 * type run GetFirst with a condition, in list order.
 */
#include "gameplay/GameObjectList.h"

#include <cstdlib>

#include "gameplay/IterationCondition.h"
#include "gameplay/objects/GameObject.h"

// One buffer for all lists: the next random look-up, on whichever list, overwrites it.
GameObject* GameObjectList::s_gameObjectsFound[GameObjectList::kMaxFound];

ForEachFunction::~ForEachFunction() = default;

GameObjectList::GameObjectList() = default;

GameObjectList::~GameObjectList()
{
    Clear();
}

namespace {

// The id must not be negative, since % would then give a negative index. Id 1030 goes to chain 6,
// which it shares with id 6.
int bucketOf(int id)
{
    return id % GameObjectList::kIdBuckets;
}

}  // namespace

bool GameObjectList::isListed(const GameObject* object) const
{
    if (object->m_listPrev)
        return object->m_listPrev->m_listNext == object;
    return m_head == object;
}

void GameObjectList::link(GameObject* object, GameObject* after)
{
    object->m_listPrev = after;
    if (after) {
        object->m_listNext = after->m_listNext;
        after->m_listNext = object;
    } else {
        object->m_listNext = m_head;
        m_head = object;
    }
    if (object->m_listNext) {
        object->m_listNext->m_listPrev = object;
    } else {
        m_tail = object;
        // The walk's current object left from the tail: what is appended now comes after it.
        if (m_walkCurrentRemoved && !m_walkResume)
            m_walkResume = object;
    }
}

void GameObjectList::enterId(GameObject* object)
{
    object->m_hashNext = nullptr;
    const int id = object->GetId();
    if (id < 0)
        return;
    GameObject*& head = m_idTable[bucketOf(id)];
    // Newest first, except behind the objects already listed under the same id: the first one
    // added keeps answering for the id.
    GameObject* lastSame = nullptr;
    // The whole chain is walked because the last object of the same id is wanted: with A and B
    // listed under id 5, a new C goes behind B, and A still answers.
    for (GameObject* chained = head; chained; chained = chained->m_hashNext)
        if (chained->GetId() == id)
            lastSame = chained;
    if (lastSame) {
        object->m_hashNext = lastSame->m_hashNext;
        lastSame->m_hashNext = object;
    } else {
        object->m_hashNext = head;
        head = object;
    }
}

void GameObjectList::removeId(GameObject* object)
{
    const int id = object->GetId();
    // Walks the links rather than the objects, so that the chain's head is unhooked in the same
    // way as a later object.
    const auto unchain = [object](GameObject*& head) {
        for (GameObject** link = &head; *link; link = &(*link)->m_hashNext) {
            if (*link == object) {
                *link = object->m_hashNext;
                return true;
            }
        }
        return false;
    };
    bool found = id >= 0 && unchain(m_idTable[bucketOf(id)]);
    // An id changed since the object was entered: it may sit in any chain.
    for (int bucket = 0; !found && bucket < kIdBuckets; ++bucket)
        found = unchain(m_idTable[bucket]);
    object->m_hashNext = nullptr;
}

void GameObjectList::Add(GameObject* object)
{
    InsertAfter(object, m_tail);
}

void GameObjectList::InsertAfter(GameObject* object, GameObject* after)
{
    // The head test catches an object that is alone in the list, whose two links are both null.
    if (!object || object == after || object->m_listPrev || object->m_listNext || m_head == object)
        return;
    if (after && !isListed(after))
        return;
    if (!after && m_tail)
        return;
    link(object, after);
    enterId(object);
}

GameObject* GameObjectList::Remove(GameObject* object)
{
    if (!object || !isListed(object))
        return nullptr;
    GameObject* next = object->m_listNext;
    if (object->m_listPrev)
        object->m_listPrev->m_listNext = next;
    else
        m_head = next;
    if (next)
        next->m_listPrev = object->m_listPrev;
    else
        m_tail = object->m_listPrev;
    // Cleared links let InsertAfter accept the object again later.
    object->m_listPrev = nullptr;
    object->m_listNext = nullptr;
    removeId(object);
    // The walk is told where to go on. Once its current object is gone, m_walkResume names the
    // follower, and if that follower is removed too, it moves on by one.
    if (object == m_walkCurrent) {
        m_walkCurrentRemoved = true;
        m_walkResume = next;
        m_walkCurrent = nullptr;
    } else if (object == m_walkResume) {
        m_walkResume = next;
    }
    return next;
}

void GameObjectList::Clear()
{
    // Each object leaves the list before it is deleted, so that a destructor looking up other
    // objects sees a consistent list.
    while (GameObject* object = m_head) {
        Remove(object);
        delete object;
    }
}

int GameObjectList::Size() const
{
    int count = 0;
    for (const GameObject* object = m_head; object; object = object->m_listNext)
        ++count;
    return count;
}

GameObject* GameObjectList::GetNext(const GameObject* object)
{
    return object ? object->m_listNext : nullptr;
}

GameObject* GameObjectList::GetFirst(const IterationCondition* condition) const
{
    if (!condition)
        return m_head;
    for (GameObject* object = m_head; object; object = object->m_listNext)
        if (condition->IsRespected(*object, 0))
            return object;
    return nullptr;
}

bool GameObjectList::FillList(const IterationCondition* condition, int max, GameObject** out,
                              int& count) const
{
    count = 0;
    for (GameObject* object = m_head; object; object = object->m_listNext) {
        // The condition is tested before the limit, so false is returned only when a further match
        // really exists. With three matches and a max of 2, count ends at 2 and the result is
        // false.
        if (condition && !condition->IsRespected(*object, 0))
            continue;
        if (count >= max)
            return false;
        if (out)
            out[count] = object;
        ++count;
    }
    return true;
}

void GameObjectList::ForEach(ForEachFunction& function)
{
    ForEachIf(function, nullptr);
}

void GameObjectList::ForEachIf(ForEachFunction& function, const IterationCondition* condition)
{
    GameObject* object = m_head;
    while (object) {
        // Taken first: the function may remove the object it is given.
        GameObject* next = object->m_listNext;
        if (!condition || condition->IsRespected(*object, 0))
            function(*object, 0);
        object = next;
    }
}

GameObject* GameObjectList::GetGameObjectByID(int id) const
{
    if (id < 0)
        return nullptr;
    // Ids that differ by a multiple of kIdBuckets share a chain, so each id is compared.
    for (GameObject* object = m_idTable[bucketOf(id)]; object; object = object->m_hashNext)
        if (object->GetId() == id)
            return object;
    return nullptr;
}

GameObject* GameObjectList::GetGameObjectByName(const char* name) const
{
    if (!name)
        return nullptr;
    const IterationConditionName condition(name);
    return GetFirst(&condition);
}

GameObject* GameObjectList::GetGameObjectByPrefix(const char* prefix) const
{
    if (!prefix)
        return nullptr;
    const IterationConditionPrefix condition(prefix);
    return GetFirst(&condition);
}

GameObject* GameObjectList::GetGameObjectByType(int type) const
{
    const IterationConditionType condition(type);
    return GetFirst(&condition);
}

GameObject* GameObjectList::GetRandomGameObjectByPrefix(const char* prefix) const
{
    if (!prefix)
        return nullptr;
    const IterationConditionPrefix condition(prefix);
    int count = 0;
    // The result is ignored on purpose: with more than kMaxFound matches the choice is made among
    // those stored.
    FillList(&condition, kMaxFound, s_gameObjectsFound, count);
    if (count == 0)
        return nullptr;
    // Count is at least 1 here, so the division is defined. With 3 matches, a random 10 picks
    // index 1.
    return s_gameObjectsFound[lrand48() % count];
}
