/*
 * Patches bytes in loaded code under temporary write permission and keeps a small table of hook
 * sites. The table is keyed by the record's address, and a slot once taken stays taken, so
 * returned pointers stay valid.
 */
#include "porting/arm/CodePatch.h"

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace pellam {
namespace {

constexpr long kArmCacheFlush = 0x0f0002;

}  // namespace

int protectionOf(const SMapping& line)
{
    return (line.readable ? PROT_READ : 0) | (line.writable ? PROT_WRITE : 0) |
           (line.executable ? PROT_EXEC : 0);
}

bool writeProtected(uintptr_t address, const void* bytes, size_t count, int protection)
{
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t first = address & ~(page - 1);
    // Whole pages are needed: with 4096-byte pages, 12 bytes at 0x1FFC start at 0x1000 and end at
    // 0x3000, so length is 0x2000.
    const size_t length = size_t((address + count + page - 1) / page * page - first);
    void* start = reinterpret_cast<void*>(first);
    if (!(protection & PROT_WRITE) && mprotect(start, length, protection | PROT_WRITE) != 0)
        return false;
    std::memcpy(reinterpret_cast<void*>(address), bytes, count);
    if (!(protection & PROT_WRITE))
        mprotect(start, length, protection);
    return true;
}

int flushInstructionCache(uintptr_t begin, uintptr_t end)
{
    return int(syscall(kArmCacheFlush, begin, end, 0));
}

SHookSite* hookSite(const custom_hook_info* record, bool create)
{
    static SHookSite sites[8];
    for (SHookSite& site : sites) {
        if (site.record == record)
            return &site;
    }
    if (!create)
        return nullptr;
    for (SHookSite& site : sites) {
        // A null record marks a free slot.
        if (!site.record) {
            site.record = record;
            return &site;
        }
    }
    return nullptr;
}

}  // namespace pellam
