// The engine's replacements of the global operator new and delete: every plain `new` of the game
// library ends in the game's TalvekAlloc, every `delete` in TalvekFree.
//
// Built only into libmirethalon (not into the engine's static library that test programs link),
// and hidden there: calls from inside the library bind to these definitions, while the host
// process and everything it loads keep their own. The C++ headers declare these operators with
// default visibility and the compiler refuses a hidden attribute on them, so the symbols are
// marked hidden for the assembler instead. A program of its own that takes them
// (TALVEK_GLOBAL_NEW_EXPORTED) keeps them visible, so that its shared C++ runtime allocates
// through them too.
#include <new>

#include "talvek/TalvekAlloc.h"

#if __SIZEOF_SIZE_T__ == 8
#define TALVEK_SIZE_T_CODE "m"  // unsigned long
#else
#define TALVEK_SIZE_T_CODE "j"  // unsigned int
#endif

#ifndef TALVEK_GLOBAL_NEW_EXPORTED
asm(".hidden _Znw" TALVEK_SIZE_T_CODE "\n"
    ".hidden _Zna" TALVEK_SIZE_T_CODE "\n"
    ".hidden _Znw" TALVEK_SIZE_T_CODE "RKSt9nothrow_t\n"
    ".hidden _Zna" TALVEK_SIZE_T_CODE "RKSt9nothrow_t\n"
    ".hidden _ZdlPv\n"
    ".hidden _ZdaPv\n"
    ".hidden _ZdlPv" TALVEK_SIZE_T_CODE "\n"
    ".hidden _ZdaPv" TALVEK_SIZE_T_CODE "\n"
    ".hidden _ZdlPvRKSt9nothrow_t\n"
    ".hidden _ZdaPvRKSt9nothrow_t\n");
#endif

// The engine does not check ordinary allocations: a failed one gives what TalvekAlloc gives.
void* operator new(std::size_t size)
{
    return TalvekAlloc(size, talvek::memory::EMH_DEFAULT);
}

void* operator new[](std::size_t size)
{
    return TalvekAlloc(size, talvek::memory::EMH_DEFAULT);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return TalvekAlloc(size, talvek::memory::EMH_DEFAULT);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return TalvekAlloc(size, talvek::memory::EMH_DEFAULT);
}

void operator delete(void* p) noexcept
{
    TalvekFree(p);
}

void operator delete[](void* p) noexcept
{
    TalvekFree(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    TalvekFree(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    TalvekFree(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    TalvekFree(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    TalvekFree(p);
}
