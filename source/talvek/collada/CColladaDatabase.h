// A light handle on one loaded ".bdae" document: the resource file (one reference) and the factory
// that builds runtime objects from its records. Made from a name or an open file, it asks the
// resource-file manager for the file; a file that does not load leaves the handle empty
// (hasData() false), and every lookup of an empty handle finds nothing. Copies share the file.
// When the last handle on a file goes and the manager's auto-unload flag is set, the file is
// unloaded.
//
// Lookups scan the libraries in order and compare ids as strings; callers that look up often keep
// the record. Renderer thread only.
#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "talvek/collada/CColladaFactory.h"
#include "talvek/collada/CResFile.h"
#include "talvek/collada/SCollada.h"

namespace talvek {
namespace io {
class IReadFile;
}
namespace scene {
class ISceneNode;
class ISceneNodeAnimator;
}  // namespace scene
namespace video {
class CMaterial;
class CMaterialRenderer;
class IVideoDriver;
}  // namespace video

namespace collada {

class CCameraSceneNode;
class CImage;
class CLightSceneNode;
class CRootSceneNode;
class CAnimationTrack;
class IAnimationTrackEx;
class IMesh;
struct SInstanceEmitter;
struct SInstanceModularSkin;

class CColladaDatabase {
public:
    // The kinds find() searches, tried in this order.
    enum E_FIND_KIND : unsigned {
        EFK_ANIMATION = 1,
        EFK_ANIMATION_CLIP = 2,
        EFK_IMAGE = 4,
        EFK_EFFECT = 8,
        EFK_MATERIAL = 16,
        EFK_GEOMETRY = 32,
        EFK_CONTROLLER = 64,
        EFK_VISUAL_SCENE = 128
    };
    // getNode follows the tree at most this deep.
    static constexpr int MAX_NODE_DEPTH = 256;

    static CColladaFactory DefaultFactory;

    // Each keeps its factory argument; null stands for the default factory.
    CColladaDatabase(const char* fileName, CColladaFactory* factory);
    CColladaDatabase(io::IReadFile* file, CColladaFactory* factory);
    CColladaDatabase(io::IReadFile* file, bool useMemory, CColladaFactory* factory);
    // The name is relative to the folder of the other handle's file.
    CColladaDatabase(const CColladaDatabase* relativeTo, const char* fileName,
                     CColladaFactory* factory);
    // On a file already loaded, with the default factory.
    explicit CColladaDatabase(const boost::intrusive_ptr<CResFile>& file);
    CColladaDatabase(const CColladaDatabase& other);
    CColladaDatabase& operator=(const CColladaDatabase& other);
    ~CColladaDatabase();

    bool hasData() const { return m_file != nullptr && m_file->getRoot() != nullptr; }
    const boost::intrusive_ptr<CResFile>& getResFile() const { return m_file; }
    CColladaFactory* getFactory() const { return m_factory; }
    // The factory construction uses: the given one, else the default.
    CColladaFactory& factory() const { return m_factory ? *m_factory : DefaultFactory; }
    // Null for an empty handle.
    const SCollada* getRoot() const { return m_file ? m_file->getRoot() : nullptr; }

    const char* getVersion() const;

    // By id: the first record of the library with that id; null when there is none.
    const SAnimation* getAnimation(const char* id) const;
    const SAnimationClip* getAnimationClip(const char* id) const;
    const SCamera* getCamera(const char* id) const;
    const SLight* getLight(const char* id) const;
    const SImage* getImage(const char* id) const;
    const SEffect* getEffect(const char* id) const;
    const SMaterial* getMaterial(const char* id) const;
    const SGeometry* getGeometry(const char* id) const;
    const SController* getController(const char* id) const;
    const SForce* getForce(const char* id) const;
    const SEmitter* getEmitter(const char* id) const;
    const SVisualScene* getVisualScene(const char* id) const;
    // By index: null outside the library.
    const SAnimation* getAnimation(int index) const;
    const SAnimationClip* getAnimationClip(int index) const;
    const SCamera* getCamera(int index) const;
    const SLight* getLight(int index) const;
    const SImage* getImage(int index) const;
    const SEffect* getEffect(int index) const;
    const SMaterial* getMaterial(int index) const;
    const SGeometry* getGeometry(int index) const;
    const SController* getController(int index) const;
    const SForce* getForce(int index) const;
    const SEmitter* getEmitter(int index) const;
    const SVisualScene* getVisualScene(int index) const;

    // Null for an empty handle.
    const res::vector<SAnimationClip>* getAnimationClipLibrary() const;
    const res::vector<SInstance>* getScene() const;

    // Depth first, in array order, through the root nodes of visual scene 0; null when none
    // matches. A branch deeper than MAX_NODE_DEPTH or leading back to a node on its own path is
    // not followed further.
    const SNode* getNode(const char* id) const;
    // The same below one node (the node itself first).
    const SNode* getNode(const char* id, const SNode& node) const;

    // The material of that id in the file of that name (relative to this one's folder), which this
    // file keeps loaded from then on; null when either is missing.
    const SMaterial* getMaterial(const char* fileName, const char* id) const;
    // The material's effect: its reference in this file, or the one it found in another file.
    const SEffect* getMaterialEffect(const SMaterial& material) const;

    // The first record of the kinds set in `kinds` (E_FIND_KIND, tried in order) with that id;
    // `kinds` becomes the kind found. Null, `kinds` unchanged, when none has the id.
    const void* find(const char* id, unsigned& kinds) const;

    // The track of an animation, kept by its file; null without one.
    const IAnimationTrackEx* getTrack(const SAnimation* animation) const;
    // The track that plays an animation, by channel 0's type and the key encoding; chosen once
    // per animation when its file loads. Null for a null animation, a kind no track plays, or
    // keys, quantisation or default values that are not wholly in the file (logged).
    static const IAnimationTrackEx* getAnimationTrackEx(const SAnimation* animation);

    // A new track of the older interface for the animation (one reference for the caller); null
    // for a null animation, a channel type or encoding without such a track, or keys the track
    // cannot read (logged). By index and by id through getAnimation.
    CAnimationTrack* constructAnimation(const SAnimation* animation) const;
    CAnimationTrack* constructAnimation(int index) const;
    CAnimationTrack* constructAnimation(const char* id) const;

    // The first animation whose channel 0 animates that target in that way: query types 1 to 4
    // match channel types 1 to 4, 5 and 9 match 5 and 9, ET_TEXTURE_TRANSFORM_ANY matches 63 to
    // 67, any other type matches itself with that parameter byte.
    const SAnimation* getAnimation(const char* target, SChannel::Type type,
                                   unsigned char parameter) const;
    // The first animation whose channel 0 has exactly this type, this parameter name (any case)
    // and this target.
    const SAnimation* getAnimation(const char* target, SChannel::Type type,
                                   const char* parameterName) const;
    // The animation of this document that animates what the channel (or the animation's channel
    // 0) of another document animates.
    const SAnimation* getBlendableAnimation(const SChannel* channel) const;
    const SAnimation* getBlendableAnimation(const SAnimation* animation) const;
    // Points `value` at what the target holds when it is not animated and answers 1; else null
    // and 0. `parameter` addresses the channel's parameter field.
    int getDefaultValue(const char* target, SChannel::Type type, void** value,
                        const void* parameter) const;
    int getDefaultValue(const SAnimation* animation, void** value) const;
    int getDefaultValue(const SChannel* channel, void** value) const;

    // ---- Construction: runtime objects made by the factory from the records ----------------
    // Every result carries one reference for the caller; a null record gives null. The forms by
    // id and by index look the record up (by id, by index) and build from it.
    //
    // Node trees: one construction makes at most one node per sizeof(SNode) bytes of the file and
    // handles at most one instance entry per sizeof(SInstance) bytes, and follows children at most
    // MAX_NODE_DEPTH levels below where it starts; past a limit it logs once and skips what lies
    // beyond. Records that list themselves or an ancestor as a child, or a child shared by many
    // parents, end there. The builder keeps its own stack.

    // A root holding every visual scene the document's scene instantiates (the root keeps the
    // last one's name), finished (onPostLoad) and with its light URLs resolved; null when the
    // factory makes no root.
    CRootSceneNode* constructScene(video::IVideoDriver* driver) const;
    // The same, with the document's animator added to the root when asked for and one is built.
    CRootSceneNode* constructScene(video::IVideoDriver* driver, bool withAnimator) const;
    // The factory's animator with one track per animation (library order), the events track,
    // then one track per image file list; null when the document has none of these or the
    // factory makes no animator.
    scene::ISceneNodeAnimator* constructAnimator() const;
    // The same on a file loaded through CResFileManager::Inst, built through a temporary handle
    // with the factory (the default one for null) while the manager's auto-unload flag is off,
    // so that building never unloads the file; null when the file does not load.
    static scene::ISceneNodeAnimator* constructAnimator(const char* fileName,
                                                        CColladaFactory* factory);
    static scene::ISceneNodeAnimator* constructAnimator(io::IReadFile* file,
                                                        CColladaFactory* factory);
    static scene::ISceneNodeAnimator* constructAnimator(io::IReadFile* file, bool useMemory,
                                                        CColladaFactory* factory);

    // Each root node of the scene built into `root` (a new one when null), which takes the
    // scene's name; the root, or null.
    CRootSceneNode* constructVisualScene(video::IVideoDriver* driver, const SVisualScene* scene,
                                         CRootSceneNode* root) const;
    CRootSceneNode* constructVisualScene(video::IVideoDriver* driver, const char* id,
                                         CRootSceneNode* root) const;
    CRootSceneNode* constructVisualScene(video::IVideoDriver* driver, int index,
                                         CRootSceneNode* root) const;

    // A new root holding the node's tree, finished (onPostLoad) but with its light URLs left
    // unresolved.
    CRootSceneNode* constructNode(video::IVideoDriver* driver, const SNode* node) const;
    // By id through getNode.
    CRootSceneNode* constructNode(video::IVideoDriver* driver, const char* id) const;
    // The node's tree: the node (a billboard when its record has one), its instances as children,
    // its name, placement and visibility from the record, then its children's trees. What it
    // finds reports to `root`.
    scene::ISceneNode* constructNode(video::IVideoDriver* driver, const SNode* node,
                                     CRootSceneNode* root) const;

    // Static entry points: the file loaded through CResFileManager::Inst, built from through a
    // temporary handle with the factory (the default one for null) while the manager's auto-unload
    // flag is off; null when the file does not load. The scene comes with its animator unless
    // asked otherwise; the node is the one of that id (getNode).
    static CRootSceneNode* constructScene(video::IVideoDriver* driver, const char* fileName,
                                          CColladaFactory* factory = &DefaultFactory);
    static CRootSceneNode* constructScene(video::IVideoDriver* driver, const char* fileName,
                                          bool withAnimator, CColladaFactory* factory);
    static CRootSceneNode* constructScene(video::IVideoDriver* driver, io::IReadFile* file,
                                          bool withAnimator, CColladaFactory* factory);
    static CRootSceneNode* constructScene(video::IVideoDriver* driver, io::IReadFile* file,
                                          bool withAnimator, bool useMemory,
                                          CColladaFactory* factory);
    static CRootSceneNode* constructNode(video::IVideoDriver* driver, const char* fileName,
                                         const char* id, CColladaFactory* factory);
    static CRootSceneNode* constructNode(video::IVideoDriver* driver, io::IReadFile* file,
                                         const char* id, CColladaFactory* factory);
    static CRootSceneNode* constructNode(video::IVideoDriver* driver, io::IReadFile* file,
                                         const char* id, bool useMemory, CColladaFactory* factory);

    // The mesh of a geometry of kind mesh; null for other kinds.
    boost::intrusive_ptr<IMesh> constructGeometry(video::IVideoDriver* driver,
                                                  const SGeometry* geometry) const;
    boost::intrusive_ptr<IMesh> constructGeometry(video::IVideoDriver* driver,
                                                  const char* id) const;
    boost::intrusive_ptr<IMesh> constructGeometry(video::IVideoDriver* driver, int index) const;
    // The geometry of that id in the file of that name (relative to this one's folder), made by
    // this handle's factory; null, logged, when the file or the geometry is missing.
    boost::intrusive_ptr<IMesh> constructGeometry(video::IVideoDriver* driver, const char* fileName,
                                                  const char* id) const;
    // The instantiated geometry (external or this document's) with each buffer's material from
    // `root` and its attribute map; a buffer whose material record is missing gets neither.
    boost::intrusive_ptr<IMesh> constructGeometry(video::IVideoDriver* driver,
                                                  const SInstanceGeometry* instance,
                                                  CRootSceneNode* root) const;

    // Skins and morphs by the controller's kind; null for other kinds.
    boost::intrusive_ptr<IMesh> constructController(video::IVideoDriver* driver,
                                                    const SController* controller,
                                                    CRootSceneNode* root) const;
    boost::intrusive_ptr<IMesh> constructController(video::IVideoDriver* driver, const char* id,
                                                    CRootSceneNode* root) const;
    boost::intrusive_ptr<IMesh> constructController(video::IVideoDriver* driver, int index,
                                                    CRootSceneNode* root) const;
    // The instantiated controller with the materials from `root`, initialised (init with the
    // flag), then each buffer's attribute map for the material it has after initialisation.
    boost::intrusive_ptr<IMesh> constructController(video::IVideoDriver* driver,
                                                    const SInstanceController* instance,
                                                    CRootSceneNode* root, bool initFlag) const;
    boost::intrusive_ptr<IMesh> constructSkin(video::IVideoDriver* driver,
                                              const SController* controller,
                                              CRootSceneNode* root) const;
    boost::intrusive_ptr<IMesh> constructMorph(video::IVideoDriver* driver,
                                               const SController* controller,
                                               CRootSceneNode* root) const;
    boost::intrusive_ptr<IMesh> constructModularSkin(const SInstanceModularSkin* instance,
                                                     CRootSceneNode* root) const;

    // Reported to `root` (when given).
    CLightSceneNode* constructLight(const SLight* light, CRootSceneNode* root) const;
    CLightSceneNode* constructLight(const char* id, CRootSceneNode* root) const;
    CLightSceneNode* constructLight(int index, CRootSceneNode* root) const;
    CCameraSceneNode* constructCamera(const SCamera* camera, CRootSceneNode* root) const;
    CCameraSceneNode* constructCamera(const char* id, CRootSceneNode* root) const;
    CCameraSceneNode* constructCamera(int index, CRootSceneNode* root) const;
    // Builds nothing: null.
    CCameraSceneNode* constructCamera(const SInstanceRecord* instance, CRootSceneNode* root) const;

    // The particle system of an emitter, handed the names.
    scene::ISceneNode* constructEmitter(const SEmitter* emitter, video::IVideoDriver* driver,
                                        const res::vector<res::String>* names,
                                        CRootSceneNode* root) const;
    // The emitter the instance names, with the instance's materials (by index) added to it.
    scene::ISceneNode* constructEmitter(const SInstanceEmitter* instance,
                                        video::IVideoDriver* driver, CRootSceneNode* root) const;
    // The force node of the force's kind (0 gravity, 1 wind, 2 deflector); null for others.
    scene::ISceneNode* constructForce(const SForce* force, CRootSceneNode* root) const;
    scene::ISceneNode* constructForce(const char* id, CRootSceneNode* root) const;
    scene::ISceneNode* constructForce(const SInstanceRecord* instance, CRootSceneNode* root) const;

    // The effect's renderer for the driver's profile.
    boost::intrusive_ptr<video::CMaterialRenderer>
    constructEffect(video::IVideoDriver* driver, const SEffect* effect, CRootSceneNode* root) const;
    // The renderer of the named effect: the driver's renderer of that name when one exists, else
    // what the factory builds; null when the file has no such effect.
    boost::intrusive_ptr<video::CMaterialRenderer>
    constructEffect(video::IVideoDriver* driver, const char* effectName,
                    CRootSceneNode* root = nullptr) const;
    // Shader and texture names in the material resolve relative to this document's folder.
    boost::intrusive_ptr<video::CMaterial> constructMaterial(video::IVideoDriver* driver,
                                                             const SMaterial* material,
                                                             CRootSceneNode* root) const;
    boost::intrusive_ptr<CImage> constructImage(const SImage* image, CRootSceneNode* root) const;

private:
    void release();
    template <typename T> const T* byId(res::vector<T> SCollada::*library, const char* id) const;
    template <typename T> const T* byIndex(res::vector<T> SCollada::*library, int index) const;

    boost::intrusive_ptr<CResFile> m_file;
    CColladaFactory* m_factory;
};

}  // namespace collada
}  // namespace talvek
