// The emitter bound to an animated mesh scene node. It holds references to the node's animated
// mesh and that mesh's first frame, not to the node. It emits no particles.
#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "talvek/scene/CParticleEmitter.h"
#include "talvek/scene/IAnimatedMesh.h"
#include "talvek/scene/IParticleAnimatedMeshSceneNodeEmitter.h"

namespace talvek {
namespace scene {

class CParticleAnimatedMeshSceneNodeEmitter
    : public CParticleMeshOptionsEmitter<IParticleAnimatedMeshSceneNodeEmitter> {
public:
    CParticleAnimatedMeshSceneNodeEmitter(IAnimatedMeshSceneNode* node, bool useNormalDirection,
                                          const core::vector3d<float>& direction,
                                          float normalDirectionModifier, std::int32_t mbNumber,
                                          bool everyMeshVertex, std::uint32_t minParticlesPerSecond,
                                          std::uint32_t maxParticlesPerSecond,
                                          const video::SColor& minStartColor,
                                          const video::SColor& maxStartColor,
                                          std::uint32_t minLifeTime, std::uint32_t maxLifeTime,
                                          std::int32_t maxAngleDegrees);

    void setAnimatedMeshSceneNode(IAnimatedMeshSceneNode* node) override;
    IAnimatedMeshSceneNode* getAnimatedMeshSceneNode() const override { return m_node; }
    // The node's animated mesh and its first frame, as taken when the node was set.
    const boost::intrusive_ptr<IAnimatedMesh>& getAnimatedMesh() const { return m_animatedMesh; }
    const boost::intrusive_ptr<IMesh>& getBaseMesh() const { return m_baseMesh; }

private:
    IAnimatedMeshSceneNode* m_node = nullptr;
    boost::intrusive_ptr<IAnimatedMesh> m_animatedMesh;
    boost::intrusive_ptr<IMesh> m_baseMesh;
};

}  // namespace scene
}  // namespace talvek
