// Engine objects by id, in id order, with the counter that gives out new ids. Owns what it
// holds: Erase and Clear destroy, Detach hands the object back. Engine's thread only.
#pragma once

#include <cstdint>
#include <map>

#include "core/SonvelAlloc.h"
#include "engine/Handle.h"

namespace sonvel {

// Map nodes come from the engine's hooks like everything else the engine allocates.
template <typename T> struct SonvelAllocator {
    using value_type = T;
    SonvelAllocator() = default;
    template <typename U> SonvelAllocator(const SonvelAllocator<U>&) {}
    T* allocate(size_t n)
    {
        void* block = AllocArray(n, sizeof(T));
        if (!block)
            __builtin_trap();  // a map node the size of a few pointers: nothing to survive on
        return static_cast<T*>(block);
    }
    void deallocate(T* p, size_t) { SonvelFree(p); }
    template <typename U> bool operator==(const SonvelAllocator<U>&) const { return true; }
    template <typename U> bool operator!=(const SonvelAllocator<U>&) const { return false; }
};

struct HandleIdCompStruct {
    bool operator()(int64_t a, int64_t b) const { return a < b; }
};

class HandlableContainer {
public:
    using Map = std::map<int64_t, Handlable*, HandleIdCompStruct,
                         SonvelAllocator<std::pair<const int64_t, Handlable*>>>;

    ~HandlableContainer() { Clear(); }

    // A null object is ignored; an existing id is overwritten.
    void Add(Handlable* object)
    {
        if (object)
            m_objects[object->GetId()] = object;
    }
    Handlable* Find(int64_t id) const
    {
        const auto found = m_objects.find(id);
        return found == m_objects.end() ? nullptr : found->second;
    }
    void Erase(int64_t id) { Delete(Detach(id)); }
    Handlable* Detach(int64_t id)
    {
        const auto found = m_objects.find(id);
        if (found == m_objects.end())
            return nullptr;
        Handlable* object = found->second;
        m_objects.erase(found);
        return object;
    }
    void Clear()
    {
        for (auto& entry : m_objects)
            Delete(entry.second);
        m_objects.clear();
    }
    // Takes every object of the other map; the other is emptied with ForgetAll by its owner.
    void Merge(HandlableContainer* other)
    {
        for (auto& entry : other->m_objects)
            Add(entry.second);
    }
    // Empties the map without destroying (its objects moved elsewhere).
    void ForgetAll() { m_objects.clear(); }
    int64_t GetFreeHandleId() { return m_nextId++; }
    bool Empty() const { return m_objects.empty(); }
    size_t Size() const { return m_objects.size(); }
    Map::iterator begin() { return m_objects.begin(); }
    Map::iterator end() { return m_objects.end(); }

private:
    Map m_objects;
    int64_t m_nextId = 1;
};

}  // namespace sonvel
