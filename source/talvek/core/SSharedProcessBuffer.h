// Shared handles on process buffers. SSharedProcessBuffer points at the bytes of a process-buffer
// block whose first slot holds a reference count; copies share the block, and the last handle
// to let go releases it. SSharedProcessArray<T> is the same for an array of plain values.
// Renderer thread only.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "talvek/core/ProcessBufferHeap.h"
#include "talvek/core/detail/CProcessBufferHeap.h"
#include "talvek/os/Printer.h"

namespace talvek {
namespace core {

class SSharedProcessBuffer {
public:
    SSharedProcessBuffer() = default;
    SSharedProcessBuffer(const SSharedProcessBuffer& other) : m_data(other.m_data)
    {
        if (m_data)
            ++count();
    }
    SSharedProcessBuffer& operator=(const SSharedProcessBuffer& other)
    {
        if (other.m_data)
            ++other.count();
        reset(0);
        m_data = other.m_data;
        return *this;
    }
    ~SSharedProcessBuffer() { reset(0); }

    // Drops the current block; for length > 0 takes a new one of that many bytes. False when the
    // new block could not be had (the handle is then empty).
    bool reset(int length)
    {
        if (m_data && --count() == 0)
            releaseProcessBuffer(m_data - kCountBytes);
        m_data = nullptr;
        if (length <= 0)
            return true;
        if (length > INT_MAX - static_cast<int>(kCountBytes)) {
            os::Printer::log("SSharedProcessBuffer::reset: length too large", ELL_ERROR);
            return false;
        }
        unsigned char* block =
            static_cast<unsigned char*>(allocProcessBuffer(length + static_cast<int>(kCountBytes)));
        if (!block)
            return false;
        *reinterpret_cast<std::int32_t*>(block) = 1;
        m_data = block + kCountBytes;
        return true;
    }

    void* get() const { return m_data; }
    explicit operator bool() const { return m_data != nullptr; }

private:
    // The count slot keeps the bytes after it aligned as the block itself.
    static constexpr std::size_t kCountBytes =
        detail::CProcessBufferHeap::kGranuleWords * detail::CProcessBufferHeap::kWordBytes;

    std::int32_t& count() const { return *reinterpret_cast<std::int32_t*>(m_data - kCountBytes); }

    unsigned char* m_data = nullptr;
};

template <typename T> class SSharedProcessArray {
    static_assert(std::is_trivially_destructible<T>::value &&
                      std::is_trivially_default_constructible<T>::value,
                  "shared process arrays hold plain values");

public:
    // Drops the current array; for count > 0 takes a new, value-initialised one. False when the
    // new array could not be had (the array is then empty).
    bool reset(int count)
    {
        m_count = 0;
        m_buffer.reset(0);
        if (count <= 0)
            return true;
        if (static_cast<std::size_t>(count) > INT_MAX / sizeof(T)) {
            os::Printer::log("SSharedProcessArray::reset: count too large", ELL_ERROR);
            return false;
        }
        if (!m_buffer.reset(static_cast<int>(count * sizeof(T))))
            return false;
        T* values = get();
        for (int i = 0; i < count; ++i)
            new (values + i) T();
        m_count = count;
        return true;
    }

    T* get() const { return static_cast<T*>(m_buffer.get()); }
    int size() const { return m_count; }
    T& operator[](int i) const { return get()[i]; }

private:
    SSharedProcessBuffer m_buffer;
    int m_count = 0;
};

}  // namespace core
}  // namespace talvek
