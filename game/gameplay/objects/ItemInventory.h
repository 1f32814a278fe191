// The items the hero carries, counted by metatype, with each metatype's item record. The stand-in
// keeps only the records' bonus percentages, which the ghost effects read. Renderer thread only.
#pragma once

#include <map>

struct ItemRecord {
    // Percentages added to a defeated enemy's ghosts (A) and money (B): the first pair for a
    // partial set, the second for a full one.
    int bonusA1 = 0;
    int bonusB1 = 0;
    int bonusA2 = 0;
    int bonusB2 = 0;
};

class ItemInventory {
public:
    // A count of 0 or less removes the metatype.
    void SetItem(int metatype, int count, const ItemRecord& record);
    int GetItemCount(int metatype) const;
    // Null when the hero carries none of the metatype.
    const ItemRecord* GetItemByMetatype(int metatype) const;

private:
    struct Entry {
        int count;
        ItemRecord record;
    };
    std::map<int, Entry> m_items;
};
