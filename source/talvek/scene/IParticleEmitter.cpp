/*
 * Defines the attribute names of the emitter kinds, indexed by the kind's enum value.
 */
#include "talvek/scene/IParticleEmitter.h"

namespace talvek {
namespace scene {

// Must keep the order of E_PARTICLE_EMITTER_TYPE; index EPET_COUNT lands on the null entry.
const char* const ParticleEmitterTypeNames[] = {"Point", "AnimatedMesh", "Box",    "Cylinder",
                                                "Mesh",  "Ring",         "Sphere", nullptr};

// Catches a kind added without a name, though not two names swapped.
static_assert(sizeof(ParticleEmitterTypeNames) / sizeof(ParticleEmitterTypeNames[0]) ==
                  EPET_COUNT + 1,
              "one name per emitter kind and the end");

}  // namespace scene
}  // namespace talvek
