/*
 * Gives index types their attribute names and byte sizes.
 */
#include "talvek/video/EIndexType.h"

#include "talvek/video/detail/nameTable.h"

namespace talvek {
namespace video {

namespace {

const char* const IndexTypeNames[] = {"u8", "u16", "u32", nullptr};

}  // namespace

TALVEK_NAME_TABLE(E_INDEX_TYPE, EIT_COUNT, IndexTypeNames)

unsigned getIndexSize(unsigned indexType)
{
    switch (indexType) {
    case EIT_8BIT:
        return 1;
    case EIT_16BIT:
        return 2;
    case EIT_32BIT:
        return 4;
    // EIT_NONE (255) ends here too, so an index buffer size computed from the result comes to 0.
    default:
        return 0;
    }
}

}  // namespace video
}  // namespace talvek
