#include "talvek/video/detail/CMaterialRendererCollection.h"

#include <algorithm>
#include <cstring>

namespace talvek {
namespace video {
namespace detail {
namespace materialrenderermanager {

namespace {

constexpr std::size_t MIN_INDEX_SLOTS = 32;

const char* textOf(const core::SSharedString& name)
{
    return name.empty() ? "" : name.c_str();
}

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

std::size_t CMaterialRendererCollection::home(const core::SSharedString::SData* name) const
{
    // Records are heap blocks: their low bits say little, a multiplicative hash spreads them.
    const std::uint64_t hash =
        static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(name)) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(hash >> 40) & (m_index.size() - 1);
}

std::uint16_t CMaterialRendererCollection::find(const core::SSharedString::SData* name) const
{
    if (m_index.empty())
        return InvalidId;
    const std::size_t mask = m_index.size() - 1;
    for (std::size_t i = home(name);; i = (i + 1) & mask) {
        const SSlot& slot = m_index[i];
        if (slot.Id == InvalidId)
            return InvalidId;
        if (slot.Name == name)
            return slot.Id;
    }
}

std::uint16_t CMaterialRendererCollection::getId(const char* name) const
{
    if (!name)
        return InvalidId;
    // A text without an interned record names no renderer; the empty name is the null record.
    const core::SSharedString::SData* data = core::SSharedString::SData::get(name, false);
    if (!data && *name)
        return InvalidId;
    return find(data);
}

bool CMaterialRendererCollection::growIndex()
{
    const std::size_t slots = m_index.empty() ? MIN_INDEX_SLOTS : m_index.size() * 2;
    std::vector<SSlot, core::SAllocator<SSlot>> grown(slots, SSlot{nullptr, InvalidId});
    m_index.swap(grown);
    const std::size_t mask = slots - 1;
    for (const SSlot& slot : grown) {
        if (slot.Id == InvalidId)
            continue;
        std::size_t i = home(slot.Name);
        while (m_index[i].Id != InvalidId)
            i = (i + 1) & mask;
        m_index[i] = slot;
    }
    return true;
}

std::uint16_t CMaterialRendererCollection::insert(const core::SSharedString& name,
                                                  const Value& value)
{
    if (m_nextId == InvalidId || find(name.getData()) != InvalidId)
        return InvalidId;
    if ((std::size_t(m_size) + 1) * 2 > m_index.size() && !growIndex())
        return InvalidId;
    const std::uint16_t id = m_nextId;
    if (id == m_entries.size())
        m_entries.emplace_back();
    SEntry& entry = m_entries[id];
    entry.Renderer = value;
    entry.Named.first = name;
    entry.Named.second = SIdValue();
    entry.Named.second.Id = id;

    const std::size_t mask = m_index.size() - 1;
    std::size_t i = home(name.getData());
    while (m_index[i].Id != InvalidId)
        i = (i + 1) & mask;
    m_index[i] = SSlot{name.getData(), id};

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
    std::size_t hole = home(entry.Named.first.getData());
    while (m_index[hole].Id != id)
        hole = (hole + 1) & mask;
    for (std::size_t j = (hole + 1) & mask; m_index[j].Id != InvalidId; j = (j + 1) & mask) {
        const std::size_t k = home(m_index[j].Name);
        const bool stays = hole < j ? (k > hole && k <= j) : (k > hole || k <= j);
        if (!stays) {
            m_index[hole] = m_index[j];
            hole = j;
        }
    }
    m_index[hole] = SSlot{nullptr, InvalidId};

    // The renderer goes last (after its properties and name), once the collection is
    // consistent again, in case its destruction calls back into the owner.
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
        return std::strcmp(textOf(m_entries[a].Named.first), textOf(m_entries[b].Named.first)) < 0;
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
