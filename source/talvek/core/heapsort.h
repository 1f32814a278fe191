// In-place heap sort of an array by T's operator< (ascending, not stable).
#pragma once

#include <utility>

namespace talvek {
namespace core {

namespace detail {

// heapsink over a one-based view of the zero-based `array`: element e of the heap is
// array[e - 1], so that no pointer before the array is ever formed.
template <class T> inline void heapsinkOneBased(T* array, int element, int max)
{
    while ((element << 1) < max) {
        int j = element << 1;
        if (j + 1 < max && array[j - 1] < array[j]) {
            j = j + 1;
        }
        if (!(array[element - 1] < array[j - 1])) {
            return;
        }
        std::swap(array[j - 1], array[element - 1]);
        element = j;
    }
}

}  // namespace detail

// Sinks `element` of the one-based heap `array[1 .. max - 1]`.
template <class T> inline void heapsink(T* array, int element, int max)
{
    detail::heapsinkOneBased(array + 1, element, max);
}

template <class T> inline void heapsort(T* array, int size)
{
    // Build the max-heap, then move its top behind the shrinking heap.
    for (int i = (size - 1) / 2; i >= 0; --i) {
        detail::heapsinkOneBased(array, i + 1, size + 1);
    }
    for (int i = size - 1; i >= 0; --i) {
        std::swap(array[0], array[i]);
        detail::heapsinkOneBased(array, 1, i + 1);
    }
}

}  // namespace core
}  // namespace talvek
