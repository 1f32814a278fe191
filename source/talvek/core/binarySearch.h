// Binary search over a vector sorted by T's operator<.
#pragma once

#include <algorithm>
#include <vector>

namespace talvek {
namespace core {

// The index of an element equal to `value` (neither compares less than the other), or -1.
template <class T, class Allocator>
inline int binary_search(const std::vector<T, Allocator>& array, const T& value)
{
    const auto found = std::lower_bound(array.begin(), array.end(), value);
    if (found == array.end() || value < *found) {
        return -1;
    }
    return static_cast<int>(found - array.begin());
}

}  // namespace core
}  // namespace talvek
