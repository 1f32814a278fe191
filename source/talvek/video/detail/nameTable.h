// Checks at compile time that a name table has one name per enumeration value and its closing
// null entry.
#pragma once

#include <cstddef>

namespace talvek {
namespace video {
namespace detail {

template <std::size_t Entries, typename E> constexpr bool tableFits(E count)
{
    return Entries == static_cast<std::size_t>(count) + 1;
}

}  // namespace detail
}  // namespace video
}  // namespace talvek

// Defines getStringsInternal(Enum*) over `table`, checked against the enumeration's count value.
#define TALVEK_NAME_TABLE(Enum, count, table)                                                      \
    static_assert(::talvek::video::detail::tableFits<sizeof(table) / sizeof(table[0])>(count),     \
                  #table " must hold one name per " #Enum " value and a null entry");              \
    const char* const* getStringsInternal(Enum*)                                                   \
    {                                                                                              \
        return table;                                                                              \
    }
