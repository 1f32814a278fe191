/*
 * Keeps one map entry per metatype, so setting a metatype again replaces both its count and its
 * record.
 */
#include "gameplay/objects/ItemInventory.h"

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
    // The pointer leads into the map entry, so it dangles once SetItem erases that metatype.
    return it == m_items.end() ? nullptr : &it->second.record;
}
