// A skinned model assembled from swappable parts: one module slot per category of a modular skin
// instance (and per extra slot), each holding the skinned mesh of the module chosen for it. The
// modules skinned on the CPU that share a material are merged into one drawable buffer (one draw
// call), their vertices one after another and their indices offset to match; a module skinned on
// the GPU is drawn through its own buffer. A group stays below 65536 vertices (its indices are
// 16-bit): a module that would take it there starts a new group, and one that alone reaches it,
// or whose indices leave its vertex range, is left out with a line.
//
// Slots and modules outside their counts change nothing; names that match nothing select no
// module. Starts without references (the creator takes the first); holds one on every module's
// mesh. The records live in the document. Renderer thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "talvek/collada/ISkinnedMesh.h"

namespace talvek {
namespace video {
class IBuffer;
}

namespace collada {

class CRootSceneNode;
struct SInstanceModularSkin;
struct SModularCategory;

// One drawable buffer of a modular skinned mesh.
struct SModularBuffer {
    // Null until built; unused when the buffer stands for one module.
    boost::intrusive_ptr<scene::CMeshBuffer> MeshBuffer;
    boost::intrusive_ptr<video::CMaterial> Material;
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> AttributeMap;
    // The slots merged into this buffer, in slot order.
    std::vector<std::uint32_t> Modules;
    boost::intrusive_ptr<video::IBuffer> VertexBuffer;
    // True: the buffer merges CPU-skinned modules into its own mesh buffer; false: it draws its
    // single module's own mesh buffer 0.
    bool Combined = true;

    // Gives the vertex and index buffers storage of these sizes: new when they have none, or
    // when their size differs and `exact` is set or they are smaller. False when it cannot be
    // allocated.
    bool reallocate(unsigned vertexBytes, unsigned indexBytes, bool exact);
};

class CModularSkinnedMesh : public ISkinnedMesh {
public:
    // Every slot takes the default module of its category record (built now), then the buffers
    // are built (`update`: skinning fills their positions and normals). `size` 0 makes buffers
    // reallocate to exact sizes. The driver is not used: modules are built with the
    // resource-file manager's.
    CModularSkinnedMesh(const CColladaDatabase& database, const SInstanceModularSkin* record,
                        CRootSceneNode* root, int size, bool update, video::IVideoDriver* driver);
    ~CModularSkinnedMesh() override;

    // Categories and modules; null, -1 or 0 outside their counts.
    int getCategoryCount() const;
    const char* getCategoryName(int category) const;
    int getCategoryId(const char* name) const;
    int getCategoryModuleCount(int category) const;
    const char* getModuleName(int category, int module) const;
    // The index within its category of the first module of any category named `name`.
    int getModuleId(const char* name) const;
    int getCurrentModuleId(int slot) const;
    const char* getCurrentModuleName(int slot) const;
    unsigned getModuleCount() const { return static_cast<unsigned>(m_slots.size()); }
    // The slot's skinned mesh; null when empty or outside the slots.
    boost::intrusive_ptr<ISkinnedMesh> getModule(int slot) const;

    // Builds module `module` of the slot's category into the slot (-1 empties it); the same
    // module again changes nothing. Rebuilds the buffers when `update` is set.
    void setCategoryModule(int slot, int module, bool update);
    void setCategoryModule(const char* category, const char* module, bool update);
    // Drops the slots from n on, or adds empty ones; rebuilds when `update` is set and slots
    // were dropped.
    void setModuleCount(unsigned n, bool update);
    // Replaces the slot's mesh (its module index stays); rebuilds when it changed.
    void setModule(int slot, const boost::intrusive_ptr<ISkinnedMesh>& mesh);
    // `count` slots (the current count for 0) holding meshes[0 .. count), then rebuilds.
    void setModules(const boost::intrusive_ptr<ISkinnedMesh>* meshes, unsigned count);

    boost::intrusive_ptr<scene::IMesh> clone() const override { return nullptr; }
    unsigned getMeshBufferCount() const override;
    boost::intrusive_ptr<scene::CMeshBuffer> getMeshBuffer(unsigned i) const override;
    boost::intrusive_ptr<video::CMaterial> getMaterial(unsigned i) const override;
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap>
    getMaterialVertexAttributeMap(unsigned i) const override;
    void setMaterial(
        unsigned i, const boost::intrusive_ptr<video::CMaterial>& material,
        const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap) override;
    // The box of the slots' meshes, recomputed after animation.
    const core::aabbox3d<float>& getBoundingBox() const override;
    void setBoundingBox(const core::aabbox3d<float>&) override {}
    E_MESH_TYPE getType() const override { return EMT_MODULAR_SKINNED_MESH; }
    void onAnimate(unsigned timeMs) override;
    unsigned onPrepareBufferForRendering(E_PREPARE_BUFFER_STEP step, video::IVideoDriver* driver,
                                         unsigned buffer) override;
    void setTransform(video::IVideoDriver* driver, const core::CMatrix4<float>& node) override;

    unsigned updateTechnique(unsigned buffer) override;
    // A combined buffer: every module skins its vertices straight into the buffer's positions
    // and normals. A single module: its shader parameters.
    void skin(unsigned buffer) override;
    bool needOutputBuffer() const override { return true; }
    // Only while buffer 0 keeps its vertices prepared.
    void setIsSkinningEnabled(bool on) override;
    // Identity while skinning (vertices are in world space), else the node's transform.
    core::CMatrix4<float> getTransform(const core::CMatrix4<float>& node) const override;

    // Rebuilds the drawable buffers from the slots; `skinned`: skinning fills positions and
    // normals (they get no storage of their own).
    void updateBuffer(bool skinned);

private:
    struct SSlot {
        int Module = -1;
        boost::intrusive_ptr<ISkinnedMesh> Mesh;
    };

    // The category record of a slot, or of a category index; null outside.
    const SModularCategory* categoryOf(int index, bool withExtraSlots) const;
    // Builds the combined mesh buffer of `buffer` from its modules; false leaves it out.
    bool buildCombined(SModularBuffer& buffer, bool skinned);
    const SModularBuffer* bufferAt(unsigned i) const
    {
        return i < m_buffers.size() ? &m_buffers[i] : nullptr;
    }

    const SInstanceModularSkin* m_record;
    // Categories first, then the extra slots' records; null when the records do not fit.
    const SModularCategory* m_categories = nullptr;
    int m_categoryCount = 0;
    CRootSceneNode* m_root;
    std::vector<SSlot> m_slots;
    std::vector<SModularBuffer> m_buffers;
    bool m_exactAllocation;
    mutable core::aabbox3d<float> m_boundingBox{-1, -1, -1, 1, 1, 1};
    mutable bool m_boxStale = true;
};

}  // namespace collada
}  // namespace talvek
