// The force fields of a Collada document as scene nodes: gravity, wind and a deflector plane that
// act on the document's particle systems. A node holds its force's parameter block, whose first
// member points at the node's own absolute transformation, so a bound force always reads the
// node's current placement and parameters. bind puts a new force of the node's kind into a
// particle system's forces model; that force holds a reference on the node, so the block stays
// alive as long as any system may read it.
//
// The parameters come from the force record's values in file order. A record whose values are
// missing or run past the file leaves every parameter 0, and a value that is not a finite number
// becomes 0; each logs one line. The node's copy of the database handle keeps the document
// loaded while the node lives.
//
// Created with one reference for the creator. Renderer thread only.
#pragma once

#include "particlesystem/PDeflector.h"
#include "particlesystem/PForce.h"
#include "particlesystem/PGravity.h"
#include "particlesystem/PWind.h"
#include "particlesystem/SParticle.h"
#include "talvek/collada/CColladaDatabase.h"
#include "talvek/scene/ISceneNode.h"
#include "talvek/scene/SceneTypes.h"

namespace talvek {
namespace collada {

class CParticleSystemSceneNode;
struct SForce;

namespace particle_system {

constexpr scene::E_SCENE_NODE_TYPE ESNT_COLLADA_FORCE =
    static_cast<scene::E_SCENE_NODE_TYPE>(scene::makeSceneNodeType('d', 'a', 'e', 'f'));

class CForceSceneNode : public scene::ISceneNode {
public:
    using Force = ps::PForce<ps::SParticle>;

    // At the origin with id -1. The record is not owned: it lives in the document.
    CForceSceneNode(const CColladaDatabase& database, const SForce& force);
    ~CForceSceneNode() override;

    // A force field draws nothing.
    void render(void*) override {}
    // (-1, -1, -1) to (1, 1, 1), one box for every force node.
    const core::aabbox3d<float>& getBoundingBox() const override;
    scene::E_SCENE_NODE_TYPE getType() const override { return ESNT_COLLADA_FORCE; }
    // Adds a new force of this node's kind to the system's forces model; a null system, or a
    // node of no kind, adds nothing.
    virtual void bind(CParticleSystemSceneNode* system);
    // A new force of this node's kind reading this node's block, holding a reference on the
    // node; the caller owns it. Null for a node of no kind.
    virtual Force* createForce() { return nullptr; }

    const SForce& getForce() const { return m_force; }

protected:
    // The record's first `count` values as 32-bit words (floats, the type fields ints); all 0,
    // logged, when the record's values are missing or too few.
    void readValues(const char* kind, std::uint32_t* words, unsigned count) const;
    // The float of a word; 0, logged once per node, when it is not a finite number.
    float finiteWord(std::uint32_t word) const;
    // `value` when finite; else 0, logged once per node.
    float finite(float value) const;
    const core::CMatrix4<float>* transformation() const
    {
        return &ISceneNode::getAbsoluteTransformation();
    }

private:
    CColladaDatabase m_database;
    const SForce& m_force;
    mutable bool m_loggedNonFinite = false;
};

class CGravityForceSceneNode final : public CForceSceneNode {
public:
    // Values: strength, decay, type (int).
    CGravityForceSceneNode(const CColladaDatabase& database, const SForce& force);

    // "decay", "strength" and "type"; reading takes "decay" and "strength".
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;
    Force* createForce() override;

    const ps::PGravityParameters& getParameters() const { return m_parameters; }

private:
    ps::PGravityParameters m_parameters;
};

class CWindForceSceneNode final : public CForceSceneNode {
public:
    // Values: strength, decay, type (int), turbulence, frequency, scale.
    CWindForceSceneNode(const CColladaDatabase& database, const SForce& force);

    // "strength", "decay", "turbulence", "frequency" and "scale", written and read.
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;
    Force* createForce() override;

    const ps::PWindParameters& getParameters() const { return m_parameters; }

private:
    ps::PWindParameters m_parameters;
};

class CDeflectorForceSceneNode final : public CForceSceneNode {
public:
    // Values: bounce, variation, chaos, friction, inheritVelocity, width, length.
    CDeflectorForceSceneNode(const CColladaDatabase& database, const SForce& force);

    // "bounce", "variation", "chaos", "friction", "inheritVelocity", "width" and "length",
    // written and read.
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;
    // The new force remembers the node's placement of this moment as its previous one.
    Force* createForce() override;

    const ps::PDeflectorParameters& getParameters() const { return m_parameters; }

private:
    ps::PDeflectorParameters m_parameters;
};

}  // namespace particle_system
}  // namespace collada
}  // namespace talvek
