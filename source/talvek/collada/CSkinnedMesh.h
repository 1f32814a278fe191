// The mesh of a skin controller: a source mesh (a geometry, or the mesh of another controller
// such as a morph) deformed by the joints of a skeleton. Each buffer is drawn through a proxy
// buffer and one of the mesh's skin techniques, chosen from what the buffer's material technique
// can do (texture, matrix, quaternion, software, asked in that order; an empty slot is passed
// over) and chosen again when the material's technique changes. The joints are looked up below
// the node the mesh is attached to (the scene's root); the box is the joints' box in world space.
//
// Starts without references (the creator takes the first). Renderer thread only.
#pragma once

#include "talvek/collada/ISkinnedMesh.h"
#include "talvek/collada/SSkin.h"
#include "talvek/core/aabbox3d.h"

namespace talvek {
namespace scene {
class ISceneNode;
}

namespace collada {

class CRootSceneNode;
struct SController;

namespace detail {
class IColladaSkinTechnique;
}

class CSkinnedMesh : public ISkinnedMesh {
public:
    enum E_TECHNIQUE { ET_TEXTURE = 0, ET_MATRIX, ET_QUATERNION, ET_SOFTWARE, ET_COUNT };

    // The skin of `controller`, named after it, over its source mesh (built by the database,
    // controllers with `root`). isValid() tells whether the skin can be drawn.
    CSkinnedMesh(const CColladaDatabase& database, video::IVideoDriver* driver,
                 const SController& controller, CRootSceneNode* root);
    ~CSkinnedMesh() override;
    CSkinnedMesh(const CSkinnedMesh&) = delete;
    CSkinnedMesh& operator=(const CSkinnedMesh&) = delete;

    // Whether the record is whole: 1 to 4 influences, a joint or more with as many inverse bind
    // matrices and scope ids, no boxes or one per joint, a source mesh, an influence record for
    // each of its vertices, and each index before a vertex's first zero weight naming a joint.
    // The first fault was logged.
    bool isValid() const { return m_valid; }
    const SSkin& getSkin() const { return *m_skin; }
    const boost::intrusive_ptr<IMesh>& getSourceMesh() const { return m_source; }
    // The technique of a slot; null while the slot is empty.
    detail::IColladaSkinTechnique* getTechnique(E_TECHNIQUE slot) const
    {
        return m_techniques[slot];
    }
    // The technique buffer j draws with; null before one is chosen or past the buffers.
    detail::IColladaSkinTechnique* getBufferTechnique(unsigned buffer) const;
    SSkinCache& getCache() { return m_cache; }

    // Binds the joints below `node`.
    void attach(scene::ISceneNode* node);
    scene::ISceneNode* getAttachedNode() const { return m_node; }

    boost::intrusive_ptr<scene::IMesh> clone() const override { return nullptr; }
    unsigned getMeshBufferCount() const override;
    boost::intrusive_ptr<scene::CMeshBuffer> getMeshBuffer(unsigned i) const override;
    boost::intrusive_ptr<video::CMaterial> getMaterial(unsigned i) const override;
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap>
    getMaterialVertexAttributeMap(unsigned i) const override;
    // Also given to the source mesh; the buffer chooses its technique again.
    void setMaterial(
        unsigned i, const boost::intrusive_ptr<video::CMaterial>& material,
        const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap) override;
    // In world space, recomputed from the joints while they moved.
    const core::aabbox3d<float>& getBoundingBox() const override;
    // The box follows the joints.
    void setBoundingBox(const core::aabbox3d<float>&) override {}
    E_MESH_TYPE getType() const override { return EMT_SKINNED_MESH; }
    void onAnimate(unsigned timeMs) override;
    unsigned onPrepareBufferForRendering(E_PREPARE_BUFFER_STEP step, video::IVideoDriver* driver,
                                         unsigned buffer) override;
    void releaseProcessBuffer(video::IVideoDriver* driver, unsigned buffer) override;
    void init(video::IVideoDriver* driver, bool flag) override;
    // Skinned vertices are in world space: the identity while skinning is on.
    void setTransform(video::IVideoDriver* driver, const core::CMatrix4<float>& node) override;

    unsigned updateTechnique(unsigned buffer) override;
    void skin(unsigned buffer) override;
    bool needOutputBuffer() const override;
    // Off draws the bind pose from the source's streams.
    void setIsSkinningEnabled(bool on) override;
    core::CMatrix4<float> getTransform(const core::CMatrix4<float>& node) const override;

private:
    bool validate();
    // Chooses buffer's technique again when its material asks for another one.
    void reverifySkinTechnique(unsigned buffer);
    // Runs the chosen technique's init when it has not run for the current choice; the prepared
    // state, or 0 when nothing ran.
    unsigned initIfNeeded(unsigned buffer);
    scene::CMeshBuffer* sourceBuffer(unsigned buffer) const;

    const SSkin* m_skin;
    bool m_valid = false;
    bool m_initFlag = false;
    // The source mesh handed out a process buffer for the draw.
    bool m_sourceProcessBuffer = false;
    // The joints moved since the box was computed.
    mutable bool m_boxStale = true;
    mutable core::aabbox3d<float> m_boundingBox{-1, -1, -1, 1, 1, 1};
    detail::IColladaSkinTechnique* m_techniques[ET_COUNT] = {};
    SSkinCache::Vector<SSkinBuffer> m_buffers;
    boost::intrusive_ptr<IMesh> m_source;
    scene::ISceneNode* m_node = nullptr;
    SSkinCache m_cache;
};

}  // namespace collada
}  // namespace talvek
