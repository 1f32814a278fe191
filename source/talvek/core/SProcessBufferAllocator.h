// A standard-library allocator over process buffers, for the temporary maps, lists and vectors of
// load-time builders. Storage is released in whatever order the container frees it, so keep such
// containers short-lived and nested like the rest of the scratch work. A request the heap cannot
// serve gives null (with excess disabled) like any failed allocation of the engine.
#pragma once

#include <climits>
#include <cstddef>
#include <type_traits>

#include "talvek/core/ProcessBufferHeap.h"
#include "talvek/core/detail/CProcessBufferHeap.h"

namespace talvek {
namespace core {

template <typename T> struct SProcessBufferAllocator {
    static_assert(alignof(T) <= detail::CProcessBufferHeap::kGranuleWords *
                                    detail::CProcessBufferHeap::kWordBytes,
                  "process buffers are aligned for pointers only");

    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using propagate_on_container_move_assignment = std::true_type;
    using is_always_equal = std::true_type;

    template <typename U> struct rebind {
        using other = SProcessBufferAllocator<U>;
    };

    SProcessBufferAllocator() noexcept = default;
    template <typename U> SProcessBufferAllocator(const SProcessBufferAllocator<U>&) noexcept {}

    T* allocate(std::size_t n)
    {
        if (n > max_size())
            return nullptr;
        return static_cast<T*>(allocProcessBuffer(static_cast<int>(n * sizeof(T))));
    }

    void deallocate(T* p, std::size_t) noexcept { releaseProcessBuffer(p); }

    std::size_t max_size() const noexcept { return INT_MAX / sizeof(T); }
};

template <typename T, typename U>
bool operator==(const SProcessBufferAllocator<T>&, const SProcessBufferAllocator<U>&) noexcept
{
    return true;
}

template <typename T, typename U>
bool operator!=(const SProcessBufferAllocator<T>&, const SProcessBufferAllocator<U>&) noexcept
{
    return false;
}

}  // namespace core
}  // namespace talvek
