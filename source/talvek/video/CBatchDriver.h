// The driver a static-batching compile renders into: a null driver built on a real driver
// (sharing its managers and default light) with batching on and the parent's feature bits 0 to
// 22. It draws nothing: every draw it receives is cut, when a cell size is set, into one piece
// per spatial cell, baked through the current batch baker into one append buffer, and reported
// to the segment callback; a flush hands a non-empty append buffer to the end-of-batch callback
// and empties it.
//
// The scene manager owns it (one reference for the creator). The append buffer exists only
// between initBuffer and releaseBuffer; the callbacks are not owned and are set only during a
// compile, which is therefore not re-entrant. A draw that cannot be batched is skipped with a log
// line. Renderer thread only.
#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "talvek/core/vector3d.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/video/CNullDriver.h"
#include "talvek/video/CPrimitiveStream.h"
#include "talvek/video/CVertexStreams.h"

namespace talvek {
namespace scene {
class CSceneManager;
class IEndOfBatchCallback;
class ISegmentCompileCallback;
}  // namespace scene

namespace video {

// What a segment callback learns of the piece just appended.
struct SCompileInfo {
    // The piece's streams: the draw's own, or those made for one cell.
    boost::intrusive_ptr<const CVertexStreams> VertexStreams;
    const CPrimitiveStream* PrimitiveStream = nullptr;
    // The mesh buffer the draw came from; may be null.
    boost::intrusive_ptr<const scene::CMeshBuffer> MeshBuffer;
    // Set only in the copy the default segment callback hands to a user callback.
    scene::CSceneManager* SceneManager = nullptr;
};

class CBatchDriver : public CNullDriver {
public:
    static constexpr std::uint32_t INHERITED_FEATURE_BITS = (1u << 23) - 1;
    static constexpr std::uint32_t DEFAULT_VERTEX_CAPACITY = 0x500000;
    static constexpr std::uint32_t DEFAULT_INDEX_CAPACITY = 0xA0000;

    // Capacities in bytes of the append buffer initBuffer makes.
    explicit CBatchDriver(IVideoDriver* parent,
                          std::uint32_t vertexCapacity = DEFAULT_VERTEX_CAPACITY,
                          std::uint32_t indexCapacity = DEFAULT_INDEX_CAPACITY);
    ~CBatchDriver() override;

    // Makes the append buffer (dynamic usage, every attribute) unless one is current.
    void initBuffer();
    // Frees the append buffer, drops the baker and the driver's batch data.
    void releaseBuffer();

    using CNullDriver::draw;
    // Appends the draw (thisAppendBatch); the binding is not used.
    void draw(const boost::intrusive_ptr<CVertexStreams>& streams,
              const CPrimitiveStream& primitives, CDriverBinding** binding,
              const scene::CMeshBuffer* meshBuffer) override;
    // Hands a non-empty append buffer with the batch material to the end-of-batch callback, then
    // empties the buffer. True.
    bool flush() override;
    // Splits the draw into cells, bakes each triangle-list piece of 16-bit indices into the append
    // buffer (flushing first when it does not fit) and reports it to the segment callback.
    void thisAppendBatch(const boost::intrusive_ptr<CVertexStreams>& streams,
                         const CPrimitiveStream& primitives, const scene::CMeshBuffer* meshBuffer);

    // Not owned; null for none.
    void setCompileCallbacks(scene::ISegmentCompileCallback* segment,
                             scene::IEndOfBatchCallback* endOfBatch)
    {
        m_segmentCallback = segment;
        m_endOfBatchCallback = endOfBatch;
    }
    scene::ISegmentCompileCallback* getSegmentCallback() const { return m_segmentCallback; }
    scene::IEndOfBatchCallback* getEndOfBatchCallback() const { return m_endOfBatchCallback; }
    // Draws are split into cells of this size; (0, 0, 0) keeps every draw whole.
    void setCellSize(const core::vector3d<float>& size) { m_cellSize = size; }
    const core::vector3d<float>& getCellSize() const { return m_cellSize; }
    // The last piece's information, kept until the next piece.
    const SCompileInfo& getCompileInfo() const { return m_compileInfo; }
    std::uint32_t getVertexCapacity() const { return m_vertexCapacity; }
    std::uint32_t getIndexCapacity() const { return m_indexCapacity; }
    // Draws skipped since initBuffer because no baker or batch material was current.
    unsigned getSkippedDrawCount() const { return m_skippedDraws; }

private:
    // Bakes one piece into the current append buffer; false when it was skipped.
    bool appendPiece(const boost::intrusive_ptr<CVertexStreams>& streams,
                     const CPrimitiveStream& primitives, const scene::CMeshBuffer* meshBuffer);

    std::uint32_t m_vertexCapacity;
    std::uint32_t m_indexCapacity;
    scene::IEndOfBatchCallback* m_endOfBatchCallback = nullptr;
    scene::ISegmentCompileCallback* m_segmentCallback = nullptr;
    SCompileInfo m_compileInfo;
    // The last piece's primitives, which the compile information points at.
    CPrimitiveStream m_compilePrimitives;
    core::vector3d<float> m_cellSize{0, 0, 0};
    unsigned m_skippedDraws = 0;
};

}  // namespace video
}  // namespace talvek
