#include "talvek/os/Randomizer.h"

namespace talvek {
namespace os {

namespace {
constexpr int kInitialSeed = 0x0F0F0F0F;
constexpr int kMultiplier = 40692;
constexpr int kModulus = 2147483399;
// Schrage's decomposition of the modulus (kModulus = kMultiplier * q + r), so that no product
// leaves 32 bits.
constexpr int kQ = 52774;
constexpr int kR = 3791;
static_assert(kMultiplier * kQ + kR == kModulus, "Schrage decomposition");
}  // namespace

int Randomizer::seed = kInitialSeed;

int Randomizer::rand()
{
    seed = kMultiplier * (seed % kQ) - kR * (seed / kQ);
    if (seed < 0)
        seed += kModulus;
    return seed;
}

void Randomizer::reset()
{
    seed = kInitialSeed;
}

}  // namespace os
}  // namespace talvek
