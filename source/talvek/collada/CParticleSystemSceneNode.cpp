#include "talvek/collada/CParticleSystemSceneNode.h"

#include "talvek/collada/CRootSceneNode.h"
#include "talvek/collada/SCollada.h"
#include "talvek/scene/CMeshBuffer.h"

namespace talvek {
namespace collada {

CParticleSystemSceneNode::CParticleSystemSceneNode(const CColladaDatabase& database,
                                                   const SEmitter* emitter,
                                                   const res::vector<res::String>* forceUrls,
                                                   CRootSceneNode* root)
    : ISceneNode(-1, core::vector3d<float>(0, 0, 0), core::quaternion(),
                 core::vector3d<float>(1, 1, 1)),
      m_database(database), m_emitter(emitter), m_forceUrls(forceUrls), m_root(root)
{
    setAutomaticCulling(scene::EAC_FRUSTUM_BOX);
}

CParticleSystemSceneNode::~CParticleSystemSceneNode()
{
    delete m_system;
}

void CParticleSystemSceneNode::initParticleSystem(video::IVideoDriver*) {}

unsigned CParticleSystemSceneNode::getParticleCount() const
{
    return m_system ? static_cast<unsigned>(m_system->getParticles().size()) : 0;
}

void CParticleSystemSceneNode::init() {}

void CParticleSystemSceneNode::attach(scene::ISceneNode*) {}

void CParticleSystemSceneNode::addMaterial(const SMaterial&, video::IVideoDriver*) {}

void CParticleSystemSceneNode::bindForce(ps::PForce<ps::SParticle>* force)
{
    if (m_system)
        m_system->addPForce(force);
    else
        delete force;
}

void CParticleSystemSceneNode::onAnimate(unsigned timeMs)
{
    ISceneNode::onAnimate(timeMs);
}

bool CParticleSystemSceneNode::onRegisterSceneNode()
{
    return true;
}

void CParticleSystemSceneNode::render(void*) {}

const core::aabbox3d<float>& CParticleSystemSceneNode::getBoundingBox() const
{
    return m_localBox;
}

const core::aabbox3d<float>& CParticleSystemSceneNode::getTransformedBoundingBox() const
{
    return m_box ? *m_box : m_localBox;
}

boost::intrusive_ptr<video::CMaterial> CParticleSystemSceneNode::getMaterial(unsigned i) const
{
    return i < m_materials.size() ? m_materials[i] : nullptr;
}

unsigned CParticleSystemSceneNode::getMaterialCount() const
{
    return static_cast<unsigned>(m_materials.size());
}

const char* CParticleSystemSceneNode::getUID() const
{
    return m_emitter && m_emitter->Id.c_str() ? m_emitter->Id.c_str() : "";
}

}  // namespace collada
}  // namespace talvek
