// One string table of a language: its texts and string names, looked up by index or by name
// (ignoring case as strcasecmp does; the first string of a name wins). Owned by the string
// manager; its texts and names lie in the manager's block of the language resource, decoded there
// in place, and live until the next language change. Renderer thread only (a lookup by name may
// build the name index).
#pragma once

#include <memory>

#include "generic/core/NameIndex.h"

class StringTable {
public:
    static constexpr int kNameSize = 32;

    // The offset arrays are left for the reader to fill.
    StringTable(int index, int count);

    // Null for an index out of range.
    const char* GetString(int index) const;
    // Null, logged, for a name the table lacks.
    const char* GetString(const char* name) const;
    // The packed id (index | table << 16) of the first string of that name, or -1.
    int GetStringId(const char* name) const;
    // Null for an index out of range or a string without a name.
    const char* GetStringIdx(int index) const;

    int GetIndex() const { return m_index; }
    const char* GetName() const { return m_name; }
    int GetCount() const { return m_count; }

private:
    friend class StringMgr;
    // The index of the first string of that name ignoring case, or -1 (also for null).
    int find(const char* name) const;

    int m_index;
    char m_name[kNameSize] = "";
    int m_count;
    const char* m_block = nullptr;  // the language resource; both offsets count from it
    std::unique_ptr<int[]> m_textOffsets;
    std::unique_ptr<int[]> m_nameOffsets;         // -1: no name
    mutable NameIndex<CaseFoldedNames> m_byName;  // the first string of each name
    mutable bool m_indexed = false;
};
