// Draws a batch mesh made by a compile. Each frame it culls the segments of every batch with its
// segment culling mode, registers its solid batches (as one entry or one entry a batch) and each
// visible transparent segment (at its centre, with its layer) with the scene manager, and at
// render time draws, per batch, only the indices of the gathered segments. Those indices are
// copied into scratch memory each draw, or, for solid batches with the visible index cache on,
// kept in the cache and copied again only when the set of visible segments changed.
//
// Render data: 0 all solid batches; 1 to 65,535 solid batch (value - 1); otherwise a transparent
// segment: batch in the low 16 bits, (position in the batch + 1) in the high 16 bits.
//
// Created with one reference for the creator; holds one on its mesh and owns its visibility table
// and cache. setup (or postCompile) must run again after the mesh's batches change. Segments whose
// ranges pass their batch's buffers draw nothing of what lies outside. Renderer thread only.
#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "talvek/scene/IMeshSceneNode.h"

namespace talvek {
namespace io {
class IFileSystem;
class IReadFile;
class IWriteFile;
}  // namespace io

namespace video {
class CPrimitiveStream;
class IBuffer;
class IVideoDriver;
}  // namespace video

namespace scene {

class CBatchMesh;
struct SSegment;
struct SViewFrustum;

class CBatchSceneNode : public IMeshSceneNode {
public:
    // Marks every solid batch in invalidateVisibleIndexCache.
    static constexpr std::uint32_t ALL_BATCHES = 0xFFFFFFFFu;

    // Around a new empty mesh, culled by its frustum box.
    explicit CBatchSceneNode(int id);
    CBatchSceneNode(int id, const boost::intrusive_ptr<CBatchMesh>& mesh);
    CBatchSceneNode(int id, const boost::intrusive_ptr<CBatchMesh>& mesh, CSceneManager* manager);
    CBatchSceneNode(int id, const boost::intrusive_ptr<CBatchMesh>& mesh, CSceneManager* manager,
                    bool registerSolidBatchesOnce);
    ~CBatchSceneNode() override;

    // Sorts and boxes the mesh's batches after a compile, then postCompile unless flag is true.
    void setup(bool flag, video::IVideoDriver* driver);
    // Finds the solid batch count when not known, lays out the visibility table, measures the
    // batches' index counts and rebuilds the cache.
    virtual void postCompile();
    // Writes nothing; true.
    virtual bool save(io::IWriteFile* file) const;
    // Makes an empty mesh when there is none and runs postCompile; reads nothing. True.
    virtual bool load(io::IReadFile* file, video::IVideoDriver* driver,
                      io::IFileSystem* fileSystem);
    // The segment's visible byte.
    virtual bool isSegmentVisible(const SSegment& segment) const;

    // Ignored: the node's mesh is its batch mesh.
    void setMesh(const boost::intrusive_ptr<IMesh>& mesh) override;
    boost::intrusive_ptr<IMesh> getMesh() const override;
    const boost::intrusive_ptr<CBatchMesh>& getBatchMesh() const { return m_mesh; }

    // Switching on builds the cache (when the mesh has batches), switching off frees it.
    void setVisibleIndexCache(bool on);
    bool hasVisibleIndexCache() const { return m_hasVisibleIndexCache; }
    // Marks one batch's cached indices stale; ALL_BATCHES lays the cache out again for the
    // current solid batches and marks them all. Nothing without a cache.
    void invalidateVisibleIndexCache(std::uint32_t batch);

    // Draws the box of every segment of the batch gathered this frame, in green.
    void renderBatchBBoxes(video::IVideoDriver* driver, std::uint32_t batch);

    E_CULLING_TYPE getSegmentCulling() const { return m_segmentCulling; }
    void setSegmentCulling(E_CULLING_TYPE mode) { m_segmentCulling = mode; }
    bool getRegisterSolidBatchesOnce() const { return m_registerSolidBatchesOnce; }
    void setRegisterSolidBatchesOnce(bool once) { m_registerSolidBatchesOnce = once; }
    // -1 until known: the batches before it are solid.
    std::int32_t getSolidBatchCount() const { return m_solidBatchCount; }
    std::uint32_t getMaxSolidIndexCount() const { return m_maxSolidIndexCount; }
    std::uint32_t getMaxTransparentIndexCount() const { return m_maxTransparentIndexCount; }

    // The base attributes, "SegmentAutomaticCulling", "Max index count (solid)", "Max index
    // count (transparent)", "Solid batch count", "RegisterSolidBatchesOnce",
    // "HasVisibleIndexCache". Only the culling mode and the two flags are read back.
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

    bool onRegisterSceneNode() override;
    void render(void* renderData) override;
    // The mesh's box, in both spaces: the batches are baked in world space.
    const core::aabbox3d<float>& getBoundingBox() const override;
    const core::aabbox3d<float>& getTransformedBoundingBox() const override;
    // The batch's material; null past the batch count.
    boost::intrusive_ptr<video::CMaterial> getMaterial(unsigned i) const override;
    unsigned getMaterialCount() const override;
    E_SCENE_NODE_TYPE getType() const override { return ESNT_BATCH; }

private:
    struct SBatchVisibility;
    struct SCacheHeader;

    SBatchVisibility* batchVisibility(std::uint32_t batch) const;
    const SSegment** segmentList(const SBatchVisibility& header) const;
    // The batch's slots in the segment list.
    std::uint32_t slotCount(std::uint32_t batch) const;
    std::uint32_t batchCount() const;
    // Gathers the batch's segments that pass the test into its list.
    template <class Test> void gatherSegments(std::uint32_t batch, const Test& test);
    void gatherBatch(std::uint32_t batch, E_CULLING_TYPE mode, const SViewFrustum* frustum);
    void gatherSegment(SBatchVisibility& header, SSegment& segment);
    void renderSolidBatch(video::IVideoDriver* driver, std::uint32_t batch);
    void renderTransparentSegment(video::IVideoDriver* driver, std::uint32_t batch,
                                  std::uint32_t position);
    void flushTransparentBatch(video::IVideoDriver* driver);
    // Copies the indices of the batch's gathered segments that lie inside the source into the
    // target (room for `capacity` indices); returns how many it wrote.
    std::uint32_t updateIndices(std::uint32_t batch, std::uint16_t* target, std::uint32_t capacity,
                                const video::IBuffer& source) const;
    // Draws the batch's vertex streams with its material through `primitives`.
    void drawBatch(video::IVideoDriver* driver, std::uint32_t batch,
                   const video::CPrimitiveStream& primitives);
    // The same through `count` indices in memory instead of the batch's own index buffer.
    void drawIndices(video::IVideoDriver* driver, std::uint32_t batch,
                     const video::CPrimitiveStream& own, std::uint16_t* indices,
                     std::uint32_t count);
    void freeVisibilityTable();
    void freeVisibleIndexCache();

    boost::intrusive_ptr<CBatchMesh> m_mesh;
    E_CULLING_TYPE m_segmentCulling = EAC_FRUSTUM_BOX;
    std::uint32_t m_maxSolidIndexCount = 0;
    std::uint32_t m_maxTransparentIndexCount = 0;
    std::int32_t m_solidBatchCount = -1;
    bool m_registerSolidBatchesOnce = true;
    bool m_hasVisibleIndexCache = true;
    std::uint32_t* m_visibleIndexCache = nullptr;
    std::uint32_t* m_visibilityTable = nullptr;
    std::uint32_t m_visibilityBatchCount = 0;
    std::uint32_t m_visibilitySlotCount = 0;
    std::int32_t m_currentTransparentBatch = -1;
    // This frame's solid batches draw their whole index range (no segment list was gathered).
    bool m_drawWholeSolidBatches = false;
    // A client index buffer of m_drawIndicesDriver, pointed at the scratch or cache indices of
    // one draw.
    boost::intrusive_ptr<video::IBuffer> m_drawIndices;
    const video::IVideoDriver* m_drawIndicesDriver = nullptr;
};

}  // namespace scene
}  // namespace talvek
