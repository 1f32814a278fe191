// An object that fights: where blows land, how far its body reaches around it, its hit points
// and the sub-characters that ride on a boss. The enemies, the hero, bombs, chests and bosses
// derive from it. For now it keeps what the screen effects, the animation sounds and the
// move-to-target choice read (patrol route, wander radius, nearest target); the combat comes with
// the kinds. Renderer thread only.
#pragma once

#include "gameplay/objects/GameObject.h"

namespace Structs {
struct Character;
}

class Character : public GameObject {
public:
    // Sub-characters a character names (group ids 1 to 7; 0 is the boss itself).
    static constexpr int kGroupIds = 8;
    static constexpr int kMaxPatrolPoints = 10;
    // Objects GetNearestTarget looks at, at most.
    static constexpr int kMaxTargetCandidates = 256;
    // Body-kind bits of the objects GetNearestTarget looks for.
    static constexpr int kTargetBodyMask = 9;

    Character(int type, GameObject* spawner, WorldManager& worldManager, int worldId);

    using GameObject::Load;
    // The common part, then hit points, body kind, sight range and the reward ghosts; the lists
    // stay the record's.
    virtual bool Load(const Structs::Character& record);

    int GetHP() const { return m_hp; }
    void SetHP(int hp) { m_hp = hp; }
    int GetMaxHP() const { return m_maxHp; }
    void SetMaxHP(int hp) { m_maxHp = hp; }
    int GetBodyKind() const { return m_bodyKind; }
    void SetBodyKind(int kind) { m_bodyKind = kind; }
    int GetSightRange() const { return m_sightRange; }
    int GetTargetPriority() const { return m_targetPriority; }

    // The object of group id [index]: null outside 0..7, for id 0, or when it is gone.
    GameObject* GetSubChar(int index) const;
    int GetGroupId(int index) const;
    // Ids outside 0..7 are ignored.
    void SetGroupId(int index, int id);

    // Where hits land: the body dummy's place, the real position without one.
    talvek::core::vector3d<float> GetBeAttackPos() const;
    void SetBeAttackPos(const talvek::core::vector3d<float>& position);
    float GetBodyRadius() const { return m_bodyRadius; }
    void SetBodyRadius(float radius) { m_bodyRadius = radius; }

    // --- Patrol route and wandering.
    // Appends a point; a full route (ten points) keeps its points.
    void AddPatrolPoint(const talvek::core::vector3d<float>& point);
    int GetPatrolCount() const { return m_patrolCount; }
    int GetPatrolIndex() const { return m_patrolIndex; }
    // Indices outside the route are ignored.
    void SetPatrolIndex(int index);
    // The point at the patrol index; false (point untouched) without a route.
    bool GetCurrentPatrolPoint(talvek::core::vector3d<float>& point) const;
    int GetWanderRadius() const { return m_wanderRadius; }
    void SetWanderRadius(int radius) { m_wanderRadius = radius; }

    // The attackable character nearest to this one's real position (measured to its be-attacked
    // position) within maxDistance, preferring a higher target priority; candidates below
    // minPriority never qualify. Candidates are the active, not invulnerable characters other
    // than this one whose body kind holds both bits of kTargetBodyMask. Null when none.
    Character* GetNearestTarget(int minPriority, int maxDistance) const;
    void SetTargetPriority(int priority) { m_targetPriority = priority; }

protected:
    int m_speedA = 0;
    int m_speedB = 0;
    int m_speedC = 0;
    int m_hp = 1;
    int m_hurtHp = 0;
    int m_maxHp = 1;
    int m_wanderRadius = 0;
    int m_customValue = 0;
    int m_sightRange = 0;
    int m_bodyKind = 0;
    int m_targetPriority = 0;
    int m_ghostHpValue = 0;
    int m_ghostHpCount = 0;
    int m_ghostMoneyValue = 0;
    int m_ghostMoneyCount = 0;
    int m_deadEffect = -1;
    int m_knockEffect = -1;
    int m_hitEffect = -1;
    int m_blockEffect = -1;
    int m_groupId[kGroupIds] = {};
    bool m_hasBeAttackPos = false;
    talvek::core::vector3d<float> m_beAttackPos;
    float m_bodyRadius = 0;
    talvek::core::vector3d<float> m_patrolPoints[kMaxPatrolPoints];
    int m_patrolCount = 0;
    int m_patrolIndex = 0;
};
