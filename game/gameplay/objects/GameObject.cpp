#include "gameplay/objects/GameObject.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace {

int addClamped(int a, int b)
{
    return static_cast<int>(std::clamp<std::int64_t>(std::int64_t{a} + b, INT_MIN, INT_MAX));
}

}  // namespace

void MainCharacter::AddGhost(int ghosts, int money)
{
    m_ghosts = std::min(addClamped(m_ghosts, ghosts), m_maxGhosts);
    AddMoney(money);
}

void MainCharacter::AddMoney(int money)
{
    m_money = addClamped(m_money, money);
}

void ItemInventory::SetItem(int metatype, int count, const ItemRecord& record)
{
    if (count <= 0)
        m_items.erase(metatype);
    else
        m_items[metatype] = Entry{count, record};
}

int ItemInventory::GetItemCount(int metatype) const
{
    const auto it = m_items.find(metatype);
    return it == m_items.end() ? 0 : it->second.count;
}

const ItemRecord* ItemInventory::GetItemByMetatype(int metatype) const
{
    const auto it = m_items.find(metatype);
    return it == m_items.end() ? nullptr : &it->second.record;
}
