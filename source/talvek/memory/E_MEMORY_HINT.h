// The memory hint passed with every engine allocation, both as a placement argument of the
// engine's operator new and as a parameter of the container allocator type. The game's hooks
// ignore it; it exists so that a game could place engine memory by purpose.
#pragma once

namespace talvek {
namespace memory {

enum E_MEMORY_HINT : int { EMH_DEFAULT = 0 };

}  // namespace memory
}  // namespace talvek
