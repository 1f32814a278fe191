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

// BRES resource containers (every .bdae). In file order: the header, the offset table (count
// u32 entries, each the stored offset of a 4-byte place holding a stored offset), the main data,
// the removable tail. A stored offset is (file position + origin) mod 2^32; with the table's end
// HT = 48 + 4 * count, positions below HT are header places, the main data runs from HT to
// file size - tail size, the tail after it. A stored offset whose position passes the file size
// is in the file registered in slot (bit 31): bits 0-30 are the file position there. Entry 0 is
// the place of header word 28, whose value the loader leaves alone; the root field is listed, a
// null reference is 0 and not listed. A file without a dependency points the dependency offset
// at header word 40, which holds 0.
namespace bres {
constexpr size_t kHeaderSize = 48;
constexpr size_t kAlignment = 4;        // records, strings and the dependency record
constexpr size_t kMagic = 0;            // 'B' 'R' 'E' 'S'
constexpr size_t kFlags = 6;            // u16, bit 15: relocated (clear in a written file)
constexpr size_t kHeaderSizeField = 8;  // u32 48
constexpr size_t kFileSize = 12;
constexpr size_t kOffsetCount = 16;
constexpr size_t kOrigin = 20;       // bit 31: the registration slot
constexpr size_t kTableOffset = 24;  // 48
constexpr size_t kUnread28 = 28;     // 0, the place of entry 0
constexpr size_t kRoot = 32;         // stored offset of the root record, listed
constexpr size_t kDependency = 36;   // file position of the dependency record
constexpr size_t kUnread40 = 40;     // 0
constexpr size_t kTailSize = 44;
// String record: u32 length without the terminator, the characters, 0, zeros to a multiple of 4.
// Dependency record: u32 length with the terminator, the name, 0, zeros to a multiple of 4; a
// length of 0 or 1 means no dependency.
}  // namespace bres

}  // namespace layout
}  // namespace databuild
