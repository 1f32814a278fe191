// The allocation hooks. Every engine allocation ends in the two functions below, which the game
// supplies (game/generic/core; tests link a counting version). The hinted forms of operator new
// and delete declared here forward to them.
//
// Failure: TalvekAlloc returns null when the memory cannot be had. Code that must survive a failed
// allocation calls TalvekAlloc (or a nothrow form) itself and checks the result.
#pragma once

#include <cstddef>

#include "talvek/memory/E_MEMORY_HINT.h"

// Supplied by the game. Any thread may call them.
void* TalvekAlloc(std::size_t size, talvek::memory::E_MEMORY_HINT hint);
void* TalvekAlloc(std::size_t size, talvek::memory::E_MEMORY_HINT hint, int flags, const char* file,
                  int line);
void TalvekFree(void* p);

// Placement forms: `new (talvek::memory::EMH_DEFAULT) T` allocates through TalvekAlloc. Objects
// made this way are destroyed with a plain `delete`, whose storage goes back through TalvekFree.
void* operator new(std::size_t size, talvek::memory::E_MEMORY_HINT hint);
void* operator new[](std::size_t size, talvek::memory::E_MEMORY_HINT hint);
void* operator new(std::size_t size, talvek::memory::E_MEMORY_HINT hint, int flags,
                   const char* file, int line);
void* operator new[](std::size_t size, talvek::memory::E_MEMORY_HINT hint, int flags,
                     const char* file, int line);
// Called only when a constructor of an object placed by the forms above fails.
void operator delete(void* p, talvek::memory::E_MEMORY_HINT hint) noexcept;
void operator delete[](void* p, talvek::memory::E_MEMORY_HINT hint) noexcept;
void operator delete(void* p, talvek::memory::E_MEMORY_HINT hint, int flags, const char* file,
                     int line) noexcept;
void operator delete[](void* p, talvek::memory::E_MEMORY_HINT hint, int flags, const char* file,
                       int line) noexcept;
