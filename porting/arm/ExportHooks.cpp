/*
 * Redirects functions of loaded libraries by writing a jump over their first bytes, and lifts the
 * jump again when the original must run. hook_export_function() finds hook records by symbol name
 * in the layer's own ELF file, looks each up with dlsym and passes the unhooked ones of the wanted
 * library to hook(). hook() saves the original code in the record, builds the jump and writes it
 * through writeTarget(), which hook_precall(), hook_postcall() and unhook() use as well. HookCall
 * brackets a call to the original with the first two, under the site's lock. hook_direct() takes a
 * bare address and skips lookup and site.
 */
#include "porting/arm/HookRecord.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include "porting/ElfFile.h"
#include "porting/PellamLog.h"
#include "porting/ProcessMaps.h"
#include "porting/arm/CodePatch.h"
#include "porting/arm/LibraryCheck.h"

using pellam::logDebug;

namespace pellam {
namespace {

constexpr uint32_t kArmLoadPc = 0xE59FF000;  // ldr pc, [pc, #0]: the word 8 bytes on
constexpr uint16_t kThumbNop = 0xBF00;
constexpr uint16_t kThumbLoadPc[2] = {0xF8DF, 0xF000};  // ldr.w pc, [pc, #0]
constexpr unsigned long kFlushedBytes = 20;

// Little-endian, byte by byte, so the destination needs no alignment; the literal can sit at
// offset 6 of the buffer.
void store16(uint8_t* at, uint16_t value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

void store32(uint8_t* at, uint32_t value)
{
    store16(at, uint16_t(value));
    store16(at + 2, uint16_t(value >> 16));
}

// An ARM pc reads as the instruction's address plus 8, so the load takes armJump[2]; armJump[1]
// only fills the gap.
void buildArmJump(custom_hook_info* record, unsigned long replacement)
{
    record->armJump[0] = kArmLoadPc;
    record->armJump[1] = uint32_t(replacement);
    record->armJump[2] = uint32_t(replacement);
}

// The literal must be word-aligned: a target at 2 mod 4 starts with a nop. The rest of the 20
// bytes repeat the address (never executed).
void buildThumbJump(custom_hook_info* record, unsigned long replacement)
{
    uint8_t* jump = record->thumbJump;
    const size_t start = (record->target & 2) ? 2 : 0;
    if (start)
        store16(jump, kThumbNop);
    // Two halfword writes, because Thumb stores a 32-bit instruction with its leading halfword
    // first.
    store16(jump + start, kThumbLoadPc[0]);
    store16(jump + start + 2, kThumbLoadPc[1]);
    // For target 0x8003 the code starts at 0x8002: nop there, load at 0x8004, literal at offset 6,
    // which is 0x8008, where the load's pc points. Bit 0 of the address stays in the literal,
    // since loading pc uses it to choose Thumb state.
    for (size_t at = start + 4; at + 4 <= sizeof record->thumbJump; at += 4)
        store32(jump + at, uint32_t(replacement));
    // With the nop the loop ends at offset 18, leaving two bytes for half an address.
    if (start)
        store16(jump + 18, uint16_t(replacement));
}

// Bit 0 of target marks Thumb and is not part of the address: 0x8001 means code at 0x8000.
uintptr_t codeAddress(const custom_hook_info* record)
{
    return record->target & ~1ul;
}

// Writes the saved code (restore) or the jump over the target and flushes the cache.
int writeTarget(custom_hook_info* record, bool jump)
{
    const void* bytes = record->thumb ? (jump ? static_cast<const void*>(record->thumbJump)
                                              : static_cast<const void*>(record->savedThumb))
                                      : (jump ? static_cast<const void*>(record->armJump)
                                              : static_cast<const void*>(record->savedArm));
    const uintptr_t address = codeAddress(record);
    const SHookSite* site = hookSite(record, false);
    // A record hooked directly was made writable by whoever hooked it.
    const int protection = site ? site->protection : PROT_READ | PROT_WRITE | PROT_EXEC;
    if (!writeProtected(address, bytes, patchBytes(*record), protection))
        return 0;
    // Without the flush the processor could go on running the old instructions. 20 bytes cover the
    // longer, Thumb form for both.
    flushInstructionCache(address, address + kFlushedBytes);
    return 1;
}

char* copyText(const char* text)
{
    const size_t length = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(length));
    if (copy)
        std::memcpy(copy, text, length);
    return copy;
}

bool appendNode(hook_info_list* list, const char* libraryName, const char* functionName)
{
    hook_info_node* node = static_cast<hook_info_node*>(std::calloc(1, sizeof(hook_info_node)));
    if (!node)
        return false;
    node->libraryName = libraryName ? copyText(libraryName) : nullptr;
    node->functionName = copyText(functionName);
    hook_info_node** end = &list->head;
    while (*end)
        end = &(*end)->next;
    *end = node;
    return true;
}

}  // namespace

// Locks first, then restores, so that another HookCall on this record cannot put the jump back in
// the middle of the call. The mutex is not recursive: a thread must not open a second HookCall on
// a record whose site it already holds.
HookCall::HookCall(custom_hook_info* record) : m_record(record)
{
    SHookSite* site = hookSite(record, false);
    if (site)
        site->lock.lock();
    hook_precall(record);
}

HookCall::~HookCall()
{
    hook_postcall(m_record);
    SHookSite* site = hookSite(m_record, false);
    if (site)
        site->lock.unlock();
}

}  // namespace pellam

using namespace pellam;

extern "C" {

hook_info_list* custom_lib_hook_info_root = nullptr;
hook_info_list* hooked_info_root = nullptr;

// Returns 0 when found and -1 when not, unlike hook(), where 0 means failure.
int find_name(int pid, const char* functionName, const char* libraryName, unsigned long* address)
{
    SFoundFunction found;
    if (!findFunction(pid, functionName, libraryName, &found))
        return -1;
    *address = found.address;
    return 0;
}

int hook(custom_hook_info* record, int pid, const char* libraryName, const char* functionName,
         void* armReplacement, void* thumbReplacement)
{
    SFoundFunction found;
    if (!findFunction(pid, functionName, libraryName, &found)) {
        logDebug("can't find: %s\n", functionName);
        return 0;
    }
    logDebug("hooking:   %s = 0x%lx ", functionName, found.address);
    std::strncpy(record->name, functionName, sizeof record->name - 1);
    record->name[sizeof record->name - 1] = '\0';
    // Bit 0 of a function's address tells Thumb from ARM and picks replacement, jump and size.
    const bool thumb = found.address & 1;
    const unsigned long bytes = thumb ? sizeof record->thumbJump : sizeof record->armJump;
    if (!patchFits(found, bytes, functionName))
        return 0;
    // The site must hold the protection before writeTarget() looks it up at the end.
    SHookSite* site = hookSite(record, true);
    if (!site)
        return 0;
    site->protection = found.protection;
    record->target = found.address;
    const uintptr_t code = found.address & ~1ul;
    if (thumb) {
        const unsigned long replacement = reinterpret_cast<unsigned long>(thumbReplacement);
        if (!(replacement & 1))
            logDebug("warning hook is not thumb 0x%lx\n", replacement);
        record->thumb = 1;
        logDebug("THUMB using 0x%lx\n", replacement);
        record->replacement = replacement;
        buildThumbJump(record, replacement);
        // Saved before writeTarget() overwrites it; this copy is what hook_precall() puts back.
        std::memcpy(record->savedThumb, reinterpret_cast<const void*>(code),
                    sizeof record->savedThumb);
    } else {
        const unsigned long replacement = reinterpret_cast<unsigned long>(armReplacement);
        logDebug("ARM using 0x%lx\n", replacement);
        record->thumb = 0;
        record->replacement = replacement;
        buildArmJump(record, replacement);
        std::memcpy(record->savedArm, reinterpret_cast<const void*>(code), sizeof record->savedArm);
    }
    return writeTarget(record, true);
}

int hook_precall(custom_hook_info* record)
{
    return writeTarget(record, false);
}

int hook_postcall(custom_hook_info* record)
{
    return writeTarget(record, true);
}

int is_func_hooked(hook_info_list* list, const custom_hook_info* record)
{
    if (!list)
        return 0;
    for (const hook_info_node* node = list->head; node; node = node->next) {
        // Nodes from build_hook_info_list() carry no library name and so never match.
        if (node->libraryName && std::strcmp(node->libraryName, record->libraryName) == 0 &&
            std::strcmp(node->functionName, record->functionName) == 0)
            return 1;
    }
    return 0;
}

int add_hooked_info(hook_info_list* list, const custom_hook_info* record)
{
    return list && appendNode(list, record->libraryName, record->functionName);
}

hook_info_list* build_hook_info_list(const char* ownPath, const char* prefix)
{
    ElfFile own;
    if (!own.load(ownPath))
        return nullptr;
    hook_info_list* list = static_cast<hook_info_list*>(std::calloc(1, sizeof(hook_info_list)));
    if (!list)
        return nullptr;
    const size_t prefixLength = std::strlen(prefix);
    // A symbol present in both tables is listed twice; once the first has been hooked,
    // is_func_hooked() stops the second.
    for (ESymbolTable table : {ESymbolTable::Dynamic, ESymbolTable::Static}) {
        for (size_t i = 0; i < own.symbolCount(table); ++i) {
            const SElfSymbol symbol = own.symbol(table, i);
            if (symbol.type != kSymbolObject || std::strncmp(symbol.name, prefix, prefixLength))
                continue;
            logDebug("hook info node: %s", symbol.name);
            appendNode(list, nullptr, symbol.name);
        }
    }
    return list;
}

int hook_export_function(const char* ownPath, const char* libraryName)
{
    // Both lists are built once and kept for later calls, whatever ownPath those pass; a list that
    // could not be built is tried again.
    if (!custom_lib_hook_info_root) {
        custom_lib_hook_info_root = build_hook_info_list(ownPath, "custom_hook_info");
        if (!custom_lib_hook_info_root)
            logDebug("Build custom hook info list failed");
    }
    if (!hooked_info_root) {
        hooked_info_root = static_cast<hook_info_list*>(std::calloc(1, sizeof(hook_info_list)));
        if (!hooked_info_root)
            logDebug("Build custom hooked info list failed");
    }
    void* self = dlopen(ownPath, RTLD_NOW);
    if (!self)
        logDebug("dlopen %s failed ", ownPath);
    if (!custom_lib_hook_info_root || !self)
        return 0;
    const size_t nameLength = std::strlen(libraryName);
    for (const hook_info_node* node = custom_lib_hook_info_root->head; node; node = node->next) {
        custom_hook_info* record = static_cast<custom_hook_info*>(dlsym(self, node->functionName));
        // libraryName is a prefix, so "libgame" takes records for "libgame.so". A function already
        // hooked is passed over, because hooking it again would save the jump as its original
        // code.
        if (!record || std::strncmp(record->libraryName, libraryName, nameLength) != 0 ||
            is_func_hooked(hooked_info_root, record))
            continue;
        logDebug("Try to hook %s in lib %s", record->functionName, record->libraryName);
        if (hook(record, getpid(), record->libraryName, record->functionName,
                 record->armReplacement, record->thumbReplacement)) {
            logDebug("Hooked %s in lib %s", record->functionName, record->libraryName);
            add_hooked_info(hooked_info_root, record);
        }
    }
    return 0;
}

int hook_cacheflush(unsigned long begin, unsigned long end)
{
    return flushInstructionCache(begin, end);
}

// Expects ARM code at an address that is already readable and writable, since it copies without
// changing protection. A mismatch in alignment is logged and does not stop it.
int hook_direct(custom_hook_info* record, unsigned long address, unsigned long replacement)
{
    logDebug("addr  = %x\n", unsigned(address));
    logDebug("hookf = %lx\n", replacement);
    if ((address % 4 == 0) != (replacement % 4 == 0))
        logDebug("addr 0x%x and hook 0x%lx\n don't match!\n", unsigned(address), replacement);
    record->thumb = 0;
    record->target = address;
    record->replacement = replacement;
    logDebug("orig = %x\n", unsigned(address));
    buildArmJump(record, replacement);
    std::memcpy(record->savedArm, reinterpret_cast<const void*>(address), sizeof record->savedArm);
    std::memcpy(reinterpret_cast<void*>(address), record->armJump, sizeof record->armJump);
    flushInstructionCache(address, address + kFlushedBytes);
    return 1;
}

// Restores the code and nothing else: the site and the entry in hooked_info_root remain, so
// hook_export_function() will not hook the function again.
int unhook(custom_hook_info* record)
{
    logDebug("unhooking %s = %x  hook = %x ", record->name, unsigned(record->target),
             unsigned(record->replacement));
    return hook_precall(record);
}
}
