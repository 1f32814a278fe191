/*
 * Locates patch targets by joining two views of a library: the process's memory maps and the ELF
 * tables read from the mapped file's path. findFunction looks a symbol up and has describe turn it
 * into a loaded address, size and protection, which patchFits then judges. findImportSlot does the
 * same for a pointer slot, starting from a dlopen handle. gameLibraryRecognised runs both checks
 * ahead of the first write, so a library is refused before it is half patched. Nothing is cached
 * between calls: the maps and the ELF file are read again on each one.
 */
#include "porting/arm/LibraryCheck.h"

#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include "porting/ElfFile.h"
#include "porting/PellamLog.h"
#include "porting/ProcessMaps.h"
#include "porting/arm/CodePatch.h"
#include "porting/arm/HookRecord.h"

namespace pellam {
namespace {

// These are the symbols JNI_OnLoad redirects. The two lists must agree, or a slot would be left
// out of the check made before the first write.
const char* const kImports[] = {"glCompressedTexImage2D", "glTexImage2D", "glViewport",
                                "glScissor"};

bool loadArmLibrary(const char* path, ElfFile* elf)
{
    if (!elf->load(path))
        return false;
    if (!elf->isArm()) {
        logDebug("%s is not a 32-bit ARM library\n", path);
        return false;
    }
    return true;
}

// Whether [address, address + bytes) lies in one line of the maps with the given path.
const SMapping* lineOf(const ProcessMaps& maps, uintptr_t address, size_t bytes, const String& path)
{
    // Comparing the path rejects an address that falls in another file's mapping next to the
    // library.
    const SMapping* line = maps.lineHolding(address, bytes);
    return line && line->path == path ? line : nullptr;
}

// Both callers have already found the symbol, so the repeated lookup's result is not tested here.
void describe(const ProcessMaps& maps, const SMapping& library, const ElfFile& elf,
              const char* functionName, SFoundFunction* found)
{
    SElfSymbol symbol{};
    elf.findSymbol(functionName, kSymbolFunction, &symbol);
    // The start is page-aligned, so the symbol's Thumb bit survives the sum: 0x40000000 + 0x1235
    // gives 0x40001235, Thumb code whose first byte is at 0x40001234.
    found->address = library.start + symbol.value;
    found->size = symbol.size;
    found->isArmLibrary = elf.isArm();
    const SMapping* line = lineOf(maps, found->address & ~1ul, 1, library.path);
    found->protection = line ? protectionOf(*line) : 0;
    found->inExecutableMapping = line && line->executable;
    // The whole patch must lie in that one executable line.
    const unsigned long bytes = (found->address & 1) ? 20 : 12;
    if (!lineOf(maps, found->address & ~1ul, bytes, library.path))
        found->inExecutableMapping = false;
}

}  // namespace

// Leaves *found untouched on failure. Success means only that the symbol exists; whether it can be
// patched is for patchFits to say.
bool findFunction(int pid, const char* functionName, const char* libraryName, SFoundFunction* found)
{
    ProcessMaps maps;
    if (!maps.read(pid)) {
        logDebug("cannot read memory map\n");
        return false;
    }
    const SMapping* library = maps.findLibrary(libraryName);
    if (!library) {
        logDebug("cannot find lib: %s\n", libraryName);
        return false;
    }
    ElfFile elf;
    if (!elf.load(library->path.c_str())) {
        logDebug("cannot read symbol table\n");
        return false;
    }
    SElfSymbol symbol{};
    if (!elf.findSymbol(functionName, kSymbolFunction, &symbol)) {
        logDebug("cannot find function: %s\n", functionName);
        return false;
    }
    describe(maps, *library, elf, functionName, found);
    return true;
}

// The size test accepts an exact fit: a 12-byte ARM function takes its 12-byte jump, while a
// 16-byte Thumb function is turned down for 20.
bool patchFits(const SFoundFunction& found, unsigned long bytes, const char* functionName)
{
    if (found.isArmLibrary && found.size >= bytes && found.inExecutableMapping)
        return true;
    logDebug("%s at 0x%lx (%u bytes) cannot take a %lu-byte patch\n", functionName, found.address,
             unsigned(found.size), bytes);
    return false;
}

bool findImportSlot(void* handle, const char* symbol, uintptr_t* slot, int* protection)
{
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map)
        return false;
    ElfFile elf;
    if (!loadArmLibrary(map->l_name, &elf))
        return false;
    uint32_t offset = 0, type = 0;
    // A symbol the library does not import this way ends here without a log line.
    if (!elf.findPltRelocation(symbol, &offset, &type) || type != kRelocationArmJumpSlot)
        return false;
    ProcessMaps maps;
    if (!maps.read(getpid()))
        return false;
    const uintptr_t address = uintptr_t(map->l_addr) + offset;
    // The path to compare with comes from the maps line at the load address, not from l_name, so
    // both sides are spelled by the same source.
    const SMapping* base = maps.lineHolding(uintptr_t(map->l_addr), 1);
    const SMapping* line = base ? lineOf(maps, address, sizeof(void*), base->path) : nullptr;
    if (!line || address % sizeof(void*) != 0) {
        logDebug("the import slot of %s at 0x%lx lies outside %s\n", symbol,
                 static_cast<unsigned long>(address), map->l_name);
        return false;
    }
    *slot = address;
    *protection = protectionOf(*line);
    return true;
}

bool gameLibraryRecognised()
{
    ProcessMaps maps;
    if (!maps.read(getpid()))
        return true;
    const SMapping* library = maps.findLibrary(kGameLibraryName);
    if (!library)
        return true;
    ElfFile elf;
    if (!loadArmLibrary(library->path.c_str(), &elf)) {
        logDebug("%s refused: nothing is patched\n", library->path.c_str());
        return false;
    }
    for (const custom_hook_info* record :
         {&custom_hook_info_nativeInit, &custom_hook_info_nativeResize,
          &custom_hook_info_appOnTouch}) {
        SElfSymbol symbol{};
        // A missing symbol is no reason to refuse the library; that function is just passed over.
        if (!elf.findSymbol(record->functionName, kSymbolFunction, &symbol))
            continue;
        SFoundFunction found;
        describe(maps, *library, elf, record->functionName, &found);
        if (!patchFits(found, (found.address & 1) ? 20 : 12, record->functionName)) {
            logDebug("%s refused: nothing is patched\n", library->path.c_str());
            return false;
        }
    }
    // RTLD_NOLOAD yields a handle only if the library is already loaded, so this check never loads
    // it. The handle still counts as a reference, hence the dlclose on both ways out.
    if (void* handle = dlopen(kGamePath, RTLD_NOW | RTLD_NOLOAD)) {
        for (const char* symbol : kImports) {
            uint32_t offset = 0, type = 0;
            uintptr_t slot = 0;
            int protection = 0;
            // Only a symbol that the file does import through a jump slot has to resolve to a
            // valid slot.
            if (elf.findPltRelocation(symbol, &offset, &type) && type == kRelocationArmJumpSlot &&
                !findImportSlot(handle, symbol, &slot, &protection)) {
                logDebug("%s refused: nothing is patched\n", library->path.c_str());
                dlclose(handle);
                return false;
            }
        }
        dlclose(handle);
    }
    return true;
}

}  // namespace pellam
