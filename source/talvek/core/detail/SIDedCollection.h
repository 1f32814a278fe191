// Named values kept by a small integer id: the registry behind textures, material renderers,
// shaders and global shader parameter definitions.
//
// Each value gets the lowest free id, so ids stay dense and can index other arrays; access by id
// is an index into a vector, lookups by name go through an ordered map (strcmp order) whose nodes
// also carry a per-entry properties record. The collection owns the text of every name it
// keeps: it copies a borrowed name, or adopts one the caller allocated with operator new[] when
// asked to take ownership, so that a name may change or die on the caller's side without
// touching the map.
//
// Template parameters:
// - TValue: the stored value; a default-constructed value marks a free entry and is what get()
//   returns for ids beyond the entries;
// - TId: the id type (unsigned short everywhere); its largest value means "no id";
// - CallOnRemove: when true, TProperties::onRemove(collection, id) runs before an entry goes (the
//   owner's clean-up of what the value holds);
// - TProperties: the per-entry record, default-constructed on insert;
// - TValueTraits: isUsedElsewhere(value, properties), the test that keeps an entry from being
//   removed without force.
//
// Not copyable. Renderer thread only; nothing is locked.
#pragma once

#include <cassert>
#include <cstring>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "talvek/TalvekAlloc.h"
#include "talvek/core/SAllocator.h"

namespace talvek {
namespace core {
namespace detail {

namespace sidedcollection {

// No per-entry record.
struct SEmptyProperties {};

// Traits of the collections of intrusive pointers: a value is used elsewhere while anything
// besides the collection holds a reference to it.
struct SValueTraits {
    template <class T, class TProperties>
    static bool isUsedElsewhere(const boost::intrusive_ptr<T>& value, const TProperties&)
    {
        return value->getReferenceCount() != 1;
    }
};

}  // namespace sidedcollection

template <class TValue, class TId = unsigned short, bool CallOnRemove = false,
          class TProperties = sidedcollection::SEmptyProperties,
          class TValueTraits = sidedcollection::SValueTraits>
class SIDedCollection {
public:
    typedef TValue Value;
    typedef TId Id;
    typedef TProperties Properties;

    // "No id": the answer of getId for an absent name and of a refused insert.
    static constexpr TId InvalidId = static_cast<TId>(-1);

    // A name text; frees the text with operator delete[] when managed.
    class SName {
    public:
        // Borrows the text.
        explicit SName(const char* name) : Name(name), Managed(false) {}
        SName(SName&& other) noexcept : Name(other.Name), Managed(other.Managed)
        {
            other.Managed = false;
        }
        SName(const SName&) = delete;
        SName& operator=(const SName&) = delete;
        ~SName()
        {
            if (Managed) {
                operator delete[](const_cast<char*>(Name));
            }
        }

        // From now on the name owns its text.
        void setManaged() const { Managed = true; }
        const char* get() const { return Name; }
        bool operator<(const SName& other) const { return std::strcmp(Name, other.Name) < 0; }

    private:
        const char* Name;
        mutable bool Managed;
    };

    struct SIdValue {
        SIdValue(const TProperties& properties, TId id) : Properties(properties), Id(id) {}

        TProperties Properties;
        TId Id;
    };

    typedef std::map<SName, SIdValue, std::less<SName>,
                     SAllocator<std::pair<const SName, SIdValue>>>
        NameMap;
    typedef typename NameMap::const_iterator ConstIterator;

    // The value every out-of-range get() returns.
    static inline const TValue Invalid{};

    SIDedCollection() = default;
    SIDedCollection(const SIDedCollection&) = delete;
    SIDedCollection& operator=(const SIDedCollection&) = delete;

    // Stores `value` under `name` with the lowest free id and returns that id. With
    // takeNameOwnership the collection adopts `name` (allocated with operator new[]); otherwise
    // it keeps a copy. Callers insert only absent names: a name already present, a null name, a
    // full id range or a failed copy is refused with InvalidId and changes nothing (an adopted
    // name then stays the caller's).
    TId insert(const char* name, const TValue& value, bool takeNameOwnership)
    {
        if (name == nullptr || NextId == InvalidId || Names.find(SName(name)) != Names.end()) {
            return InvalidId;
        }
        const TId id = NextId;
        typename NameMap::iterator node;
        if (!addName(name, TProperties(), id, takeNameOwnership, node)) {
            return InvalidId;
        }
        if (id < Entries.size()) {
            Entries[id].Value = value;
            Entries[id].Node = &*node;
        } else {
            Entries.push_back(SEntry{value, &*node});
        }
        ++Size;
        NextId = findFreeId(id + 1);
        return id;
    }

    // The id of `name`, or InvalidId.
    TId getId(const char* name) const
    {
        if (name == nullptr) {
            return InvalidId;
        }
        const ConstIterator found = Names.find(SName(name));
        return found == Names.end() ? InvalidId : found->second.Id;
    }

    // The value of `id`: a free id inside the range gives its empty value, an id beyond the
    // entries gives Invalid.
    const TValue& get(TId id) const { return id < Entries.size() ? Entries[id].Value : Invalid; }

    // The properties of an occupied id.
    TProperties& getProperties(TId id)
    {
        assert(isOccupied(id));
        return Entries[id].Node->second.Properties;
    }
    const TProperties& getProperties(TId id) const
    {
        assert(isOccupied(id));
        return Entries[id].Node->second.Properties;
    }

    // Gives an occupied entry a new name (adopted or copied as in insert). Refused, with nothing
    // changed and the name still the caller's, for a free or out-of-range id, a null name or a
    // name already present (its own included). The entry keeps its id, value and properties.
    bool rename(TId id, const char* newName, bool takeNameOwnership)
    {
        if (!isOccupied(id) || newName == nullptr || Names.find(SName(newName)) != Names.end()) {
            return false;
        }
        SEntry& entry = Entries[id];
        typename NameMap::iterator node;
        if (!addName(newName, entry.Node->second.Properties, id, takeNameOwnership, node)) {
            return false;
        }
        Names.erase(Names.find(entry.Node->first));
        entry.Node = &*node;
        return true;
    }

    bool remove(TId id) { return remove(id, false); }

    // Removes an occupied entry; without force, refused while the value is used elsewhere.
    bool remove(TId id, bool force)
    {
        if (!isOccupied(id)) {
            return false;
        }
        SEntry& entry = Entries[id];
        if (!force && TValueTraits::isUsedElsewhere(entry.Value, entry.Node->second.Properties)) {
            return false;
        }
        if constexpr (CallOnRemove) {
            TProperties::onRemove(*this, id);
        }
        // The value is released last, once the collection is consistent again, in case its
        // destruction calls back into the owner.
        [[maybe_unused]] TValue released = std::move(Entries[id].Value);
        Entries[id].Value = TValue();
        Names.erase(Names.find(Entries[id].Node->first));
        Entries[id].Node = nullptr;
        --Size;
        if (id < NextId) {
            NextId = id;
        }
        while (!Entries.empty() && Entries.back().Node == nullptr) {
            Entries.pop_back();
        }
        return true;
    }

    TId removeAll() { return removeAll(false); }
    TId removeUnused() { return removeAll(false); }

    // Removes every entry (without force only those not used elsewhere) in name order; returns
    // how many went.
    TId removeAll(bool force)
    {
        TId removed = 0;
        for (ConstIterator it = Names.begin(); it != Names.end();) {
            const TId id = it->second.Id;
            ++it;
            if (remove(id, force)) {
                ++removed;
            }
        }
        return removed;
    }

    // The number of occupied ids.
    TId size() const { return Size; }
    // The lowest free id (the entry count when none is free).
    TId getNextId() const { return NextId; }
    // The last id of the entries; InvalidId when there are none.
    TId getMaxID() const { return static_cast<TId>(Entries.size() - 1); }

    // The names in name order; each element gives the name (first.get()) and its SIdValue.
    ConstIterator idBegin() const { return Names.begin(); }
    ConstIterator idEnd() const { return Names.end(); }

private:
    struct SEntry {
        TValue Value;
        // The entry's node in the name map; null for a free id.
        std::pair<const SName, SIdValue>* Node;
    };

    bool isOccupied(TId id) const { return id < Entries.size() && Entries[id].Node != nullptr; }

    // Inserts a name known to be absent, with the collection owning its text; false when the
    // copy of a borrowed text cannot be allocated.
    bool addName(const char* name, const TProperties& properties, TId id, bool adopt,
                 typename NameMap::iterator& node)
    {
        const char* text = adopt ? name : copyText(name);
        if (text == nullptr) {
            return false;
        }
        const auto inserted = Names.emplace(std::piecewise_construct, std::forward_as_tuple(text),
                                            std::forward_as_tuple(properties, id));
        assert(inserted.second);
        inserted.first->first.setManaged();
        node = inserted.first;
        return true;
    }

    // A copy from the engine heap, freed by SName as any managed text; null when out of memory.
    static const char* copyText(const char* text)
    {
        const std::size_t length = std::strlen(text) + 1;
        char* copy = static_cast<char*>(operator new[](length, memory::EMH_DEFAULT));
        if (copy != nullptr) {
            std::memcpy(copy, text, length);
        }
        return copy;
    }

    // The first id from `from` on whose entry is free, or the entry count.
    TId findFreeId(std::size_t from) const
    {
        while (from < Entries.size() && Entries[from].Node != nullptr) {
            ++from;
        }
        return static_cast<TId>(from);
    }

    NameMap Names;
    std::vector<SEntry, SAllocator<SEntry>> Entries;
    TId NextId = 0;
    TId Size = 0;
};

}  // namespace detail
}  // namespace core
}  // namespace talvek
