// The mesh of a morph controller: a base mesh (a geometry or another controller) blended with
// morph-target geometries by weights that animation moves. Each base buffer gets an output buffer
// that shares the base's indices and every stream but Position and Normal; those two are the
// weighted sum, computed into a driver process buffer: once, into the buffer's binding, for a
// mesh initialised with `flag` false, and into a scratch buffer before every draw for one
// initialised with `flag` true. Buffers from 64 on have no bit of their own (the prepared and
// pending masks are 64 bits wide): they are blended before every draw whatever the flag.
//
// Entry 0 of the targets is the base (weight 1, or 1 minus the other weights for the normalized
// method); entries 1 to n are the morph targets in record order. An entry without a mesh, or
// whose buffer j has no three-float positions over the base buffer's vertex range, is skipped
// for buffer j (logged at init). When no entry weighs in, the output is all zeros; normals the
// lead entry lacks are summed from zero. A source that leads back to a morph being built, or
// morphs of morphs nested deeper than 64, build no base (logged).
//
// The mesh reports itself to the scene's root while it lives (the root's morphing-mesh list
// names it, getMorphingMesh finds it by the controller id). Starts without references (the
// creator takes the first). Renderer thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "talvek/collada/IMesh.h"
#include "talvek/scene/CMeshBuffer.h"

namespace talvek {
namespace collada {

class CRootSceneNode;
struct SController;
struct SMorph;

class CMorphingMesh : public IMesh {
public:
    struct SBuffer {
        boost::intrusive_ptr<scene::CMeshBuffer> MeshBuffer;
        boost::intrusive_ptr<video::CMaterial> Material;
        boost::intrusive_ptr<video::CMaterialVertexAttributeMap> AttributeMap;
    };
    struct STarget {
        boost::intrusive_ptr<IMesh> Mesh;
        float Weight;
    };

    // Builds the base and the targets of the controller's morph record (logged when the base
    // cannot be built; hasBase() then answers false and the mesh has no buffers).
    CMorphingMesh(const CColladaDatabase& database, video::IVideoDriver* driver,
                  const SController& controller, CRootSceneNode* root);
    ~CMorphingMesh() override;

    bool hasBase() const { return !m_targets.empty() && m_targets[0].Mesh; }
    // The base first, then the morph targets.
    std::vector<STarget>& getTargets() { return m_targets; }
    const std::vector<STarget>& getTargets() const { return m_targets; }
    // The weight of morph target `target` (0-based, the base not counted), where animation
    // writes it; null past the targets.
    float* getTargetWeight(unsigned target);

    // The base's init, then each buffer's output (see the class comment).
    void init(video::IVideoDriver* driver, bool flag) override;
    unsigned onPrepareBufferForRendering(E_PREPARE_BUFFER_STEP step, video::IVideoDriver* driver,
                                         unsigned buffer) override;
    // Gives back the scratch buffer of the output's positions and normals, and the base's when
    // it asked for that draw.
    void releaseProcessBuffer(video::IVideoDriver* driver, unsigned buffer) override;
    // Blends the output of `buffer` from the current weights.
    void morph(unsigned buffer);

    // The root is going: the mesh no longer reports to it.
    void onRootDestroyed() { m_root = nullptr; }

    E_MESH_TYPE getType() const override { return EMT_MORPHING_MESH; }
    boost::intrusive_ptr<scene::IMesh> clone() const override { return nullptr; }
    unsigned getMeshBufferCount() const override;
    boost::intrusive_ptr<scene::CMeshBuffer> getMeshBuffer(unsigned i) const override;
    boost::intrusive_ptr<video::CMaterial> getMaterial(unsigned i) const override;
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap>
    getMaterialVertexAttributeMap(unsigned i) const override;
    // The base's material too.
    void setMaterial(
        unsigned i, const boost::intrusive_ptr<video::CMaterial>& material,
        const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap) override;
    // The base's box.
    const core::aabbox3d<float>& getBoundingBox() const override;
    void setBoundingBox(const core::aabbox3d<float>&) override {}

private:
    void instanciateMesh(video::IVideoDriver* driver);
    void initBuffer(video::IVideoDriver* driver, unsigned buffer, bool flag);
    // Position, and Normal when the output has it, limited to what the pass-0 shader of the
    // buffer's material reads.
    unsigned processAttributes(unsigned buffer) const;
    bool isPending(unsigned buffer) const;
    void clearPending(unsigned buffer);

    // Bits of m_drawState: what buffer j holds for the draw under way.
    static constexpr std::uint8_t DRAW_OWN_SCRATCH = 1;
    static constexpr std::uint8_t DRAW_BASE_SCRATCH = 2;

    std::vector<SBuffer> m_buffers;
    std::vector<std::uint8_t> m_drawState;
    std::vector<STarget> m_targets;
    const SMorph* m_morph;
    CRootSceneNode* m_root;
    // Bit j: buffer j is blended at its next registration (buffers from 64 on have none).
    std::uint64_t m_pending = ~std::uint64_t{0};
};

}  // namespace collada
}  // namespace talvek
