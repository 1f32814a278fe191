// An index from names to the first of the indices 0..count-1 that carries each, over an open-
// addressing table (linear probing, power-of-two size, built once). What counts as one name is
// the policy's: `hash(name)` and `same(a, b)` must agree (names that are the same hash alike).
// The names stay where they lie: the index keeps their pointers, so they must outlive it.
#pragma once

#include <strings.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// Names compared byte for byte, hashed with FNV-1a.
struct ExactNames {
    uint32_t hash(const char* name) const
    {
        uint32_t hash = 2166136261u;
        for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c; ++c)
            hash = (hash ^ *c) * 16777619u;
        return hash;
    }
    bool same(const char* a, const char* b) const { return std::strcmp(a, b) == 0; }
};

// Names as strcasecmp compares them: it folds each byte with the locale's tolower, so names
// equal to it hash alike. The folding is the locale's when the policy is made.
struct CaseFoldedNames {
    unsigned char fold[256];

    CaseFoldedNames()
    {
        for (int c = 0; c < 256; ++c)
            fold[c] = static_cast<unsigned char>(std::tolower(c));
    }
    uint32_t hash(const char* name) const
    {
        uint32_t hash = 2166136261u;
        for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c; ++c)
            hash = (hash ^ fold[*c]) * 16777619u;
        return hash;
    }
    bool same(const char* a, const char* b) const { return strcasecmp(a, b) == 0; }
};

template <class Names> class NameIndex {
public:
    explicit NameIndex(Names names = Names()) : m_names(names) {}

    // Indexes names 0..count-1, nameOf(i) giving each (null: that index has none); an index whose
    // name an earlier index carries is left out.
    template <class NameOf> void build(int count, NameOf nameOf)
    {
        size_t size = 1;
        while (size < 2 * static_cast<size_t>(count > 0 ? count : 0))
            size *= 2;
        m_slots.assign(size, Slot{nullptr, 0, -1});
        for (int index = 0; index < count; ++index) {
            const char* name = nameOf(index);
            if (!name)
                continue;
            const uint32_t hash = m_names.hash(name);
            Slot& slot = m_slots[probe(name, hash)];
            if (slot.index < 0)
                slot = Slot{name, hash, index};
        }
    }

    // The first index of that name, or -1 (also for null and before build).
    int find(const char* name) const
    {
        if (!name || m_slots.empty())
            return -1;
        return m_slots[probe(name, m_names.hash(name))].index;
    }

private:
    struct Slot {
        const char* name;
        uint32_t hash;
        int index;  // -1: empty
    };

    // The slot holding the name, or the empty slot that ends its run.
    size_t probe(const char* name, uint32_t hash) const
    {
        const size_t mask = m_slots.size() - 1;
        size_t at = hash & mask;
        while (m_slots[at].index >= 0 &&
               !(m_slots[at].hash == hash && m_names.same(m_slots[at].name, name)))
            at = (at + 1) & mask;
        return at;
    }

    Names m_names;
    std::vector<Slot> m_slots;
};
