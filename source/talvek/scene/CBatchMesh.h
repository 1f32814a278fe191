// The mesh a static-batching compile produces and a batch scene node draws. It holds batches (one
// mesh buffer, material and attribute map each) and, per batch, a run of segments: the index and
// vertex ranges that one source draw contributed, with the box that culls them. A segment is
// static when its geometry never changes after the compile, or dynamic when it was made from a
// mesh buffer whose content is rewritten at run time (skinning, morphing): a dynamic segment
// remembers its source buffer and the local box of its source node, and can be re-baked in place.
//
// Segment records lie back to back in one byte array of a fixed record size (a derived mesh may
// ask for a larger record and keep its own data after each SSegment), so that culling walks
// contiguous memory; a batch addresses its segments as first segment plus position.
//
// Reference counted like every mesh (no reference until the first intrusive pointer). The mesh
// holds its batches' buffers, materials and maps, and one reference on the source buffer of each
// dynamic segment; it does not hold the boxes of the source nodes, which must outlive the
// segments (or be detached with setSourceBuffer(nullptr, nullptr)). Bad input (a full mesh, ranges
// that do not fit their batch, a record cut short) gets one log line and a failure result. Renderer
// thread only.
#pragma once

#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "talvek/core/SAllocator.h"
#include "talvek/core/aabbox3d.h"
#include "talvek/core/vector3d.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/scene/IMesh.h"

namespace talvek {
namespace io {
class IReadFile;
class IWriteFile;
}  // namespace io

namespace video {
class IVideoDriver;
}

namespace scene {

class CBatchMesh;

// The byte order a derived mesh's per-segment data is saved in.
enum E_ENDIAN { EEN_LITTLE = 0, EEN_BIG = 1 };

// Where a segment lies: its batch and its position among the batch's segments.
struct SSegmentInfo {
    std::uint32_t Batch = 0;
    std::uint32_t Position = 0;
};

// The segment table of a mesh, indexed by segment number, and the mesh it belongs to.
struct SSegmentTable {
    std::vector<SSegmentInfo, core::SAllocator<SSegmentInfo>> Entries;
    CBatchMesh* Mesh = nullptr;
};

struct SBatch {
    explicit SBatch(std::uint16_t segment = 0) : FirstSegment(segment), EndSegment(segment) {}

    unsigned getSegmentCount() const { return unsigned(EndSegment - FirstSegment); }

    boost::intrusive_ptr<CMeshBuffer> MeshBuffer;
    boost::intrusive_ptr<video::CMaterial> Material;
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> AttributeMap;
    std::uint16_t FirstSegment;
    // One past the last segment.
    std::uint16_t EndSegment;
    // After sorting, the batch's first StaticSegmentCount segments are its static ones.
    std::uint16_t StaticSegmentCount = 0;
};

// One segment record. The in-memory record holds real pointers; the saved record is the 49-byte
// layout documented beside save().
struct SSegment {
    static constexpr unsigned SAVED_SIZE = 49;

    // Frees an owned box, then keeps the buffer (taking a reference) and, with a buffer, the box
    // (none without one). The previous buffer is dropped, its link to this segment cleared.
    void setSourceBuffer(const CMeshBuffer* buffer, const core::aabbox3d<float>* box);
    bool isDynamic() const { return SourceBuffer != nullptr; }

    // Writes the 49-byte record, little-endian, or big-endian with `swap`. False, logged, without
    // a box or when the file takes fewer bytes.
    bool save(io::IWriteFile* file, bool swap) const;
    // Reads a record written by save into this segment, which must lie in a mesh: the record
    // must carry this segment's number and ranges that fit its batch (start <= end <= reserved
    // end <= the batch buffer's count, for indices and for vertices). The box becomes one the
    // segment owns. A short read or a refused record leaves the segment as it was (logged, false).
    bool load(io::IReadFile* file, bool swap);

    const SSegmentTable* Table;
    std::uint32_t Number;
    // Null for a static segment; one reference held while set.
    const CMeshBuffer* SourceBuffer;
    const core::aabbox3d<float>* Box;
    // Index positions in the batch's index buffer.
    std::uint32_t IndexStart;
    std::uint32_t IndexEnd;
    std::uint32_t ReservedIndexEnd;
    std::uint32_t LastVisibleTick;
    // Segments with 0 are never drawn.
    std::uint8_t Visible;
    // The box was allocated for this segment and goes with it.
    std::uint8_t OwnsBox;
    std::uint16_t RenderingLayer;
    // Vertices of the batch's vertex streams.
    std::uint16_t VertexStart;
    std::uint16_t VertexEnd;
    std::uint16_t ReservedVertexEnd;
};

// Told by CBatchMesh::updateSegmentContent: the mesh, the segment, whether it was re-baked, and
// the caller's notify flag.
class ISegmentUpdateCallback {
public:
    virtual ~ISegmentUpdateCallback() = default;
    virtual void operator()(CBatchMesh* mesh, std::uint32_t segment, bool rebaked, bool notify) = 0;
};

class CBatchMesh : public IMesh {
public:
    static constexpr std::uint32_t NO_SEGMENT = 0xFFFFFFFFu;
    // Batches number their segments in 16 bits, one past the last included.
    static constexpr std::uint32_t MAX_SEGMENTS = 0xFFFFu;

    using BatchOrder = std::vector<std::uint32_t, core::SAllocator<std::uint32_t>>;

    CBatchMesh();
    // Records of `segmentRecordSize` bytes (rounded up to the record's alignment; a size below
    // sizeof(SSegment) is logged and raised to it).
    explicit CBatchMesh(std::uint32_t segmentRecordSize);
    // Clears the source buffers' links to this mesh, drops the buffers and frees the owned boxes.
    ~CBatchMesh() override;
    CBatchMesh(const CBatchMesh&) = delete;
    CBatchMesh& operator=(const CBatchMesh&) = delete;

    // Batch meshes are not copied: null.
    boost::intrusive_ptr<IMesh> clone() const override;
    // The batch count.
    unsigned getMeshBufferCount() const override;
    boost::intrusive_ptr<CMeshBuffer> getMeshBuffer(unsigned batch) const override;
    boost::intrusive_ptr<video::CMaterial> getMaterial(unsigned batch) const override;
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap>
    getMaterialVertexAttributeMap(unsigned batch) const override;
    void setMaterial(
        unsigned batch, const boost::intrusive_ptr<video::CMaterial>& material,
        const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap) override;
    // Recomputed first while the static box is dirty, and once per timer tick while mixed
    // batches exist.
    const core::aabbox3d<float>& getBoundingBox() const override;
    // Kept until the next recomputation.
    void setBoundingBox(const core::aabbox3d<float>& box) override;
    // Hooks for the data a derived mesh keeps after each record; nothing here.
    virtual void saveSegmentExtraData(const SSegment& segment, io::IWriteFile* file,
                                      E_ENDIAN endian) const;
    virtual void loadSegmentExtraData(SSegment& segment, io::IReadFile* file, bool swap);

    // Appends a batch whose segments start at the current segment count; returns its index.
    std::uint32_t addBatch();
    // Appends a segment to the last batch, its ranges continuing the batch's previous segment;
    // returns its number. NO_SEGMENT, logged, without a batch, for the mesh's 65,536th segment
    // and for ranges that would pass 65,535 vertices or 2^32 indices.
    std::uint32_t addSegment(std::uint16_t vertexCount, std::uint32_t indexCount);
    // The batch draws `buffer` with a clone of `material` under a random 14-character name and
    // an attribute map for that renderer and the buffer's streams. False, logged, for a batch
    // that does not exist or a missing buffer, material or memory.
    bool setBuffer(std::uint32_t batch, const boost::intrusive_ptr<CMeshBuffer>& buffer,
                   const boost::intrusive_ptr<video::CMaterial>& material);
    // Clears the source buffers' links to this mesh, frees the owned boxes and empties the
    // batches, the segments and the table.
    void clear();

    // Once after a compile: transparent batches last, each batch's static segments first (the
    // geometry of a batch holding both kinds compacted to match), the segment table and the
    // source buffers' links written, static segments given the static box storage. Returns the
    // number of solid batches. The driver is the one the materials are drawn with.
    unsigned sort(video::IVideoDriver* driver);
    // Moves the batches whose current technique blends (transparent) after the others and
    // returns the number of the others. With `order`, it receives, per new position, the
    // batch's previous index.
    unsigned sortBatches(video::IVideoDriver* driver, BatchOrder* order = nullptr);
    // The static box from the static segments' vertices (once), the bounding box from it and,
    // with mixed batches, from every dynamic segment's box.
    void updateBoundingBox();
    // Every static segment's box from its vertex range (an owned box for one that has none).
    void initStaticSegmentBoundingBoxes();
    // The centre of the segment's box, or of its vertex range without one; (0, 0, 0), logged,
    // for a segment that does not exist.
    core::vector3d<float> getSegmentCenter(std::uint32_t segment) const;
    // With a non-zero mode, bakes the source buffer (its vertex range, all its primitives) into
    // the segment's place through the baker of the material's pass shader, `mode` as the
    // baker's last argument, and the segment's ends follow the new counts. Then tells the
    // update callback. False, logged, for a segment that does not exist, a source that does not
    // fit the segment's reserved ranges or its batch, or no baker.
    bool updateSegmentContent(std::uint32_t segment, const CMeshBuffer* source, std::uint32_t mode,
                              bool notify, const boost::intrusive_ptr<video::CMaterial>& material,
                              const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& map,
                              video::IVideoDriver* driver);
    // Replaces the buffer of every batch whose segments are all static by its quantised copy
    // (a batch whose copy cannot be made keeps its buffer).
    void quantizeComponents(bool normalsTo16, bool positionsTo16, video::IVideoDriver* driver);
    // Shrinks the batch, segment and table storage to their sizes.
    void strip();

    unsigned getBatchCount() const { return static_cast<unsigned>(m_batches.size()); }
    // Null past the count.
    SBatch* getBatch(std::uint32_t batch)
    {
        return batch < m_batches.size() ? &m_batches[batch] : nullptr;
    }
    const SBatch* getBatch(std::uint32_t batch) const
    {
        return const_cast<CBatchMesh*>(this)->getBatch(batch);
    }
    std::uint32_t getSegmentCount() const
    {
        return static_cast<std::uint32_t>(m_segmentTable.Entries.size());
    }
    // Segment by number; null past the count.
    SSegment* getSegment(std::uint32_t segment)
    {
        return segment < getSegmentCount() ? recordAt(segment) : nullptr;
    }
    const SSegment* getSegment(std::uint32_t segment) const
    {
        return const_cast<CBatchMesh*>(this)->getSegment(segment);
    }
    // Segment `position` of a batch; null when either does not exist.
    SSegment* getSegment(std::uint32_t batch, std::uint32_t position)
    {
        const SBatch* b = getBatch(batch);
        return b && position < b->getSegmentCount() ? getSegment(b->FirstSegment + position)
                                                    : nullptr;
    }
    const SSegment* getSegment(std::uint32_t batch, std::uint32_t position) const
    {
        return const_cast<CBatchMesh*>(this)->getSegment(batch, position);
    }
    const SSegmentTable& getSegmentTable() const { return m_segmentTable; }
    std::uint32_t getSegmentRecordSize() const { return m_recordSize; }
    unsigned getMixedBatchCount() const { return m_mixedBatchCount; }
    const core::aabbox3d<float>& getStaticBoundingBox() const { return m_staticBox; }
    // Not owned; null for none.
    void setSegmentUpdateCallback(ISegmentUpdateCallback* callback)
    {
        m_segmentUpdateCallback = callback;
    }
    ISegmentUpdateCallback* getSegmentUpdateCallback() const { return m_segmentUpdateCallback; }

private:
    SSegment* recordAt(std::uint32_t segment)
    {
        return reinterpret_cast<SSegment*>(m_segments.data() + std::size_t(segment) * m_recordSize);
    }
    const SSegment* recordAt(std::uint32_t segment) const
    {
        return const_cast<CBatchMesh*>(this)->recordAt(segment);
    }
    // Clears the source buffers' links to this mesh, drops the buffers and frees the owned boxes.
    void releaseSegments();
    // Each segment's number, table entry and (for a dynamic one) its source buffer's link.
    void writeSegmentTable();
    // Of a batch with both kinds of segment: the static segments' vertices and indices first,
    // then the dynamic ones', the ranges and indices following; the records static first.
    bool compactGeometry(std::uint32_t batch);
    bool partitionSegments(std::uint32_t batch);
    void refreshBoundingBox() const;

    std::vector<unsigned char, core::SAllocator<unsigned char>> m_segments;
    SSegmentTable m_segmentTable;
    std::vector<SBatch, core::SAllocator<SBatch>> m_batches;
    std::vector<core::aabbox3d<float>, core::SAllocator<core::aabbox3d<float>>> m_staticBoxes;
    // The boxes follow the geometry: getBoundingBox brings them up to date.
    mutable core::aabbox3d<float> m_staticBox{-1, -1, -1, 1, 1, 1};
    mutable core::aabbox3d<float> m_boundingBox{-1, -1, -1, 1, 1, 1};
    unsigned m_mixedBatchCount = 0;
    mutable std::uint32_t m_lastBoxUpdateTick = 0xFFFFFFFFu;
    std::uint32_t m_recordSize;
    mutable bool m_staticBoxDirty = true;
    ISegmentUpdateCallback* m_segmentUpdateCallback = nullptr;
};

}  // namespace scene
}  // namespace talvek
