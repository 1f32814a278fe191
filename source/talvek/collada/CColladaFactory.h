// Decides which runtime class each kind of document record becomes. Construction never makes
// objects itself: it asks the factory of its database handle, so a subclass can substitute any
// single class (the game replaces plain nodes). The factory holds no data and is not counted; its
// owner keeps it alive while handles use it. Every creating operation returns a new object with
// one reference for the caller.
//
// Particle systems and forces are not built yet: their rows answer null, and construction skips
// what they would make.
#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "ResFile/Ref.h"
#include "talvek/collada/SMeshRecords.h"

namespace talvek {
namespace scene {
class CLightSceneNode;
class ISceneNode;
}  // namespace scene
namespace video {
class CMaterial;
class CMaterialRenderer;
class CMaterialVertexAttributeMap;
class IVideoDriver;
}  // namespace video

namespace collada {

class CCameraSceneNode;
class CColladaDatabase;
class CLightSceneNode;
class CRootSceneNode;
class CSceneNodeAnimator;
class IAnimationTrackEx;
class IMesh;
struct SAnimationClip;
struct SCamera;
struct SController;
struct SEffect;
struct SEmitter;
struct SForce;
struct SGeometry;
struct SInstanceMaterial;
struct SInstanceModularSkin;
struct SInstanceRecord;
struct SLight;
struct SMaterial;
struct SNode;

class CColladaFactory {
public:
    virtual ~CColladaFactory() = default;

    virtual IAnimationTrackEx* createAnimation();
    // A CSceneNodeAnimator over the document's clip library (null: none), without tracks.
    virtual CSceneNodeAnimator* createAnimator(const CColladaDatabase& database,
                                               const res::vector<SAnimationClip>* clips);
    virtual CLightSceneNode* createLight(const CColladaDatabase& database, const SLight* light);

    // The renderer of an effect for the driver's profile; the pink wireframe for a null effect.
    virtual boost::intrusive_ptr<video::CMaterialRenderer>
    createMaterialRenderer(const CColladaDatabase& database, video::IVideoDriver* driver,
                           const SEffect* effect, CRootSceneNode* root);
    // A material of the material's effect renderer with the material's settings applied; the
    // root's cached material of that id when it has one.
    virtual boost::intrusive_ptr<video::CMaterial> createMaterial(const CColladaDatabase& database,
                                                                  video::IVideoDriver* driver,
                                                                  const SMaterial* material,
                                                                  CRootSceneNode* root);
    // The per-technique, per-pass attribute maps of one mesh buffer drawn with the material. The
    // instance material keeps the first map made for it, which later calls return unless
    // `replace` is set.
    virtual boost::intrusive_ptr<video::CMaterialVertexAttributeMap>
    createMaterialVertexAttributeMap(const CColladaDatabase& database,
                                     const SInstanceMaterial* instanceMaterial,
                                     const boost::intrusive_ptr<IMesh>& mesh,
                                     const boost::intrusive_ptr<video::CMaterial>& material,
                                     unsigned buffer, bool replace);

    virtual SBufferConfig getVertexBufferConfig(const CColladaDatabase& database,
                                                const SGeometry* geometry);
    virtual SBufferConfig getIndexBufferConfig(const CColladaDatabase& database,
                                               const SGeometry* geometry);
    virtual boost::intrusive_ptr<IMesh> createGeometry(const CColladaDatabase& database,
                                                       video::IVideoDriver* driver,
                                                       const SGeometry* geometry);
    // A CMorphingMesh of the controller's morph record, reported to `root`; null when the
    // controller is no morph or its base builds nothing (logged).
    virtual boost::intrusive_ptr<IMesh> createMorph(const CColladaDatabase& database,
                                                    video::IVideoDriver* driver,
                                                    const SController* controller,
                                                    CRootSceneNode* root);
    virtual scene::ISceneNode* createNode(const CColladaDatabase& database, const SNode* node);
    virtual scene::ISceneNode* createBillboard(const CColladaDatabase& database, const SNode* node);
    virtual CCameraSceneNode* createCameraNode(const CColladaDatabase& database,
                                               const SCamera* camera);
    // At the origin, unplaced, id -1, without a node record; the user data is not read.
    virtual scene::ISceneNode* createMeshNode(const CColladaDatabase& database,
                                              const boost::intrusive_ptr<IMesh>& mesh,
                                              const void* userData);
    virtual scene::ISceneNode* createSkinNode(const CColladaDatabase& database,
                                              const boost::intrusive_ptr<IMesh>& mesh,
                                              const void* userData);
    // A CModularSkinnedMeshSceneNode at the origin, unplaced, id -1, for a modular skinned
    // mesh; null for any other mesh.
    virtual scene::ISceneNode* createModularSkinNode(const CColladaDatabase& database,
                                                     const boost::intrusive_ptr<IMesh>& mesh,
                                                     const void* userData);
    virtual CRootSceneNode* createScene(const CColladaDatabase& database);
    virtual boost::intrusive_ptr<IMesh> createSkin(const CColladaDatabase& database,
                                                   video::IVideoDriver* driver,
                                                   const SController* controller,
                                                   CRootSceneNode* root);
    // A CModularSkinnedMesh of the instance, its buffers built; null for a null instance.
    virtual boost::intrusive_ptr<IMesh> createModularSkin(const CColladaDatabase& database,
                                                          const SInstanceModularSkin* instance,
                                                          CRootSceneNode* root);
    // A new CParticleSystemSceneNode of the emitter, its system set up (initParticleSystem).
    virtual scene::ISceneNode* createParticleSystem(const CColladaDatabase& database,
                                                    video::IVideoDriver* driver,
                                                    const SEmitter* emitter,
                                                    const res::vector<res::String>* names,
                                                    CRootSceneNode* root);
    virtual scene::ISceneNode* createParticleSystemGravityForce(const CColladaDatabase& database,
                                                                const SForce* force);
    virtual scene::ISceneNode* createParticleSystemWindForce(const CColladaDatabase& database,
                                                             const SForce* force);
    virtual scene::ISceneNode* createParticleSystemDeflectorForce(const CColladaDatabase& database,
                                                                  const SForce* force);

    // The light node a material or renderer parameter names by URL when the light is not in the
    // document's own scene: the scene manager's node of the UID after the first "#" (the whole
    // URL without one), when it is a light node; else null.
    virtual scene::CLightSceneNode*
    getExternalLightSceneNode(const CColladaDatabase& database,
                              const boost::intrusive_ptr<const video::CMaterial>& material,
                              std::uint16_t parameterId, std::uint32_t index, const char* url);
    virtual scene::CLightSceneNode*
    getExternalLightSceneNode(const CColladaDatabase& database,
                              const boost::intrusive_ptr<const video::CMaterialRenderer>& renderer,
                              std::uint16_t parameterId, std::uint32_t index, const char* url);
};

}  // namespace collada
}  // namespace talvek
