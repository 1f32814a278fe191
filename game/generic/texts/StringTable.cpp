#include "generic/texts/StringTable.h"

#include <strings.h>

#include <cctype>

#include "generic/core/SysLog.h"

namespace {

// FNV-1a over the bytes as `fold` maps them.
uint32_t foldedHash(const char* name, const unsigned char* fold)
{
    uint32_t hash = 2166136261u;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c; ++c)
        hash = (hash ^ fold[*c]) * 16777619u;
    return hash;
}

}  // namespace

StringTable::StringTable(int index, int count)
    : m_index(index), m_count(count), m_textOffsets(new int[static_cast<size_t>(count)]),
      m_nameOffsets(new int[static_cast<size_t>(count)])
{
}

void StringTable::indexNames() const
{
    // strcasecmp folds each byte with the locale's tolower: names equal to it hash alike.
    for (int c = 0; c < 256; ++c)
        m_fold[c] = static_cast<unsigned char>(std::tolower(c));
    size_t size = 1;
    while (size < 2 * static_cast<size_t>(m_count))
        size *= 2;
    m_byName.assign(size, Slot{0, -1});
    const size_t mask = size - 1;
    for (int index = 0; index < m_count; ++index) {
        const char* name = GetStringIdx(index);
        if (!name)
            continue;
        const uint32_t hash = foldedHash(name, m_fold);
        size_t at = hash & mask;
        for (; m_byName[at].index >= 0; at = (at + 1) & mask) {
            if (m_byName[at].hash == hash &&
                strcasecmp(GetStringIdx(m_byName[at].index), name) == 0)
                break;  // a later string of a name already held
        }
        if (m_byName[at].index < 0)
            m_byName[at] = Slot{hash, index};
    }
    m_indexed = true;
}

int StringTable::find(const char* name) const
{
    if (!name)
        return -1;
    if (!m_indexed)
        indexNames();
    const uint32_t hash = foldedHash(name, m_fold);
    const size_t mask = m_byName.size() - 1;
    for (size_t at = hash & mask; m_byName[at].index >= 0; at = (at + 1) & mask) {
        const Slot& slot = m_byName[at];
        if (slot.hash == hash && strcasecmp(GetStringIdx(slot.index), name) == 0)
            return slot.index;
    }
    return -1;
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
    return static_cast<int>(static_cast<unsigned>(index) | static_cast<unsigned>(m_index) << 16);
}

const char* StringTable::GetStringIdx(int index) const
{
    if (index < 0 || index >= m_count || m_nameOffsets[index] < 0)
        return nullptr;
    return m_block + m_nameOffsets[index];
}
