// Finding what the porting layer patches in a loaded library (32-bit ARM), and checking that
// every write lands where it belongs: a hook's jump inside its function's own bytes and an
// executable mapping of the library, an import slot inside the library's mapping. A library that
// is not a 32-bit ARM ELF with readable tables, or whose writes would land elsewhere, is refused
// whole by the load entry (one line, nothing written).
#pragma once

#include <cstdint>

namespace pellam {

struct SFoundFunction {
    unsigned long address;  // low bit set for Thumb code
    uint32_t size;          // the symbol's size in bytes
    int protection;         // of the mapping holding its first byte; 0 when none does
    bool inExecutableMapping;
    bool isArmLibrary;
};

// The function `functionName` exported by the first mapped library whose file name starts with
// `libraryName`, with these lines ("cannot read memory map\n", "cannot find lib: %s\n",
// "cannot read symbol table\n", "cannot find function: %s\n"); false on failure.
bool findFunction(int pid, const char* functionName, const char* libraryName,
                  SFoundFunction* found);

// True when a `bytes`-long patch fits the function; otherwise logs why and returns false.
bool patchFits(const SFoundFunction& found, unsigned long bytes, const char* functionName);

// The game library as the load entry finds it: true when it is not mapped yet (each step then
// checks its own write) or when every hook and import slot would land inside it. Otherwise logs
// one line and returns false.
bool gameLibraryRecognised();

// The import slot of `symbol` in a loaded library (by its dlopen handle): false when the library
// cannot be read, does not import the symbol through a jump slot, or the slot lies outside its
// mapping (logged).
bool findImportSlot(void* handle, const char* symbol, uintptr_t* slot, int* protection);

}  // namespace pellam
