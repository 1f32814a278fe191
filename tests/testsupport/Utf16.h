// Text as the bytes of a UTF-16LE file (no byte-order mark), as the engine's 16-bit XML writer
// and reader see it.
#pragma once

#include <string>

namespace testsupport {

std::string utf16le(const std::u16string& text);

}  // namespace testsupport
