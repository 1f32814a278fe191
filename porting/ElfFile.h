// One 32-bit ELF file read from disk: its symbol tables (.dynsym with .dynstr, .symtab with
// .strtab), and the dynamic segment's view of imports (hash tables and PLT relocations), which is
// how the porting layer finds the game library's functions and its GL import slots.
//
// The file is untrusted: every offset, size and index is checked against the bytes read. Failures
// log the reader's line and "Error ELF parsing %s\n"; running out of memory ends the process (see
// OutOfMemory.h). Not thread-safe; load once, then query.
#pragma once

#include <cstddef>
#include <cstdint>

#include "porting/OutOfMemory.h"

namespace pellam {

enum class ESymbolTable { Dynamic, Static };

struct SElfSymbol {
    const char* name;  // "" when the name lies outside its string table
    uint32_t value;
    uint32_t size;
    uint8_t type;  // STT_OBJECT 1, STT_FUNC 2
    uint16_t section;
};

constexpr uint8_t kSymbolObject = 1;
constexpr uint8_t kSymbolFunction = 2;
constexpr uint32_t kRelocationArmJumpSlot = 22;

class ElfFile {
public:
    // Reads the file and its symbol tables; false after logging why.
    bool load(const char* path);
    // Reads from memory (a copy is kept); `name` stands in the failure lines.
    bool loadBytes(const uint8_t* bytes, size_t size, const char* name);

    // e_machine 40 (ARM), 32-bit, little-endian: the only kind whose code the layer patches.
    bool isArm() const { return m_machine == 40; }

    size_t symbolCount(ESymbolTable table) const;
    SElfSymbol symbol(ESymbolTable table, size_t index) const;
    // The first symbol of that exact name and type, dynamic symbols first; false when none.
    bool findSymbol(const char* name, uint8_t type, SElfSymbol* found) const;

    // Through the dynamic segment: the dynamic symbol of that name, found by DT_HASH or else
    // DT_GNU_HASH (whose table leaves out undefined symbols, which are searched in order below
    // its first hashed index); then its PLT relocation. On success stores the relocation's offset
    // (a virtual address relative to the load base) and type.
    bool findPltRelocation(const char* name, uint32_t* offset, uint32_t* type) const;

private:
    struct STable {
        size_t offset = 0, count = 0;         // symbols in the file
        size_t strings = 0, stringsSize = 0;  // their string table
    };
    struct SDynamic {
        uint32_t hash = 0, gnuHash = 0, symtab = 0, strtab = 0, strsz = 0;
        uint32_t jmprel = 0, pltrelsz = 0, pltrel = 0;
        bool present = false;
    };

    bool parse(const char* name);
    bool parseSections(const char* name);
    bool readDynamic(SDynamic* dynamic) const;
    const uint8_t* at(size_t offset, size_t bytes) const;
    // The file bytes behind a virtual address range, or null.
    const uint8_t* atAddress(uint32_t address, size_t bytes) const;
    uint32_t word(size_t offset) const;
    bool nameAt(const SDynamic& dynamic, uint32_t symbolIndex, const char* name) const;
    bool lookupHash(const SDynamic& dynamic, const char* name, uint32_t* index) const;
    bool lookupGnuHash(const SDynamic& dynamic, const char* name, uint32_t* index) const;

    Vector<uint8_t> m_bytes;
    uint16_t m_machine = 0;
    STable m_tables[2];
};

}  // namespace pellam
