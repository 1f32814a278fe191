// A packed resource file of any bytes: it either unpacks to exactly the size its header gives,
// in a block that can be read whole, or fails with nothing left allocated.
#include <cstdint>
#include <cstdlib>

#include "generic/io/PackedFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    unsigned char* unpacked = nullptr;
    int unpackedSize = -1;
    if (packed::unpack(data, size, &unpacked, &unpackedSize)) {
        const uint32_t declared = static_cast<uint32_t>(data[0]) | (data[1] << 8) |
                                  (data[2] << 16) | (static_cast<uint32_t>(data[3]) << 24);
        if (!unpacked || static_cast<uint32_t>(unpackedSize) != declared)
            std::abort();
        unsigned sum = 0;
        for (int i = 0; i < unpackedSize; ++i)
            sum += unpacked[i];
        volatile unsigned sink = sum;
        (void)sink;
    } else if (unpacked || unpackedSize != 0) {
        std::abort();
    }
    std::free(unpacked);
    return 0;
}
