// A scene node that runs a particle system of one emitter and a list of affectors: at each
// animation step the emitter makes particles, the affectors change them, they move and expire.
// The create operations make emitters and affectors for it; each returns one reference for the
// caller, and the node holds none until the emitter is set or the affector added.
#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "talvek/core/aabbox3d.h"
#include "talvek/core/dimension2d.h"
#include "talvek/core/quaternion.h"
#include "talvek/core/vector3d.h"
#include "talvek/scene/IParticleAffector.h"
#include "talvek/scene/IParticleEmitter.h"
#include "talvek/scene/ISceneNode.h"
#include "talvek/video/SColor.h"

namespace talvek {
namespace video {
class CMaterial;
}

namespace scene {

// Declarations suffice for the pointers below, but a caller must include the header of the emitter
// or affector it creates: without the full class the pointer does not convert to the base that
// setEmitter and addAffector take.
class IAnimatedMeshSceneNode;
class IMesh;
class IParticleAnimatedMeshSceneNodeEmitter;
class IParticleAttractionAffector;
class IParticleBoxEmitter;
class IParticleCylinderEmitter;
class IParticleFadeOutAffector;
class IParticleGravityAffector;
class IParticleMeshEmitter;
class IParticleRingEmitter;
class IParticleRotationAffector;
class IParticleSizeAffector;
class IParticleSphereEmitter;
class IParticleSpinAffector;

// Stored by the node; nothing reads it.
enum E_PARTICLE_BILLBOARD_TYPE { EPBT_POINT = 0 };

// The usual order is to create an emitter or affector, hand it to setEmitter or addAffector, then
// drop the reference the create call gave. The node takes its own, so a caller that skips the last
// step keeps the object alive after the node lets go of it.
class IParticleSystemSceneNode : public ISceneNode {
public:
    // The rotation is in Euler angles (radians).
    IParticleSystemSceneNode(int id, const core::vector3d<float>& position,
                             const core::vector3d<float>& rotation,
                             const core::vector3d<float>& scale)
        : ISceneNode(id, position, core::quaternion(rotation), scale)
    {
    }

    virtual void setParticleSize(const core::dimension2d<float>& size) = 0;
    virtual void setParticlesAreGlobal(bool global) = 0;
    // Without a new reference; may be null.
    virtual IParticleEmitter* getEmitter() = 0;
    // Holds the new emitter (null allowed) and drops the old one.
    virtual void setEmitter(IParticleEmitter* emitter) = 0;
    // The order of adding matters: every affector works on the same particle array, so a later one
    // sees the values the earlier ones left.
    virtual void addAffector(IParticleAffector* affector) = 0;
    // This interface has no call to remove a single affector. To take one out, hold references to
    // the others, remove all and add those again in their old order.
    virtual void removeAllAffectors() = 0;

    // The result keeps the node pointer without owning it, so clear it with
    // setAnimatedMeshSceneNode(nullptr) before that node goes away. This kind emits no particles.
    virtual IParticleAnimatedMeshSceneNodeEmitter* createAnimatedMeshSceneNodeEmitter(
        IAnimatedMeshSceneNode* node, bool useNormalDirection,
        const core::vector3d<float>& direction, float normalDirectionModifier,
        std::int32_t mbNumber, bool everyMeshVertex, std::uint32_t minParticlesPerSecond,
        std::uint32_t maxParticlesPerSecond, const video::SColor& minStartColor,
        const video::SColor& maxStartColor, std::uint32_t lifeTimeMin, std::uint32_t lifeTimeMax,
        std::int32_t maxAngleDegrees) = 0;
    // Direction, rates and start colours can be changed later through the emitter's setters. The
    // life times and the largest angle have getters only, so pick them here.
    virtual IParticleBoxEmitter*
    createBoxEmitter(const core::aabbox3d<float>& box, const core::vector3d<float>& direction,
                     std::uint32_t minParticlesPerSecond, std::uint32_t maxParticlesPerSecond,
                     const video::SColor& minStartColor, const video::SColor& maxStartColor,
                     std::uint32_t lifeTimeMin, std::uint32_t lifeTimeMax,
                     std::int32_t maxAngleDegrees) = 0;
    // Normal is the axis along which length spreads the start points, while direction is the
    // setting common to all emitters. Both are plain vectors, so swapping them still compiles.
    virtual IParticleCylinderEmitter* createCylinderEmitter(
        const core::vector3d<float>& center, float radius, const core::vector3d<float>& normal,
        float length, bool outlineOnly, const core::vector3d<float>& direction,
        std::uint32_t minParticlesPerSecond, std::uint32_t maxParticlesPerSecond,
        const video::SColor& minStartColor, const video::SColor& maxStartColor,
        std::uint32_t lifeTimeMin, std::uint32_t lifeTimeMax, std::int32_t maxAngleDegrees) = 0;
    // Unlike the animated mesh node above, the mesh is held by reference and may be null. This
    // kind emits no particles either.
    virtual IParticleMeshEmitter*
    createMeshEmitter(const boost::intrusive_ptr<const IMesh>& mesh, bool useNormalDirection,
                      const core::vector3d<float>& direction, float normalDirectionModifier,
                      std::int32_t mbNumber, bool everyMeshVertex,
                      std::uint32_t minParticlesPerSecond, std::uint32_t maxParticlesPerSecond,
                      const video::SColor& minStartColor, const video::SColor& maxStartColor,
                      std::uint32_t lifeTimeMin, std::uint32_t lifeTimeMax,
                      std::int32_t maxAngleDegrees) = 0;
    // Returns the base interface, whose getType already answers EPET_POINT. It has no getters for
    // the life times or the angle, so a caller that needs them later must remember them.
    virtual IParticleEmitter*
    createPointEmitter(const core::vector3d<float>& direction, std::uint32_t minParticlesPerSecond,
                       std::uint32_t maxParticlesPerSecond, const video::SColor& minStartColor,
                       const video::SColor& maxStartColor, std::uint32_t lifeTimeMin,
                       std::uint32_t lifeTimeMax, std::int32_t maxAngleDegrees) = 0;
    // Radius and ringThickness are neighbouring floats; the compiler will not notice them
    // exchanged.
    virtual IParticleRingEmitter*
    createRingEmitter(const core::vector3d<float>& center, float radius, float ringThickness,
                      const core::vector3d<float>& direction, std::uint32_t minParticlesPerSecond,
                      std::uint32_t maxParticlesPerSecond, const video::SColor& minStartColor,
                      const video::SColor& maxStartColor, std::uint32_t lifeTimeMin,
                      std::uint32_t lifeTimeMax, std::int32_t maxAngleDegrees) = 0;
    virtual IParticleSphereEmitter*
    createSphereEmitter(const core::vector3d<float>& center, float radius,
                        const core::vector3d<float>& direction, std::uint32_t minParticlesPerSecond,
                        std::uint32_t maxParticlesPerSecond, const video::SColor& minStartColor,
                        const video::SColor& maxStartColor, std::uint32_t lifeTimeMin,
                        std::uint32_t lifeTimeMax, std::int32_t maxAngleDegrees) = 0;

    // Speed is distance per second: at 10, a step of 100 ms is worth a distance of 1. The first
    // affect call only starts the clock, so nothing moves until the second.
    virtual IParticleAttractionAffector*
    createAttractionAffector(const core::vector3d<float>& point, float speed, bool attract,
                             bool affectX, bool affectY, bool affectZ) = 0;
    // The time counts back from the end of life: with 1000, a particle keeps its start colour
    // until its last 1000 ms and then blends towards the target.
    virtual IParticleFadeOutAffector*
    createFadeOutParticleAffector(const video::SColor& targetColor,
                                  std::uint32_t timeNeededToFadeOut) = 0;
    // Gravity is movement per millisecond, so 0.03 stands for 30 units a second. With
    // timeForceLost at 1000, a particle 500 ms old moves half by gravity and half by its own start
    // movement.
    virtual IParticleGravityAffector* createGravityAffector(const core::vector3d<float>& gravity,
                                                            std::uint32_t timeForceLost) = 0;
    // Speed is in degrees per second for each axis, unlike the radians of this node's constructor:
    // (0, 90, 0) makes a full turn about y in 4 seconds.
    virtual IParticleRotationAffector*
    createRotationAffector(const core::vector3d<float>& pivotPoint,
                           const core::vector3d<float>& speed) = 0;
    // Variation only ever reduces: a target of 10 with a variation of 20 gives each particle a
    // size between 8 and 10.
    virtual IParticleSizeAffector* createSizeAffector(float targetSize, float variation,
                                                      std::uint32_t growForTime,
                                                      std::uint32_t fadeForTime) = 0;
    // Variation shortens the turn: 2000 ms with 50 percent gives turns of 1000 to 2000 ms, so
    // particles spin at the set pace or faster.
    virtual IParticleSpinAffector* createSpinAffector(std::uint32_t spinTime, float variation) = 0;

    virtual std::uint32_t getNumberOfParticles() const = 0;
    virtual void setBillboardType(E_PARTICLE_BILLBOARD_TYPE type) = 0;
    virtual void setTransparency(float transparency) = 0;
    // The one material, whatever the index.
    boost::intrusive_ptr<video::CMaterial> getMaterial(unsigned i) const override = 0;
};

}  // namespace scene
}  // namespace talvek
