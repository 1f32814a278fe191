// Every allocation of the particle library goes through the engine allocator with the default
// hint: objects by PS_NEW (destroyed by a plain delete), raw blocks by PS_ALLOC and PS_FREE.
#pragma once

#include <cstddef>

#include "talvek/TalvekAlloc.h"

#define PS_NEW new (::talvek::memory::EMH_DEFAULT)
#define PS_ALLOC(bytes) TalvekAlloc((bytes), ::talvek::memory::EMH_DEFAULT)
#define PS_FREE(block) TalvekFree(block)
