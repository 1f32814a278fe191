// Allocation for the porting layer's readers of memory maps and ELF files. They run once, at load,
// and cannot go on without their tables: running out of memory there logs "Out of memory\n" and
// ends the process with exit status 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pellam {

// malloc that never returns null.
void* allocateOrExit(size_t bytes);

template <class T> struct ExitingAllocator {
    using value_type = T;
    ExitingAllocator() = default;
    template <class U> ExitingAllocator(const ExitingAllocator<U>&) {}
    T* allocate(size_t count)
    {
        if (count > SIZE_MAX / sizeof(T))
            return static_cast<T*>(allocateOrExit(SIZE_MAX));
        return static_cast<T*>(allocateOrExit(count * sizeof(T)));
    }
    void deallocate(T* pointer, size_t);
    template <class U> bool operator==(const ExitingAllocator<U>&) const { return true; }
    template <class U> bool operator!=(const ExitingAllocator<U>&) const { return false; }
};

void freeAllocation(void* pointer);

template <class T> void ExitingAllocator<T>::deallocate(T* pointer, size_t)
{
    freeAllocation(pointer);
}

template <class T> using Vector = std::vector<T, ExitingAllocator<T>>;
using String = std::basic_string<char, std::char_traits<char>, ExitingAllocator<char>>;

}  // namespace pellam
