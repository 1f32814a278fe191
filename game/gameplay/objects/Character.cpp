/*
 * Gives a game object its fighting data: hit points, effect ids, group ids, a patrol route and a
 * search for the best target nearby. Load copies the numbers from a record once GameObject::Load
 * has set the id and position. The route starts empty, grows through AddPatrolPoint and is then
 * stepped through with SetPatrolIndex. GameObject::SetMoveToTargetType reads the outcome through
 * GetCurrentPatrolPoint, GetBeAttackPos and GetNearestTarget.
 */
#include "gameplay/objects/Character.h"

#include <cmath>
#include <limits>

#include "gameplay/GameObjectManager.h"
#include "gameplay/Structs.h"
#include "gameplay/WorldManager.h"

Character::Character(int type, GameObject* spawner, WorldManager& worldManager, int worldId)
    : GameObject(type, spawner, worldManager, worldId)
{
    // AsCharacter tests this flag before its static_cast, so it must be set for an object built as
    // a Character and for no other.
    m_isCharacter = true;
}

bool Character::Load(const Structs::Character& record)
{
    // The base part goes first because it decides m_id, which the group head entry below copies; a
    // record with a negative id gets its real one there.
    if (!GameObject::Load(record))
        return false;
    m_ghostHpValue = record.ghostHpValue;
    m_ghostHpCount = record.ghostHpCount;
    m_ghostMoneyValue = record.ghostMoneyValue;
    m_ghostMoneyCount = record.ghostMoneyCount;
    m_sightRange = record.sightRange;
    m_targetPriority = record.targetPriority;
    m_bodyKind = record.bodyKind;
    m_knockEffect = record.knockEffect;
    m_deadEffect = record.deadEffect;
    m_speedC = record.speedC;
    m_hp = record.hp;
    m_hitEffect = record.hitEffect;
    m_maxHp = record.maxHp;
    m_speedA = record.speedA;
    m_wanderRadius = record.wanderRadius;
    m_speedB = record.speedB;
    m_customValue = record.customValue;
    m_blockEffect = record.blockEffect;
    // A character is its own group's head until it rides on a boss.
    m_groupId[0] = m_id;
    return true;
}

int Character::GetGroupId(int index) const
{
    return index >= 0 && index < kGroupIds ? m_groupId[index] : 0;
}

void Character::SetGroupId(int index, int id)
{
    if (index >= 0 && index < kGroupIds)
        m_groupId[index] = id;
}

GameObject* Character::GetSubChar(int index) const
{
    if (index < 0 || index >= kGroupIds || m_groupId[index] == 0)
        return nullptr;
    return findObject(m_groupId[index]);
}

talvek::core::vector3d<float> Character::GetBeAttackPos() const
{
    return m_hasBeAttackPos ? m_beAttackPos : GetRealPosition();
}

void Character::SetBeAttackPos(const talvek::core::vector3d<float>& position)
{
    m_beAttackPos = position;
    m_hasBeAttackPos = true;
}

void Character::AddPatrolPoint(const talvek::core::vector3d<float>& point)
{
    if (m_patrolCount < kMaxPatrolPoints)
        m_patrolPoints[m_patrolCount++] = point;
}

void Character::SetPatrolIndex(int index)
{
    if (index >= 0 && index < m_patrolCount)
        m_patrolIndex = index;
}

bool Character::GetCurrentPatrolPoint(talvek::core::vector3d<float>& point) const
{
    if (m_patrolCount <= 0 || m_patrolIndex < 0 || m_patrolIndex >= m_patrolCount)
        return false;
    point = m_patrolPoints[m_patrolIndex];
    return true;
}

Character* Character::GetNearestTarget(int minPriority, int maxDistance) const
{
    GameObjectManager* objects = m_worldManager.GetGameObjectManager();
    if (!objects)
        return nullptr;
    const talvek::core::vector3d<float> from = GetRealPosition();
    Character* best = nullptr;
    // Starting at minPriority with an infinite distance lets a candidate of exactly that priority
    // win, but none below it. With minimum 0 and range 1000, priority 0 at 500 is replaced by
    // priority 0 at 300, and that by priority 2 at 900. Equal priority and distance keep the
    // earlier one in the list.
    int bestPriority = minPriority;
    // In double: positions far out square past a float's range.
    double bestDistance = std::numeric_limits<double>::infinity();
    int looked = 0;
    for (GameObject* o = objects->GetHead(); o && looked < kMaxTargetCandidates;
         o = objects->GetNext(o)) {
        Character* candidate = o->AsCharacter();
        // The mask 9 asks for bits 1 and 8 together: body kinds 9, 11 and 13 pass, 8 alone does
        // not.
        if (!candidate || candidate == this || !(o->GetFlags() & FLAG_CHARACTER) ||
            !(o->GetFlags() & FLAG_ACTIVE) || (o->GetFlags() & FLAG_INVULNERABLE) ||
            (candidate->GetBodyKind() & kTargetBodyMask) != kTargetBodyMask)
            continue;
        // Counted before the range test, so characters too far away use up the limit as well,
        // while objects skipped above do not.
        ++looked;
        const talvek::core::vector3d<float> at = candidate->GetBeAttackPos();
        const double dx = double(at.X) - from.X;
        const double dy = double(at.Y) - from.Y;
        const double dz = double(at.Z) - from.Z;
        const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Written as a negation so that a NaN distance is dropped too.
        if (!(distance <= double(maxDistance)))
            continue;
        const int priority = candidate->GetTargetPriority();
        if (priority > bestPriority || (priority == bestPriority && distance < bestDistance)) {
            best = candidate;
            bestPriority = priority;
            bestDistance = distance;
        }
    }
    return best;
}
