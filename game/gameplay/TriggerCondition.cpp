/*
 * Tests the statuses of several other objects against one comparison, and builds such tests from
 * the kind, value and id text a script gives. CreateTriggerCondition turns the text into ints
 * through ParseTriggerIds and picks the class and comparison. IsTriggered then walks the copied
 * ids, fetches each status and hands its low byte to IsTargetStatusCheckPassed. The verdict is
 * worked out afresh on every call, so an object that changes back also changes the answer.
 */
#include "gameplay/TriggerCondition.h"

#include <climits>
#include <cstdint>

#include "gameplay/GameObjectManager.h"
#include "gameplay/ObjectDataSavingManager.h"
#include "gameplay/WorldManager.h"
#include "gameplay/objects/GameObject.h"

namespace {

GameObjectManager* objectsOf(GameObject* self)
{
    return self ? self->GetWorldManager().GetGameObjectManager() : nullptr;
}

// The object an id names from `self`; null when none.
const GameObject* liveObject(int id, GameObject* self)
{
    GameObjectManager* objects = objectsOf(self);
    return objects ? objects->GetObjectRespawnedById(id, self) : nullptr;
}

// The saved status word of an id; false when there is no saved state to read it from.
bool savedStatus(int id, GameObject* self, int& status)
{
    const GameObjectManager* objects = objectsOf(self);
    status = objects ? objects->GetSavingManager().GetObjectStatus(id) : 0;
    return objects != nullptr;
}

// The status proper: the low byte, signed.
int statusByte(int word)
{
    // Higher bits of the word never reach the comparison, and 0x80 upwards turns negative: 0x01FF
    // gives -1, 0x0105 gives 5.
    return static_cast<int8_t>(static_cast<uint8_t>(word & 0xFF));
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

TriggerCondition::~TriggerCondition() = default;

CheckObjectStatusCondition::CheckObjectStatusCondition(int value, int checkFunction)
    : m_checkFunction(checkFunction), m_value(value)
{
}

bool CheckObjectStatusCondition::IsTargetStatusCheckPassed(int status) const
{
    switch (m_checkFunction) {
    case kEqual:
        return status == m_value;
    case kGreater:
        return status > m_value;
    case kLess:
        return status < m_value;
    case kAtMost:
        return status <= m_value;
    case kAtLeast:
        return status >= m_value;
    default:
        return false;
    }
}

CheckMultiObjectStatusCondition::CheckMultiObjectStatusCondition(int count, int value,
                                                                 const int* ids, int checkFunction)
    : CheckObjectStatusCondition(value, checkFunction)
{
    if (!ids || count <= 0)
        return;
    // The ids are copied, so the caller's array may be a local, as it is in
    // CreateTriggerCondition.
    m_count = count < kMaxIds ? count : kMaxIds;
    for (int i = 0; i < m_count; ++i)
        m_ids[i] = ids[i];
}

bool CheckMultiObjectStatusCondition::IsTriggered(GameObject* self)
{
    int failures = 0;
    for (int i = 0; i < m_count; ++i) {
        const int id = m_ids[i];
        bool known;
        int status = 0;
        if (id < 0) {
            const GameObject* object = liveObject(id, self);
            known = object != nullptr;
            if (known)
                status = statusByte(object->GetStatus());
        } else {
            int word;
            known = savedStatus(id, self, word);
            status = statusByte(word);
        }
        // Without the `known` test, an object that was not found would count as status 0 and could
        // pass a check such as "equal to 0".
        if (known && IsTargetStatusCheckPassed(status))
            continue;
        // With a check number, m_count - m_checkNum failures are tolerated: 5 ids and a check
        // number of 3 allow 2, and the third failure returns false.
        if (m_checkNum == kAll)
            return false;
        // In 64 bits: a check number far below zero must not wrap the allowance.
        if (++failures > std::int64_t{m_count} - m_checkNum)
            return false;
    }
    return true;
}

bool CheckMultiObjectStatusOrderedCondition::IsTriggered(GameObject* self)
{
    int previousTime = 0;
    for (int i = 0; i < m_count; ++i) {
        const GameObject* object = liveObject(m_ids[i], self);
        if (!object || !IsTargetStatusCheckPassed(statusByte(object->GetStatus())))
            return false;
        const int time = object->GetStatusTime();
        // Equal times pass: 10, 10, 12 is in order, while 10, 12, 11 fails at the third object.
        // The first object has nothing to be compared with.
        if (i > 0 && time < previousTime)
            return false;
        previousTime = time;
    }
    return true;
}

int ParseTriggerIds(const char* text, int* ids, int capacity)
{
    if (!text || !ids)
        return 0;
    int count = 0;
    const char* p = text;
    while (count < capacity) {
        const bool negative = *p == '-';
        const char* digits = negative ? p + 1 : p;
        if (!isDigit(*digits))
            break;
        // Saturates instead of overflowing: an id past the int range names no object anyway.
        std::int64_t magnitude = 0;
        for (p = digits; isDigit(*p); ++p) {
            // Once past the int range the value stops growing but the digits are still consumed,
            // so `p` ends on the separator and the next id is read correctly.
            if (magnitude <= std::int64_t{INT_MAX} + 1)
                magnitude = magnitude * 10 + (*p - '0');
        }
        std::int64_t value = negative ? -magnitude : magnitude;
        if (value > INT_MAX)
            value = INT_MAX;
        if (value < INT_MIN)
            value = INT_MIN;
        ids[count++] = static_cast<int>(value);
        if (*p != ',')
            break;
        // A trailing comma adds nothing: "3,-1," gives 3 and -1. A space after a comma ends the
        // list.
        ++p;
    }
    return count;
}

TriggerCondition* CreateTriggerCondition(int kind, int value, const char* ids)
{
    int list[CheckMultiObjectStatusCondition::kMaxIds];
    const int count = ParseTriggerIds(ids, list, CheckMultiObjectStatusCondition::kMaxIds);
    // Both mappings rely on the order of StatusCheckFunc: kind 7 becomes 3 (kLess) in order, kind
    // 2 the same check without order.
    if (kind >= 5 && kind <= 9)
        return new CheckMultiObjectStatusOrderedCondition(count, value, list, kind - 5 + 1);
    const int check = kind >= 0 && kind <= 4 ? kind + 1 : CheckObjectStatusCondition::kNever;
    return new CheckMultiObjectStatusCondition(count, value, list, check);
}
