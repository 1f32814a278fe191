// An emitter bound to an animated mesh scene node. It keeps the node (not owned), the node's
// animated mesh and its first frame, and its options, but emits no particles.
#pragma once

#include <cstdint>

#include "talvek/scene/IParticleEmitter.h"

namespace talvek {
namespace scene {

class IAnimatedMeshSceneNode;

class IParticleAnimatedMeshSceneNodeEmitter : public IParticleEmitter {
public:
    E_PARTICLE_EMITTER_TYPE getType() const override { return EPET_ANIMATED_MESH; }

    // Takes the node's animated mesh and its first frame in place of the previous ones; the node
    // itself is not held. Null leaves the emitter without node and meshes.
    virtual void setAnimatedMeshSceneNode(IAnimatedMeshSceneNode* node) = 0;
    virtual void setUseNormalDirection(bool useNormalDirection) = 0;
    virtual void setNormalDirectionModifier(float normalDirectionModifier) = 0;
    virtual void setEveryMeshVertex(bool everyMeshVertex) = 0;
    virtual IAnimatedMeshSceneNode* getAnimatedMeshSceneNode() const = 0;
    virtual bool isUsingNormalDirection() const = 0;
    virtual float getNormalDirectionModifier() const = 0;
    virtual bool getEveryMeshVertex() const = 0;
    virtual bool getUseNormalDirection() const = 0;
    virtual std::int32_t getMBNumber() const = 0;
    virtual std::uint32_t getMinLifeTime() const = 0;
    virtual std::uint32_t getMaxLifeTime() const = 0;
    virtual std::int32_t getMaxAngleDegrees() const = 0;
};

}  // namespace scene
}  // namespace talvek
