// The porting layer's ELF reader over arbitrary bytes: symbol tables, symbol lookups and the PLT
// slots of the GL imports through the hash tables. Seeded with game-like ARM libraries.
#include <cstddef>
#include <cstdint>

#include "platform/AndroidLogSink.h"
#include "porting/ElfFile.h"

namespace {

void silence(int, const char*, const char*, void*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (platform::setAndroidLogSink(silence, nullptr), true);
    (void)silenced;
    pellam::ElfFile elf;
    if (!elf.loadBytes(data, size, "fuzz"))
        return 0;
    for (pellam::ESymbolTable table : {pellam::ESymbolTable::Dynamic, pellam::ESymbolTable::Static})
        for (size_t i = 0; i < elf.symbolCount(table); ++i)
            (void)elf.symbol(table, i);
    pellam::SElfSymbol symbol{};
    elf.findSymbol("appOnTouch", pellam::kSymbolFunction, &symbol);
    for (const char* name : {"glViewport", "glScissor", "glTexImage2D", "glCompressedTexImage2D",
                             "game_frame_count"}) {
        uint32_t offset = 0, type = 0;
        elf.findPltRelocation(name, &offset, &type);
    }
    return 0;
}
