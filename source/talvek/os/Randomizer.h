// The engine's deterministic pseudo-random generator: a multiplicative congruential generator
// (multiplier 40,692, modulus 2,147,483,399) whose sequence restarts at reset. Renderer thread
// only.
#pragma once

namespace talvek {
namespace os {

class Randomizer {
public:
    // The next value, in [1, 2,147,483,398].
    static int rand();
    static void reset();

    static int seed;
};

}  // namespace os
}  // namespace talvek
