// Packing resource files as the game's packed resources ship, for the packer program and the
// data-building kit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace obfs {

// The unpacked size (64-bit little-endian) followed by raw LZMA1 data with lc 3, lp 0, pb 2, an
// 8 MiB dictionary and no end marker. False when liblzma fails or the input passes 2 GB.
bool pack(const std::vector<uint8_t>& input, std::vector<uint8_t>& output);

// Where the game looks for the packed form of the resource `name` (its path below the data root):
// "<root>/data/<checksum>.obfs", the checksum taken over the name from its first "data/" on, as
// the game takes it. Empty when the name holds no "data/".
std::string packedPath(const std::string& root, const std::string& name);

}  // namespace obfs
