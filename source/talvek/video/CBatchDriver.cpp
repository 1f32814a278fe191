/*
 * Gathers many small indexed draws into one append mesh buffer and hands it to a callback when it
 * is full or flushed, instead of drawing. Each draw goes through thisAppendBatch, which drops what
 * has no triangle-list form and, with a cell size set, splits the draw into one piece per spatial
 * cell. appendPiece then checks that a piece fits, flushes if the buffer lacks room, bakes the
 * piece in and reports it to the segment callback. initBuffer has to come before the first draw,
 * and flush before releaseBuffer if the last batch is still wanted.
 */
#include "talvek/video/CBatchDriver.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "talvek/TalvekAlloc.h"
#include "talvek/core/SAllocator.h"
#include "talvek/os/Printer.h"
#include "talvek/scene/CAppendMeshBuffer.h"
#include "talvek/scene/SCompileCallbacks.h"
#include "talvek/video/CVertexAttributeMap.h"
#include "talvek/video/IBatchBaker.h"

namespace talvek {
namespace video {

namespace {

// Containers on the engine's allocator. A CellMap lists triangle numbers per cell key: cells are
// visited in key order, which is hash order and not spatial, while triangles inside a cell keep
// the order of the draw.
template <class T> using Vector = std::vector<T, core::SAllocator<T>>;
using TriangleList = Vector<std::uint32_t>;
using CellMap = std::map<std::uint32_t, TriangleList, std::less<std::uint32_t>,
                         core::SAllocator<std::pair<const std::uint32_t, TriangleList>>>;

// The number of distinct vertices a 16-bit index can address, 0 to 65535.
constexpr unsigned MAX_BATCH_VERTICES = 65536;

// Strips and fans are unfolded by the baker; everything else has no triangle-list form.
bool isBatchable(const CPrimitiveStream& primitives)
{
    const bool triangles = primitives.PrimitiveType == EPT_TRIANGLE_STRIP ||
                           primitives.PrimitiveType == EPT_TRIANGLE_FAN ||
                           primitives.PrimitiveType == EPT_TRIANGLES;
    // The index type matters as much as the topology: the index checks here count two bytes per
    // source index.
    return triangles && primitives.isIndexed() && primitives.IndexType == EIT_16BIT;
}

// The quotient as a cell coordinate: truncated, saturating, NaN as 0.
std::int32_t cellCoordinate(float centre, float size)
{
    // A cell size of 0 on one axis is legal as long as another axis is non-zero. The quotient is
    // then infinite or NaN, so that axis sorts by sign alone: positive centres go to 2147483647,
    // negative ones to the lowest integer, and 0 to 0.
    const float quotient = centre / size;
    if (std::isnan(quotient))
        return 0;
    // The bounds are tested before the cast because converting an out-of-range float to an integer
    // is undefined. 2147483648.0f is exactly 2^31, the first value that no longer fits.
    if (quotient >= 2147483648.0f)
        return 2147483647;
    if (quotient <= -2147483648.0f)
        return -2147483647 - 1;
    // Truncation goes towards zero, so cell 0 is twice as wide as the others: with size 10,
    // centres -9 and 9 both give 0, while 10 gives 1 and -10 gives -1.
    return static_cast<std::int32_t>(quotient);
}

// The key of a cell: a hash of its three coordinates written one after the other in decimal.
// Cells whose texts are equal ((1, 23, 4) and (12, 3, 4)) share a key on purpose.
std::uint32_t cellKey(std::int32_t x, std::int32_t y, std::int32_t z)
{
    // A coordinate takes at most 11 characters ("-2147483648"), so three of them and the
    // terminator need 34 of the 36 bytes.
    char text[3 * 12];
    std::snprintf(text, sizeof text, "%d%d%d", static_cast<int>(x), static_cast<int>(y),
                  static_cast<int>(z));
    std::uint32_t h = 0;
    for (const char* c = text; *c; ++c) {
        const std::uint32_t value =
            static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(*c)));
        // Each step mixes in the previous hash, so the order of the characters counts. For the
        // text "000" the first step gives 48 + 0x9E3779B9 = 0x9E3779E9. Different texts may still
        // collide; their triangles then merely share a piece.
        h ^= value + 0x9E3779B9u + (h << 6) + (h >> 2);
    }
    return h;
}

// How a cell's vertices are copied: a whole stride from the lowest offset for an interleaved
// draw, else the streams' values packed one after another.
struct SLayout {
    // LowestOffset has to stay declared before Interleaved. Members are initialised in declaration
    // order, so its 0 is in place before the call receives it and cannot overwrite the result
    // afterwards.
    explicit SLayout(const CVertexStreams& streams)
        : Interleaved(isVertexStreamHomolaced(streams, LowestOffset))
    {
        // Streams without a buffer count too, in step with placeStreams, which leaves room for
        // them. Values of 12, 12 and 8 bytes make 32 packed bytes per vertex.
        for (const SVertexStream& stream : streams)
            PackedBytes += stream.getValueBytes();
        VertexBytes = Interleaved ? streams.begin()->Stride : PackedBytes;
    }

    unsigned LowestOffset = 0;
    bool Interleaved;
    unsigned PackedBytes = 0;
    unsigned VertexBytes = 0;
};

// Whether the draw's triangles can be sorted into cells: 16-bit triangle lists over positions of
// three floats, every index inside the vertex range and every stream holding the range.
bool canSplit(const CVertexStreams& streams, const CPrimitiveStream& primitives)
{
    // 16-bit indices reach no further than 65,536 vertices; a larger range goes whole (and fits
    // no batch).
    if (primitives.PrimitiveType != EPT_TRIANGLES || !primitives.isIndexed() ||
        primitives.IndexType != EIT_16BIT || primitives.VertexEnd <= primitives.VertexStart ||
        primitives.VertexEnd - primitives.VertexStart > MAX_BATCH_VERTICES ||
        streams.hasFlag(CVertexStreams::EVSF_QUANTIZED_POSITION))
        return false;
    const SVertexStream* position = streams.getStream(EVA_POSITION);
    if (!position || !position->Buffer || position->ValueType != EVAVT_FLOAT ||
        position->ComponentCount != 3)
        return false;
    // Computed in 64 bits so that a large offset or count cannot wrap and pass the test. With
    // offset 12 and 100 triangles the end is 12 + 100 * 3 * 2 = 612 bytes.
    const std::uint64_t indexEnd =
        std::uint64_t(primitives.Offset) + std::uint64_t(primitives.getPrimitiveCount()) * 3 * 2;
    if (indexEnd > primitives.IndexBuffer->getSize())
        return false;
    // copyVertex later reads whole values of these vertices from the mapped buffers, so the range
    // is proved here once per stream and not per vertex.
    for (const SVertexStream& stream : streams) {
        if (stream.Buffer &&
            !stream.holds(primitives.VertexStart, primitives.VertexEnd, stream.getValueBytes()))
            return false;
    }
    return true;
}

// The triangles of the draw by the key of the cell their box's centre lies in; none when an
// index lies outside the vertex range (the draw then stays whole).
void sortIntoCells(const CVertexStreams& streams, const CPrimitiveStream& primitives,
                   const core::vector3d<float>& cellSize, CellMap& cells)
{
    const SVertexStream& position = *streams.getStream(EVA_POSITION);
    // Both mappings end with this function, before SCellCopier maps the same buffers again.
    SVertexStream::SMapBuffer<const unsigned char> positions(position, EBRMA_CLIENT);
    CPrimitiveStream::SMapBuffer<const std::uint16_t> indices(primitives, EBRMA_CLIENT);
    if (!positions.getData() || !indices.get())
        return;
    const unsigned indexCount = primitives.getPrimitiveCount() * 3;
    // All indices are checked before the first triangle is sorted, so the map ends up either
    // complete or empty. Stopping midway would leave a partial map, and the caller would lose the
    // remaining triangles.
    for (unsigned i = 0; i < indexCount; ++i) {
        if (indices[i] < primitives.VertexStart || indices[i] >= primitives.VertexEnd)
            return;
    }
    for (unsigned t = 0; 3 * t < indexCount; ++t) {
        float low[3], high[3];
        for (unsigned k = 0; k < 3; ++k) {
            float xyz[3];
            // Copied bytewise because the stream's offset and stride need not leave the floats
            // aligned.
            std::memcpy(xyz, positions.getData() + position.getBytePosition(indices[3 * t + k]),
                        sizeof xyz);
            for (unsigned axis = 0; axis < 3; ++axis) {
                // At the first corner k == 0 decides alone, so the uninitialised low and high are
                // not read.
                low[axis] = k == 0 || xyz[axis] < low[axis] ? xyz[axis] : low[axis];
                high[axis] = k == 0 || xyz[axis] > high[axis] ? xyz[axis] : high[axis];
            }
        }
        // The box centre puts a triangle in exactly one cell, even when it reaches into others.
        // Corners at x = 0, 4 and 30 give the centre 15, which is cell 1 for a size of 10; the
        // mean of the corners is not used.
        const std::uint32_t key = cellKey(cellCoordinate((low[0] + high[0]) * 0.5f, cellSize.X),
                                          cellCoordinate((low[1] + high[1]) * 0.5f, cellSize.Y),
                                          cellCoordinate((low[2] + high[2]) * 0.5f, cellSize.Z));
        cells[key].push_back(t);
    }
}

// Copies the triangles of one cell at a time, with the vertices they use, into buffers of their
// own: a whole stride per vertex for an interleaved draw, else the streams packed one after
// another. The source stays mapped for reading while the copier lives.
class SCellCopier {
public:
    // The streams and primitives are kept by reference and must outlive the copier. The two tables
    // have one slot per vertex of the draw's range, so an index is looked up by its distance from
    // VertexStart.
    SCellCopier(IVideoDriver& driver, const CVertexStreams& streams,
                const CPrimitiveStream& primitives)
        : m_driver(driver), m_streams(streams), m_primitives(primitives), m_layout(streams),
          m_indices(primitives, EBRMA_CLIENT),
          m_stamps(primitives.VertexEnd - primitives.VertexStart, 0),
          m_newIndices(primitives.VertexEnd - primitives.VertexStart, 0)
    {
        unsigned s = 0;
        for (const SVertexStream& stream : streams) {
            // Slots follow the iteration order of the streams, since copyVertex gets m_streams and
            // m_mapped side by side.
            m_mapped[s] = m_sources[s].reset(stream.Buffer, EBRMA_CLIENT);
            ++s;
        }
    }

    // The cell's streams (null, logged, when its buffers cannot be had or a vertex cannot be
    // copied) and its primitives.
    boost::intrusive_ptr<CVertexStreams> makePiece(const TriangleList& triangles,
                                                   CPrimitiveStream& primitives)
    {
        // Counting starts at 1, so a stamp of 0 means not copied yet. A new number makes all older
        // stamps stale, which saves clearing the tables for each cell.
        ++m_piece;
        const unsigned cornerCount = static_cast<unsigned>(triangles.size()) * 3;
        // Sized for the worst case, in which no corner shares a vertex. Two triangles with a
        // common edge reserve 6 vertices and use 4.
        const unsigned vertexBytes = cornerCount * m_layout.VertexBytes;
        const boost::intrusive_ptr<IBuffer> vertices = makeBuffer(EBT_VERTEX, vertexBytes);
        const boost::intrusive_ptr<IBuffer> indices = makeBuffer(EBT_INDEX, cornerCount * 2);
        boost::intrusive_ptr<CVertexStreams> piece = m_streams.clone();
        if (!vertices || !indices || !piece)
            return nullptr;
        // The clone supplies the set of streams and their formats; its streams must point into the
        // new buffer before the piece is handed out.
        placeStreams(*piece, vertices);

        auto* cursor = static_cast<unsigned char*>(vertices->getData());
        const unsigned char* cursorEnd = cursor + vertexBytes;
        auto* written = static_cast<std::uint16_t*>(indices->getData());
        unsigned copied = 0;
        for (const std::uint32_t t : triangles) {
            for (unsigned k = 0; k < 3; ++k) {
                const unsigned index = m_indices[3 * t + k];
                const unsigned slot = index - m_primitives.VertexStart;
                // A vertex is copied at its first use in the piece and reused after that. With
                // VertexStart 10, the triangles 10, 11, 12 and 12, 11, 13 become 0, 1, 2 and 2, 1,
                // 3, with 4 vertices copied.
                if (m_stamps[slot] != m_piece) {
                    if (!copyVertex(index, m_streams, m_mapped, cursor, cursorEnd,
                                    m_layout.Interleaved)) {
                        char message[96];
                        std::snprintf(message, sizeof message,
                                      "CBatchDriver: vertex %u of a cell cannot be copied", index);
                        os::Printer::log(message, ELL_WARNING);
                        // Only this cell is lost. The next call takes a new piece number, so the
                        // stamps already set here do no harm.
                        return nullptr;
                    }
                    m_stamps[slot] = m_piece;
                    // Fits 16 bits: canSplit limits the range to 65536 vertices and each is copied
                    // at most once per piece, so the highest number is 65535.
                    m_newIndices[slot] = static_cast<std::uint16_t>(copied++);
                }
                *written++ = m_newIndices[slot];
            }
        }
        // The buffer may be larger than its content, so the count is set to what was really
        // copied.
        piece->setVertexCount(copied);
        primitives = CPrimitiveStream(indices, 0, cornerCount, 0, copied, EIT_16BIT, EPT_TRIANGLES);
        return piece;
    }

private:
    // Gives a client-memory buffer, which makePiece fills directly through getData. makePiece
    // tests both of its buffers for null before using either.
    boost::intrusive_ptr<IBuffer> makeBuffer(E_BUFFER_TYPE type, unsigned bytes)
    {
        void* memory = TalvekAlloc(bytes, memory::EMH_DEFAULT);
        if (!memory) {
            char message[96];
            std::snprintf(message, sizeof message, "CBatchDriver: no buffer of %u bytes for a cell",
                          bytes);
            os::Printer::log(message, ELL_ERROR);
            return nullptr;
        }
        return m_driver.createBuffer(type, EBU_CLIENT, bytes, memory, true);
    }

    void placeStreams(CVertexStreams& piece, const boost::intrusive_ptr<IBuffer>& vertices) const
    {
        std::uint32_t packedOffset = 0;
        for (SVertexStream& stream : piece) {
            // The offset moves on before the buffer test, so a stream without a buffer still takes
            // its share and the rest agree with PackedBytes. Values of 12, 12 and 8 bytes start at
            // 0, 12 and 24.
            const std::uint32_t offset = packedOffset;
            packedOffset += stream.getValueBytes();
            if (!stream.Buffer)
                continue;
            SVertexStreamData data;
            data.Buffer = vertices;
            data.ValueType = stream.ValueType;
            data.ComponentCount = stream.ComponentCount;
            if (m_layout.Interleaved) {
                // Copied strides begin at the lowest offset, so offsets 16 and 28 with a lowest of
                // 16 become 0 and 12.
                data.Offset = stream.Offset - m_layout.LowestOffset;
                data.Stride = stream.Stride;
            } else {
                data.Offset = offset;
                data.Stride = static_cast<std::uint16_t>(m_layout.PackedBytes);
            }
            piece.setStream(&stream, data);
        }
    }

    IVideoDriver& m_driver;
    const CVertexStreams& m_streams;
    const CPrimitiveStream& m_primitives;
    const SLayout m_layout;
    CPrimitiveStream::SMapBuffer<const std::uint16_t> m_indices;
    detail::SScopedMapping<true> m_sources[EVA_COUNT];
    const unsigned char* m_mapped[EVA_COUNT] = {};
    // Which piece copied a source vertex last, and as which of its vertices.
    Vector<std::uint32_t> m_stamps;
    // An entry holds only while the stamp in the same slot equals m_piece.
    Vector<std::uint16_t> m_newIndices;
    std::uint32_t m_piece = 0;
};

}  // namespace

// Makes no buffer yet; until initBuffer runs, draws and flushes do nothing.
CBatchDriver::CBatchDriver(IVideoDriver* parent, std::uint32_t vertexCapacity,
                           std::uint32_t indexCapacity)
    : CNullDriver(parent), m_vertexCapacity(vertexCapacity), m_indexCapacity(indexCapacity)
{
    m_options |= EDO_BATCHING;
    m_featureBits = parent->getFeatureBits() & INHERITED_FEATURE_BITS;
}

CBatchDriver::~CBatchDriver() = default;

// Does nothing while a buffer exists, so repeated calls keep the batch collected so far.
void CBatchDriver::initBuffer()
{
    if (m_currentBatchBuffer)
        return;
    // The false makes the pointer take over the reference the new object starts with; adding
    // another would keep the buffer from being freed.
    m_batchBuffers.push_back(boost::intrusive_ptr<scene::CAppendMeshBuffer>(
        new (memory::EMH_DEFAULT) scene::CAppendMeshBuffer(m_vertexCapacity, m_indexCapacity, this,
                                                           EBU_DYNAMIC, 0xFFFFFFFFu),
        false));
    m_currentBatchBufferIndex = 0;
    // A plain pointer to an object that m_batchBuffers owns, so it must be reset whenever that
    // list is cleared.
    m_currentBatchBuffer = m_batchBuffers.front().get();
    // Lets the warning about skipped draws appear once more for this buffer.
    m_skippedDraws = 0;
}

// Geometry still in the buffer is discarded without reaching the end-of-batch callback. Draws are
// ignored afterwards until initBuffer is called again.
void CBatchDriver::releaseBuffer()
{
    if (m_currentBatchBuffer) {
        m_batchBuffers.clear();
        m_currentBatchBuffer = nullptr;
    }
    releaseBatchBaker();
    clearImplementationDependentData();
    // Materials tell only their renderer's driver, the real one, that they die: forget those of
    // this compile.
    clearCurrentMaterial(nullptr);
    m_committedMaterial = nullptr;
    m_committedTechnique = 255;
}

// Nothing is drawn here and the driver binding is ignored; the geometry is only collected.
void CBatchDriver::draw(const boost::intrusive_ptr<CVertexStreams>& streams,
                        const CPrimitiveStream& primitives, CDriverBinding**,
                        const scene::CMeshBuffer* meshBuffer)
{
    thisAppendBatch(streams, primitives, meshBuffer);
}

// Returns true in every case, also without a buffer. An empty batch is not reported, and the
// buffer is kept for the next one.
bool CBatchDriver::flush()
{
    if (!m_currentBatchBuffer)
        return true;
    if (m_endOfBatchCallback && m_currentBatchBuffer->getUsedVertexBytes() > 0)
        (*m_endOfBatchCallback)(*m_currentBatchBuffer, m_batchMaterial);
    // The callback has to take what it needs before it returns, because the content is dropped
    // here.
    m_currentBatchBuffer->clear();
    return true;
}

void CBatchDriver::thisAppendBatch(const boost::intrusive_ptr<CVertexStreams>& streams,
                                   const CPrimitiveStream& primitives,
                                   const scene::CMeshBuffer* meshBuffer)
{
    if (!m_currentBatchBuffer || !streams)
        return;
    if (!m_batchBaker || !m_batchMaterial) {
        // The counter is tested before it is raised, so only the first skipped draw is logged.
        if (m_skippedDraws++ == 0)
            os::Printer::log("CBatchDriver: draws without a batch baker or batch material are "
                             "skipped",
                             ELL_WARNING);
        return;
    }
    if (!isBatchable(primitives))
        return;

    // One non-zero axis is enough to split.
    const bool split = m_cellSize.X != 0 || m_cellSize.Y != 0 || m_cellSize.Z != 0;
    if (!split || !canSplit(*streams, primitives)) {
        m_currentBatchBuffer->beginAppend();
        appendPiece(streams, primitives, meshBuffer);
        return;
    }

    CellMap cells;
    sortIntoCells(*streams, primitives, m_cellSize, cells);
    m_currentBatchBuffer->beginAppend();
    // No cells means the triangles could not be sorted, and one cell means that copying would gain
    // nothing; either way the draw goes in whole.
    if (cells.size() <= 1) {
        appendPiece(streams, primitives, meshBuffer);
        return;
    }
    // Made once for all cells, so the source is mapped a single time and the stamp tables are
    // shared.
    SCellCopier copier(*this, *streams, primitives);
    for (const auto& cell : cells) {
        CPrimitiveStream piecePrimitives;
        const boost::intrusive_ptr<CVertexStreams> piece =
            copier.makePiece(cell.second, piecePrimitives);
        // A piece that could not be made is left out and the others go on. Each piece passes the
        // space test on its own, so a flush may fall between two pieces of one draw.
        if (piece)
            appendPiece(piece, piecePrimitives, meshBuffer);
    }
}

// Returns false when nothing was added, which covers an empty draw and the two logged refusals.
// The segment callback runs once per piece, so a split draw reports several.
bool CBatchDriver::appendPiece(const boost::intrusive_ptr<CVertexStreams>& streams,
                               const CPrimitiveStream& primitives,
                               const scene::CMeshBuffer* meshBuffer)
{
    scene::CAppendMeshBuffer& buffer = *m_currentBatchBuffer;
    const unsigned vertexCount = primitives.VertexEnd - primitives.VertexStart;
    const unsigned primitiveCount = primitives.getPrimitiveCount();
    if (primitiveCount == 0)
        return false;
    // The size after unfolding to a triangle list: a strip of 5 indices has 3 triangles and needs
    // 9.
    const unsigned indexCount = primitiveCount * 3;
    const unsigned stride = buffer.getVertexStride();
    const unsigned indexSize = buffer.getIndexSize();
    // Counts the indices as stored in the source, not the unfolded ones, because this guards the
    // read from the index buffer.
    const std::uint64_t sourceIndexEnd =
        std::uint64_t(primitives.Offset) + std::uint64_t(primitives.IndexCount) * 2;
    char message[128];
    if (sourceIndexEnd > primitives.IndexBuffer->getSize()) {
        std::snprintf(message, sizeof message,
                      "CBatchDriver: %u indices from byte %u pass an index buffer of %u bytes",
                      primitives.IndexCount, primitives.Offset, primitives.IndexBuffer->getSize());
        os::Printer::log(message, ELL_WARNING);
        return false;
    }
    // What an empty append buffer takes (hasEnoughSpace with nothing used).
    if (primitives.VertexEnd < primitives.VertexStart || vertexCount >= MAX_BATCH_VERTICES ||
        vertexCount > buffer.getVertexCapacity() / stride ||
        std::uint64_t(primitiveCount) * 3 > buffer.getIndexCapacity() / indexSize) {
        std::snprintf(message, sizeof message,
                      "CBatchDriver: a draw of %u vertices and %u indices fits no batch",
                      vertexCount, primitives.IndexCount);
        os::Printer::log(message, ELL_WARNING);
        return false;
    }
    // The test above has shown that the piece fits an empty buffer, so one flush is enough.
    // beginAppend is repeated because the flush cleared the buffer after the caller's own
    // beginAppend.
    if (!buffer.hasEnoughSpace(vertexCount, indexCount)) {
        flush();
        buffer.beginAppend();
    }
    bakeIntoBatchBuffer(buffer, streams, primitives);

    if (m_segmentCallback) {
        // The primitives are copied into a member because the caller's object may be a local of
        // its loop, while m_compileInfo keeps the pointer after this call. The callback comes
        // after the baking and after any flush, so the piece it hears of is already in the current
        // batch.
        m_compilePrimitives = primitives;
        m_compileInfo.VertexStreams = streams;
        m_compileInfo.PrimitiveStream = &m_compilePrimitives;
        m_compileInfo.MeshBuffer = meshBuffer;
        (*m_segmentCallback)(nullptr, 0, m_compileInfo);
    }
    return true;
}

}  // namespace video
}  // namespace talvek
