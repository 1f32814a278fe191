/*
 * Answers lookups in one string table. Texts and names are kept as offsets from m_block, so a
 * lookup hands out a pointer into that block and copies nothing. Lookups by name first turn the
 * name into an index through find, whose name index is built once.
 */
#include "generic/texts/StringTable.h"

#include "generic/core/SysLog.h"

StringTable::StringTable(int index, int count)
    : m_index(index), m_count(count), m_textOffsets(new int[static_cast<size_t>(count)]),
      m_nameOffsets(new int[static_cast<size_t>(count)])
{
}

int StringTable::find(const char* name) const
{
    // Made at the first lookup by name: a language switch then costs no hashing of names nobody
    // asks for.
    if (!m_indexed) {
        m_byName = NameIndex<CaseFoldedNames>();  // the locale's folding of this moment
        m_byName.build(m_count, [this](int index) { return GetStringIdx(index); });
        m_indexed = true;
    }
    return m_byName.find(name);
}

const char* StringTable::GetString(int index) const
{
    if (index < 0 || index >= m_count)
        return nullptr;
    return m_block + m_textOffsets[index];
}

const char* StringTable::GetString(const char* name) const
{
    const int index = find(name);
    if (index < 0) {
        sys::println("WARNING: GetString(), Wrong string id: %s", name ? name : "(null)");
        return nullptr;
    }
    return GetString(index);
}

int StringTable::GetStringId(const char* name) const
{
    const int index = find(name);
    if (index < 0)
        return -1;
    // Table 3, index 5 packs to 0x00030005. The shift is done unsigned so that a large table
    // number cannot overflow a signed int.
    return static_cast<int>(static_cast<unsigned>(index) | static_cast<unsigned>(m_index) << 16);
}

const char* StringTable::GetStringIdx(int index) const
{
    if (index < 0 || index >= m_count || m_nameOffsets[index] < 0)
        return nullptr;
    return m_block + m_nameOffsets[index];
}
