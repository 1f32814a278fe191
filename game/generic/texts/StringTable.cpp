#include "generic/texts/StringTable.h"

#include <strings.h>

#include <algorithm>

#include "generic/core/SysLog.h"

void StringTable::indexNames()
{
    m_byName.clear();
    for (int index = 0; index < m_count; ++index) {
        if (const char* name = GetStringIdx(index))
            m_byName.push_back(Named{name, index});
    }
    // Stable, so that the first string of a name leads its run and survives the unique.
    std::stable_sort(m_byName.begin(), m_byName.end(),
                     [](const Named& a, const Named& b) { return strcasecmp(a.name, b.name) < 0; });
    m_byName.erase(
        std::unique(m_byName.begin(), m_byName.end(),
                    [](const Named& a, const Named& b) { return strcasecmp(a.name, b.name) == 0; }),
        m_byName.end());
}

StringTable::StringTable(int index, int count)
    : m_index(index), m_count(count), m_textOffsets(static_cast<size_t>(count), 0),
      m_nameOffsets(static_cast<size_t>(count), -1)
{
}

void StringTable::Init(int textSize, int nameSize)
{
    if (m_fillCount >= 2)
        return;
    m_texts.assign(static_cast<size_t>(textSize) + 1, '\0');
    m_names.assign(static_cast<size_t>(nameSize) + 1, '\0');
}

const char* StringTable::GetString(int index) const
{
    if (index < 0 || index >= m_count)
        return nullptr;
    return m_texts.data() + m_textOffsets[static_cast<size_t>(index)];
}

const char* StringTable::GetString(const char* name) const
{
    const auto found =
        name ? std::partition_point(m_byName.begin(), m_byName.end(),
                                    [&](const Named& e) { return strcasecmp(e.name, name) < 0; })
             : m_byName.end();
    if (found == m_byName.end() || strcasecmp(found->name, name) != 0) {
        sys::println("WARNING: GetString(), Wrong string id: %s", name ? name : "(null)");
        return nullptr;
    }
    return GetString(found->index);
}

int StringTable::GetStringId(const char* name) const
{
    if (!name)
        return -1;
    for (int index = 0; index < m_count; ++index) {
        const char* own = GetStringIdx(index);
        if (own && strcasecmp(own, name) == 0)
            return static_cast<int>(static_cast<unsigned>(index) | static_cast<unsigned>(m_index)
                                                                       << 16);
    }
    return -1;
}

const char* StringTable::GetStringIdx(int index) const
{
    if (index < 0 || index >= m_count || m_nameOffsets[static_cast<size_t>(index)] < 0)
        return nullptr;
    return m_names.data() + m_nameOffsets[static_cast<size_t>(index)];
}
