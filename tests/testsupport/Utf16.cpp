/*
 * Writes each 16-bit unit low byte first, so a surrogate pair becomes four bytes and empty text
 * none.
 */
#include "testsupport/Utf16.h"

namespace testsupport {

std::string utf16le(const std::u16string& text)
{
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

}  // namespace testsupport
