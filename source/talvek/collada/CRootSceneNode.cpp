/*
 * Looks things up by linear search over the root's lists, where a null key matches nothing, and
 * builds materials and images through the database on a cache miss. What is built is kept, so a
 * later request by the same id finds it. Work that needs the finished tree is queued meanwhile:
 * skins wait for onPostLoad, and light URLs wait for resolveURLs, which onPostLoad does not call.
 * Textures of image file lists arrive through setIFLAnimationValue, keyed by the address of the
 * animation record.
 */
#include "talvek/collada/CRootSceneNode.h"

#include <cstring>

#include <strings.h>

#include "talvek/collada/CCameraSceneNode.h"
#include "talvek/collada/CImage.h"
#include "talvek/collada/CLightSceneNode.h"
#include "talvek/collada/CMorphingMesh.h"
#include "talvek/collada/CParticleSystemSceneNode.h"
#include "talvek/collada/CSkinnedMesh.h"
#include "talvek/io/IAttributes.h"
#include "talvek/os/Printer.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/ITexture.h"

namespace talvek {
namespace collada {

namespace {

// Compares pointers only and never reads the item, so an object in the middle of its destruction
// can be passed. The rest keep their order, and an item that is not listed changes nothing.
// Returning right after the erase matters, because the erase invalidates the iterator.
template <class T> void unlinkFirst(std::vector<T*>& list, T* item)
{
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (*it == item) {
            list.erase(it);
            return;
        }
    }
}

}  // namespace

// The null record gives the root the identity placement; resetTransform then leaves the root as it
// is and only passes the request on to the children.
CRootSceneNode::CRootSceneNode(const CColladaDatabase& database) : CSceneNode(database, nullptr)
{
    setAutomaticCulling(scene::EAC_OFF);
}

CRootSceneNode::~CRootSceneNode()
{
    // The children go first, while the lists still exist, so that meshes and particle systems
    // dying with the tree can unlink themselves. What remains listed afterwards is held from
    // elsewhere and has to be told that its root is gone.
    removeAll();
    for (CMorphingMesh* mesh : m_morphingMeshes)
        mesh->onRootDestroyed();
    for (CParticleSystemSceneNode* system : m_particleSystems)
        system->onRootDestroyed();
}

void CRootSceneNode::serializeAttributes(io::IAttributes* out,
                                         io::SAttributeReadWriteOptions* options) const
{
    CSceneNode::serializeAttributes(out, options);
    // Unlike the base version, this getUID can give null, hence the fallback below.
    const char* source = getUID();
    out->addString("Source", source ? source : "");
}

void CRootSceneNode::onAnimate(unsigned timeMs)
{
    CSceneNode::onAnimate(timeMs);
    // Set after the subtree has been animated, so a node that asks getLastTime during the walk
    // gets the time of the previous call, or 0 on the first.
    m_lastTime = timeMs;
}

const char* CRootSceneNode::getUID() const
{
    const boost::intrusive_ptr<CResFile>& file = getDatabase().getResFile();
    return file ? file->getName().c_str() : nullptr;
}

boost::intrusive_ptr<video::CMaterial> CRootSceneNode::getMaterial(unsigned i) const
{
    return i < m_materials.size() ? m_materials[i].Material : nullptr;
}

unsigned CRootSceneNode::getMaterialCount() const
{
    return static_cast<unsigned>(m_materials.size());
}

CLightSceneNode* CRootSceneNode::getLight(const char* uid) const
{
    for (CLightSceneNode* light : m_lights)
        if (uid && std::strcmp(light->getUID(), uid) == 0)
            return light;
    return nullptr;
}

void CRootSceneNode::removeMorphingMesh(CMorphingMesh* mesh)
{
    unlinkFirst(m_morphingMeshes, mesh);
}

CMorphingMesh* CRootSceneNode::getMorphingMesh(const char* name) const
{
    for (CMorphingMesh* mesh : m_morphingMeshes)
        if (name && std::strcmp(mesh->getName(), name) == 0)
            return mesh;
    return nullptr;
}

// Matches the id text, not the record's address, so two records with equal ids share one cached
// material. Records without an id string are passed over.
boost::intrusive_ptr<video::CMaterial> CRootSceneNode::hasMaterial(const char* id) const
{
    for (const SCachedMaterial& cached : m_materials) {
        const char* own = cached.Record->Id.c_str();
        if (id && own && std::strcmp(own, id) == 0)
            return cached.Material;
    }
    return nullptr;
}

// Builds without searching the cache. Callers that want one material per id go through
// getMaterial, which searches first.
boost::intrusive_ptr<video::CMaterial> CRootSceneNode::addMaterial(const SMaterial* material,
                                                                   video::IVideoDriver* driver)
{
    boost::intrusive_ptr<video::CMaterial> made =
        getDatabase().constructMaterial(driver, material, this);
    // A failed build leaves no entry, so the next request for that id tries again.
    if (made)
        m_materials.push_back({material, made});
    return made;
}

boost::intrusive_ptr<video::CMaterial> CRootSceneNode::addMaterial(const char* id,
                                                                   video::IVideoDriver* driver)
{
    // Restricts the search to materials, which is what makes the cast of the untyped result valid.
    unsigned kinds = CColladaDatabase::EFK_MATERIAL;
    const void* found = getDatabase().find(id, kinds);
    return found ? addMaterial(static_cast<const SMaterial*>(found), driver) : nullptr;
}

boost::intrusive_ptr<video::CMaterial> CRootSceneNode::getMaterial(const char* id,
                                                                   video::IVideoDriver* driver)
{
    boost::intrusive_ptr<video::CMaterial> cached = hasMaterial(id);
    // The condition groups as (cached || !driver): a hit is returned whatever the driver is, and a
    // null driver turns the call into a pure lookup that may give null.
    return cached || !driver ? cached : addMaterial(id, driver);
}

boost::intrusive_ptr<video::CMaterial> CRootSceneNode::getMaterial(const SMaterial* material,
                                                                   video::IVideoDriver* driver)
{
    if (!material)
        return nullptr;
    boost::intrusive_ptr<video::CMaterial> cached = hasMaterial(material->Id.c_str());
    return cached || !driver ? cached : addMaterial(material, driver);
}

// A cached image is recognised by its own name, so reuse depends on the built image carrying the
// id it was requested by. Nameless images are skipped, and a failed build is not cached.
boost::intrusive_ptr<CImage> CRootSceneNode::getImage(const char* id)
{
    for (const boost::intrusive_ptr<CImage>& image : m_images)
        if (id && image->getName() && std::strcmp(image->getName(), id) == 0)
            return image;
    boost::intrusive_ptr<CImage> made =
        getDatabase().constructImage(getDatabase().getImage(id), this);
    if (made)
        m_images.push_back(made);
    return made;
}

void CRootSceneNode::addIFLAnimation(const SAnimation* animation,
                                     const boost::intrusive_ptr<video::CMaterial>& material,
                                     std::uint16_t parameterId)
{
    // The first binding of an animation creates its entry. Two materials that follow one list give
    // two bindings under one key, and a single setIFLAnimationValue call updates both. Each
    // binding holds a reference to its material.
    m_iflBindings[animation].push_back({material, parameterId});
}

void CRootSceneNode::setIFLAnimationValue(const SAnimation* animation,
                                          const boost::intrusive_ptr<video::ITexture>& texture)
{
    // Uses find and not operator[], so that an animation without bindings does not leave an empty
    // entry in the map.
    const auto found = m_iflBindings.find(animation);
    if (found == m_iflBindings.end())
        return;
    for (const SIFLBinding& binding : found->second)
        binding.Material->setParameter(binding.ParameterId, 0, texture);
}

void CRootSceneNode::addURLToResolve(const boost::intrusive_ptr<video::CMaterial>& material,
                                     std::uint16_t parameterId, std::uint32_t index,
                                     const res::String& url)
{
    // Stores the address of the URL, not a copy, so the string must stay in place until
    // resolveURLs has run. Target tells resolveURLs which of the two handles is set; the other
    // stays null.
    m_urlsToResolve.push_back(
        {SURLToResolve::ET_MATERIAL, &url, material, nullptr, parameterId, index});
}

void CRootSceneNode::addURLToResolve(const boost::intrusive_ptr<video::CMaterialRenderer>& renderer,
                                     std::uint16_t parameterId, std::uint32_t index,
                                     const res::String& url)
{
    m_urlsToResolve.push_back(
        {SURLToResolve::ET_RENDERER, &url, nullptr, renderer, parameterId, index});
}

// The URL "#lamp01" is looked up as "lamp01" among this root's lights. A miss there, like a URL
// without the "#", goes to the factory's external lookup, together with the material or renderer
// that wants the light.
void CRootSceneNode::resolveURLs()
{
    CColladaFactory& factory = getDatabase().factory();
    for (const SURLToResolve& entry : m_urlsToResolve) {
        // Replacing null by "" keeps the test of the first character valid.
        const char* url = entry.Url->c_str() ? entry.Url->c_str() : "";
        scene::CLightSceneNode* light = url[0] == '#' ? getLight(url + 1) : nullptr;
        if (!light)
            light = entry.Target == SURLToResolve::ET_MATERIAL
                        ? factory.getExternalLightSceneNode(getDatabase(), entry.Material,
                                                            entry.ParameterId, entry.Index, url)
                        : factory.getExternalLightSceneNode(getDatabase(), entry.Renderer,
                                                            entry.ParameterId, entry.Index, url);
        if (!light) {
            os::Printer::log("failed to resolve light parameter", url, ELL_ERROR);
            continue;
        }
        if (entry.Target == SURLToResolve::ET_MATERIAL)
            entry.Material->setParameter(entry.ParameterId, entry.Index, light->getLightData());
        else
            entry.Renderer->setParameter(entry.ParameterId, entry.Index, light->getLightData());
    }
    // Drops failed entries too, so they are not retried, and releases the materials and renderers
    // the entries held.
    m_urlsToResolve.clear();
}

void CRootSceneNode::removeParticleSystem(CParticleSystemSceneNode* system)
{
    unlinkFirst(m_particleSystems, system);
}

// With strcasecmp "Smoke" finds "smoke"; getLight and getMorphingMesh compare the case as well.
CParticleSystemSceneNode* CRootSceneNode::getParticleSystem(const char* uid) const
{
    for (CParticleSystemSceneNode* system : m_particleSystems)
        if (uid && strcasecmp(system->getUID(), uid) == 0)
            return system;
    return nullptr;
}

void CRootSceneNode::attachParticleSystems()
{
    // A copy: attaching must not see the list change under it.
    const std::vector<CParticleSystemSceneNode*> systems = m_particleSystems;
    for (CParticleSystemSceneNode* system : systems)
        system->attach(this);
}

// The order matters: attaching comes before placement, and placement before the box, which merges
// the transformed boxes of the mesh nodes. The flag is set last, so isPostLoaded is true only once
// all of this is done.
void CRootSceneNode::onPostLoad()
{
    attachSkin();
    attachCameras();
    attachParticleSystems();
    updateAbsolutePosition(true);
    // With no mesh node below, the box is left alone and keeps its initial extent of -1 to 1 on
    // each axis.
    computeBoundingBox(m_boundingBox);
    m_postLoaded = true;
}

void CRootSceneNode::attachSkin(CSkinnedMesh* skin)
{
    if (!skin)
        return;
    if (m_postLoaded)
        skin->attach(this);
    else
        m_pendingSkins.push_back(skin);
}

void CRootSceneNode::attachSkin()
{
    for (const boost::intrusive_ptr<CSkinnedMesh>& skin : m_pendingSkins)
        skin->attach(this);
    // Gives up the references the queue held; from here a skin lives only as long as others hold
    // it.
    m_pendingSkins.clear();
}

// Cameras stay listed after attaching, unlike the waiting skins, so a second call attaches each of
// them again.
void CRootSceneNode::attachCameras()
{
    for (CCameraSceneNode* camera : m_cameras)
        camera->attach(this);
}

}  // namespace collada
}  // namespace talvek
