// A fuzz target's own invariants: a broken one stops the run as a crash the fuzzer reports.
#pragma once

#include <cstdlib>

namespace fuzzsupport {

inline void check(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace fuzzsupport
