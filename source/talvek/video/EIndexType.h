// The size of a primitive stream's indices. Stored in 16 bits, 255 when there are no indices;
// the name table is its text form in attributes.
#pragma once

namespace talvek {
namespace video {

enum E_INDEX_TYPE : unsigned short {
    EIT_8BIT = 0,
    EIT_16BIT,
    EIT_32BIT,
    EIT_COUNT,
    EIT_NONE = 255
};

// "u8", "u16", "u32", closed by a null entry.
const char* const* getStringsInternal(E_INDEX_TYPE*);

// The bytes of one index; 0 for no or an unknown index type.
unsigned getIndexSize(unsigned indexType);

}  // namespace video
}  // namespace talvek
