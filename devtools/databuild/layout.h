// Where the fields of the game's data files lie, for the writers of this kit. All values are
// little-endian.
#pragma once

#include <cstddef>

namespace databuild {
namespace layout {

// data/Res.array
namespace resarray {
constexpr size_t kCount = 0;           // int32: number of records
constexpr size_t kRecords = 4;         // the records, one after another
constexpr size_t kNameLengthSize = 4;  // int32 before each dvd name and each short name
}  // namespace resarray

// text_<code>_lang: the string tables of one language
namespace strtable {
constexpr size_t kTableCount = 0;           // int32 T
constexpr size_t kHeads = 4;                // T table heads
constexpr size_t kStringCountSize = 4;      // head: int32 N
constexpr size_t kTableNameLengthSize = 2;  // head: int16 L, then L bytes
constexpr size_t kTableNameMax = 31;        // bytes of a table name the game keeps
constexpr size_t kNameBlockSizeSize = 4;    // body: int32 S
constexpr size_t kTextBlockSizeSize = 4;    // body: int32 X
constexpr size_t kNameOffsetSize = 2;       // body: N x int16 offsets into the name block
constexpr size_t kTextLengthSize = 2;       // body, each text: int16 K, K bytes, terminator
constexpr size_t kTextTerminatorSize = 1;
}  // namespace strtable

}  // namespace layout
}  // namespace databuild
