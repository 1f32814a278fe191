// Writing code and import slots of a loaded library (32-bit ARM): only the pages written become
// writable, keeping their other permissions, and get their protection back afterwards; the
// instruction cache is flushed over code. Sites written more than once (the hooks' targets)
// keep their protection and the lock of their calls here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "porting/ProcessMaps.h"

struct custom_hook_info;

namespace pellam {

// PROT_* of a maps line.
int protectionOf(const SMapping& line);

// Copies `count` bytes to `address`, whose pages have `protection` now; false when the pages
// cannot be made writable (nothing written).
bool writeProtected(uintptr_t address, const void* bytes, size_t count, int protection);

// The ARM cache-flush system call over [begin, end); its result.
int flushInstructionCache(uintptr_t begin, uintptr_t end);

// The protection of a hook's target pages and the lock of calls through it, kept from hooking.
struct SHookSite {
    const custom_hook_info* record = nullptr;
    int protection = 0;
    std::mutex lock;
};

// The site of a record; `create` adds it (when hooking). Null when unknown (or the table is
// full: a handful of hooks exist).
SHookSite* hookSite(const custom_hook_info* record, bool create);

}  // namespace pellam
