// The porting layer's memory-map reader over arbitrary text, with the lookups made of it.
#include <cstddef>
#include <cstdint>

#include "porting/ProcessMaps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pellam::ProcessMaps maps;
    maps.parse(reinterpret_cast<const char*>(data), size);
    maps.findLibrary("libmirethalon");
    for (const pellam::SMapping& line : maps.lines())
        maps.lineHolding(line.start, 4);
    return 0;
}
