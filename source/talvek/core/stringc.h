// The engine's strings: `stringc` holds 8-bit text, `stringw` 16-bit wide text (char16_t: the
// engine's wide character is 16 bits on every platform). Both allocate through SAllocator.
#pragma once

#include <string>

#include "talvek/core/SAllocator.h"

namespace talvek {
namespace core {

using stringc = std::basic_string<char, std::char_traits<char>, SAllocator<char>>;
using stringw = std::basic_string<char16_t, std::char_traits<char16_t>, SAllocator<char16_t>>;

}  // namespace core
}  // namespace talvek
