// The scene graph's particle system: at every animation step (on the engine timer's time) its
// emitter makes particles, its affectors change them, every particle moves by its movement times
// the elapsed milliseconds and the expired ones go, and the box is kept around what is left. The
// node draws nothing itself and registers for drawing only while particles live.
//
// Created with one reference for the creator. The node holds one reference on its emitter and on
// each affector; the create operations hand their new object to the caller, who owns it.
// Renderer thread only.
#pragma once

#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "talvek/core/SAllocator.h"
#include "talvek/scene/IParticleSystemSceneNode.h"

namespace talvek {
namespace scene {

class CParticleSystemSceneNode : public IParticleSystemSceneNode {
public:
    // No emitter is made, whatever createDefaultEmitter says. Rotation in Euler radians.
    CParticleSystemSceneNode(bool createDefaultEmitter, int id,
                             const core::vector3d<float>& position,
                             const core::vector3d<float>& rotation,
                             const core::vector3d<float>& scale);
    ~CParticleSystemSceneNode() override;

    // All the particles one node keeps; new ones past this are dropped.
    static constexpr std::uint32_t MAX_PARTICLES = 16250;

    // The base attributes, "GlobalParticles", "ParticleWidth", "ParticleHeight", the enum
    // "Emitter" (past the names without one) and the emitter's own attributes, then per affector
    // the enum "Affector" and its attributes; the extended form ends with one "Affector" "None".
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    // Replaces the emitter (point and box kinds only, with their defaults, then their attributes)
    // and the affectors (fade-out, gravity, size and spin), read in order after the emitter.
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

    // No registration while no particle lives.
    bool onRegisterSceneNode() override;
    // The base animation, then one step at the engine timer's time unless the timer is stopped.
    void onAnimate(unsigned timeMs) override;
    void render(void* renderData) override { (void)renderData; }
    // In local space: the box of the last step.
    const core::aabbox3d<float>& getBoundingBox() const override { return m_box; }
    unsigned getMaterialCount() const override { return 1; }
    boost::intrusive_ptr<video::CMaterial> getMaterial(unsigned i) const override;
    E_SCENE_NODE_TYPE getType() const override { return ESNT_PARTICLE_SYSTEM; }
    // Same settings, a copy of the material, the same affectors, a new emitter of the same kind
    // and settings, no particles. An emitter reporting the point kind must be a
    // CParticlePointEmitter (the kind is all there is to tell the classes apart).
    ISceneNode* clone() override;

    void setParticleSize(const core::dimension2d<float>& size) override { m_particleSize = size; }
    void setParticlesAreGlobal(bool global) override { m_particlesAreGlobal = global; }
    IParticleEmitter* getEmitter() override { return m_emitter; }
    void setEmitter(IParticleEmitter* emitter) override;
    void addAffector(IParticleAffector* affector) override;
    void removeAllAffectors() override;

    IParticleAnimatedMeshSceneNodeEmitter* createAnimatedMeshSceneNodeEmitter(
        IAnimatedMeshSceneNode* node, bool useNormalDirection,
        const core::vector3d<float>& direction, float normalDirectionModifier,
        std::int32_t mbNumber, bool everyMeshVertex, std::uint32_t minParticlesPerSecond,
        std::uint32_t maxParticlesPerSecond, const video::SColor& minStartColor,
        const video::SColor& maxStartColor, std::uint32_t lifeTimeMin, std::uint32_t lifeTimeMax,
        std::int32_t maxAngleDegrees) override;
    IParticleBoxEmitter*
    createBoxEmitter(const core::aabbox3d<float>& box, const core::vector3d<float>& direction,
                     std::uint32_t minParticlesPerSecond, std::uint32_t maxParticlesPerSecond,
                     const video::SColor& minStartColor, const video::SColor& maxStartColor,
                     std::uint32_t lifeTimeMin, std::uint32_t lifeTimeMax,
                     std::int32_t maxAngleDegrees) override;
    IParticleCylinderEmitter*
    createCylinderEmitter(const core::vector3d<float>& center, float radius,
                          const core::vector3d<float>& normal, float length, bool outlineOnly,
                          const core::vector3d<float>& direction,
                          std::uint32_t minParticlesPerSecond, std::uint32_t maxParticlesPerSecond,
                          const video::SColor& minStartColor, const video::SColor& maxStartColor,
                          std::uint32_t lifeTimeMin, std::uint32_t lifeTimeMax,
                          std::int32_t maxAngleDegrees) override;
    IParticleMeshEmitter*
    createMeshEmitter(const boost::intrusive_ptr<const IMesh>& mesh, bool useNormalDirection,
                      const core::vector3d<float>& direction, float normalDirectionModifier,
                      std::int32_t mbNumber, bool everyMeshVertex,
                      std::uint32_t minParticlesPerSecond, std::uint32_t maxParticlesPerSecond,
                      const video::SColor& minStartColor, const video::SColor& maxStartColor,
                      std::uint32_t lifeTimeMin, std::uint32_t lifeTimeMax,
                      std::int32_t maxAngleDegrees) override;
    IParticleEmitter*
    createPointEmitter(const core::vector3d<float>& direction, std::uint32_t minParticlesPerSecond,
                       std::uint32_t maxParticlesPerSecond, const video::SColor& minStartColor,
                       const video::SColor& maxStartColor, std::uint32_t lifeTimeMin,
                       std::uint32_t lifeTimeMax, std::int32_t maxAngleDegrees) override;
    IParticleRingEmitter*
    createRingEmitter(const core::vector3d<float>& center, float radius, float ringThickness,
                      const core::vector3d<float>& direction, std::uint32_t minParticlesPerSecond,
                      std::uint32_t maxParticlesPerSecond, const video::SColor& minStartColor,
                      const video::SColor& maxStartColor, std::uint32_t lifeTimeMin,
                      std::uint32_t lifeTimeMax, std::int32_t maxAngleDegrees) override;
    IParticleSphereEmitter*
    createSphereEmitter(const core::vector3d<float>& center, float radius,
                        const core::vector3d<float>& direction, std::uint32_t minParticlesPerSecond,
                        std::uint32_t maxParticlesPerSecond, const video::SColor& minStartColor,
                        const video::SColor& maxStartColor, std::uint32_t lifeTimeMin,
                        std::uint32_t lifeTimeMax, std::int32_t maxAngleDegrees) override;

    IParticleAttractionAffector* createAttractionAffector(const core::vector3d<float>& point,
                                                          float speed, bool attract, bool affectX,
                                                          bool affectY, bool affectZ) override;
    IParticleFadeOutAffector*
    createFadeOutParticleAffector(const video::SColor& targetColor,
                                  std::uint32_t timeNeededToFadeOut) override;
    IParticleGravityAffector* createGravityAffector(const core::vector3d<float>& gravity,
                                                    std::uint32_t timeForceLost) override;
    IParticleRotationAffector* createRotationAffector(const core::vector3d<float>& pivotPoint,
                                                      const core::vector3d<float>& speed) override;
    IParticleSizeAffector* createSizeAffector(float targetSize, float variation,
                                              std::uint32_t growForTime,
                                              std::uint32_t fadeForTime) override;
    IParticleSpinAffector* createSpinAffector(std::uint32_t spinTime, float variation) override;

    std::uint32_t getNumberOfParticles() const override
    {
        return static_cast<std::uint32_t>(m_particles.size());
    }
    void setBillboardType(E_PARTICLE_BILLBOARD_TYPE type) override { m_billboardType = type; }
    void setTransparency(float transparency) override { m_transparency = transparency; }

    // Does nothing: the node keeps no drawing buffers.
    void reallocateBuffers() {}

    // Shared, not copied.
    void setMaterial(const boost::intrusive_ptr<video::CMaterial>& material)
    {
        m_material = material;
    }
    // One step at `now` (milliseconds); the first only records the time.
    void step(std::uint32_t now);

    const SParticle* getParticles() const { return m_particles.data(); }
    const core::dimension2d<float>& getParticleSize() const { return m_particleSize; }
    bool getParticlesAreGlobal() const { return m_particlesAreGlobal; }
    std::uint32_t getLastEmitTime() const { return m_lastEmitTime; }
    E_PARTICLE_BILLBOARD_TYPE getBillboardType() const { return m_billboardType; }
    float getTransparency() const { return m_transparency; }
    std::uint32_t getAffectorCount() const
    {
        return static_cast<std::uint32_t>(m_affectors.size());
    }
    IParticleAffector* getAffector(std::uint32_t i) const
    {
        return i < m_affectors.size() ? m_affectors[i] : nullptr;
    }

private:
    // Copies the new particles in, up to MAX_PARTICLES in all.
    void emit(std::uint32_t now, std::uint32_t dt);
    // Moves the live particles, removes the expired ones keeping the order, rebuilds the box.
    void moveAndExpire(std::uint32_t now, std::uint32_t dt);
    // A new emitter of the kind and settings of `from` (null for other kinds), made by this
    // node's create operations.
    IParticleEmitter* cloneEmitter(IParticleEmitter* from);

    IParticleEmitter* m_emitter = nullptr;
    std::vector<IParticleAffector*, core::SAllocator<IParticleAffector*>> m_affectors;
    std::vector<SParticle, core::SAllocator<SParticle>> m_particles;
    core::dimension2d<float> m_particleSize{5.f, 5.f};
    std::uint32_t m_lastEmitTime = 0;
    bool m_particlesAreGlobal = true;
    core::aabbox3d<float> m_box{-1, -1, -1, 1, 1, 1};
    boost::intrusive_ptr<video::CMaterial> m_material;
    E_PARTICLE_BILLBOARD_TYPE m_billboardType = EPBT_POINT;
    float m_transparency = 1.f;
};

}  // namespace scene
}  // namespace talvek
