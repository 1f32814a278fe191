/*
 * Runs a particle system described by an emitter record and draws its particles as quads.
 * initParticleSystem comes first: it creates the system, copies the emitter's values into it and
 * keeps the addresses of its view matrix and box. Materials are added next, since init hands the
 * first one and the animation tracks to the system and starts it. Forces also need an existing
 * system to be kept. In each frame onAnimate advances the system, onRegisterSceneNode queues the
 * node while particles live, and render stores the camera's view in the system before fetching the
 * geometry.
 */
#include "talvek/collada/CParticleSystemSceneNode.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "particlesystem/CColladaParticleSystem.h"
#include "talvek/TalvekAlloc.h"
#include "talvek/collada/CRootSceneNode.h"
#include "talvek/collada/SAnimation.h"
#include "talvek/collada/SCollada.h"
#include "talvek/collada/particle_system/CForceSceneNode.h"
#include "talvek/os/Printer.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/scene/ICameraSceneNode.h"
#include "talvek/scene/SViewFrustum.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CPrimitiveStream.h"
#include "talvek/video/EShaderParameterType.h"
#include "talvek/video/IBuffer.h"
#include "talvek/video/IVideoDriver.h"

namespace talvek {
namespace collada {

namespace {

constexpr unsigned QUAD_VERTEX_COUNT = 4;
constexpr unsigned QUAD_INDEX_COUNT = 6;
// The index buffer reads this block in place and never writes it.
std::uint16_t QUAD_INDICES[QUAD_INDEX_COUNT] = {0, 1, 2, 0, 2, 3};
// Corner order matches the indices: triangles 0-1-2 and 0-2-3 share the diagonal from (0, 0) to
// (1, 1).
constexpr float QUAD_TEXCOORDS[QUAD_VERTEX_COUNT][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
constexpr unsigned QUAD_ATTRIBUTES = video::vertexAttributeBit(video::EVA_POSITION) |
                                     video::vertexAttributeBit(video::EVA_TEXCOORD0) |
                                     video::vertexAttributeBit(video::EVA_NORMAL) |
                                     video::vertexAttributeBit(video::EVA_COLOR0);
// A material's diffuse colour is animated by a channel naming the parameter type's name, or else
// by the older channel type 25.
const char* const DIFFUSE_COLOR_NAME = "Diffuse Color";
constexpr std::uint32_t DIFFUSE_COLOR_CHANNEL_TYPE = 25;

// The parameters channel types 28 to 46 drive, in type order.
const char* const CHANNEL_PARAMETERS[] = {"BirthRate",
                                          "TargetSize",
                                          "SizeVariation",
                                          "Speed",
                                          "SpeedVariation",
                                          "Direction",
                                          "DirectionVariation",
                                          "SpinTime",
                                          "SpinVariation",
                                          "SpinPhase",
                                          "SpinPhaseVariation",
                                          "SpinAxis",
                                          "SpinAxisVariation",
                                          "AnimOffset",
                                          "AnimOffsetVariation",
                                          "AnimLength",
                                          "AnimLengthVariation",
                                          "AnimScaleMultiplier",
                                          "AnimScaleMultiplierVariation"};
// The table is indexed by channel type minus the first type, so a missing name would shift or
// overrun the lookup. Only the count is checked here; the order must be kept by hand.
static_assert(sizeof CHANNEL_PARAMETERS / sizeof *CHANNEL_PARAMETERS ==
                  SChannel::ET_PARTICLE_LAST - SChannel::ET_PARTICLE_FIRST + 1,
              "one parameter per particle channel type");

// Used while no system has supplied a box, so the box getters always have something to return.
const core::aabbox3d<float> DEFAULT_BOX{-1, -1, -1, 1, 1, 1};

void warn(const char* operation, const core::stringc& what)
{
    os::Printer::log(
        ("collada::CParticleSystemSceneNode::" + core::stringc(operation) + ": " + what).c_str(),
        ELL_WARNING);
}

// Gives direct access to the system's own storage. The cast is unchecked and the result is
// dereferenced at once, so the name must exist and T must be the type stored under it.
template <class T> T& parameter(CParticleSystemSceneNode::ParticleSystem& system, const char* name)
{
    return *static_cast<T*>(system.getParameter(name));
}

}  // namespace

const char* CParticleSystemSceneNode::getChannelParameterName(std::uint32_t channelType)
{
    // Type 28 gives index 0, "BirthRate"; type 31 gives index 3, "Speed". Types outside the
    // particle range give null.
    if (channelType < SChannel::ET_PARTICLE_FIRST || channelType > SChannel::ET_PARTICLE_LAST)
        return nullptr;
    return CHANNEL_PARAMETERS[channelType - SChannel::ET_PARTICLE_FIRST];
}

// Only keeps pointers and registers with the root; the system is made later by initParticleSystem.
// The emitter record and the list of force URLs are not copied and must outlive the node.
CParticleSystemSceneNode::CParticleSystemSceneNode(const CColladaDatabase& database,
                                                   const SEmitter* emitter,
                                                   const res::vector<res::String>* forceUrls,
                                                   CRootSceneNode* root)
    : ISceneNode(-1, core::vector3d<float>(0, 0, 0), core::quaternion(),
                 core::vector3d<float>(1, 1, 1)),
      m_database(database), m_emitter(emitter), m_forceUrls(forceUrls), m_root(root)
{
    if (m_root)
        m_root->addParticleSystem(this);
    setAutomaticCulling(scene::EAC_FRUSTUM_BOX);
}

CParticleSystemSceneNode::~CParticleSystemSceneNode()
{
    if (m_root)
        m_root->removeParticleSystem(this);
    // The system holds plain pointers to the render mesh and the first material. Both are owned by
    // members, which are destroyed after this body, so they outlive the system.
    delete m_system;
}

void CParticleSystemSceneNode::initParticleSystem(video::IVideoDriver* driver)
{
    // A repeated call keeps the running system, along with its particles and forces.
    if (m_system)
        return;
    m_system = ps::createColladaParticleSystem();
    if (!m_system) {
        warn("initParticleSystem",
             "no particle system for emitter '" + core::stringc(getUID()) + "'");
        return;
    }
    if (m_emitter)
        recordParameters();
    buildRenderMesh(driver);
    // These addresses come from the system and are valid only as long as it is. render writes
    // through the first, and the box getters read through the second, so they see the current box
    // without a lookup.
    m_viewMatrix = static_cast<core::CMatrix4<float>*>(m_system->getParameter("ViewMatrix"));
    m_box = static_cast<const core::aabbox3d<float>*>(m_system->getParameter("BBox"));
    // The system gets the address of the node's matrix, not a copy, so later moves of the node
    // reach it without another call.
    m_system->setWorldMatrixPtr(&getAbsoluteTransformation());
}

// Answers null both for an absent block and for one that cannot supply `count` floats. Callers
// then set nothing, which leaves the system's own defaults in force.
const float* CParticleSystemSceneNode::floatBlock(const res::Ref<float>& block, unsigned count,
                                                  const char* what) const
{
    const float* floats = block.isNull() ? nullptr : block.get(count);
    if (!floats)
        warn("initParticleSystem", "emitter '" + core::stringc(getUID()) + "': " + what +
                                       " floats missing or short; defaults kept");
    return floats;
}

// Copies the record into the system by parameter name. Enumerations and the particle count are
// cast to int, so they are passed as plain integers rather than in the record's own types.
void CParticleSystemSceneNode::recordParameters()
{
    ParticleSystem& s = *m_system;
    const SEmitter& e = *m_emitter;
    s.setParameter("EmitterType", static_cast<int>(e.EmitterType));
    // The length and meaning of the shape block depend on the type: three floats for a box, one
    // for a sphere, two for a cylinder. The second float is the width of a box but the height of a
    // cylinder. Other types read no shape.
    switch (e.EmitterType) {
    case SEmitter::ET_BOX:
        if (const float* shape = floatBlock(e.Shape, 3, "shape")) {
            s.setParameter("RadiusLength", shape[0]);
            s.setParameter("Width", shape[1]);
            s.setParameter("Height", shape[2]);
        }
        break;
    case SEmitter::ET_SPHERE:
        if (const float* shape = floatBlock(e.Shape, 1, "shape"))
            s.setParameter("RadiusLength", shape[0]);
        break;
    case SEmitter::ET_CYLINDER:
        if (const float* shape = floatBlock(e.Shape, 2, "shape")) {
            s.setParameter("RadiusLength", shape[0]);
            s.setParameter("Height", shape[1]);
        }
        break;
    default:
        break;
    }
    s.setParameter("MaxParticles", static_cast<int>(e.MaxParticles));
    s.setParameter("BirthRate", e.BirthRate);
    s.setParameter("Life", e.Life);
    s.setParameter("LifeVariation", e.LifeVariation);
    s.setParameter("TargetSize", e.TargetSize);
    s.setParameter("SizeVariation", e.SizeVariation);
    s.setParameter("SizeGrowthTime", e.SizeGrowthTime);
    s.setParameter("SizeFadeTime", e.SizeFadeTime);
    s.setParameter("Speed", e.Speed);
    s.setParameter("SpeedVariation", e.SpeedVariation);
    // A random direction is passed as the zero vector. A given one takes four floats, x, y, z and
    // then the variation.
    switch (e.DirectionType) {
    case SEmitter::EDT_RANDOM:
        s.setParameter("Direction", core::vector3d<float>(0, 0, 0));
        break;
    case SEmitter::EDT_GIVEN:
        if (const float* direction = floatBlock(e.Direction, 4, "direction")) {
            s.setParameter("Direction",
                           core::vector3d<float>(direction[0], direction[1], direction[2]));
            s.setParameter("DirectionVariation", direction[3]);
        }
        break;
    case SEmitter::EDT_VARIATION_ONLY:
        // The block has two floats in this case; the first is not used, and Direction keeps its
        // default.
        if (const float* direction = floatBlock(e.Direction, 2, "direction"))
            s.setParameter("DirectionVariation", direction[1]);
        break;
    default:
        break;
    }
    s.setParameter("AnimOffset", e.AnimOffset);
    s.setParameter("AnimOffsetVariation", e.AnimOffsetVariation);
    s.setParameter("AnimKeyMappingType", static_cast<int>(e.AnimKeyMappingType));
    s.setParameter("AnimLength", e.AnimLength);
    s.setParameter("AnimLengthVariation", e.AnimLengthVariation);
    s.setParameter("AnimScaleMultiplier", e.AnimScaleMultiplier);
    s.setParameter("AnimScaleMultiplierVariation", e.AnimScaleMultiplierVariation);
    s.setParameter("SpinTime", e.SpinTime);
    s.setParameter("SpinVariation", e.SpinVariation);
    s.setParameter("SpinPhase", e.SpinPhase);
    s.setParameter("SpinPhaseVariation", e.SpinPhaseVariation);
    s.setParameter("SpinAxisType", static_cast<int>(e.SpinAxisType));
    // The block is fetched only for a given axis, so other types cause no warning about missing
    // floats. There are three outcomes: a readable given axis is set with its variation, an
    // unreadable one keeps the defaults, and any other type gets a zero axis and zero variation.
    const float* axis =
        e.SpinAxisType == SEmitter::ESAT_GIVEN ? floatBlock(e.SpinAxis, 4, "spin axis") : nullptr;
    if (axis) {
        s.setParameter("SpinAxis", core::vector3d<float>(axis[0], axis[1], axis[2]));
        s.setParameter("SpinAxisVariation", axis[3]);
    } else if (e.SpinAxisType != SEmitter::ESAT_GIVEN) {
        s.setParameter("SpinAxis", core::vector3d<float>(0, 0, 0));
        s.setParameter("SpinAxisVariation", 0.f);
    }
}

// Prepares a single quad for the system to work from: fixed indices, texture coordinates filled in
// and everything else zero. On a failure the system stays without a render mesh, but the node
// remains usable.
void CParticleSystemSceneNode::buildRenderMesh(video::IVideoDriver* driver)
{
    if (!driver)
        return;
    const boost::intrusive_ptr<video::IBuffer> indices = driver->createBuffer(
        video::EBT_INDEX, video::EBU_CLIENT, sizeof QUAD_INDICES, QUAD_INDICES, false);
    // Created empty, because the size depends on the stride that setupStreams returns further
    // down; reset then supplies the memory.
    const boost::intrusive_ptr<video::IBuffer> vertices =
        driver->createBuffer(video::EBT_VERTEX, video::EBU_CLIENT, 0, nullptr, true);
    const boost::intrusive_ptr<video::CVertexStreams> streams =
        video::CVertexStreams::allocate(QUAD_ATTRIBUTES);
    if (!indices || !vertices || !streams) {
        warn("initParticleSystem", "no render mesh for emitter '" + core::stringc(getUID()) + "'");
        return;
    }
    const unsigned stride = streams->setupStreams(vertices, QUAD_ATTRIBUTES);
    // One interleaved block for the four corners: a stride of 36 bytes, for example, needs 144.
    const unsigned bytes = stride * QUAD_VERTEX_COUNT;
    auto* block = static_cast<unsigned char*>(TalvekAlloc(bytes, memory::EMH_DEFAULT));
    if (!block) {
        warn("initParticleSystem", "no render mesh for emitter '" + core::stringc(getUID()) + "'");
        return;
    }
    // Only the texture coordinates are written below, so this gives positions, normals and colours
    // a defined value.
    std::memset(block, 0, bytes);
    const video::SVertexStream* texCoords = streams->getStream(video::EVA_TEXCOORD0);
    // getBytePosition gives the place of corner i within the interleaved block, so the copy does
    // not depend on the attribute order.
    for (unsigned i = 0; i < QUAD_VERTEX_COUNT; ++i)
        std::memcpy(block + texCoords->getBytePosition(i), QUAD_TEXCOORDS[i],
                    sizeof QUAD_TEXCOORDS[i]);
    // The buffer keeps using this block; nothing in this function frees it afterwards.
    vertices->reset(bytes, block, true);
    streams->setVertexCount(QUAD_VERTEX_COUNT);
    m_renderMesh = boost::intrusive_ptr<scene::CMeshBuffer>(
        new (memory::EMH_DEFAULT) scene::CMeshBuffer(
            streams, video::CPrimitiveStream(indices, 0, QUAD_INDEX_COUNT, 0, QUAD_VERTEX_COUNT,
                                             video::EIT_16BIT, video::EPT_TRIANGLES)),
        false);
    // The system stores a plain pointer, and m_renderMesh holds the reference that keeps the mesh
    // alive.
    parameter<scene::CMeshBuffer*>(*m_system, "RenderMesh") = m_renderMesh.get();
}

unsigned CParticleSystemSceneNode::getParticleCount() const
{
    return m_system ? static_cast<unsigned>(m_system->getParticles().size()) : 0;
}

void CParticleSystemSceneNode::addMaterial(const SMaterial& material, video::IVideoDriver* driver)
{
    if (!m_root)
        return;
    // A material the root cannot make is left out, so the entries added here are never null; init
    // and render use the first one without a test. The record's address is kept, so the record
    // must stay alive.
    if (boost::intrusive_ptr<video::CMaterial> made = m_root->addMaterial(&material, driver))
        m_materials.push_back({&material, std::move(made)});
}

// Looks up the animation tracks of the materials, hands over the first material and starts the
// system. It has no effect before initParticleSystem, and materials added later are not seen until
// it runs again.
void CParticleSystemSceneNode::init()
{
    if (!m_system)
        return;
    // Reset so that a repeated init without materials does not keep the previous answer.
    m_hasTextureTransformTrack = false;
    for (const SNodeMaterial& entry : m_materials) {
        const char* id = entry.Record->Id.c_str();
        if (!id)
            continue;
        const SAnimation* colorTrack =
            m_database.getAnimation(id, SChannel::ET_MATERIAL_PARAMETER, DIFFUSE_COLOR_NAME);
        if (!colorTrack)
            colorTrack = m_database.getAnimation(
                id, static_cast<SChannel::Type>(DIFFUSE_COLOR_CHANNEL_TYPE), std::uint8_t{0});
        const SAnimation* textureTrack =
            m_database.getAnimation(id, SChannel::ET_TEXTURE_TRANSFORM_ANY, std::uint8_t{0});
        m_system->setParameter("DiffuseColorTrack", colorTrack);
        m_system->setParameter("TextureTransformTrack", textureTrack);
        m_hasTextureTransformTrack = textureTrack != nullptr;
    }
    if (m_materials.empty()) {
        warn("init", "emitter '" + core::stringc(getUID()) + "' has no material: nothing is drawn");
    } else {
        video::CMaterial* first = m_materials.front().Material.get();
        const video::CMaterialRenderer* renderer = first->getMaterialRenderer().get();
        // The id is looked up once here and reused by render at each draw; without a renderer,
        // NO_PARAMETER switches the colour write off.
        m_diffuseColorId = renderer ? renderer->getParameterID(video::ESPT_DIFFUSE_COLOR, 0)
                                    : video::CMaterialRenderer::NO_PARAMETER;
        parameter<video::CMaterial*>(*m_system, "RenderMaterial") = first;
    }
    // Runs last, so that the system starts with its tracks and material already set. It runs even
    // without a material: particles are then simulated but not drawn.
    m_system->init();
}

// Finds the nodes named by the force URLs under `root` and binds this emitter to their force
// children. It should follow initParticleSystem, because bindForce discards forces while there is
// no system.
void CParticleSystemSceneNode::attach(scene::ISceneNode* root)
{
    if (!root || !m_forceUrls)
        return;
    for (const res::String& url : *m_forceUrls) {
        const char* id = url.c_str();
        if (!id)
            continue;
        // The leading # is optional: "#wind" and "wind" both look for "wind". An id that matches
        // no node is passed over silently.
        if (*id == '#')
            ++id;
        scene::ISceneNode* node = root->getSceneNodeFromUID(id);
        if (!node)
            continue;
        node->forEachChild([this](scene::ISceneNode& child) {
            // The type test has to come before the cast, which checks nothing at run time.
            if (child.getType() == particle_system::ESNT_COLLADA_FORCE)
                static_cast<particle_system::CForceSceneNode&>(child).bind(this);
        });
    }
}

// Takes over the force in either case: it goes to the system or, if there is none, is deleted. The
// caller must not use or delete it afterwards.
void CParticleSystemSceneNode::bindForce(ps::PForce<ps::SParticle>* force)
{
    if (!force)
        return;
    if (m_system)
        m_forceCount = static_cast<unsigned>(m_system->addPForce(force));
    else
        delete force;
}

void CParticleSystemSceneNode::onAnimate(unsigned timeMs)
{
    ISceneNode::onAnimate(timeMs);
    m_lastTime = timeMs;
    // The system is given absolute time in seconds, not the step since the last frame: 1500 ms
    // becomes 1.5.
    if (m_system)
        m_system->update(static_cast<float>(timeMs) / 1000.f);
}

bool CParticleSystemSceneNode::onRegisterSceneNode()
{
    scene::CSceneManager* manager = getSceneManager();
    // Nothing is queued without live particles or a material, yet the method still returns true.
    // The node is queued with its first material, the same one that render uses.
    if (manager && getParticleCount() > 0 && !m_materials.empty())
        manager->registerNodeForRendering(this, m_materials.front().Material, nullptr,
                                          scene::ESNRP_TRANSPARENT, nullptr, 0x7FFFFFFF);
    return true;
}

void CParticleSystemSceneNode::render(void*)
{
    scene::CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager ? manager->getRenderDriver() : nullptr;
    // The view matrix address is null until initParticleSystem has run, so it is tested along with
    // the rest.
    if (!driver || !m_system || m_materials.empty() || !m_viewMatrix)
        return;
    // The view goes into the system's own matrix before getRenderData is called, so the system has
    // this draw's camera when it supplies the geometry. Without an active camera a default matrix
    // replaces the one from the previous draw.
    const scene::ICameraSceneNode* camera = manager->getActiveCamera();
    // The camera's view already holds the screen's turn.
    *m_viewMatrix = camera ? camera->getViewFrustum()->Matrices[scene::SViewFrustum::M_VIEW]
                           : core::CMatrix4<float>();
    // The particles are already in world space, as their box is, so the node's own transform must
    // not be applied a second time.
    driver->setTransform(video::ETS_WORLD, core::CMatrix4<float>());
    scene::CMeshBuffer* data = m_system->getRenderData(0);
    if (!data || !data->getVertexStreams())
        return;
    const boost::intrusive_ptr<video::CMaterial>& material = m_materials.front().Material;
    // While a colour track runs, the material's diffuse colour is overwritten with opaque white at
    // each draw, which must happen before setMaterial passes the material on.
    if (m_system->hasColorAnimationTrack() &&
        m_diffuseColorId != video::CMaterialRenderer::NO_PARAMETER)
        material->setParameterCvt(m_diffuseColorId, 0, video::SColor(255, 255, 255, 255));
    driver->setMaterial(material, material->getTechnique(), nullptr);
    driver->draw(data->getVertexStreams(), data->getPrimitiveStream());
}

// Turns the system's world-space box into one relative to the node by taking off the translation
// only; rotation and scale are not undone. With the node at x = 10, a box from 9 to 11 becomes -1
// to 1. The result lives in m_localBox, so the next call overwrites what an earlier reference
// shows.
const core::aabbox3d<float>& CParticleSystemSceneNode::getBoundingBox() const
{
    m_localBox = m_box ? *m_box : DEFAULT_BOX;
    const core::vector3d<float> translation = getAbsoluteTransformation().getTranslation();
    m_localBox.MinEdge -= translation;
    m_localBox.MaxEdge -= translation;
    return m_localBox;
}

const core::aabbox3d<float>& CParticleSystemSceneNode::getTransformedBoundingBox() const
{
    // The system's box is in world space already, so it is returned without a transform.
    return m_box ? *m_box : DEFAULT_BOX;
}

boost::intrusive_ptr<video::CMaterial> CParticleSystemSceneNode::getMaterial(unsigned i) const
{
    return i < m_materials.size() ? m_materials[i].Material : nullptr;
}

unsigned CParticleSystemSceneNode::getMaterialCount() const
{
    return static_cast<unsigned>(m_materials.size());
}

// Never null, since the warnings build strings from it directly; a missing emitter or id gives an
// empty string.
const char* CParticleSystemSceneNode::getUID() const
{
    const char* id = m_emitter ? m_emitter->Id.c_str() : nullptr;
    return id ? id : "";
}

}  // namespace collada
}  // namespace talvek
