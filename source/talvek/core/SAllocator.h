// The standard-library allocator of every engine container and string: storage comes from the
// game's TalvekAlloc with the allocator's memory hint and goes back through TalvekFree.
//
// A request whose byte count does not fit a size_t fails like any other failed allocation (null),
// never with a truncated size.
#pragma once

#include <cstddef>
#include <limits>

#include "talvek/TalvekAlloc.h"

namespace talvek {
namespace core {

template <typename T, memory::E_MEMORY_HINT Hint = memory::EMH_DEFAULT> struct SAllocator {
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using propagate_on_container_move_assignment = std::true_type;
    using is_always_equal = std::true_type;

    template <typename U> struct rebind {
        using other = SAllocator<U, Hint>;
    };

    SAllocator() noexcept = default;
    template <typename U> SAllocator(const SAllocator<U, Hint>&) noexcept {}

    T* allocate(std::size_t n)
    {
        if (n > max_size())
            return nullptr;
        return static_cast<T*>(TalvekAlloc(n * sizeof(T), Hint));
    }

    void deallocate(T* p, std::size_t) noexcept { TalvekFree(p); }

    std::size_t max_size() const noexcept
    {
        return std::numeric_limits<std::size_t>::max() / sizeof(T);
    }
};

template <typename T, typename U, memory::E_MEMORY_HINT Hint>
bool operator==(const SAllocator<T, Hint>&, const SAllocator<U, Hint>&) noexcept
{
    return true;
}

template <typename T, typename U, memory::E_MEMORY_HINT Hint>
bool operator!=(const SAllocator<T, Hint>&, const SAllocator<U, Hint>&) noexcept
{
    return false;
}

}  // namespace core
}  // namespace talvek
