/*
 * Defines the attribute names of the affector kinds; the kind's enum value is the index into the
 * table.
 */
#include "talvek/scene/IParticleAffector.h"

namespace talvek {
namespace scene {

// Order follows E_PARTICLE_AFFECTOR_TYPE; EPAT_SCALE, value 5, reads "Size".
const char* const ParticleAffectorTypeNames[] = {"None",   "Attract", "FadeOut", "Gravity",
                                                 "Rotate", "Size",    "Spin",    nullptr};

// Seven kinds plus the null make 8 entries; this checks the number, not the order.
static_assert(sizeof(ParticleAffectorTypeNames) / sizeof(ParticleAffectorTypeNames[0]) ==
                  EPAT_COUNT + 1,
              "one name per kind and the end mark");

}  // namespace scene
}  // namespace talvek
