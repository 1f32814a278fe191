// A growable array of trivially copyable values in memory from the audio engine's allocation
// hooks, for the native music decoder's tables. Growth reports failure instead of throwing, so
// that a reader can refuse a file whose tables do not fit in memory.
// Not thread-safe; owned by whoever holds it.
#pragma once

#include <cassert>
#include <cstring>
#include <type_traits>

#include "core/SonvelAlloc.h"

namespace sonvel {

template <typename T> class NativeArray {
    static_assert(std::is_trivially_copyable<T>::value, "NativeArray holds plain values only");

public:
    NativeArray() = default;
    ~NativeArray() { SonvelFree(m_data); }
    NativeArray(const NativeArray&) = delete;
    NativeArray& operator=(const NativeArray&) = delete;

    int size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    T* data() { return m_data; }
    const T* data() const { return m_data; }
    T& operator[](int i)
    {
        assert(i >= 0 && i < m_size);
        return m_data[i];
    }
    const T& operator[](int i) const
    {
        assert(i >= 0 && i < m_size);
        return m_data[i];
    }
    T& back() { return (*this)[m_size - 1]; }

    // Makes room for `capacity` values without changing the size.
    bool reserve(int capacity)
    {
        if (capacity <= m_capacity)
            return true;
        T* grown = capacity > 0 ? static_cast<T*>(AllocArray(capacity, sizeof(T))) : nullptr;
        if (!grown)
            return false;
        if (m_size > 0)
            std::memcpy(grown, m_data, m_size * sizeof(T));
        SonvelFree(m_data);
        m_data = grown;
        m_capacity = capacity;
        return true;
    }

    // New values are `fill`.
    bool resize(int count, const T& fill = T())
    {
        if (count < 0 || !reserve(count))
            return false;
        for (int i = m_size; i < count; ++i)
            m_data[i] = fill;
        m_size = count;
        return true;
    }

    bool push(const T& value)
    {
        if (m_size == m_capacity && !reserve(m_capacity < 4 ? 4 : m_capacity * 2))
            return false;
        m_data[m_size++] = value;
        return true;
    }

    void pop()
    {
        assert(m_size > 0);
        --m_size;
    }

    // Removes value i, keeping the order of the rest.
    void removeAt(int i)
    {
        assert(i >= 0 && i < m_size);
        std::memmove(m_data + i, m_data + i + 1, (m_size - i - 1) * sizeof(T));
        --m_size;
    }

    // Inserts at i (0 to size), keeping the order of the rest.
    bool insertAt(int i, const T& value)
    {
        assert(i >= 0 && i <= m_size);
        if (!push(value))
            return false;
        std::memmove(m_data + i + 1, m_data + i, (m_size - i - 1) * sizeof(T));
        m_data[i] = value;
        return true;
    }

    void clear() { m_size = 0; }

    // Becomes a copy of `other`; allocates only when `other` is larger than the capacity.
    bool assign(const NativeArray& other)
    {
        if (!reserve(other.m_size))
            return false;
        if (other.m_size > 0)
            std::memcpy(m_data, other.m_data, other.m_size * sizeof(T));
        m_size = other.m_size;
        return true;
    }

private:
    T* m_data = nullptr;
    int m_size = 0;
    int m_capacity = 0;
};

}  // namespace sonvel
