#include "talvek/video/detail/CMaterialRendererCollection.h"

#include <algorithm>
#include <cstring>

namespace talvek {
namespace video {
namespace detail {
namespace materialrenderermanager {

namespace {

constexpr std::size_t MIN_INDEX_SLOTS = 32;

}  // namespace

void CMaterialRendererCollection::ConstIterator::skipFree()
{
    const std::size_t end = m_owner->m_order.size();
    while (m_position < end && !m_owner->isOccupied(m_owner->m_order[m_position]))
        ++m_position;
}

std::size_t CMaterialRendererCollection::ConstIterator::clamped() const
{
    return std::min(m_position, m_owner->m_order.size());
}

CMaterialRendererCollection::CMaterialRendererCollection()
{
    for (std::uint16_t& id : BuiltInIds)
        id = InvalidId;
}

// FNV-1a, a byte at a time with no length needed; its low bits, which the index uses, depend on
// the low bits of every step only, so the high half is folded into them.
std::uint32_t CMaterialRendererCollection::hashName(const char* name)
{
    std::uint32_t hash = 2166136261u;
    for (; *name; ++name)
        hash = (hash ^ static_cast<unsigned char>(*name)) * 16777619u;
    return hash ^ hash >> 16;
}

std::uint16_t CMaterialRendererCollection::getId(const char* name, std::uint32_t hash) const
{
    if (m_index.empty())
        return InvalidId;
    const std::size_t mask = m_index.size() - 1;
    for (std::size_t i = home(hash);; i = (i + 1) & mask) {
        const SSlot& slot = m_index[i];
        if (slot.Id == InvalidId)
            return InvalidId;
        if (slot.Hash == hash && std::strcmp(m_entries[slot.Id].Named.first, name) == 0)
            return slot.Id;
    }
}

void CMaterialRendererCollection::growIndex()
{
    const std::size_t slots = m_index.empty() ? MIN_INDEX_SLOTS : m_index.size() * 2;
    std::vector<SSlot, core::SAllocator<SSlot>> grown(slots, SSlot{0, InvalidId});
    m_index.swap(grown);
    const std::size_t mask = slots - 1;
    for (const SSlot& slot : grown) {
        if (slot.Id == InvalidId)
            continue;
        std::size_t i = home(slot.Hash);
        while (m_index[i].Id != InvalidId)
            i = (i + 1) & mask;
        m_index[i] = slot;
    }
}

std::uint16_t CMaterialRendererCollection::insert(const Value& renderer, std::uint32_t hash)
{
    if (m_nextId == InvalidId)
        return InvalidId;
    if ((std::size_t(m_size) + 1) * 2 > m_index.size())
        growIndex();
    // One walk of the probe run: the name's own slot refuses it, the first free slot takes it.
    const char* name = renderer->getName();
    const std::size_t mask = m_index.size() - 1;
    std::size_t i = home(hash);
    for (; m_index[i].Id != InvalidId; i = (i + 1) & mask)
        if (m_index[i].Hash == hash && std::strcmp(m_entries[m_index[i].Id].Named.first, name) == 0)
            return InvalidId;
    const std::uint16_t id = m_nextId;
    m_index[i] = SSlot{hash, id};
    if (id == m_entries.size())
        m_entries.emplace_back();
    SEntry& entry = m_entries[id];
    entry.Renderer = renderer;
    entry.Named.first = name;
    entry.Named.second = SIdValue();
    entry.Named.second.Id = id;
    entry.Hash = hash;

    ++m_size;
    std::size_t next = std::size_t(id) + 1;
    while (next < m_entries.size() && isOccupied(static_cast<std::uint16_t>(next)))
        ++next;
    m_nextId = static_cast<std::uint16_t>(next);
    m_orderStale = true;
    return id;
}

bool CMaterialRendererCollection::remove(std::uint16_t id, bool force)
{
    if (!isOccupied(id))
        return false;
    SEntry& entry = m_entries[id];
    if (!force && entry.Renderer->getReferenceCount() != 1)
        return false;
    const std::uint16_t type = entry.Named.second.Properties.BuiltInType;
    if (type < BUILT_IN_TYPE_COUNT)
        BuiltInIds[type] = InvalidId;

    // Backward-shift deletion keeps every other name reachable from its home slot without
    // markers: a later slot of the run moves into the hole unless its home lies after the hole.
    const std::size_t mask = m_index.size() - 1;
    std::size_t hole = home(entry.Hash);
    while (m_index[hole].Id != id)
        hole = (hole + 1) & mask;
    for (std::size_t j = (hole + 1) & mask; m_index[j].Id != InvalidId; j = (j + 1) & mask) {
        const std::size_t k = home(m_index[j].Hash);
        const bool stays = hole < j ? (k > hole && k <= j) : (k > hole || k <= j);
        if (!stays) {
            m_index[hole] = m_index[j];
            hole = j;
        }
    }
    m_index[hole] = SSlot{0, InvalidId};

    // The renderer goes last (after its properties), once the collection is consistent again,
    // in case its destruction calls back into the owner.
    const Value released = std::move(entry.Renderer);
    const NamedValue named = std::move(entry.Named);
    entry.Named = NamedValue();
    --m_size;
    if (id < m_nextId)
        m_nextId = id;
    return true;
}

void CMaterialRendererCollection::sortOrder() const
{
    m_order.clear();
    for (std::size_t id = 0; id < m_entries.size(); ++id)
        if (isOccupied(static_cast<std::uint16_t>(id)))
            m_order.push_back(static_cast<std::uint16_t>(id));
    std::sort(m_order.begin(), m_order.end(), [this](std::uint16_t a, std::uint16_t b) {
        return std::strcmp(m_entries[a].Named.first, m_entries[b].Named.first) < 0;
    });
    m_orderStale = false;
}

CMaterialRendererCollection::ConstIterator CMaterialRendererCollection::idBegin() const
{
    if (m_orderStale)
        sortOrder();
    return ConstIterator(this, 0);
}

CMaterialRendererCollection::ConstIterator CMaterialRendererCollection::idEnd() const
{
    return ConstIterator(this, SIZE_MAX);
}

std::uint16_t CMaterialRendererCollection::removeUnused()
{
    std::uint16_t removed = 0;
    for (ConstIterator it = idBegin(); it != idEnd();) {
        const std::uint16_t id = it->second.Id;
        ++it;
        if (remove(id, false))
            ++removed;
    }
    return removed;
}

}  // namespace materialrenderermanager
}  // namespace detail
}  // namespace video
}  // namespace talvek
