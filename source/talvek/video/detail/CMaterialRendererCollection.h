// The material renderers of one manager, by 16-bit id and by name, each with its properties
// record.
//
// Each renderer gets the lowest free id, so ids stay dense and can index other arrays; access by
// id is an index. A renderer is filed under its own name (the copy it keeps), and the name index
// is an open-addressing hash table on that text: a lookup costs one hash of the text and one
// comparison per slot of equal hash, and inserting or removing a renderer allocates nothing for
// the name. Iteration goes in name order (strcmp, the empty name first); that order is
// sorted when an iteration starts after an insert, since only the rare whole-collection walks
// (instances, bakers, technique maps, removal of the unused) need it. An iteration skips
// renderers removed while it runs; one inserted while it runs may or may not be met, and the
// iteration never reads past its end.
//
// A renderer is used elsewhere, and is kept by remove() without force, while anything besides
// the collection holds a reference to it. Properties stay where they are for the entry's life.
// The collection holds one reference on every renderer. Not copyable.
// Renderer thread only; nothing is locked.
#pragma once

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "talvek/core/SAllocator.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"

namespace talvek {
namespace video {
namespace detail {
namespace materialrenderermanager {

struct SProperties {
    static constexpr std::uint16_t NO_BUILT_IN_TYPE = 14;

    boost::intrusive_ptr<CMaterial> CachedInstance;
    // Where the renderer's techniques lie in every technique table; -1 when the renderer was
    // made after the maps were loaded.
    std::int32_t TechniqueMapOffset = -1;
    std::uint16_t BuiltInType = NO_BUILT_IN_TYPE;
    std::uint16_t Id = 0xFFFF;
};

class CMaterialRendererCollection {
public:
    using Value = boost::intrusive_ptr<CMaterialRenderer>;
    static constexpr std::uint16_t InvalidId = 0xFFFF;
    static constexpr unsigned BUILT_IN_TYPE_COUNT = 14;

    struct SIdValue {
        SProperties Properties;
        // InvalidId while the entry is free.
        std::uint16_t Id = InvalidId;
    };
    // What an iteration gives: the name (first) and the id value (second).
    using NamedValue = std::pair<const char*, SIdValue>;

    class ConstIterator {
    public:
        const NamedValue& operator*() const { return m_owner->entryAt(m_position).Named; }
        const NamedValue* operator->() const { return &**this; }
        ConstIterator& operator++()
        {
            ++m_position;
            skipFree();
            return *this;
        }
        // Every position at or past the end of the order is the end.
        bool operator==(const ConstIterator& other) const { return clamped() == other.clamped(); }
        bool operator!=(const ConstIterator& other) const { return !(*this == other); }

    private:
        friend class CMaterialRendererCollection;
        ConstIterator(const CMaterialRendererCollection* owner, std::size_t position)
            : m_owner(owner), m_position(position)
        {
            skipFree();
        }
        void skipFree();
        std::size_t clamped() const;

        const CMaterialRendererCollection* m_owner;
        std::size_t m_position;
    };

    // The value every free or out-of-range id gives.
    static inline const Value Invalid{};

    // The renderer id of each built-in material type; 0xFFFF while the type is not built.
    // Removing the renderer of a type sets its entry back.
    std::uint16_t BuiltInIds[BUILT_IN_TYPE_COUNT];

    CMaterialRendererCollection();
    CMaterialRendererCollection(const CMaterialRendererCollection&) = delete;
    CMaterialRendererCollection& operator=(const CMaterialRendererCollection&) = delete;

    // The index's hash of a name (not null), for callers that look a name up and then file it.
    static std::uint32_t hashName(const char* name);

    // Stores the renderer under its name, whose hashName is `hash`, with the lowest free id and
    // returns that id. A name already present or a full id range is refused with InvalidId and
    // changes nothing.
    std::uint16_t insert(const Value& renderer, std::uint32_t hash);

    // The id of the name (whose hashName is `hash`), or InvalidId; also for a null name.
    std::uint16_t getId(const char* name) const
    {
        return name ? getId(name, hashName(name)) : InvalidId;
    }
    std::uint16_t getId(const char* name, std::uint32_t hash) const;

    const Value& get(std::uint16_t id) const
    {
        return isOccupied(id) ? m_entries[id].Renderer : Invalid;
    }
    // The properties of an occupied id.
    SProperties& getProperties(std::uint16_t id) { return m_entries[id].Named.second.Properties; }
    const SProperties& getProperties(std::uint16_t id) const
    {
        return m_entries[id].Named.second.Properties;
    }

    // Removes an occupied entry; without force, refused while the renderer is used elsewhere.
    // A built-in type's id entry goes back to "not built" first; the renderer is let go last,
    // once the collection is consistent again, in case its destruction calls back.
    bool remove(std::uint16_t id, bool force);
    // Removes, in name order, every renderer not used elsewhere; returns how many went.
    std::uint16_t removeUnused();

    std::uint16_t size() const { return m_size; }
    // The lowest free id.
    std::uint16_t getNextId() const { return m_nextId; }

    ConstIterator idBegin() const;
    ConstIterator idEnd() const;

private:
    struct SEntry {
        Value Renderer;
        NamedValue Named;
        std::uint32_t Hash = 0;
    };
    // A slot of the name index: the name's hash and its id.
    struct SSlot {
        std::uint32_t Hash;
        std::uint16_t Id;
    };

    bool isOccupied(std::uint16_t id) const
    {
        return id < m_entries.size() && m_entries[id].Named.second.Id != InvalidId;
    }
    const SEntry& entryAt(std::size_t position) const { return m_entries[m_order[position]]; }

    std::size_t home(std::uint32_t hash) const { return hash & (m_index.size() - 1); }
    void growIndex();
    void sortOrder() const;

    // Indexed by id; never shrinks, so that properties keep their place.
    std::deque<SEntry, core::SAllocator<SEntry>> m_entries;
    // The name index: a power-of-two number of slots, at most half of them used.
    std::vector<SSlot, core::SAllocator<SSlot>> m_index;
    // Ids in name order; out of date after an insert until the next iteration starts.
    mutable std::vector<std::uint16_t, core::SAllocator<std::uint16_t>> m_order;
    mutable bool m_orderStale = false;
    std::uint16_t m_nextId = 0;
    std::uint16_t m_size = 0;
};

}  // namespace materialrenderermanager
}  // namespace detail
}  // namespace video
}  // namespace talvek
