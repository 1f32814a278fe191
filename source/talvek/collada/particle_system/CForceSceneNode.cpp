/*
 * Turns the force records of a scene file into scene nodes that supply gravity, wind and deflector
 * forces to a particle system. Each derived constructor reads its record's raw words into a
 * parameter block, replacing numbers that are not finite by 0. The attribute methods later write
 * that block out or change it in place. When a node is bound to a particle system, the virtual
 * createForce builds a force proxy around the address of the same block and of the node.
 */
#include "talvek/collada/particle_system/CForceSceneNode.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "particlesystem/PForceProxy.h"
#include "particlesystem/PSAlloc.h"
#include "talvek/collada/CParticleSystemSceneNode.h"
#include "talvek/collada/SCollada.h"
#include "talvek/io/IAttributes.h"
#include "talvek/os/Printer.h"

namespace talvek {
namespace collada {
namespace particle_system {

namespace {

using ps::SParticle;

// Gives an empty string for a null id, because the log lines format it with %s, which must not
// receive a null pointer.
const char* idOf(const SForce& force)
{
    const char* id = force.Id.c_str();
    return id ? id : "";
}

// The float attributes of a parameter block, in the order they are written.
template <class Block> struct SFloatAttribute {
    const char* Name;
    // A pointer to member and not an address, so that one constant table serves every block of its
    // type.
    float Block::*Member;
};

template <class Block, std::size_t N>
void writeFloats(io::IAttributes& out, const Block& block,
                 const SFloatAttribute<Block> (&attributes)[N])
{
    // The table alone decides the names and their order, and its length is deduced from the array,
    // so a new entry is written and read without further changes.
    for (const SFloatAttribute<Block>& a : attributes)
        out.addFloat(a.Name, block.*a.Member);
}

// Attributes that are missing keep their value.
template <class Block, std::size_t N, class Finite>
void readFloats(const io::IAttributes& in, Block& block,
                const SFloatAttribute<Block> (&attributes)[N], Finite finite)
{
    for (const SFloatAttribute<Block>& a : attributes)
        if (in.existsAttribute(a.Name))
            block.*a.Member = finite(in.getFloat(a.Name));
}

using ps::PDeflectorParameters;
using ps::PWindParameters;

// The block's Type is an integer and has no entry here, so these positions are not the record's:
// turbulence is entry 2 but word 3. The wind constructor therefore assigns its words by hand.
constexpr SFloatAttribute<PWindParameters> kWindAttributes[] = {
    {"strength", &PWindParameters::Strength},     {"decay", &PWindParameters::Decay},
    {"turbulence", &PWindParameters::Turbulence}, {"frequency", &PWindParameters::Frequency},
    {"scale", &PWindParameters::Scale},
};

// The deflector constructor uses entry i for word i of the record, so reordering these lines
// changes how files are read. The count must stay at the 7 words read there.
constexpr SFloatAttribute<PDeflectorParameters> kDeflectorAttributes[] = {
    {"bounce", &PDeflectorParameters::Bounce},
    {"variation", &PDeflectorParameters::Variation},
    {"chaos", &PDeflectorParameters::Chaos},
    {"friction", &PDeflectorParameters::Friction},
    {"inheritVelocity", &PDeflectorParameters::InheritVelocity},
    {"width", &PDeflectorParameters::Width},
    {"length", &PDeflectorParameters::Length},
};

}  // namespace

// Starts with id -1 and an identity transform. The record's values are left to the derived
// constructors, since each kind has its own number and layout of words.
CForceSceneNode::CForceSceneNode(const CColladaDatabase& database, const SForce& force)
    : ISceneNode(-1, core::vector3d<float>(0, 0, 0), core::quaternion(0, 0, 0, 1),
                 core::vector3d<float>(1, 1, 1)),
      m_database(database), m_force(force)
{
}

CForceSceneNode::~CForceSceneNode() = default;

const core::aabbox3d<float>& CForceSceneNode::getBoundingBox() const
{
    // The same fixed box for each force, from -1 to 1 on each axis in the node's space. It is
    // static because the method returns a reference.
    static const core::aabbox3d<float> box(-1, -1, -1, 1, 1, 1);
    return box;
}

void CForceSceneNode::bind(CParticleSystemSceneNode* system)
{
    // Tested before createForce, so that no force is allocated without a system to take it.
    if (!system)
        return;
    // The new force is handed over as a raw pointer, and the node keeps none; each call with a
    // system asks for another force.
    if (Force* force = createForce())
        system->bindForce(force);
}

// Fills exactly `count` words, so the caller's array must have room for them. The words are either
// all from the record or all 0, never a mixture.
void CForceSceneNode::readValues(const char* kind, std::uint32_t* words, unsigned count) const
{
    if (const float* values = m_force.Parameters.get(count)) {
        // Copies bits without converting them, because a record mixes floats with an integer type
        // word: 6 words are 24 bytes.
        std::memcpy(words, values, count * sizeof *words);
        return;
    }
    std::memset(words, 0, count * sizeof *words);
    // The id is cut to 64 characters so that the rest of the message still fits in the line.
    char line[192];
    std::snprintf(line, sizeof line,
                  "collada::particle_system::CForceSceneNode: %s \"%.64s\" lacks its %u parameter "
                  "values; all are 0",
                  kind, idOf(m_force), count);
    os::Printer::log(line, ELL_WARNING);
}

float CForceSceneNode::finiteWord(std::uint32_t word) const
{
    float value;
    // Reinterprets the bits, which a pointer cast could not do under the aliasing rules:
    // 0x3F800000 becomes 1.0, while 0x7FC00000 is a NaN and ends up as 0.
    std::memcpy(&value, &word, sizeof value);
    return finite(value);
}

float CForceSceneNode::finite(float value) const
{
    if (std::isfinite(value))
        return value;
    // A NaN or infinite parameter would carry into every particle it reaches.
    if (!m_loggedNonFinite) {
        // One warning per node: a wind record with three such values logs once, yet all three
        // become 0. Values read later from attributes share the same flag.
        m_loggedNonFinite = true;
        char line[192];
        std::snprintf(line, sizeof line,
                      "collada::particle_system::CForceSceneNode: force \"%.64s\" has a parameter "
                      "that is not a finite number; it is 0",
                      idOf(m_force));
        os::Printer::log(line, ELL_WARNING);
    }
    return 0.f;
}

// The base class is constructed before m_parameters, so transformation() can already be called for
// the block's first member.
CGravityForceSceneNode::CGravityForceSceneNode(const CColladaDatabase& database,
                                               const SForce& force)
    : CForceSceneNode(database, force), m_parameters{transformation(), 0, 0, 0}
{
    std::uint32_t v[3];
    readValues("gravity", v, 3);
    m_parameters.Strength = finiteWord(v[0]);
    m_parameters.Decay = finiteWord(v[1]);
    // An integer word, so it bypasses finiteWord: read as a float, the bits of 1 would be about
    // 1.4e-45 and convert to 0.
    m_parameters.Type = static_cast<int>(v[2]);
}

void CGravityForceSceneNode::serializeAttributes(io::IAttributes* out,
                                                 io::SAttributeReadWriteOptions* options) const
{
    ISceneNode::serializeAttributes(out, options);
    if (!out)
        return;
    // Written by hand and not through a table, because the type needs addInt.
    out->addFloat("decay", m_parameters.Decay);
    out->addFloat("strength", m_parameters.Strength);
    out->addInt("type", m_parameters.Type);
}

void CGravityForceSceneNode::deserializeAttributes(io::IAttributes* in,
                                                   io::SAttributeReadWriteOptions* options)
{
    ISceneNode::deserializeAttributes(in, options);
    if (!in)
        return;
    // An absent attribute leaves the current value alone, so a partial set changes only what it
    // names. The block is changed in place, at the address createForce passes on.
    if (in->existsAttribute("decay"))
        m_parameters.Decay = finite(in->getFloat("decay"));
    if (in->existsAttribute("strength"))
        m_parameters.Strength = finite(in->getFloat("strength"));
}

CForceSceneNode::Force* CGravityForceSceneNode::createForce()
{
    using Gravity = ps::PGravity<SParticle>;
    // Both the gravity object and the proxy receive the address of this node's block, not a copy
    // of its values.
    return PS_NEW ps::PForceProxy<SParticle, Gravity>(Gravity(&m_parameters), &m_parameters, this);
}

CWindForceSceneNode::CWindForceSceneNode(const CColladaDatabase& database, const SForce& force)
    : CForceSceneNode(database, force), m_parameters{transformation(), 0, 0, 0, 0, 0, 0}
{
    std::uint32_t v[6];
    // The integer type is word 2, between decay and turbulence, so the float words after it are 3,
    // 4 and 5.
    readValues("wind", v, 6);
    m_parameters.Strength = finiteWord(v[0]);
    m_parameters.Decay = finiteWord(v[1]);
    m_parameters.Type = static_cast<int>(v[2]);
    m_parameters.Turbulence = finiteWord(v[3]);
    m_parameters.Frequency = finiteWord(v[4]);
    m_parameters.Scale = finiteWord(v[5]);
}

void CWindForceSceneNode::serializeAttributes(io::IAttributes* out,
                                              io::SAttributeReadWriteOptions* options) const
{
    ISceneNode::serializeAttributes(out, options);
    if (out)
        writeFloats(*out, m_parameters, kWindAttributes);
}

void CWindForceSceneNode::deserializeAttributes(io::IAttributes* in,
                                                io::SAttributeReadWriteOptions* options)
{
    ISceneNode::deserializeAttributes(in, options);
    // The lambda binds finite to this node, so the shared reader replaces bad numbers by 0 and any
    // warning carries this force's id.
    if (in)
        readFloats(*in, m_parameters, kWindAttributes, [this](float v) { return finite(v); });
}

CForceSceneNode::Force* CWindForceSceneNode::createForce()
{
    using Wind = ps::PWind<SParticle>;
    return PS_NEW ps::PForceProxy<SParticle, Wind>(Wind(&m_parameters), &m_parameters, this);
}

CDeflectorForceSceneNode::CDeflectorForceSceneNode(const CColladaDatabase& database,
                                                   const SForce& force)
    : CForceSceneNode(database, force), m_parameters{transformation(), 0, 0, 0, 0, 0, 0, 0}
{
    // All seven words are floats, which is why a loop over the table can replace the separate
    // assignments of gravity and wind.
    std::uint32_t v[7];
    readValues("deflector", v, 7);
    // The attributes are listed in the record's order.
    for (unsigned i = 0; i < 7; ++i)
        m_parameters.*kDeflectorAttributes[i].Member = finiteWord(v[i]);
}

void CDeflectorForceSceneNode::serializeAttributes(io::IAttributes* out,
                                                   io::SAttributeReadWriteOptions* options) const
{
    ISceneNode::serializeAttributes(out, options);
    if (out)
        writeFloats(*out, m_parameters, kDeflectorAttributes);
}

void CDeflectorForceSceneNode::deserializeAttributes(io::IAttributes* in,
                                                     io::SAttributeReadWriteOptions* options)
{
    ISceneNode::deserializeAttributes(in, options);
    // These values pass through the same finite check as the record's words, so neither source can
    // put a NaN into the block.
    if (in)
        readFloats(*in, m_parameters, kDeflectorAttributes, [this](float v) { return finite(v); });
}

CForceSceneNode::Force* CDeflectorForceSceneNode::createForce()
{
    using Deflector = ps::PDeflector<SParticle>;
    // Built as a named local, unlike gravity and wind, because the snapshot has to be taken before
    // the proxy is constructed from it.
    Deflector deflector(&m_parameters);
    deflector.takeSnapshot();
    return PS_NEW ps::PForceProxy<SParticle, Deflector>(deflector, &m_parameters, this);
}

}  // namespace particle_system
}  // namespace collada
}  // namespace talvek
