// An emitter bound to a mesh. It keeps its mesh and options but emits no particles.
#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "talvek/scene/IMesh.h"
#include "talvek/scene/IParticleEmitter.h"

namespace talvek {
namespace scene {

class IParticleMeshEmitter : public IParticleEmitter {
public:
    E_PARTICLE_EMITTER_TYPE getType() const override { return EPET_MESH; }

    // Holds a reference to the mesh (null allowed) and drops the one it replaces.
    virtual void setMesh(const boost::intrusive_ptr<const IMesh>& mesh) = 0;
    virtual void setUseNormalDirection(bool useNormalDirection) = 0;
    virtual void setNormalDirectionModifier(float normalDirectionModifier) = 0;
    virtual void setEveryMeshVertex(bool everyMeshVertex) = 0;
    virtual const boost::intrusive_ptr<const IMesh>& getMesh() const = 0;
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
