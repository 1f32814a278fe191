// One string table of a language: its texts and string names, looked up by index or by name
// (ignoring case; the first string of a name wins). Owned by the string manager; its texts live
// until the next language change.
#pragma once

#include <vector>

class StringTable {
public:
    static constexpr int kNameSize = 32;

    StringTable(int index, int count);
    // Blocks for the texts and the string names, each with room for our own terminator.
    void Init(int textSize, int nameSize);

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
    struct Named {
        const char* name;
        int index;
    };
    // Sorts the names for lookups, keeping the first string of each name.
    void indexNames();

    int m_index;
    char m_name[kNameSize] = "";
    int m_count;
    int m_fillCount = 0;
    std::vector<char> m_texts;
    std::vector<int> m_textOffsets;
    std::vector<char> m_names;
    std::vector<int> m_nameOffsets;  // -1: no name
    std::vector<Named> m_byName;     // sorted ignoring case, one entry a name
};
