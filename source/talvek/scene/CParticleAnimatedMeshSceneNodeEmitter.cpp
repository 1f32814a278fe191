/*
 * Ties the shared mesh emitter options to an animated mesh scene node and takes the meshes from
 * that node when it is set.
 */
#include "talvek/scene/CParticleAnimatedMeshSceneNodeEmitter.h"

#include "talvek/scene/IAnimatedMeshSceneNode.h"

namespace talvek {
namespace scene {

CParticleAnimatedMeshSceneNodeEmitter::CParticleAnimatedMeshSceneNodeEmitter(
    IAnimatedMeshSceneNode* node, bool useNormalDirection, const core::vector3d<float>& direction,
    float normalDirectionModifier, std::int32_t mbNumber, bool everyMeshVertex,
    std::uint32_t minParticlesPerSecond, std::uint32_t maxParticlesPerSecond,
    const video::SColor& minStartColor, const video::SColor& maxStartColor,
    std::uint32_t minLifeTime, std::uint32_t maxLifeTime, std::int32_t maxAngleDegrees)
    : CParticleMeshOptionsEmitter(useNormalDirection, direction, normalDirectionModifier, mbNumber,
                                  everyMeshVertex, minParticlesPerSecond, maxParticlesPerSecond,
                                  minStartColor, maxStartColor, minLifeTime, maxLifeTime,
                                  maxAngleDegrees)
{
    // The qualified name states what a constructor does anyway: a further derived class's override
    // would not be reached from here.
    CParticleAnimatedMeshSceneNodeEmitter::setAnimatedMeshSceneNode(node);
}

// Takes a snapshot: if the node is given another mesh later, this must be called again to pick it
// up. A null node, or a node without a mesh, clears the meshes that depend on it. The node is kept
// as a plain pointer, so it has to outlive its use through the getter.
void CParticleAnimatedMeshSceneNodeEmitter::setAnimatedMeshSceneNode(IAnimatedMeshSceneNode* node)
{
    m_node = node;
    m_animatedMesh = node ? node->getMesh() : nullptr;
    m_baseMesh = m_animatedMesh ? m_animatedMesh->getMesh(0, 255, -1, -1) : nullptr;
}

}  // namespace scene
}  // namespace talvek
