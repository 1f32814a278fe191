// The emitter bound to a mesh, which it holds by reference. It emits no particles.
#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "talvek/scene/CParticleEmitter.h"
#include "talvek/scene/IParticleMeshEmitter.h"

namespace talvek {
namespace scene {

// Adds only the mesh to the options kept by the base template. Since emitt() there ignores its
// arguments, changing the mesh has no effect on emission.
class CParticleMeshEmitter : public CParticleMeshOptionsEmitter<IParticleMeshEmitter> {
public:
    CParticleMeshEmitter(const boost::intrusive_ptr<const IMesh>& mesh, bool useNormalDirection,
                         const core::vector3d<float>& direction, float normalDirectionModifier,
                         std::int32_t mbNumber, bool everyMeshVertex,
                         std::uint32_t minParticlesPerSecond, std::uint32_t maxParticlesPerSecond,
                         const video::SColor& minStartColor, const video::SColor& maxStartColor,
                         std::uint32_t minLifeTime, std::uint32_t maxLifeTime,
                         std::int32_t maxAngleDegrees);

    // Releases the reference to the previous mesh, which may destroy it if this was the last one.
    void setMesh(const boost::intrusive_ptr<const IMesh>& mesh) override { m_mesh = mesh; }
    // The result refers to the member itself, so it shows a later setMesh(); copy the pointer to
    // keep hold of the current mesh.
    const boost::intrusive_ptr<const IMesh>& getMesh() const override { return m_mesh; }

private:
    boost::intrusive_ptr<const IMesh> m_mesh;
};

}  // namespace scene
}  // namespace talvek
