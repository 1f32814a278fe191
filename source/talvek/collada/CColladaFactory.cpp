/*
 * Turns document records into runtime objects, one virtual method per kind, and resolves light
 * URLs against the running scene manager. Building a drawable takes two steps: createGeometry,
 * createMorph, createSkin and createModularSkin yield an IMesh, and createMeshNode, createSkinNode
 * or createModularSkinNode wrap such a mesh in a scene node. createGeometry asks the two buffer
 * configuration methods before it constructs its mesh, so overriding those is enough to change
 * buffers. No method keeps state in the factory; a null result means that nothing was built or
 * found.
 */
#include "talvek/collada/CColladaFactory.h"

#include <cstring>

#include "talvek/IDevice.h"
#include "talvek/TalvekAlloc.h"
#include "talvek/collada/CBillboardSceneNode.h"
#include "talvek/collada/CCameraSceneNode.h"
#include "talvek/collada/CColladaDatabase.h"
#include "talvek/collada/CLightSceneNode.h"
#include "talvek/collada/CMesh.h"
#include "talvek/collada/CMeshSceneNode.h"
#include "talvek/collada/CModularSkinnedMesh.h"
#include "talvek/collada/CModularSkinnedMeshSceneNode.h"
#include "talvek/collada/CMorphingMesh.h"
#include "talvek/collada/CParticleSystemSceneNode.h"
#include "talvek/collada/CResFileManager.h"
#include "talvek/collada/CRootSceneNode.h"
#include "talvek/collada/CSceneNode.h"
#include "talvek/collada/CSceneNodeAnimator.h"
#include "talvek/collada/CSkinnedMesh.h"
#include "talvek/collada/CSkinnedMeshSceneNode.h"
#include "talvek/collada/SCollada.h"
#include "talvek/collada/particle_system/CForceSceneNode.h"
#include "talvek/scene/CLightSceneNode.h"
#include "talvek/scene/CSceneManager.h"

namespace talvek {
namespace collada {
namespace {

// Reaches the scene manager through the global CResFileManager, since neither caller has a scene
// to pass. A null at any step of that chain ends in a null light.
scene::CLightSceneNode* sceneLight(const char* url)
{
    IDevice* device = CResFileManager::Inst ? CResFileManager::Inst->getDevice() : nullptr;
    scene::CSceneManager* scene = device ? device->getSceneManager() : nullptr;
    if (!scene || !url)
        return nullptr;
    // Only the first "#" splits the URL: "level#sun" looks up "sun", "a#b#c" looks up "b#c", and
    // "sun" is used whole.
    const char* hash = std::strchr(url, '#');
    scene::ISceneNode* node = scene->getSceneNodeFromUID(hash ? hash + 1 : url);
    // The type tag must be tested before the static_cast, which checks nothing at run time; a UID
    // that belongs to another kind of node gives null.
    return node && node->getType() == scene::ESNT_LIGHT ? static_cast<scene::CLightSceneNode*>(node)
                                                        : nullptr;
}

}  // namespace

// The base factory makes no animation objects, so callers must accept null; a subclass has to
// override this to supply one.
IAnimationTrackEx* CColladaFactory::createAnimation()
{
    return nullptr;
}

CSceneNodeAnimator* CColladaFactory::createAnimator(const CColladaDatabase& database,
                                                    const res::vector<SAnimationClip>* clips)
{
    // The clip library is handed on as a pointer, null included, without being looked at here.
    return new (memory::EMH_DEFAULT) CSceneNodeAnimator(database, clips);
}

// The unqualified return type is collada::CLightSceneNode, a different class from the
// scene::CLightSceneNode that the external light lookups return. A null record gives null, as the
// constructor takes a reference.
CLightSceneNode* CColladaFactory::createLight(const CColladaDatabase& database, const SLight* light)
{
    return light ? new CLightSceneNode(database, *light) : nullptr;
}

// Gives every geometry the default configuration. createGeometry calls this virtually, so an
// override can choose per geometry from the arguments ignored here.
SBufferConfig CColladaFactory::getVertexBufferConfig(const CColladaDatabase&, const SGeometry*)
{
    return SBufferConfig();
}

// Index buffers are configured apart from vertex buffers, so a subclass can change one and leave
// the other at its default.
SBufferConfig CColladaFactory::getIndexBufferConfig(const CColladaDatabase&, const SGeometry*)
{
    return SBufferConfig();
}

// Null only for a null geometry. The driver is passed to the mesh without a test.
boost::intrusive_ptr<IMesh> CColladaFactory::createGeometry(const CColladaDatabase& database,
                                                            video::IVideoDriver* driver,
                                                            const SGeometry* geometry)
{
    if (!geometry)
        return nullptr;
    // Asked in this order whatever order the compiler evaluates arguments in.
    const SBufferConfig vertexConfig = getVertexBufferConfig(database, geometry);
    const SBufferConfig indexConfig = getIndexBufferConfig(database, geometry);
    return boost::intrusive_ptr<IMesh>(
        new CMesh(database, driver, *geometry, vertexConfig, indexConfig));
}

boost::intrusive_ptr<IMesh> CColladaFactory::createMorph(const CColladaDatabase& database,
                                                         video::IVideoDriver* driver,
                                                         const SController* controller,
                                                         CRootSceneNode* root)
{
    // The kind is checked here, so a skin controller passed by mistake yields null and never
    // reaches the morph constructor.
    if (!controller || controller->Kind != SController::EK_MORPH)
        return nullptr;
    const boost::intrusive_ptr<CMorphingMesh> mesh(
        new CMorphingMesh(database, driver, *controller, root));
    // Without a base (logged) there is nothing to draw.
    return mesh->hasBase() ? mesh : nullptr;
}

// Unlike the light and camera methods, this makes a node even for a null record and leaves the
// null to the CSceneNode constructor.
scene::ISceneNode* CColladaFactory::createNode(const CColladaDatabase& database, const SNode* node)
{
    return new CSceneNode(database, node);
}

scene::ISceneNode* CColladaFactory::createBillboard(const CColladaDatabase& database,
                                                    const SNode* node)
{
    return new CBillboardSceneNode(database, node);
}

CCameraSceneNode* CColladaFactory::createCameraNode(const CColladaDatabase& database,
                                                    const SCamera* camera)
{
    return camera ? new CCameraSceneNode(database, *camera) : nullptr;
}

// The mesh is not tested, so a null one still produces a node. Rotation (0, 0, 0, 1) and scale (1,
// 1, 1) leave the geometry unchanged.
scene::ISceneNode* CColladaFactory::createMeshNode(const CColladaDatabase&,
                                                   const boost::intrusive_ptr<IMesh>& mesh,
                                                   const void*)
{
    return new CMeshSceneNode(mesh, nullptr, -1, core::vector3d<float>(0, 0, 0),
                              core::quaternion(0, 0, 0, 1), core::vector3d<float>(1, 1, 1));
}

scene::ISceneNode* CColladaFactory::createSkinNode(const CColladaDatabase&,
                                                   const boost::intrusive_ptr<IMesh>& mesh,
                                                   const void*)
{
    // Skinned and modular skinned meshes are the skinned-mesh interface.
    if (!mesh ||
        (mesh->getType() != EMT_SKINNED_MESH && mesh->getType() != EMT_MODULAR_SKINNED_MESH))
        return nullptr;
    // The cast relies on the type test above, as static_cast would accept any IMesh. A modular
    // mesh gets the plain skinned node here; createModularSkinNode gives it the modular one.
    return new CSkinnedMeshSceneNode(static_cast<ISkinnedMesh*>(mesh.get()), nullptr, -1,
                                     core::vector3d<float>(0, 0, 0), core::quaternion(0, 0, 0, 1),
                                     core::vector3d<float>(1, 1, 1));
}

scene::ISceneNode* CColladaFactory::createModularSkinNode(const CColladaDatabase&,
                                                          const boost::intrusive_ptr<IMesh>& mesh,
                                                          const void*)
{
    // Narrower than the test in createSkinNode: an ordinary skinned mesh is refused, because the
    // cast below goes to the concrete CModularSkinnedMesh.
    if (!mesh || mesh->getType() != EMT_MODULAR_SKINNED_MESH)
        return nullptr;
    return new CModularSkinnedMeshSceneNode(
        static_cast<CModularSkinnedMesh*>(mesh.get()), nullptr, -1, core::vector3d<float>(0, 0, 0),
        core::quaternion(0, 0, 0, 1), core::vector3d<float>(1, 1, 1));
}

CRootSceneNode* CColladaFactory::createScene(const CColladaDatabase& database)
{
    return new CRootSceneNode(database);
}

// Builds the mesh first and asks it afterwards whether it is usable. On failure the local
// intrusive_ptr drops its reference as the method returns.
boost::intrusive_ptr<IMesh> CColladaFactory::createSkin(const CColladaDatabase& database,
                                                        video::IVideoDriver* driver,
                                                        const SController* controller,
                                                        CRootSceneNode* root)
{
    if (!controller || controller->Kind != SController::EK_SKIN)
        return nullptr;
    const boost::intrusive_ptr<CSkinnedMesh> mesh(
        new (memory::EMH_DEFAULT) CSkinnedMesh(database, driver, *controller, root));
    // The skin logged why it cannot be drawn.
    if (!mesh->isValid())
        return nullptr;
    // Attaching comes after the validity test, so the root is never given a rejected skin through
    // this call. Without a root the skin is still returned, just not attached.
    if (root)
        root->attachSkin(mesh.get());
    return mesh;
}

// Takes no driver, unlike createSkin, and does no attaching of its own; the root only goes to the
// mesh constructor.
boost::intrusive_ptr<IMesh> CColladaFactory::createModularSkin(const CColladaDatabase& database,
                                                               const SInstanceModularSkin* instance,
                                                               CRootSceneNode* root)
{
    if (!instance)
        return nullptr;
    return boost::intrusive_ptr<IMesh>(
        new CModularSkinnedMesh(database, instance, root, -1, true, nullptr));
}

scene::ISceneNode* CColladaFactory::createParticleSystem(const CColladaDatabase& database,
                                                         video::IVideoDriver* driver,
                                                         const SEmitter* emitter,
                                                         const res::vector<res::String>* names,
                                                         CRootSceneNode* root)
{
    auto* node = new (memory::EMH_DEFAULT) CParticleSystemSceneNode(database, emitter, names, root);
    // Set-up is a second step after construction, and the only one given the driver. It must run
    // before the return, because callers expect a node whose system is ready.
    node->initParticleSystem(driver);
    return node;
}

// Force nodes.
scene::ISceneNode*
CColladaFactory::createParticleSystemGravityForce(const CColladaDatabase& database,
                                                  const SForce* force)
{
    // The caller selects the force by choosing among the three force methods; the record's own
    // contents are not consulted for that choice.
    return force ? new particle_system::CGravityForceSceneNode(database, *force) : nullptr;
}

scene::ISceneNode* CColladaFactory::createParticleSystemWindForce(const CColladaDatabase& database,
                                                                  const SForce* force)
{
    return force ? new particle_system::CWindForceSceneNode(database, *force) : nullptr;
}

scene::ISceneNode*
CColladaFactory::createParticleSystemDeflectorForce(const CColladaDatabase& database,
                                                    const SForce* force)
{
    return force ? new particle_system::CDeflectorForceSceneNode(database, *force) : nullptr;
}

// Only the URL decides the result. An override may use the material, parameter id and index to
// tell requests apart.
scene::CLightSceneNode*
CColladaFactory::getExternalLightSceneNode(const CColladaDatabase&,
                                           const boost::intrusive_ptr<const video::CMaterial>&,
                                           std::uint16_t, std::uint32_t, const char* url)
{
    return sceneLight(url);
}

// Shares its lookup with the material overload, so the same URL finds the same light whether a
// material or a renderer asks.
scene::CLightSceneNode* CColladaFactory::getExternalLightSceneNode(
    const CColladaDatabase&, const boost::intrusive_ptr<const video::CMaterialRenderer>&,
    std::uint16_t, std::uint32_t, const char* url)
{
    return sceneLight(url);
}

}  // namespace collada
}  // namespace talvek
