#include "gameplay/objects/Character.h"

#include "gameplay/Structs.h"

Character::Character(int type, GameObject* spawner, WorldManager& worldManager, int worldId)
    : GameObject(type, spawner, worldManager, worldId)
{
    m_isCharacter = true;
}

bool Character::Load(const Structs::Character& record)
{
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
