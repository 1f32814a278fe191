// The top node of one constructed Collada scene, and the scene's registry: construction reports
// its lights and cameras here, the materials and images built for the scene are cached here (one
// material per material id per root), and material parameters that follow an image file list or
// name a light by URL are kept here until the list's track or resolveURLs serves them.
// onPostLoad finishes the scene once its tree is built.
//
// The lists keep insertion order and do not own what they name: the tree owns the nodes.
// Created with one reference for the creator. Renderer thread only.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "talvek/collada/CSceneNode.h"

namespace talvek {
namespace video {
class CMaterial;
class CMaterialRenderer;
class ITexture;
class IVideoDriver;
}  // namespace video

namespace collada {

class CCameraSceneNode;
class CImage;
class CLightSceneNode;
class CMorphingMesh;
class CParticleSystemSceneNode;
class CSkinnedMesh;
struct SAnimation;
struct SMaterial;

constexpr scene::E_SCENE_NODE_TYPE ESNT_COLLADA_ROOT =
    static_cast<scene::E_SCENE_NODE_TYPE>(scene::makeSceneNodeType('d', 'a', 'e', 'r'));

class CRootSceneNode : public CSceneNode {
public:
    // Never culled.
    explicit CRootSceneNode(const CColladaDatabase& database);
    ~CRootSceneNode() override;

    // The base attributes, then "Source": the resource file's name.
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    bool onRegisterSceneNode() override { return true; }
    // Animates the subtree as any node does and remembers the time.
    void onAnimate(unsigned timeMs) override;
    // The resource file's name; null for an empty handle.
    const char* getUID() const override;
    // The i-th cached material; null past the end.
    boost::intrusive_ptr<video::CMaterial> getMaterial(unsigned i) const override;
    unsigned getMaterialCount() const override;
    scene::E_SCENE_NODE_TYPE getType() const override { return ESNT_COLLADA_ROOT; }
    // What onPostLoad computed from the mesh nodes below.
    const core::aabbox3d<float>& getBoundingBox() const override { return m_boundingBox; }

    void addCamera(CCameraSceneNode* camera) { m_cameras.push_back(camera); }
    void addLight(CLightSceneNode* light) { m_lights.push_back(light); }
    // The first light of that UID (case-sensitive); null when none.
    CLightSceneNode* getLight(const char* uid) const;
    const std::vector<CCameraSceneNode*>& getCameras() const { return m_cameras; }

    // Morphing meshes built for this root add themselves and leave when they are destroyed; one
    // that outlives the root is told when the root goes.
    void addMorphingMesh(CMorphingMesh* mesh) { m_morphingMeshes.push_back(mesh); }
    // Unlinks the first entry of the mesh.
    void removeMorphingMesh(CMorphingMesh* mesh);
    // The first morphing mesh of that name (case-sensitive); null when none.
    CMorphingMesh* getMorphingMesh(const char* name) const;
    const std::vector<CMorphingMesh*>& getMorphingMeshes() const { return m_morphingMeshes; }
    const std::vector<CLightSceneNode*>& getLights() const { return m_lights; }
    // Forgets every light; for a caller that has taken the lights out of the scene.
    void clearLights() { m_lights.clear(); }

    // Particle systems built for this root add themselves and leave when they are destroyed; one
    // that outlives the root is told when the root goes.
    void addParticleSystem(CParticleSystemSceneNode* system)
    {
        m_particleSystems.push_back(system);
    }
    // Unlinks the first entry of the system.
    void removeParticleSystem(CParticleSystemSceneNode* system);
    // The first particle system of that UID, ignoring ASCII case; null when none.
    CParticleSystemSceneNode* getParticleSystem(const char* uid) const;
    const std::vector<CParticleSystemSceneNode*>& getParticleSystems() const
    {
        return m_particleSystems;
    }

    // The cached material of that id; null when none.
    boost::intrusive_ptr<video::CMaterial> hasMaterial(const char* id) const;
    // Builds the material (constructMaterial) and caches it when one is made.
    boost::intrusive_ptr<video::CMaterial> addMaterial(const SMaterial* material,
                                                       video::IVideoDriver* driver);
    // The same for the document's material of that id; null when there is none.
    boost::intrusive_ptr<video::CMaterial> addMaterial(const char* id, video::IVideoDriver* driver);
    // The cached material of that id; without one it is added, unless the driver is null.
    boost::intrusive_ptr<video::CMaterial> getMaterial(const char* id, video::IVideoDriver* driver);
    boost::intrusive_ptr<video::CMaterial> getMaterial(const SMaterial* material,
                                                       video::IVideoDriver* driver);
    // Cached materials live as long as the root.
    void removeMaterial(const boost::intrusive_ptr<video::CMaterial>&) {}

    // The cached image of that id, else the document's image of that id, built and cached; null
    // for an unknown id.
    boost::intrusive_ptr<CImage> getImage(const char* id);

    // The texture parameter `parameterId` of the material follows the image file list animated
    // by `animation`.
    void addIFLAnimation(const SAnimation* animation,
                         const boost::intrusive_ptr<video::CMaterial>& material,
                         std::uint16_t parameterId);
    // Element 0 of every texture parameter bound to the animation becomes the texture.
    void setIFLAnimationValue(const SAnimation* animation,
                              const boost::intrusive_ptr<video::ITexture>& texture);

    // Element `index` of the light parameter is set when resolveURLs finds the light the URL
    // names. The URL field stays in the document; the material or renderer is held until then.
    void addURLToResolve(const boost::intrusive_ptr<video::CMaterial>& material,
                         std::uint16_t parameterId, std::uint32_t index, const res::String& url);
    void addURLToResolve(const boost::intrusive_ptr<video::CMaterialRenderer>& renderer,
                         std::uint16_t parameterId, std::uint32_t index, const res::String& url);
    // Each URL: "#" + the UID of one of this root's lights, else what the factory's external
    // lookup finds; one that resolves nowhere is logged and its parameter kept. Empties the list.
    void resolveURLs();

    // Attaches what waited for the tree (camera targets), places the tree, computes the box;
    // from then on isPostLoaded().
    void onPostLoad();
    // After onPostLoad the skin is attached to this root at once; before, it waits (held) for
    // attachSkin().
    void attachSkin(CSkinnedMesh* skin);
    // Attaches every waiting skin to this root and empties the list.
    void attachSkin();
    void attachCameras();
    // Every particle system binds the force nodes it names below this root.
    void attachParticleSystems();
    bool isPostLoaded() const { return m_postLoaded; }
    unsigned getLastTime() const { return m_lastTime; }

private:
    struct SCachedMaterial {
        const SMaterial* Record;
        boost::intrusive_ptr<video::CMaterial> Material;
    };
    struct SIFLBinding {
        boost::intrusive_ptr<video::CMaterial> Material;
        std::uint16_t ParameterId;
    };
    struct SURLToResolve {
        enum E_TARGET { ET_MATERIAL, ET_RENDERER } Target;
        const res::String* Url;
        // Held until the URL is resolved: a material need not outlive its pending entry.
        boost::intrusive_ptr<video::CMaterial> Material;
        boost::intrusive_ptr<video::CMaterialRenderer> Renderer;
        std::uint16_t ParameterId;
        std::uint32_t Index;
    };

    std::vector<CCameraSceneNode*> m_cameras;
    std::vector<CLightSceneNode*> m_lights;
    std::vector<CMorphingMesh*> m_morphingMeshes;
    std::vector<CParticleSystemSceneNode*> m_particleSystems;
    std::vector<SCachedMaterial> m_materials;
    std::vector<boost::intrusive_ptr<CImage>> m_images;
    std::map<const SAnimation*, std::vector<SIFLBinding>> m_iflBindings;
    std::vector<SURLToResolve> m_urlsToResolve;
    std::vector<boost::intrusive_ptr<CSkinnedMesh>> m_pendingSkins;
    core::aabbox3d<float> m_boundingBox{-1, -1, -1, 1, 1, 1};
    unsigned m_lastTime = 0;
    bool m_postLoaded = false;
};

}  // namespace collada
}  // namespace talvek
