// Writes the seed corpus of the particle_system fuzz target into the folder named on the command
// line: the kit's particle document (a box, a sphere and a cylinder emitter with every particle
// track, a diffuse-colour and a texture-transform track on their material, and the three forces
// below nodes their instances name) and each of the kit's bad particle documents (float blocks
// missing or past the end, an unknown emitter type, extreme particle counts, NaN and infinite
// floats, an unknown force kind). The corpus keeps what this writes (a test compares them), beside
// the crash inputs added to it later.
//   fuzz_seeds_talvek_collada_particle_system <corpus folder>
#include <vector>

#include "DocumentSeeds.h"

int main(int argc, char** argv)
{
    namespace samples = databuild::bdae::samples;
    std::vector<samples::HookedDocument> seeds = {
        {"particles.bdae", samples::particleSystems(), {}}};
    for (samples::HookedDocument& hooked : samples::particleHooks())
        seeds.push_back(std::move(hooked));
    return fuzzsupport::writeSeeds(argc, argv, seeds);
}
