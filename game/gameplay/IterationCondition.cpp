/*
 * Answers, for one object at a time, whether it passes a test on its type, metatype, name, flags,
 * world or fitness as a target. The simple tests compare a stored value with what the object
 * reports at that moment, so the answer can change as the object does. The And and Or forms keep
 * pointers to other conditions and ask them in the order they were added, stopping as soon as the
 * result is settled; being conditions themselves, they can be nested.
 */
#include "gameplay/IterationCondition.h"

#include <cstring>
#include <strings.h>

#include "gameplay/objects/Character.h"
#include "gameplay/objects/GameObject.h"
#include "generic/core/SysLog.h"

namespace {

constexpr int kFlagVisible = 0x2;
constexpr int kFlagCharacter = 0x8000;
constexpr int kFactions = 0x10000 | 0x20000;
constexpr int kFlagInvulnerable = 0x80000;

}  // namespace

IterationCondition::~IterationCondition() = default;

bool IterationConditionType::IsRespected(GameObject& object, int) const
{
    return object.GetType() == m_type;
}

bool IterationConditionNotType::IsRespected(GameObject& object, int) const
{
    return object.GetType() != m_type;
}

bool IterationConditionMetatype::IsRespected(GameObject& object, int) const
{
    return object.GetMetatype() == m_metatype;
}

bool IterationConditionMetatypes::IsRespected(GameObject& object, int) const
{
    if (!m_metatypes || m_count <= 0)
        return false;
    const int metatype = object.GetMetatype();
    for (int i = 0; i < m_count; ++i)
        if (m_metatypes[i] == metatype)
            return true;
    return false;
}

void IterationConditionPrefix::SetPrefix(const char* prefix)
{
    m_prefix = prefix;
    // Measured once here: if the caller's text changes length afterwards, SetPrefix has to be
    // called again.
    m_length = prefix ? static_cast<int>(std::strlen(prefix)) : 0;
}

bool IterationConditionPrefix::IsRespected(GameObject& object, int) const
{
    const char* name = object.GetName();
    // Only the first m_length characters count, so "door" accepts "Door_12". With length 0 nothing
    // is compared and the result is 0, a match.
    return m_prefix && name && strncasecmp(name, m_prefix, m_length) == 0;
}

bool IterationConditionName::IsRespected(GameObject& object, int) const
{
    const char* name = object.GetName();
    return m_name && name && std::strcmp(name, m_name) == 0;
}

bool IterationConditionFlag::IsRespected(GameObject& object, int) const
{
    return (object.GetFlags() & m_mask) != 0;
}

bool IterationConditionInitialFlag::IsRespected(GameObject& object, int) const
{
    return (object.GetRecordFlags() & m_mask) != 0;
}

bool IterationConditionMarkerName::IsRespected(GameObject&, int) const
{
    return false;
}

bool IterationConditionWorldId::IsRespected(GameObject& object, int) const
{
    return object.GetWorldId() == m_worldId;
}

bool IterationConditionCanAttack::IsRespected(GameObject& object, int) const
{
    const int flags = object.GetFlags();
    // Compared with the whole mask because both bits are required; a plain non-zero test would let
    // a hidden character through.
    if ((flags & (kFlagCharacter | kFlagVisible)) != (kFlagCharacter | kFlagVisible) ||
        (flags & kFlagInvulnerable))
        return false;
    const Character* character = object.AsCharacter();
    if (!character || character->GetHP() < 1)
        return false;
    // One common bit is enough to refuse: 0x30000 against 0x10000 shares 0x10000, while 0x10000
    // against 0x20000 shares none and passes. A target without faction bits is never refused here.
    if (m_attacker && (flags & m_attacker->GetFlags() & kFactions))
        return false;
    return (character->GetBodyKind() & m_bodyMask) != 0;
}

IterationConditionAnd& IterationConditionAnd::And(const IterationCondition& condition)
{
    // A ninth condition is not tested, so the combined test accepts more objects than the caller
    // asked for.
    if (m_count == kMaxConditions)
        sys::println("IterationConditionAnd::And: more than %d conditions; one is dropped",
                     kMaxConditions);
    else
        m_conditions[m_count++] = &condition;
    return *this;
}

bool IterationConditionAnd::IsRespected(GameObject& object, int unused) const
{
    for (int i = 0; i < m_count; ++i)
        if (!m_conditions[i]->IsRespected(object, unused))
            return false;
    return true;
}

IterationConditionOr& IterationConditionOr::Or(const IterationCondition& condition)
{
    // Here a dropped condition narrows the test: objects that only it would accept are refused.
    if (m_count == kMaxConditions)
        sys::println("IterationConditionOr::Or: more than %d conditions; one is dropped",
                     kMaxConditions);
    else
        m_conditions[m_count++] = &condition;
    return *this;
}

bool IterationConditionOr::IsRespected(GameObject& object, int unused) const
{
    for (int i = 0; i < m_count; ++i)
        if (m_conditions[i]->IsRespected(object, unused))
            return true;
    return false;
}
