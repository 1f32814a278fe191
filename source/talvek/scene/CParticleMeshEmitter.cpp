/*
 * Passes the shared settings up to the base templates and stores the mesh; the emission inherited
 * from CParticleMeshOptionsEmitter reports no particles whatever these settings are.
 */
#include "talvek/scene/CParticleMeshEmitter.h"

namespace talvek {
namespace scene {

// Copying the intrusive_ptr takes a reference of its own, so the mesh stays alive after the caller
// drops its pointer. A null pointer is stored as it is.
CParticleMeshEmitter::CParticleMeshEmitter(
    const boost::intrusive_ptr<const IMesh>& mesh, bool useNormalDirection,
    const core::vector3d<float>& direction, float normalDirectionModifier, std::int32_t mbNumber,
    bool everyMeshVertex, std::uint32_t minParticlesPerSecond, std::uint32_t maxParticlesPerSecond,
    const video::SColor& minStartColor, const video::SColor& maxStartColor,
    std::uint32_t minLifeTime, std::uint32_t maxLifeTime, std::int32_t maxAngleDegrees)
    : CParticleMeshOptionsEmitter(useNormalDirection, direction, normalDirectionModifier, mbNumber,
                                  everyMeshVertex, minParticlesPerSecond, maxParticlesPerSecond,
                                  minStartColor, maxStartColor, minLifeTime, maxLifeTime,
                                  maxAngleDegrees),
      m_mesh(mesh)
{
}

}  // namespace scene
}  // namespace talvek
