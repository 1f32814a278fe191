/*
 * Runs a particle system from emission to expiry and saves, loads and copies its settings.
 * onAnimate leads to step, which lets the emitter add to m_particles, hands the whole array to the
 * affectors in turn, and ends with the pass that moves, expires and measures the particles.
 * Whether particles are global decides the space their positions are kept in, and emit and
 * moveAndExpire must agree on it. Emitter and affectors are raw pointers with counted references,
 * so each place that stores or forgets one pairs its grab and drop by hand. The create operations
 * serve outside callers as well as loading and cloning.
 */
#include "talvek/scene/CParticleSystemSceneNode.h"

#include <algorithm>
#include <cstring>

#include "talvek/TalvekAlloc.h"
#include "talvek/core/CMatrix4.h"
#include "talvek/io/IAttributes.h"
#include "talvek/io/SAttributeReadWriteOptions.h"
#include "talvek/os/Timer.h"
#include "talvek/scene/CParticleAnimatedMeshSceneNodeEmitter.h"
#include "talvek/scene/CParticleAttractionAffector.h"
#include "talvek/scene/CParticleBoxEmitter.h"
#include "talvek/scene/CParticleCylinderEmitter.h"
#include "talvek/scene/CParticleFadeOutAffector.h"
#include "talvek/scene/CParticleGravityAffector.h"
#include "talvek/scene/CParticleMeshEmitter.h"
#include "talvek/scene/CParticlePointEmitter.h"
#include "talvek/scene/CParticleRingEmitter.h"
#include "talvek/scene/CParticleRotationAffector.h"
#include "talvek/scene/CParticleSizeAffector.h"
#include "talvek/scene/CParticleSphereEmitter.h"
#include "talvek/scene/CParticleSpinAffector.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/video/CMaterial.h"

namespace talvek {
namespace scene {

namespace {

// clone needs this because the matrix gives its angles in degrees while the constructor takes
// radians: 90 degrees become about 1.5708.
constexpr float DEGREES_TO_RADIANS = 0.017453292f;

// The settings the attribute reader gives a new point or box emitter before its attributes.
const core::vector3d<float> DEFAULT_DIRECTION(0.f, 0.03f, 0.f);
constexpr std::uint32_t DEFAULT_MIN_RATE = 5;
constexpr std::uint32_t DEFAULT_MAX_RATE = 10;
const video::SColor DEFAULT_MIN_COLOR(255, 0, 0, 0);
const video::SColor DEFAULT_MAX_COLOR(255, 255, 255, 255);
constexpr std::uint32_t DEFAULT_MIN_LIFE = 2000;
constexpr std::uint32_t DEFAULT_MAX_LIFE = 4000;
const core::aabbox3d<float> DEFAULT_BOX(-10.f, 0.f, -10.f, 5.f, 30.f, 10.f);

// True only for an exact match, upper and lower case included. A null name from the list counts as
// no match, since strcmp must not be given null.
bool isNamed(const io::IAttributes* in, int index, const char* name)
{
    const char* found = in->getAttributeName(index);
    return found && std::strcmp(found, name) == 0;
}

}  // namespace

CParticleSystemSceneNode::CParticleSystemSceneNode(bool createDefaultEmitter, int id,
                                                   const core::vector3d<float>& position,
                                                   const core::vector3d<float>& rotation,
                                                   const core::vector3d<float>& scale)
    : IParticleSystemSceneNode(id, position, rotation, scale)
{
    (void)createDefaultEmitter;
}

// The emitter and affectors are held by raw pointers, so their references have to be given back
// here; destroying the members would not do it.
CParticleSystemSceneNode::~CParticleSystemSceneNode()
{
    setEmitter(nullptr);
    removeAllAffectors();
}

// Null takes the present emitter away. The caller keeps its own reference, so one who has just
// created the emitter still has to drop it afterwards.
void CParticleSystemSceneNode::setEmitter(IParticleEmitter* emitter)
{
    // Setting the same emitter again leaves its count unchanged.
    if (emitter == m_emitter)
        return;
    // The new emitter is grabbed before the old one is dropped, so it survives even if the old one
    // held the last other reference to it.
    if (emitter)
        emitter->grab();
    if (m_emitter)
        m_emitter->drop();
    m_emitter = emitter;
}

// Null is ignored. Duplicates are not looked for: an affector added twice is held twice and runs
// twice in each step.
void CParticleSystemSceneNode::addAffector(IParticleAffector* affector)
{
    if (!affector)
        return;
    affector->grab();
    m_affectors.push_back(affector);
}

// Gives back one reference per entry, which matches the one addAffector took, also for an affector
// that was added twice.
void CParticleSystemSceneNode::removeAllAffectors()
{
    for (IParticleAffector* affector : m_affectors)
        affector->drop();
    m_affectors.clear();
}

// The index is ignored, as there is only one material. The result is null while no material has
// been set.
boost::intrusive_ptr<video::CMaterial> CParticleSystemSceneNode::getMaterial(unsigned i) const
{
    (void)i;
    return m_material;
}

bool CParticleSystemSceneNode::onRegisterSceneNode()
{
    if (m_particles.empty())
        return true;
    // Without a scene manager nothing is registered, and the answer is still true.
    if (CSceneManager* manager = getSceneManager())
        manager->registerNodeForRendering(this, m_material, reinterpret_cast<void*>(1),
                                          ESNRP_AUTOMATIC, nullptr, CSceneManager::NODE_LAYER);
    return true;
}

void CParticleSystemSceneNode::onAnimate(unsigned timeMs)
{
    ISceneNode::onAnimate(timeMs);
    // The particles follow the engine timer and not timeMs, which goes only to the base class.
    // While the timer is stopped they neither move nor expire through this call.
    if (!os::Timer::isStopped())
        step(os::Timer::getTime());
}

// The order matters: emission comes first so that the affectors see new particles in the very
// update that made them, which is when CParticleSpinAffector draws a particle's percentage
// (StartTime equal to now). Moving comes last, so it uses the movement the affectors have left.
void CParticleSystemSceneNode::step(std::uint32_t now)
{
    // 0 stands for no step so far. Without this the first dt would be the timer's whole value. A
    // step at time 0 leaves the node in this state, and the next one again only records.
    if (m_lastEmitTime == 0) {
        m_lastEmitTime = now;
        return;
    }
    // Unsigned: right across the timer's wrap.
    const std::uint32_t dt = now - m_lastEmitTime;
    // Recorded before the emitter is considered, so time spent hidden or without an emitter is not
    // added to a later dt. Across the wrap, a last time of 4294967290 and a now of 10 give a dt of
    // 16.
    m_lastEmitTime = now;
    // A hidden node makes no new particles, but those already alive go on being affected, moved
    // and expired. A greatest rate of 0 means the emitter is not called at all.
    if (m_emitter && isVisible() && m_emitter->getMaxParticlesPerSecond() != 0)
        emit(now, dt);
    // Leaves m_box as the last step with particles set it.
    if (m_particles.empty())
        return;
    // Counted after the emission, so new particles are included. The affectors run in the order
    // they were added, each on what the one before it left.
    const std::uint32_t count = getNumberOfParticles();
    for (IParticleAffector* affector : m_affectors)
        affector->affect(now, m_particles.data(), count);
    moveAndExpire(now, dt);
}

void CParticleSystemSceneNode::emit(std::uint32_t now, std::uint32_t dt)
{
    SParticle* born = nullptr;
    const std::int32_t made = m_emitter->emitt(now, dt, born);
    // A count of 0 or less, or no array, means that nothing was emitted.
    if (made <= 0 || !born)
        return;
    // Summed in 64 bits so that a large count from the emitter cannot overflow before it is cut to
    // the limit. With 16200 alive and 100 made, total is 16250 and the first 50 new ones are kept.
    const std::uint64_t live = m_particles.size();
    const std::uint64_t total =
        std::min<std::uint64_t>(live + static_cast<std::uint64_t>(made), MAX_PARTICLES);
    if (total <= live)
        return;
    // The particles are copied because the array belongs to the emitter, which may reuse it at its
    // next call.
    m_particles.insert(m_particles.end(), born, born + (total - live));
    const core::CMatrix4<float>& absolute = getAbsoluteTransformation();
    // The iterator is taken after the insertion, which may have moved the storage. It starts at
    // the old size, so only the new particles are transformed; doing it again to older ones would
    // displace them.
    for (auto it = m_particles.begin() + static_cast<std::ptrdiff_t>(live); it != m_particles.end();
         ++it) {
        // The start movement turns with the node, the movement does not.
        absolute.rotateVect(it->StartMovement);
        // From here on a global particle's position is in world space, and later movement of the
        // node does not carry it along. Otherwise the position stays relative to the node.
        if (m_particlesAreGlobal)
            absolute.transformVect(it->Position);
    }
}

void CParticleSystemSceneNode::moveAndExpire(std::uint32_t now, std::uint32_t dt)
{
    const float elapsed = static_cast<float>(dt);
    // The box starts as the node's own position, in the space the particles use, so it always
    // contains that point and is well defined even when every particle expires in this pass.
    m_box.reset(m_particlesAreGlobal ? getAbsolutePosition() : core::vector3d<float>(0, 0, 0));
    // One pass: each survivor moves, then slides down over the expired ones before it.
    SParticle* const first = m_particles.data();
    SParticle* out = first;
    // With A, B, C and D where B has expired, C is copied to B's place and D to C's, and the
    // resize below cuts the array to three. The order of the survivors is kept.
    for (SParticle *p = first, *end = first + m_particles.size(); p != end; ++p) {
        // A particle whose EndTime equals now still lives through this step.
        if (p->EndTime < now)
            continue;
        // Movement is per millisecond: 0.03 over 16 milliseconds moves the particle by 0.48. The
        // box takes in the position after the move.
        p->Position += p->Movement * elapsed;
        m_box.addInternalPoint(p->Position);
        // Until the first expired particle both pointers are equal, and copying a particle onto
        // itself is skipped.
        if (out != p)
            *out = *p;
        ++out;
    }
    m_particles.resize(static_cast<std::size_t>(out - first));

    // The box so far holds only the particles' centres. It grows by half the larger side on every
    // axis: a size of 4 by 10 adds 5 in each direction.
    const float half = std::max(m_particleSize.Width, m_particleSize.Height) * 0.5f;
    const core::vector3d<float> grow(half, half, half);
    m_box.MinEdge -= grow;
    m_box.MaxEdge += grow;
    // getBoundingBox promises local space, while global particles were measured in world space, so
    // the box is brought back through the inverse of the node's transformation.
    if (m_particlesAreGlobal) {
        core::CMatrix4<float> inverse(core::EM4CONST_NOTHING);
        // A transformation with a scale of 0 on some axis has no inverse. The matrix is then
        // filled with zeros, so that the box is transformed by known values whatever getInverse
        // left in it.
        if (!getAbsoluteTransformation().getInverse(inverse))
            std::fill(inverse.pointer(), inverse.pointer() + 16, 0.f);
        inverse.transformBoxEx(m_box);
    }
}

// The order of the entries is part of the format: the affectors are read back by position, each
// one's attributes directly after its "Affector" entry.
void CParticleSystemSceneNode::serializeAttributes(io::IAttributes* out,
                                                   io::SAttributeReadWriteOptions* options) const
{
    ISceneNode::serializeAttributes(out, options);
    if (!out)
        return;
    out->addBool("GlobalParticles", m_particlesAreGlobal);
    out->addFloat("ParticleWidth", m_particleSize.Width);
    out->addFloat("ParticleHeight", m_particleSize.Height);
    // Written even without an emitter, because deserializeAttributes returns early when this entry
    // is missing and would keep the old emitter and affectors.
    out->addEnum("Emitter", m_emitter ? static_cast<int>(m_emitter->getType()) : EPET_COUNT,
                 ParticleEmitterTypeNames);
    if (m_emitter)
        m_emitter->serializeAttributes(out, options);
    for (const IParticleAffector* affector : m_affectors) {
        out->addEnum("Affector", static_cast<int>(affector->getType()), ParticleAffectorTypeNames);
        // With null options an affector cannot tell the extended form from the plain one, so it
        // writes the same entries in both.
        affector->serializeAttributes(out, nullptr);
    }
    // Editors get an empty slot to choose a new affector in.
    if (options && (options->flags & io::SAttributeReadWriteOptions::EXTENDED) != 0)
        out->addEnum("Affector", EPAT_NONE, ParticleAffectorTypeNames);
}

void CParticleSystemSceneNode::deserializeAttributes(io::IAttributes* in,
                                                     io::SAttributeReadWriteOptions* options)
{
    ISceneNode::deserializeAttributes(in, options);
    if (!in)
        return;
    m_particlesAreGlobal = in->getBool("GlobalParticles");
    m_particleSize.Width = in->getFloat("ParticleWidth");
    m_particleSize.Height = in->getFloat("ParticleHeight");
    // Without this entry the present emitter and affectors stay in place; only the base attributes
    // and the three settings above are read.
    if (!in->existsAttribute("Emitter"))
        return;

    // The old emitter goes before the new kind is known, so a kind without a case below leaves the
    // node with no emitter.
    setEmitter(nullptr);
    IParticleEmitter* emitter = nullptr;
    switch (in->getEnum("Emitter", ParticleEmitterTypeNames)) {
    case EPET_POINT:
        emitter = createPointEmitter(DEFAULT_DIRECTION, DEFAULT_MIN_RATE, DEFAULT_MAX_RATE,
                                     DEFAULT_MIN_COLOR, DEFAULT_MAX_COLOR, DEFAULT_MIN_LIFE,
                                     DEFAULT_MAX_LIFE, 0);
        break;
    case EPET_BOX:
        emitter = createBoxEmitter(DEFAULT_BOX, DEFAULT_DIRECTION, DEFAULT_MIN_RATE,
                                   DEFAULT_MAX_RATE, DEFAULT_MIN_COLOR, DEFAULT_MAX_COLOR,
                                   DEFAULT_MIN_LIFE, DEFAULT_MAX_LIFE, 0);
        break;
    default:
        break;
    }
    // 64 bits: an emitter may answer any index, the largest int included.
    std::int64_t index = 0;
    if (emitter) {
        // The emitter's answer tells where in the list the search for affectors goes on.
        index = emitter->deserializeAttributes(0, in, options);
        setEmitter(emitter);
        // setEmitter has taken the node's own reference, so the one from the creation is given
        // back.
        emitter->drop();
    }
    ++index;

    // Affectors are replaced and not added to: the old ones go even if no "Affector" entry
    // follows.
    removeAllAffectors();
    const std::int64_t count = in->getAttributeCount();
    // The lower bound is needed because an emitter's answer may be negative. Both bounds are
    // checked in 64 bits before the index is narrowed to int.
    while (index >= 0 && index < count) {
        const int at = static_cast<int>(index);
        // The affectors must follow one another without a gap; the first entry of another name
        // where one is expected ends the reading.
        if (!isNamed(in, at, "Affector"))
            break;
        IParticleAffector* affector = nullptr;
        switch (in->getEnum(at, ParticleAffectorTypeNames)) {
        case EPAT_FADE_OUT:
            affector = createFadeOutParticleAffector(video::SColor(0), 1000);
            break;
        case EPAT_GRAVITY:
            affector = createGravityAffector(core::vector3d<float>(0.f, -0.03f, 0.f), 1000);
            break;
        case EPAT_SCALE:
            affector = createSizeAffector(1.0f, 0.f, 1000, 0);
            break;
        case EPAT_SPIN:
            affector = createSpinAffector(1000, 0.f);
            break;
        default:
            break;
        }
        // Nothing is made for the empty slot of the extended form or for a kind without a case
        // above. Only this one entry is passed over, and the next must be named "Affector" again.
        if (!affector) {
            ++index;
            continue;
        }
        // Reading starts at the entry after the enum. For an affector at 10, an answer of 13
        // continues at 13, while an answer of 7 continues at 11.
        const std::int64_t next = affector->deserializeAttributes(at + 1, in, options);
        // Never back: the reading always ends.
        index = std::max<std::int64_t>(next, index + 1);
        addAffector(affector);
        affector->drop();
    }
}

// The copy is returned with its creation reference, which the caller has to drop.
ISceneNode* CParticleSystemSceneNode::clone()
{
    // The rotation goes through a matrix to get Euler angles, which come out in degrees and are
    // turned into the radians the constructor takes.
    core::CMatrix4<float> rotation;
    getRotation().getMatrix(rotation);
    CParticleSystemSceneNode* copy = new (memory::EMH_DEFAULT)
        CParticleSystemSceneNode(false, getID(), getPosition(),
                                 rotation.getRotationDegrees() * DEGREES_TO_RADIANS, getScale());
    copy->cloneMembers(this);
    // A material of its own lets the copy be changed without touching this node's. With no
    // material here, this step is skipped.
    if (m_material)
        copy->m_material = m_material->clone();
    // The affectors themselves are shared, so changing the settings of one shows in both nodes.
    // Each node holds its own reference, and either may go first.
    for (IParticleAffector* affector : m_affectors)
        copy->addAffector(affector);
    copy->m_particleSize = m_particleSize;
    // The copy carries on from this node's last step: unless that time is 0, its first step
    // already emits for the time since then instead of only recording the time.
    copy->m_lastEmitTime = m_lastEmitTime;
    copy->m_particlesAreGlobal = m_particlesAreGlobal;
    copy->m_billboardType = m_billboardType;
    if (m_emitter) {
        // A null answer, for a kind cloneEmitter does not know, leaves the copy as it is.
        // Otherwise the creation reference is dropped once setEmitter has taken its own.
        if (IParticleEmitter* emitter = copy->cloneEmitter(m_emitter)) {
            copy->setEmitter(emitter);
            emitter->drop();
        }
    }
    return copy;
}

// The value of getType alone selects the cast, and static_cast checks nothing at run time, so an
// emitter must report a kind whose type below it really has. A new kind needs a case here to be
// cloned.
IParticleEmitter* CParticleSystemSceneNode::cloneEmitter(IParticleEmitter* from)
{
    switch (from->getType()) {
    case EPET_POINT: {
        // The cast goes to the concrete class, while the other cases cast to the interface of
        // their kind.
        auto* e = static_cast<CParticlePointEmitter*>(from);
        return createPointEmitter(e->getDirection(), e->getMinParticlesPerSecond(),
                                  e->getMaxParticlesPerSecond(), e->getMinStartColor(),
                                  e->getMaxStartColor(), e->getMinLifeTime(), e->getMaxLifeTime(),
                                  e->getMaxAngleDegrees());
    }
    case EPET_ANIMATED_MESH: {
        auto* e = static_cast<IParticleAnimatedMeshSceneNodeEmitter*>(from);
        // The new emitter is given the same scene node pointer as the old one; the animated mesh
        // node is not cloned.
        return createAnimatedMeshSceneNodeEmitter(
            e->getAnimatedMeshSceneNode(), e->getUseNormalDirection(), e->getDirection(),
            e->getNormalDirectionModifier(), e->getMBNumber(), e->getEveryMeshVertex(),
            e->getMinParticlesPerSecond(), e->getMaxParticlesPerSecond(), e->getMinStartColor(),
            e->getMaxStartColor(), e->getMinLifeTime(), e->getMaxLifeTime(),
            e->getMaxAngleDegrees());
    }
    case EPET_BOX: {
        auto* e = static_cast<IParticleBoxEmitter*>(from);
        return createBoxEmitter(e->getBox(), e->getDirection(), e->getMinParticlesPerSecond(),
                                e->getMaxParticlesPerSecond(), e->getMinStartColor(),
                                e->getMaxStartColor(), e->getMinLifeTime(), e->getMaxLifeTime(),
                                e->getMaxAngleDegrees());
    }
    case EPET_CYLINDER: {
        auto* e = static_cast<IParticleCylinderEmitter*>(from);
        return createCylinderEmitter(
            e->getCenter(), e->getRadius(), e->getNormal(), e->getLength(), e->getOutlineOnly(),
            e->getDirection(), e->getMinParticlesPerSecond(), e->getMaxParticlesPerSecond(),
            e->getMinStartColor(), e->getMaxStartColor(), e->getMinLifeTime(), e->getMaxLifeTime(),
            e->getMaxAngleDegrees());
    }
    case EPET_MESH: {
        auto* e = static_cast<IParticleMeshEmitter*>(from);
        // The mesh is passed on by its counted pointer and not duplicated.
        return createMeshEmitter(e->getMesh(), e->getUseNormalDirection(), e->getDirection(),
                                 e->getNormalDirectionModifier(), e->getMBNumber(),
                                 e->getEveryMeshVertex(), e->getMinParticlesPerSecond(),
                                 e->getMaxParticlesPerSecond(), e->getMinStartColor(),
                                 e->getMaxStartColor(), e->getMinLifeTime(), e->getMaxLifeTime(),
                                 e->getMaxAngleDegrees());
    }
    case EPET_RING: {
        auto* e = static_cast<IParticleRingEmitter*>(from);
        return createRingEmitter(e->getCenter(), e->getRadius(), e->getRingThickness(),
                                 e->getDirection(), e->getMinParticlesPerSecond(),
                                 e->getMaxParticlesPerSecond(), e->getMinStartColor(),
                                 e->getMaxStartColor(), e->getMinLifeTime(), e->getMaxLifeTime(),
                                 e->getMaxAngleDegrees());
    }
    case EPET_SPHERE: {
        auto* e = static_cast<IParticleSphereEmitter*>(from);
        return createSphereEmitter(
            e->getCenter(), e->getRadius(), e->getDirection(), e->getMinParticlesPerSecond(),
            e->getMaxParticlesPerSecond(), e->getMinStartColor(), e->getMaxStartColor(),
            e->getMinLifeTime(), e->getMaxLifeTime(), e->getMaxAngleDegrees());
    }
    default:
        return nullptr;
    }
}

// Of the emitter kinds, deserializeAttributes builds only points and boxes. This one, the
// cylinder, mesh, ring and sphere come from cloneEmitter or from outside callers.
IParticleAnimatedMeshSceneNodeEmitter* CParticleSystemSceneNode::createAnimatedMeshSceneNodeEmitter(
    IAnimatedMeshSceneNode* node, bool useNormalDirection, const core::vector3d<float>& direction,
    float normalDirectionModifier, std::int32_t mbNumber, bool everyMeshVertex,
    std::uint32_t minParticlesPerSecond, std::uint32_t maxParticlesPerSecond,
    const video::SColor& minStartColor, const video::SColor& maxStartColor,
    std::uint32_t lifeTimeMin, std::uint32_t lifeTimeMax, std::int32_t maxAngleDegrees)
{
    return new (memory::EMH_DEFAULT) CParticleAnimatedMeshSceneNodeEmitter(
        node, useNormalDirection, direction, normalDirectionModifier, mbNumber, everyMeshVertex,
        minParticlesPerSecond, maxParticlesPerSecond, minStartColor, maxStartColor, lifeTimeMin,
        lifeTimeMax, maxAngleDegrees);
}

// Also called by deserializeAttributes with the defaults at the top, before the emitter reads its
// own attributes.
IParticleBoxEmitter* CParticleSystemSceneNode::createBoxEmitter(
    const core::aabbox3d<float>& box, const core::vector3d<float>& direction,
    std::uint32_t minParticlesPerSecond, std::uint32_t maxParticlesPerSecond,
    const video::SColor& minStartColor, const video::SColor& maxStartColor,
    std::uint32_t lifeTimeMin, std::uint32_t lifeTimeMax, std::int32_t maxAngleDegrees)
{
    return new (memory::EMH_DEFAULT) CParticleBoxEmitter(
        box, direction, minParticlesPerSecond, maxParticlesPerSecond, minStartColor, maxStartColor,
        lifeTimeMin, lifeTimeMax, maxAngleDegrees);
}

IParticleCylinderEmitter* CParticleSystemSceneNode::createCylinderEmitter(
    const core::vector3d<float>& center, float radius, const core::vector3d<float>& normal,
    float length, bool outlineOnly, const core::vector3d<float>& direction,
    std::uint32_t minParticlesPerSecond, std::uint32_t maxParticlesPerSecond,
    const video::SColor& minStartColor, const video::SColor& maxStartColor,
    std::uint32_t lifeTimeMin, std::uint32_t lifeTimeMax, std::int32_t maxAngleDegrees)
{
    return new (memory::EMH_DEFAULT)
        CParticleCylinderEmitter(center, radius, normal, length, outlineOnly, direction,
                                 minParticlesPerSecond, maxParticlesPerSecond, minStartColor,
                                 maxStartColor, lifeTimeMin, lifeTimeMax, maxAngleDegrees);
}

IParticleMeshEmitter* CParticleSystemSceneNode::createMeshEmitter(
    const boost::intrusive_ptr<const IMesh>& mesh, bool useNormalDirection,
    const core::vector3d<float>& direction, float normalDirectionModifier, std::int32_t mbNumber,
    bool everyMeshVertex, std::uint32_t minParticlesPerSecond, std::uint32_t maxParticlesPerSecond,
    const video::SColor& minStartColor, const video::SColor& maxStartColor,
    std::uint32_t lifeTimeMin, std::uint32_t lifeTimeMax, std::int32_t maxAngleDegrees)
{
    return new (memory::EMH_DEFAULT) CParticleMeshEmitter(
        mesh, useNormalDirection, direction, normalDirectionModifier, mbNumber, everyMeshVertex,
        minParticlesPerSecond, maxParticlesPerSecond, minStartColor, maxStartColor, lifeTimeMin,
        lifeTimeMax, maxAngleDegrees);
}

// Returns the general emitter interface, unlike the other emitter operations, which return the
// interface of their kind.
IParticleEmitter* CParticleSystemSceneNode::createPointEmitter(
    const core::vector3d<float>& direction, std::uint32_t minParticlesPerSecond,
    std::uint32_t maxParticlesPerSecond, const video::SColor& minStartColor,
    const video::SColor& maxStartColor, std::uint32_t lifeTimeMin, std::uint32_t lifeTimeMax,
    std::int32_t maxAngleDegrees)
{
    return new (memory::EMH_DEFAULT) CParticlePointEmitter(
        direction, minParticlesPerSecond, maxParticlesPerSecond, minStartColor, maxStartColor,
        lifeTimeMin, lifeTimeMax, maxAngleDegrees);
}

IParticleRingEmitter* CParticleSystemSceneNode::createRingEmitter(
    const core::vector3d<float>& center, float radius, float ringThickness,
    const core::vector3d<float>& direction, std::uint32_t minParticlesPerSecond,
    std::uint32_t maxParticlesPerSecond, const video::SColor& minStartColor,
    const video::SColor& maxStartColor, std::uint32_t lifeTimeMin, std::uint32_t lifeTimeMax,
    std::int32_t maxAngleDegrees)
{
    return new (memory::EMH_DEFAULT) CParticleRingEmitter(
        center, radius, ringThickness, direction, minParticlesPerSecond, maxParticlesPerSecond,
        minStartColor, maxStartColor, lifeTimeMin, lifeTimeMax, maxAngleDegrees);
}

IParticleSphereEmitter* CParticleSystemSceneNode::createSphereEmitter(
    const core::vector3d<float>& center, float radius, const core::vector3d<float>& direction,
    std::uint32_t minParticlesPerSecond, std::uint32_t maxParticlesPerSecond,
    const video::SColor& minStartColor, const video::SColor& maxStartColor,
    std::uint32_t lifeTimeMin, std::uint32_t lifeTimeMax, std::int32_t maxAngleDegrees)
{
    return new (memory::EMH_DEFAULT) CParticleSphereEmitter(
        center, radius, direction, minParticlesPerSecond, maxParticlesPerSecond, minStartColor,
        maxStartColor, lifeTimeMin, lifeTimeMax, maxAngleDegrees);
}

// deserializeAttributes has no case for this kind, nor for the rotation affector, so neither is
// rebuilt from saved attributes.
IParticleAttractionAffector*
CParticleSystemSceneNode::createAttractionAffector(const core::vector3d<float>& point, float speed,
                                                   bool attract, bool affectX, bool affectY,
                                                   bool affectZ)
{
    return new (memory::EMH_DEFAULT)
        CParticleAttractionAffector(point, speed, attract, affectX, affectY, affectZ);
}

// When loading, this is called with a colour value of 0 and a time of 1000 before the affector
// reads its own attributes.
IParticleFadeOutAffector*
CParticleSystemSceneNode::createFadeOutParticleAffector(const video::SColor& targetColor,
                                                        std::uint32_t timeNeededToFadeOut)
{
    return new (memory::EMH_DEFAULT) CParticleFadeOutAffector(targetColor, timeNeededToFadeOut);
}

IParticleGravityAffector*
CParticleSystemSceneNode::createGravityAffector(const core::vector3d<float>& gravity,
                                                std::uint32_t timeForceLost)
{
    return new (memory::EMH_DEFAULT) CParticleGravityAffector(gravity, timeForceLost);
}

IParticleRotationAffector*
CParticleSystemSceneNode::createRotationAffector(const core::vector3d<float>& pivotPoint,
                                                 const core::vector3d<float>& speed)
{
    // The class takes the speed first.
    return new (memory::EMH_DEFAULT) CParticleRotationAffector(speed, pivotPoint);
}

// The times come in as whole milliseconds, while the affector keeps and reports them as floats.
IParticleSizeAffector* CParticleSystemSceneNode::createSizeAffector(float targetSize,
                                                                    float variation,
                                                                    std::uint32_t growForTime,
                                                                    std::uint32_t fadeForTime)
{
    return new (memory::EMH_DEFAULT)
        CParticleSizeAffector(targetSize, variation, growForTime, fadeForTime);
}

// A spin time of 0 becomes 1000 in the constructor; to get an affector with a spin time of 0, call
// setSpinTime afterwards.
IParticleSpinAffector* CParticleSystemSceneNode::createSpinAffector(std::uint32_t spinTime,
                                                                    float variation)
{
    return new (memory::EMH_DEFAULT) CParticleSpinAffector(spinTime, variation);
}

}  // namespace scene
}  // namespace talvek
