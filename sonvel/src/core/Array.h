// Growable storage over the engine's allocation hooks that reports a failed allocation instead of
// ending the process, for data whose size comes from files or callers. Elements are moved when it
// grows. Not thread-safe.
#pragma once

#include <cassert>
#include <cstddef>
#include <new>
#include <utility>

#include "core/SonvelAlloc.h"

namespace sonvel {

template <typename T> class Array {
public:
    Array() = default;
    ~Array()
    {
        Clear();
        SonvelFree(m_data);
    }
    Array(const Array&) = delete;
    Array& operator=(const Array&) = delete;
    Array(Array&& other) noexcept { Swap(other); }
    Array& operator=(Array&& other) noexcept
    {
        Swap(other);
        return *this;
    }

    size_t Size() const { return m_size; }
    // The size for tables indexed by signed values from files; the allocation hooks' 32-bit
    // sizes keep it far below INT_MAX for any element wider than a byte.
    int Count() const { return static_cast<int>(m_size); }
    bool Empty() const { return m_size == 0; }
    T* Data() { return m_data; }
    const T* Data() const { return m_data; }
    T& operator[](size_t index)
    {
        assert(index < m_size);
        return m_data[index];
    }
    const T& operator[](size_t index) const
    {
        assert(index < m_size);
        return m_data[index];
    }
    T* begin() { return m_data; }
    T* end() { return m_data + m_size; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_size; }
    T& Back() { return m_data[m_size - 1]; }

    // False when the room cannot be allocated (nothing changes then).
    bool Reserve(size_t capacity)
    {
        if (capacity <= m_capacity)
            return true;
        T* grown = static_cast<T*>(AllocArray(capacity, sizeof(T)));
        if (!grown)
            return false;
        for (size_t i = 0; i < m_size; ++i) {
            new (grown + i) T(std::move(m_data[i]));
            m_data[i].~T();
        }
        SonvelFree(m_data);
        m_data = grown;
        m_capacity = capacity;
        return true;
    }

    // Inserts before `index` (Size() appends); false when out of memory.
    template <typename U> bool Insert(size_t index, U&& value)
    {
        if (m_size == m_capacity && !Reserve(m_capacity < 8 ? 8 : m_capacity * 2))
            return false;
        if (index == m_size) {
            new (m_data + m_size) T(std::forward<U>(value));
        } else {
            new (m_data + m_size) T(std::move(m_data[m_size - 1]));
            for (size_t i = m_size - 1; i > index; --i)
                m_data[i] = std::move(m_data[i - 1]);
            m_data[index] = T(std::forward<U>(value));
        }
        ++m_size;
        return true;
    }

    template <typename U> bool PushBack(U&& value)
    {
        return Insert(m_size, std::forward<U>(value));
    }

    void PopBack()
    {
        assert(m_size > 0);
        m_data[--m_size].~T();
    }

    // Removes the element at `index`, keeping the order of the rest.
    void Erase(size_t index)
    {
        assert(index < m_size);
        for (size_t i = index; i + 1 < m_size; ++i)
            m_data[i] = std::move(m_data[i + 1]);
        PopBack();
    }

    // New elements are copies of `fill`; false when out of memory (nothing changes then).
    bool Resize(size_t count, const T& fill = T())
    {
        if (!Reserve(count))
            return false;
        while (m_size > count)
            PopBack();
        while (m_size < count)
            new (m_data + m_size++) T(fill);
        return true;
    }

    // Becomes a copy of `other`; allocates only when `other` holds more than the capacity.
    bool Assign(const Array& other)
    {
        if (this == &other)
            return true;
        if (!Reserve(other.m_size))
            return false;
        Clear();
        for (size_t i = 0; i < other.m_size; ++i)
            new (m_data + m_size++) T(other.m_data[i]);
        return true;
    }

    void Clear()
    {
        while (m_size > 0)
            PopBack();
    }

private:
    void Swap(Array& other)
    {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
    }

    T* m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

}  // namespace sonvel
