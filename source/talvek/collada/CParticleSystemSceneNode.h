// Shows one emitter of a Collada document: the node owns a particle system built from the
// emitter record, draws its camera-facing quads with the emitter instance's first material, and
// binds the force nodes its instance names once the scene is complete. Particles live in world
// space: the node's absolute transformation only moves where new ones are born.
//
// Life cycle: the factory constructs it and calls initParticleSystem; scene construction adds the
// instance's materials and calls init; the root calls attach when the tree is built.
//
// Created with one reference for the creator; registers itself with the root and leaves it when
// destroyed (a root that goes first tells it). The emitter record and the URL list are not owned:
// they live in the document, which the node's database handle keeps loaded. Renderer thread only.
#pragma once

#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "particlesystem/IParticleSystem.h"
#include "particlesystem/PForce.h"
#include "particlesystem/SParticle.h"
#include "talvek/collada/CColladaDatabase.h"
#include "talvek/core/aabbox3d.h"
#include "talvek/scene/ISceneNode.h"
#include "talvek/scene/SceneTypes.h"

namespace talvek {
namespace scene {
class CMeshBuffer;
}
namespace video {
class CMaterial;
class IVideoDriver;
}  // namespace video

namespace collada {

class CRootSceneNode;
struct SEmitter;
struct SMaterial;

constexpr scene::E_SCENE_NODE_TYPE ESNT_COLLADA_PARTICLE_SYSTEM =
    static_cast<scene::E_SCENE_NODE_TYPE>(scene::makeSceneNodeType('d', 'a', 'e', 'p'));

class CParticleSystemSceneNode : public scene::ISceneNode {
public:
    using ParticleSystem = ps::IParticleSystem<ps::SParticle>;

    // The parameter an animation channel of type 28 to 46 drives; null for other types.
    static const char* getChannelParameterName(std::uint32_t channelType);

    // At the origin with id -1, culled by its box against the frustum. `emitter`, `forceUrls`
    // ("#" + id each) and `root` may be null.
    CParticleSystemSceneNode(const CColladaDatabase& database, const SEmitter* emitter,
                             const res::vector<res::String>* forceUrls, CRootSceneNode* root);
    ~CParticleSystemSceneNode() override;

    // Builds the system from the emitter record and the quad it draws per particle. A shape,
    // direction or spin-axis block that is missing or too short is logged once and leaves its
    // parameters at their defaults.
    virtual void initParticleSystem(video::IVideoDriver* driver);
    // Live particles; 0 before initParticleSystem.
    virtual unsigned getParticleCount() const;
    // Binds the materials' colour and texture-transform tracks, makes material 0 the one drawn
    // with, and starts the system. Without a material the system runs and nothing is drawn.
    virtual void init();
    // Every force node named by a URL, found below `root`, binds itself to this system.
    virtual void attach(scene::ISceneNode* root);

    // Appends the root's material of the record.
    void addMaterial(const SMaterial& material, video::IVideoDriver* driver);
    // Adds the force to the system's forces model, which then owns it. Before initParticleSystem
    // the force is destroyed.
    void bindForce(ps::PForce<ps::SParticle>* force);
    // The forces bound so far.
    unsigned getForceCount() const { return m_forceCount; }
    // The root is going: the node no longer reports to it.
    void onRootDestroyed() { m_root = nullptr; }
    // Null before initParticleSystem.
    ParticleSystem* getParticleSystem() { return m_system; }
    const ParticleSystem* getParticleSystem() const { return m_system; }

    // Advances the system to timeMs / 1000 seconds.
    void onAnimate(unsigned timeMs) override;
    // Registers for the transparent pass while particles exist.
    bool onRegisterSceneNode() override;
    // The quads of frame 0 in world space, seen by the active camera.
    void render(void* renderData) override;
    // The particles' box relative to the node's position (this node's own copy).
    const core::aabbox3d<float>& getBoundingBox() const override;
    // The particles' box in world space.
    const core::aabbox3d<float>& getTransformedBoundingBox() const override;
    boost::intrusive_ptr<video::CMaterial> getMaterial(unsigned i) const override;
    unsigned getMaterialCount() const override;
    // The emitter's id; "" without one.
    const char* getUID() const override;
    scene::E_SCENE_NODE_TYPE getType() const override { return ESNT_COLLADA_PARTICLE_SYSTEM; }
    // A particle system is not cloned.
    scene::ISceneNode* clone() override { return nullptr; }

    const SEmitter* getEmitter() const { return m_emitter; }
    // Whether a material has a texture-transform track.
    bool hasTextureTransformTrack() const { return m_hasTextureTransformTrack; }
    unsigned getLastTime() const { return m_lastTime; }

private:
    struct SNodeMaterial {
        const SMaterial* Record;
        boost::intrusive_ptr<video::CMaterial> Material;
    };

    // The first `count` floats of a block of the emitter; null, logged, when it is missing or
    // does not lie wholly in the file.
    const float* floatBlock(const res::Ref<float>& block, unsigned count, const char* what) const;
    void recordParameters();
    void buildRenderMesh(video::IVideoDriver* driver);

    CColladaDatabase m_database;
    const SEmitter* m_emitter;
    const res::vector<res::String>* m_forceUrls;
    CRootSceneNode* m_root;
    ParticleSystem* m_system = nullptr;
    boost::intrusive_ptr<scene::CMeshBuffer> m_renderMesh;
    unsigned m_lastTime = 0;
    core::CMatrix4<float>* m_viewMatrix = nullptr;
    const core::aabbox3d<float>* m_box = nullptr;
    mutable core::aabbox3d<float> m_localBox{-1, -1, -1, 1, 1, 1};
    std::vector<SNodeMaterial> m_materials;
    unsigned m_forceCount = 0;
    bool m_hasTextureTransformTrack = false;
    // Material 0's renderer parameter set to white while a colour track drives the particles.
    std::uint16_t m_diffuseColorId = 0xFFFF;
};

}  // namespace collada
}  // namespace talvek
