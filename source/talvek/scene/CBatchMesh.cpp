/*
 * Gathers many small pieces of geometry, the segments, into shared mesh buffers, the batches, and
 * tracks where each piece lies. addBatch() and addSegment() lay out the ranges, setBuffer()
 * attaches geometry and a material, and sort() puts blending batches last and, within a batch,
 * segments without a source buffer (static) before those with one (dynamic).
 * updateSegmentContent() bakes a source into a segment's reserved range, and the bounding box
 * joins a cached static part with the dynamic segments' boxes. Segments are raw records in one
 * array and find their batch through the segment table, so reordering must be followed by
 * writeSegmentTable().
 */
#include "talvek/scene/CBatchMesh.h"

#include <cstring>
#include <new>
#include <utility>

#include "talvek/TalvekAlloc.h"
#include "talvek/core/ProcessBufferHeap.h"
#include "talvek/core/stringUtils.h"
#include "talvek/io/IReadFile.h"
#include "talvek/io/IWriteFile.h"
#include "talvek/os/Printer.h"
#include "talvek/os/Timer.h"
#include "talvek/scene/detail/materialBlending.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/CVertexAttributeMap.h"
#include "talvek/video/IBatchBaker.h"
#include "talvek/video/IShader.h"
#include "talvek/video/quantizationHelpers.h"

namespace talvek {
namespace scene {

namespace {

using Mapping = video::detail::SScopedMapping<false>;

// The saved segment record: offsets of its fields.
enum E_RECORD_OFFSET : unsigned {
    ERO_NUMBER = 0,
    ERO_BOX = 4,
    ERO_INDEX_START = 28,
    ERO_INDEX_END = 32,
    ERO_RESERVED_INDEX_END = 36,
    ERO_VISIBLE = 40,
    // The two-byte fields from here on lie at odd offsets, so they have to be written and read
    // byte by byte, not through a cast pointer.
    ERO_LAYER = 41,
    ERO_VERTEX_START = 43,
    ERO_VERTEX_END = 45,
    ERO_RESERVED_VERTEX_END = 47
};

// Works by shifting the value, so the result does not depend on the host's byte order. 0x0102 in
// two bytes becomes 01 02 with bigEndian and 02 01 without. `bytes` may be 4 at most, as a larger
// shift would leave the 32-bit value.
void putUnsigned(unsigned char* at, std::uint32_t value, unsigned bytes, bool bigEndian)
{
    for (unsigned i = 0; i < bytes; ++i) {
        const unsigned shift = 8 * (bigEndian ? bytes - 1 - i : i);
        at[i] = static_cast<unsigned char>(value >> shift);
    }
}

std::uint32_t getUnsigned(const unsigned char* at, unsigned bytes, bool bigEndian)
{
    std::uint32_t value = 0;
    for (unsigned i = 0; i < bytes; ++i) {
        const unsigned shift = 8 * (bigEndian ? bytes - 1 - i : i);
        value |= std::uint32_t(at[i]) << shift;
    }
    return value;
}

void putFloat(unsigned char* at, float value, bool bigEndian)
{
    // The bit pattern is copied, not converted, so getFloat() gets back exactly what was put.
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    putUnsigned(at, bits, 4, bigEndian);
}

float getFloat(const unsigned char* at, bool bigEndian)
{
    const std::uint32_t bits = getUnsigned(at, 4, bigEndian);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

core::aabbox3d<float>* newBox()
{
    return new (memory::EMH_DEFAULT) core::aabbox3d<float>(-1, -1, -1, 1, 1, 1);
}

void releaseBox(SSegment& segment)
{
    // Only a box made for this segment is deleted; a borrowed one, such as a source's or an entry
    // of m_staticBoxes, is merely let go. Both fields are cleared together, so a second call does
    // nothing.
    if (segment.OwnsBox)
        delete segment.Box;
    segment.Box = nullptr;
    segment.OwnsBox = 0;
}

// The box a segment owns, made when it has none of its own (its previous box, if any, is left
// to whoever owns it).
core::aabbox3d<float>* ownedBox(SSegment& segment)
{
    if (!segment.OwnsBox) {
        segment.Box = newBox();
        segment.OwnsBox = 1;
    }
    // The segment allocated it: it is its to write.
    return const_cast<core::aabbox3d<float>*>(segment.Box);
}

// The pass shader's baker of the material's current technique; null when there is none.
boost::intrusive_ptr<video::IBatchBaker> bakerOf(const video::CMaterial& material,
                                                 std::uint8_t technique)
{
    const video::CMaterialRenderer* renderer = material.getMaterialRenderer().get();
    // The technique is checked against the count before it serves as an index, and one without
    // passes has no pass 0 to take the shader from.
    if (!renderer || technique >= renderer->getTechniqueCount() ||
        renderer->getTechnique(technique).PassCount == 0)
        return nullptr;
    const video::IShader* shader = renderer->getRenderPass(technique, 0).Shader;
    return shader ? shader->getBatchBaker() : nullptr;
}

// Whether the batch's buffer has vertices [0, vertexEnd) and index positions [0, indexEnd),
// within its counts and inside its buffers.
bool batchHolds(const SBatch& batch, unsigned vertexEnd, unsigned indexEnd)
{
    // Two empty ranges fit any batch, even one that has no mesh buffer yet.
    if (vertexEnd == 0 && indexEnd == 0)
        return true;
    if (!batch.MeshBuffer)
        return false;
    const video::CVertexStreams* streams = batch.MeshBuffer->getVertexStreams().get();
    if (vertexEnd > 0) {
        if (!streams || vertexEnd > streams->getVertexCount())
            return false;
        for (const video::SVertexStream& stream : *streams) {
            if (stream.Buffer && !stream.holds(0, vertexEnd, stream.getValueBytes()))
                return false;
        }
    }
    if (indexEnd > 0) {
        const video::CPrimitiveStream& primitives = batch.MeshBuffer->getPrimitiveStream();
        // Computed in 64 bits so that a huge index end cannot wrap around and pass. Offset 12 with
        // 30 indices of 16 bits ends at byte 72.
        const std::uint64_t end =
            std::uint64_t(primitives.Offset) +
            std::uint64_t(indexEnd) * video::getIndexSize(primitives.IndexType);
        if (indexEnd > primitives.IndexCount || !primitives.IndexBuffer ||
            primitives.IndexType == video::EIT_NONE || end > primitives.IndexBuffer->getSize())
            return false;
    }
    return true;
}

bool rangesHold(std::uint32_t start, std::uint32_t end, std::uint32_t reservedEnd)
{
    return start <= end && end <= reservedEnd;
}

}  // namespace

// ---- Segments ------------------------------------------------------------------------------

void SSegment::setSourceBuffer(const CMeshBuffer* buffer, const core::aabbox3d<float>* box)
{
    // The new buffer is grabbed before the old one is dropped, so setting the buffer the segment
    // already has cannot destroy it in between.
    if (buffer)
        buffer->grab();
    if (SourceBuffer) {
        // A buffer this segment lets go of must not keep pointing at it.
        const SSegmentLink& link = SourceBuffer->getSegmentLink();
        if (Table && link.Mesh == Table->Mesh && link.Segment == Number)
            SourceBuffer->clearSegmentLink();
        SourceBuffer->drop();
    }
    // The given box is only borrowed: it has to outlive its use here, and it must not be one this
    // segment owns, as that is deleted at this point. Without a buffer the segment has no box
    // until sort() or a later step gives it one.
    releaseBox(*this);
    Box = buffer ? box : nullptr;
    // The new buffer's link to this segment is not set here; writeSegmentTable() does that.
    SourceBuffer = buffer;
}

// The saved record, 49 bytes without padding, every field in the file's byte order:
//   0  u32     number
//   4  6 x f32 box: minimum x, y, z, maximum x, y, z
//  28  u32     index start
//  32  u32     index end
//  36  u32     reserved index end
//  40  u8      visible
//  41  u16     rendering layer
//  43  u16     vertex start
//  45  u16     vertex end
//  47  u16     reserved vertex end
// The table pointer, the source buffer, the last visible tick and the owns-box flag are not kept.
bool SSegment::save(io::IWriteFile* file, bool swap) const
{
    if (!Box)
        return os::logFailure("SSegment::save", "segment %u has no box", Number);
    if (!file)
        return os::logFailure("SSegment::save", "no file for segment %u", Number);
    // `swap` is handed on as the big-endian flag, so true means a big-endian record on any host.
    unsigned char record[SAVED_SIZE];
    putUnsigned(record + ERO_NUMBER, Number, 4, swap);
    const float corners[6] = {Box->MinEdge.X, Box->MinEdge.Y, Box->MinEdge.Z,
                              Box->MaxEdge.X, Box->MaxEdge.Y, Box->MaxEdge.Z};
    for (unsigned i = 0; i < 6; ++i)
        putFloat(record + ERO_BOX + 4 * i, corners[i], swap);
    putUnsigned(record + ERO_INDEX_START, IndexStart, 4, swap);
    putUnsigned(record + ERO_INDEX_END, IndexEnd, 4, swap);
    putUnsigned(record + ERO_RESERVED_INDEX_END, ReservedIndexEnd, 4, swap);
    record[ERO_VISIBLE] = Visible;
    putUnsigned(record + ERO_LAYER, RenderingLayer, 2, swap);
    putUnsigned(record + ERO_VERTEX_START, VertexStart, 2, swap);
    putUnsigned(record + ERO_VERTEX_END, VertexEnd, 2, swap);
    putUnsigned(record + ERO_RESERVED_VERTEX_END, ReservedVertexEnd, 2, swap);
    const int written = file->write(record, SAVED_SIZE);
    if (written != int(SAVED_SIZE))
        return os::logFailure("SSegment::save", "segment %u: %d of %u bytes written", Number,
                              written, SAVED_SIZE);
    return true;
}

bool SSegment::load(io::IReadFile* file, bool swap)
{
    if (!file)
        return os::logFailure("SSegment::load", "no file for segment %u", Number);
    unsigned char record[SAVED_SIZE];
    const int read = file->read(record, SAVED_SIZE);
    if (read != int(SAVED_SIZE))
        return os::logFailure("SSegment::load", "a segment record is %u bytes, %d read", SAVED_SIZE,
                              read < 0 ? 0 : read);
    // Everything is decoded into locals and checked before the segment is touched, so a refused
    // record leaves the segment as it was, though the file has moved on.
    const std::uint32_t number = getUnsigned(record + ERO_NUMBER, 4, swap);
    const std::uint32_t indexStart = getUnsigned(record + ERO_INDEX_START, 4, swap);
    const std::uint32_t indexEnd = getUnsigned(record + ERO_INDEX_END, 4, swap);
    const std::uint32_t reservedIndexEnd = getUnsigned(record + ERO_RESERVED_INDEX_END, 4, swap);
    const auto vertexStart =
        static_cast<std::uint16_t>(getUnsigned(record + ERO_VERTEX_START, 2, swap));
    const auto vertexEnd =
        static_cast<std::uint16_t>(getUnsigned(record + ERO_VERTEX_END, 2, swap));
    const auto reservedVertexEnd =
        static_cast<std::uint16_t>(getUnsigned(record + ERO_RESERVED_VERTEX_END, 2, swap));

    // load() fills an existing segment and creates none: the segment must already stand in the
    // mesh's table, since its batch is needed to judge the ranges.
    const SBatch* batch = nullptr;
    if (Table && Table->Mesh && Number < Table->Entries.size())
        batch = Table->Mesh->getBatch(Table->Entries[Number].Batch);
    if (!batch)
        return os::logFailure("SSegment::load", "segment %u belongs to no batch", Number);
    if (number != Number)
        return os::logFailure("SSegment::load", "the record of segment %u was read into segment %u",
                              number, Number);
    // The reserved ends are the largest, so testing those against the batch covers the used ranges
    // too.
    if (!rangesHold(indexStart, indexEnd, reservedIndexEnd) ||
        !rangesHold(vertexStart, vertexEnd, reservedVertexEnd) ||
        !batchHolds(*batch, reservedVertexEnd, reservedIndexEnd))
        return os::logFailure("SSegment::load",
                              "segment %u: indices %u to %u (reserved %u) and vertices %u to %u "
                              "(reserved %u) do not fit its batch",
                              number, indexStart, indexEnd, reservedIndexEnd, unsigned(vertexStart),
                              unsigned(vertexEnd), unsigned(reservedVertexEnd));

    // The values go into a box of the segment's own, so a box borrowed from a source or from
    // m_staticBoxes is not overwritten.
    core::aabbox3d<float>& box = *ownedBox(*this);
    box.MinEdge.set(getFloat(record + ERO_BOX, swap), getFloat(record + ERO_BOX + 4, swap),
                    getFloat(record + ERO_BOX + 8, swap));
    box.MaxEdge.set(getFloat(record + ERO_BOX + 12, swap), getFloat(record + ERO_BOX + 16, swap),
                    getFloat(record + ERO_BOX + 20, swap));
    IndexStart = indexStart;
    IndexEnd = indexEnd;
    ReservedIndexEnd = reservedIndexEnd;
    Visible = record[ERO_VISIBLE];
    RenderingLayer = static_cast<std::uint16_t>(getUnsigned(record + ERO_LAYER, 2, swap));
    VertexStart = vertexStart;
    VertexEnd = vertexEnd;
    ReservedVertexEnd = reservedVertexEnd;
    return true;
}

// ---- The mesh ------------------------------------------------------------------------------

CBatchMesh::CBatchMesh() : CBatchMesh(sizeof(SSegment)) {}

CBatchMesh::CBatchMesh(std::uint32_t segmentRecordSize)
{
    if (segmentRecordSize < sizeof(SSegment)) {
        os::logFailure("CBatchMesh", "a segment record of %u bytes is raised to %u",
                       segmentRecordSize, unsigned(sizeof(SSegment)));
        segmentRecordSize = sizeof(SSegment);
    }
    // Records lie back to back: each must start aligned for the pointers it holds.
    constexpr std::uint32_t alignment = alignof(SSegment);
    // Rounds up to a multiple of the alignment: with 8, a size of 100 becomes (100 + 7) / 8 * 8 =
    // 104. Records are added and moved in steps of this size, not of sizeof(SSegment).
    m_recordSize = (segmentRecordSize + alignment - 1) / alignment * alignment;
    // Segments point to this member and reach the mesh through it, which ties them to this
    // object's address.
    m_segmentTable.Mesh = this;
}

CBatchMesh::~CBatchMesh()
{
    releaseSegments();
}

// Lets go of what the records hold but leaves the records themselves. They are raw storage, so
// this has to happen before the array is cleared or destroyed. The pointers are nulled, so a
// second call finds nothing left to release.
void CBatchMesh::releaseSegments()
{
    for (std::uint32_t n = 0; n < getSegmentCount(); ++n) {
        SSegment& segment = *recordAt(n);
        if (segment.SourceBuffer) {
            // A buffer batched into another mesh since keeps that link.
            if (segment.SourceBuffer->getSegmentLink().Mesh == this)
                segment.SourceBuffer->clearSegmentLink();
            segment.SourceBuffer->drop();
            segment.SourceBuffer = nullptr;
        }
        releaseBox(segment);
    }
}

boost::intrusive_ptr<IMesh> CBatchMesh::clone() const
{
    // A batch mesh is not copied; callers get null and must be ready for it.
    return nullptr;
}

unsigned CBatchMesh::getMeshBufferCount() const
{
    return getBatchCount();
}

boost::intrusive_ptr<CMeshBuffer> CBatchMesh::getMeshBuffer(unsigned batch) const
{
    const SBatch* b = getBatch(batch);
    return b ? b->MeshBuffer : nullptr;
}

boost::intrusive_ptr<video::CMaterial> CBatchMesh::getMaterial(unsigned batch) const
{
    const SBatch* b = getBatch(batch);
    return b ? b->Material : nullptr;
}

boost::intrusive_ptr<video::CMaterialVertexAttributeMap>
CBatchMesh::getMaterialVertexAttributeMap(unsigned batch) const
{
    const SBatch* b = getBatch(batch);
    return b ? b->AttributeMap : nullptr;
}

void CBatchMesh::setMaterial(
    unsigned batch, const boost::intrusive_ptr<video::CMaterial>& material,
    const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap)
{
    SBatch* b = getBatch(batch);
    if (!b)
        return;
    // The material is stored as given, without the copy setBuffer() makes, so the batch shares it
    // with the caller. sortBatches() places batches by their material, so a change of blending
    // calls for another sort.
    b->Material = material;
    b->AttributeMap = attributeMap;
}

const core::aabbox3d<float>& CBatchMesh::getBoundingBox() const
{
    // A dirty static part forces a refresh. Otherwise only a mesh with mixed batches needs one,
    // and at most once per tick here, because its dynamic segments may have moved.
    if (m_staticBoxDirty || (m_mixedBatchCount > 0 && m_lastBoxUpdateTick != os::Timer::TickCount))
        refreshBoundingBox();
    return m_boundingBox;
}

void CBatchMesh::setBoundingBox(const core::aabbox3d<float>& box)
{
    m_boundingBox = box;
    // Marks the box as current, so with mixed batches it stands for the rest of this tick, and
    // without them beyond it. A dirty static part still replaces it at the next getBoundingBox().
    m_lastBoxUpdateTick = os::Timer::TickCount;
}

// A plain segment has nothing beyond its saved record. Whatever is written here must be read back
// by loadSegmentExtraData() in the same amount, or what follows in the file would be read from the
// wrong place.
void CBatchMesh::saveSegmentExtraData(const SSegment&, io::IWriteFile*, E_ENDIAN) const {}

void CBatchMesh::loadSegmentExtraData(SSegment&, io::IReadFile*, bool) {}

std::uint32_t CBatchMesh::addBatch()
{
    // The batch starts at the next free segment number, so batches made one after the other get
    // adjoining segment ranges.
    m_batches.push_back(SBatch(static_cast<std::uint16_t>(getSegmentCount())));
    return static_cast<std::uint32_t>(m_batches.size() - 1);
}

std::uint32_t CBatchMesh::addSegment(std::uint16_t vertexCount, std::uint32_t indexCount)
{
    if (m_batches.empty()) {
        os::logFailure("CBatchMesh::addSegment", "the mesh has no batch");
        return NO_SEGMENT;
    }
    const std::uint32_t number = getSegmentCount();
    if (number >= MAX_SEGMENTS) {
        os::logFailure("CBatchMesh::addSegment", "a mesh holds at most %u segments",
                       unsigned(MAX_SEGMENTS));
        return NO_SEGMENT;
    }
    // Segments go to the last batch, whose range must end at the newest segment. sortBatches() may
    // swap another batch into last place, so add everything before sorting.
    SBatch& batch = m_batches.back();
    const SSegment* previous =
        batch.EndSegment > batch.FirstSegment ? recordAt(batch.EndSegment - 1u) : nullptr;
    // The ranges begin where the previous segment of the same batch ends, or at 0 for its first.
    // After vertices up to 100 and indices up to 300, a segment of 50 vertices and 90 indices
    // takes 100 to 150 and 300 to 390.
    const std::uint32_t indexStart = previous ? previous->IndexEnd : 0;
    const std::uint32_t vertexStart = previous ? previous->VertexEnd : 0;
    // Compared with the room left, so that the sum itself cannot overflow: from vertex 65000 on,
    // 535 more vertices fit.
    if (indexCount > 0xFFFFFFFFu - indexStart || vertexCount > 0xFFFFu - vertexStart) {
        os::logFailure("CBatchMesh::addSegment",
                       "%u vertices and %u indices from vertex %u and index %u pass the batch's "
                       "16-bit vertex or 32-bit index range",
                       unsigned(vertexCount), indexCount, vertexStart, indexStart);
        return NO_SEGMENT;
    }

    // Growing the array may move every record, so segment pointers taken earlier, `previous` among
    // them, must not be used from here on.
    m_segments.resize(m_segments.size() + m_recordSize);
    SSegment* segment = new (recordAt(number)) SSegment;
    segment->Table = &m_segmentTable;
    segment->Number = number;
    segment->SourceBuffer = nullptr;
    segment->Box = nullptr;
    segment->IndexStart = indexStart;
    segment->IndexEnd = segment->ReservedIndexEnd = indexStart + indexCount;
    segment->LastVisibleTick = 0;
    segment->Visible = 1;
    segment->OwnsBox = 0;
    segment->RenderingLayer = 0;
    segment->VertexStart = static_cast<std::uint16_t>(vertexStart);
    segment->VertexEnd = segment->ReservedVertexEnd =
        static_cast<std::uint16_t>(vertexStart + vertexCount);
    // The position within the batch is its segment count before this one, so the entry has to be
    // pushed before EndSegment grows.
    m_segmentTable.Entries.push_back(
        SSegmentInfo{static_cast<std::uint32_t>(m_batches.size() - 1), batch.getSegmentCount()});
    ++batch.EndSegment;
    return number;
}

bool CBatchMesh::setBuffer(std::uint32_t batch, const boost::intrusive_ptr<CMeshBuffer>& buffer,
                           const boost::intrusive_ptr<video::CMaterial>& material)
{
    SBatch* b = getBatch(batch);
    if (!b)
        return os::logFailure("CBatchMesh::setBuffer", "batch %u of %u does not exist", batch,
                              getBatchCount());
    if (!buffer || !material)
        return os::logFailure("CBatchMesh::setBuffer", "batch %u needs a buffer and a material",
                              batch);
    // The batch gets its own copy under a random name, apart from the caller's material. The map
    // is made from the copy's renderer and the buffer's streams; without a copy there is no map,
    // so the one check below covers both.
    const boost::intrusive_ptr<video::CMaterial> copy =
        material->clone(core::randomString(14).c_str());
    const boost::intrusive_ptr<video::CMaterialVertexAttributeMap> map =
        copy ? video::CMaterialVertexAttributeMap::allocate(copy->getMaterialRenderer(),
                                                            buffer->getVertexStreams().get())
             : nullptr;
    if (!map)
        return os::logFailure("CBatchMesh::setBuffer", "no material or map for batch %u", batch);
    // Assigned only after everything has been made, so a failure leaves the batch's former buffer,
    // material and map together.
    b->MeshBuffer = buffer;
    b->Material = copy;
    b->AttributeMap = map;
    return true;
}

void CBatchMesh::clear()
{
    // Has to come first, as it walks the records that are cleared below.
    releaseSegments();
    m_batches.clear();
    m_segments.clear();
    m_segmentTable.Entries.clear();
    m_staticBoxes.clear();
    m_mixedBatchCount = 0;
    m_staticBoxDirty = true;
}

// ---- Sorting -------------------------------------------------------------------------------

unsigned CBatchMesh::sortBatches(video::IVideoDriver*, BatchOrder* order)
{
    // Solid batches stay in front and each blending one is swapped to the end of the part not yet
    // examined. For solid 0, blending 1, solid 2, blending 3, places 1 and 3 are swapped, then 1
    // and 2, which gives the order 0, 2, 3, 1 and returns 2, the number of solid batches. The
    // order within a group is not kept.
    unsigned n = getBatchCount();
    if (order) {
        order->resize(n);
        // Both arrays get the same swaps, so in the end (*order)[k] is the former number of the
        // batch now at k.
        for (unsigned k = 0; k < n; ++k)
            (*order)[k] = k;
    }
    for (unsigned k = 0; k < n;) {
        if (detail::isBlending(m_batches[k].Material.get())) {
            // The batch swapped in from the end is examined at k next.
            --n;
            std::swap(m_batches[k], m_batches[n]);
            if (order)
                std::swap((*order)[k], (*order)[n]);
        } else {
            ++k;
        }
    }
    // The segment records have not moved, but their batches have new numbers, which the table must
    // show.
    writeSegmentTable();
    return n;
}

unsigned CBatchMesh::sort(video::IVideoDriver* driver)
{
    m_mixedBatchCount = 0;
    m_staticBoxDirty = true;
    const unsigned solid = sortBatches(driver);
    for (std::uint32_t b = 0; b < getBatchCount(); ++b) {
        SBatch& batch = m_batches[b];
        unsigned statics = 0;
        for (unsigned n = batch.FirstSegment; n < batch.EndSegment; ++n)
            statics += recordAt(n)->SourceBuffer ? 0 : 1;
        batch.StaticSegmentCount = static_cast<std::uint16_t>(statics);
        // A batch that is all static or all dynamic is already in order and does not count as
        // mixed.
        if (statics > 0 && statics < batch.getSegmentCount()) {
            // The geometry goes first: compactGeometry() expects the records in the order of their
            // ranges, which partitionSegments() breaks up. If the geometry cannot be moved, the
            // records may still be reordered, because each keeps its own ranges.
            compactGeometry(b);
            partitionSegments(b);
            ++m_mixedBatchCount;
        }
    }
    // Partitioning has moved records, so numbers, table entries and source buffer links are
    // written anew. A segment number kept from before the sort may now mean another segment.
    writeSegmentTable();

    unsigned statics = 0;
    for (std::uint32_t n = 0; n < getSegmentCount(); ++n)
        statics += recordAt(n)->SourceBuffer ? 0 : 1;
    // Sized once before any address is taken, because growing it later could move boxes that
    // segments point to. The boxes stay default ones until initStaticSegmentBoundingBoxes()
    // computes them.
    m_staticBoxes.assign(statics, core::aabbox3d<float>());
    unsigned next = 0;
    for (std::uint32_t n = 0; n < getSegmentCount(); ++n) {
        SSegment& segment = *recordAt(n);
        if (segment.SourceBuffer)
            continue;
        // Frees a box the segment owned; a pointer into the former m_staticBoxes is just replaced
        // and never followed.
        releaseBox(segment);
        segment.Box = &m_staticBoxes[next++];
    }
    return solid;
}

// Brings the records' numbers, the table and the source buffers' links back in line with the
// present order of batches and records. The table must already have an entry for each segment, as
// entries are overwritten here and not added.
void CBatchMesh::writeSegmentTable()
{
    for (std::uint32_t b = 0; b < getBatchCount(); ++b) {
        const SBatch& batch = m_batches[b];
        for (std::uint32_t n = batch.FirstSegment; n < batch.EndSegment; ++n) {
            SSegment& segment = *recordAt(n);
            segment.Table = &m_segmentTable;
            segment.Number = n;
            m_segmentTable.Entries[n] = SSegmentInfo{b, n - batch.FirstSegment};
            if (segment.SourceBuffer)
                segment.SourceBuffer->setSegmentLink(this, n);
        }
    }
}

namespace {

// Moves `count` vertex values of a stream from vertex `from` to vertex `to` (to <= from, or the
// ranges apart), in ascending order so that a range moved down over itself stays whole.
void moveValues(unsigned char* data, const video::SVertexStream& stream, unsigned from, unsigned to,
                unsigned count)
{
    const unsigned bytes = stream.getValueBytes();
    // Values lying back to back move in one block. Otherwise only the value's own bytes are moved,
    // since the gap before the next vertex can belong to other interleaved streams.
    if (stream.Stride == bytes) {
        std::memmove(data + stream.getBytePosition(to), data + stream.getBytePosition(from),
                     std::size_t(count) * bytes);
        return;
    }
    for (unsigned v = 0; v < count; ++v)
        std::memmove(data + stream.getBytePosition(to + v), data + stream.getBytePosition(from + v),
                     bytes);
}

// Copies `count` vertex values of a stream from vertex `from` into packed scratch, or back.
void packValues(unsigned char* scratch, const unsigned char* data,
                const video::SVertexStream& stream, unsigned from, unsigned count)
{
    // Scratch holds values without gaps: a stream with 12-byte values and stride 32 takes 12 bytes
    // a vertex there.
    const unsigned bytes = stream.getValueBytes();
    for (unsigned v = 0; v < count; ++v)
        std::memcpy(scratch + std::size_t(v) * bytes, data + stream.getBytePosition(from + v),
                    bytes);
}

void unpackValues(unsigned char* data, const unsigned char* scratch,
                  const video::SVertexStream& stream, unsigned to, unsigned count)
{
    const unsigned bytes = stream.getValueBytes();
    for (unsigned v = 0; v < count; ++v)
        std::memcpy(data + stream.getBytePosition(to + v), scratch + std::size_t(v) * bytes, bytes);
}

// Keeps indices on their vertices after a move: when the vertices go from 40 to 0, the shift is
// -40 and index 45 becomes 5.
void shiftIndices(std::uint16_t* indices, unsigned count, int shift)
{
    for (unsigned i = 0; i < count; ++i)
        indices[i] = static_cast<std::uint16_t>(indices[i] + shift);
}

}  // namespace

// Moves static geometry to the front of the batch's buffers and dynamic geometry behind it, and
// updates the ranges in the records without reordering the records. The checks and the scratch
// allocation come before the first write, so a false return means that nothing has moved.
bool CBatchMesh::compactGeometry(std::uint32_t b)
{
    SBatch& batch = m_batches[b];
    const unsigned first = batch.FirstSegment;
    const unsigned end = batch.EndSegment;

    // A batch without geometry (yet) has nothing to move.
    if (!batch.MeshBuffer)
        return true;
    // Geometry moves only when the ranges lie in order, apart, inside the batch's buffers with
    // 16-bit indices.
    bool valid = batch.MeshBuffer->getVertexStreams() &&
                 batch.MeshBuffer->getPrimitiveStream().IndexType == video::EIT_16BIT;
    unsigned vertexEnd = 0;
    unsigned indexEnd = 0;
    unsigned dynamicVertices = 0;
    unsigned dynamicIndices = 0;
    // Each segment must begin at or after the reserved end of the one before it. This order is
    // what lets static data slide down in place later.
    for (unsigned n = first; n < end && valid; ++n) {
        const SSegment& segment = *recordAt(n);
        valid = vertexEnd <= segment.VertexStart && indexEnd <= segment.IndexStart &&
                rangesHold(segment.VertexStart, segment.VertexEnd, segment.ReservedVertexEnd) &&
                rangesHold(segment.IndexStart, segment.IndexEnd, segment.ReservedIndexEnd);
        vertexEnd = segment.ReservedVertexEnd;
        indexEnd = segment.ReservedIndexEnd;
        if (segment.SourceBuffer) {
            // Reserved lengths are counted, not used ones, so a dynamic segment keeps its spare
            // room after the move.
            dynamicVertices += unsigned(segment.ReservedVertexEnd - segment.VertexStart);
            dynamicIndices += segment.ReservedIndexEnd - segment.IndexStart;
        }
    }
    // As the ranges ascend, the last reserved ends bound them all.
    valid = valid && batchHolds(batch, vertexEnd, indexEnd);
    if (!valid)
        return os::logFailure("CBatchMesh::sort",
                              "batch %u: segment ranges overlap or pass its buffers with 16-bit "
                              "indices; its geometry stays where it is",
                              b);

    video::CVertexStreams& streams = *batch.MeshBuffer->getVertexStreams();
    video::CPrimitiveStream& primitives = batch.MeshBuffer->getPrimitiveStream();
    // Every stream with data, mapped; values of a stream never overlap the next vertex's.
    Mapping mappings[video::EVA_COUNT];
    // Indexed by the stream's place in the iteration, so the later loops have to count streams
    // without a buffer as well; their entry stays null and marks them to be skipped.
    unsigned char* data[video::EVA_COUNT] = {};
    // Room for the dynamic indices and, stream by stream, the dynamic values: 150 indices and 100
    // vertices with a 12-byte and a 4-byte stream need 300 + 1200 + 400 = 1900 bytes.
    std::size_t scratchBytes = std::size_t(dynamicIndices) * sizeof(std::uint16_t);
    unsigned s = 0;
    for (const video::SVertexStream& stream : streams) {
        if (stream.Buffer) {
            data[s] = mappings[s].reset(stream.Buffer, video::EBMA_CLIENT_READ_WRITE);
            // With a stride below the value size, neighbouring values would share bytes and moving
            // one would damage the next.
            valid = valid && data[s] && stream.Stride >= stream.getValueBytes();
            scratchBytes += std::size_t(dynamicVertices) * stream.getValueBytes();
        }
        ++s;
    }
    Mapping indexMapping;
    unsigned char* indexBytes =
        indexMapping.reset(primitives.IndexBuffer, video::EBMA_CLIENT_READ_WRITE);
    if (!valid || !indexBytes)
        return os::logFailure("CBatchMesh::sort",
                              "batch %u: its buffers cannot be mapped, or a stream's values "
                              "overlap; its geometry stays where it is",
                              b);
    // Offset is in bytes and so is added before the cast; segment index positions then count from
    // the batch's first index.
    auto* indices = reinterpret_cast<std::uint16_t*>(indexBytes + primitives.Offset);
    auto* scratch = static_cast<unsigned char*>(core::allocProcessBuffer(int(scratchBytes)));
    // Dynamic segments with empty ranges need no scratch, so null is a failure only when bytes
    // were asked for.
    if (!scratch && scratchBytes > 0)
        return os::logFailure("CBatchMesh::sort", "no scratch of %zu bytes to sort batch %u",
                              scratchBytes, b);

    // The dynamic segments' values (stream after stream) and indices into scratch.
    const unsigned char* valueScratch[video::EVA_COUNT] = {};
    unsigned char* cursor = scratch;
    s = 0;
    for (const video::SVertexStream& stream : streams) {
        // Marks where this stream's packed values begin. place() moves the pointer on segment by
        // segment, so it has to take the dynamic segments in the same order as they are packed
        // here.
        valueScratch[s] = cursor;
        for (unsigned n = first; n < end && data[s]; ++n) {
            const SSegment& segment = *recordAt(n);
            if (!segment.SourceBuffer)
                continue;
            const unsigned length = segment.ReservedVertexEnd - segment.VertexStart;
            packValues(cursor, data[s], stream, segment.VertexStart, length);
            cursor += std::size_t(length) * stream.getValueBytes();
        }
        ++s;
    }
    const unsigned char* indexScratch = cursor;
    for (unsigned n = first; n < end; ++n) {
        const SSegment& segment = *recordAt(n);
        if (!segment.SourceBuffer)
            continue;
        const std::size_t bytes = std::size_t(segment.ReservedIndexEnd - segment.IndexStart) * 2;
        std::memcpy(cursor, indices + segment.IndexStart, bytes);
        cursor += bytes;
    }

    // Static segments down to the start, in their order (each moves down, never over a range
    // still to be read), then the dynamic ones after them; each segment's indices are rewritten
    // by the distance its vertices moved.
    unsigned nextVertex = 0;
    unsigned nextIndex = 0;
    const auto place = [&](SSegment& segment, bool fromScratch) {
        const unsigned vertices = segment.ReservedVertexEnd - segment.VertexStart;
        const unsigned indexCount = segment.ReservedIndexEnd - segment.IndexStart;
        // Taken before VertexStart is overwritten. With a dynamic segment at vertices 0 to 10 and
        // a static one at 10 to 30, the static one goes to 0 with shift -10, then the dynamic one
        // to 20 with shift 20.
        const int shift = int(nextVertex) - int(segment.VertexStart);
        unsigned k = 0;
        for (const video::SVertexStream& stream : streams) {
            if (data[k] && fromScratch) {
                unpackValues(data[k], valueScratch[k], stream, nextVertex, vertices);
                valueScratch[k] += std::size_t(vertices) * stream.getValueBytes();
            } else if (data[k]) {
                moveValues(data[k], stream, segment.VertexStart, nextVertex, vertices);
            }
            ++k;
        }
        if (fromScratch) {
            std::memcpy(indices + nextIndex, indexScratch, std::size_t(indexCount) * 2);
            indexScratch += std::size_t(indexCount) * 2;
        } else {
            std::memmove(indices + nextIndex, indices + segment.IndexStart,
                         std::size_t(indexCount) * 2);
        }
        shiftIndices(indices + nextIndex, indexCount, shift);
        segment.VertexEnd = static_cast<std::uint16_t>(segment.VertexEnd + shift);
        segment.VertexStart = static_cast<std::uint16_t>(nextVertex);
        segment.ReservedVertexEnd = static_cast<std::uint16_t>(nextVertex + vertices);
        // Needs the old IndexStart, so it must stand before the next line: a segment from 60 to 90
        // moved to 0 ends at 90 - 60 + 0 = 30.
        segment.IndexEnd = segment.IndexEnd - segment.IndexStart + nextIndex;
        segment.IndexStart = nextIndex;
        segment.ReservedIndexEnd = nextIndex + indexCount;
        nextVertex += vertices;
        nextIndex += indexCount;
    };
    for (unsigned n = first; n < end; ++n) {
        if (!recordAt(n)->SourceBuffer)
            place(*recordAt(n), false);
    }
    // By now the static data is in place and the dynamic data is read from scratch alone, so the
    // old dynamic ranges may be overwritten.
    for (unsigned n = first; n < end; ++n) {
        if (recordAt(n)->SourceBuffer)
            place(*recordAt(n), true);
    }
    core::releaseProcessBuffer(scratch);
    return true;
}

bool CBatchMesh::partitionSegments(std::uint32_t b)
{
    const SBatch& batch = m_batches[b];
    // Relies on StaticSegmentCount, which sort() sets just before.
    const unsigned dynamics = batch.getSegmentCount() - batch.StaticSegmentCount;
    auto* scratch =
        static_cast<unsigned char*>(core::allocProcessBuffer(int(dynamics * m_recordSize)));
    if (!scratch)
        return os::logFailure("CBatchMesh::sort",
                              "no scratch for the %u dynamic segments of batch %u", dynamics, b);
    // The static records shifted down in their order, the dynamic ones after them in theirs.
    unsigned nextStatic = batch.FirstSegment;
    unsigned nextDynamic = 0;
    // Whole records of m_recordSize bytes are copied, so data behind the SSegment goes along. For
    // dynamic, static, dynamic, static in 5 to 8, records 5 and 7 go to scratch, 6 moves to 5 and
    // 8 to 6, and scratch then fills 7 and 8. A static record lands on a slot that has already
    // been read, so nothing is lost.
    for (unsigned n = batch.FirstSegment; n < batch.EndSegment; ++n) {
        SSegment* record = recordAt(n);
        if (record->SourceBuffer)
            std::memcpy(scratch + std::size_t(nextDynamic++) * m_recordSize, record, m_recordSize);
        else if (nextStatic++ != n)
            std::memmove(recordAt(nextStatic - 1), record, m_recordSize);
    }
    // nextStatic now stands just behind the last static record. The moved records keep their old
    // numbers until writeSegmentTable() runs.
    std::memcpy(recordAt(nextStatic), scratch, std::size_t(dynamics) * m_recordSize);
    core::releaseProcessBuffer(scratch);
    return true;
}

// ---- Boxes ---------------------------------------------------------------------------------

void CBatchMesh::refreshBoundingBox() const
{
    // The static part is computed from the vertices and then kept until it is marked dirty again.
    // The loop counts on the static segments coming first in each batch.
    if (m_staticBoxDirty) {
        bool found = false;
        for (const SBatch& batch : m_batches) {
            const video::CVertexStreams* streams =
                batch.MeshBuffer ? batch.MeshBuffer->getVertexStreams().get() : nullptr;
            for (unsigned p = 0; p < batch.StaticSegmentCount && streams; ++p) {
                const SSegment& segment = *recordAt(batch.FirstSegment + p);
                // A segment without vertices adds no point (an empty range gives the zero box).
                if (segment.VertexEnd <= segment.VertexStart)
                    continue;
                core::aabbox3d<float> box;
                streams->computeBoundingBox(segment.VertexStart, segment.VertexEnd, box);
                // The first box replaces what an earlier refresh left; the following ones extend
                // it.
                if (found)
                    m_staticBox.addInternalBox(box);
                else
                    m_staticBox = box;
                found = true;
            }
        }
        m_boundingBox = m_staticBox;
        m_lastBoxUpdateTick = os::Timer::TickCount;
        m_staticBoxDirty = false;
    }
    if (m_mixedBatchCount > 0) {
        // Starts over from the static part each time, so the box can shrink again when dynamic
        // segments move back.
        m_boundingBox = m_staticBox;
        for (const SBatch& batch : m_batches) {
            for (unsigned p = batch.StaticSegmentCount; p < batch.getSegmentCount(); ++p) {
                const SSegment& segment = *recordAt(batch.FirstSegment + p);
                if (segment.Box)
                    m_boundingBox.addInternalBox(*segment.Box);
            }
        }
        m_lastBoxUpdateTick = os::Timer::TickCount;
    }
}

void CBatchMesh::updateBoundingBox()
{
    // Skips the tick test of getBoundingBox(): with mixed batches the dynamic boxes are joined
    // again at once, while the static part is computed only if dirty.
    refreshBoundingBox();
}

void CBatchMesh::initStaticSegmentBoundingBoxes()
{
    for (const SBatch& batch : m_batches) {
        const video::CVertexStreams* streams =
            batch.MeshBuffer ? batch.MeshBuffer->getVertexStreams().get() : nullptr;
        // To be called after sort(), which sets StaticSegmentCount and puts the static segments
        // first.
        for (unsigned p = 0; p < batch.StaticSegmentCount; ++p) {
            SSegment& segment = *recordAt(batch.FirstSegment + p);
            // After sort() a static segment has its entry of m_staticBoxes; one that has lost its
            // box since, as through setSourceBuffer() with null, gets one of its own.
            if (!segment.Box) {
                segment.Box = newBox();
                segment.OwnsBox = 1;
            }
            // A static segment's box is the mesh's own: a static storage entry or an owned box.
            core::aabbox3d<float>& box = *const_cast<core::aabbox3d<float>*>(segment.Box);
            if (streams)
                streams->computeBoundingBox(segment.VertexStart, segment.VertexEnd, box);
            else
                box = core::aabbox3d<float>();
        }
    }
}

core::vector3d<float> CBatchMesh::getSegmentCenter(std::uint32_t segment) const
{
    const SSegment* s = getSegment(segment);
    if (!s) {
        os::logFailure("CBatchMesh::getSegmentCenter", "segment %u of %u does not exist", segment,
                       getSegmentCount());
        return core::vector3d<float>();
    }
    if (s->Box)
        return s->Box->getCenter();
    // Without a box the centre is computed from the vertices on each call and not stored. A batch
    // without streams gives the centre of a default box.
    const SBatch* batch = getBatch(m_segmentTable.Entries[segment].Batch);
    core::aabbox3d<float> box;
    if (batch && batch->MeshBuffer && batch->MeshBuffer->getVertexStreams())
        batch->MeshBuffer->getVertexStreams()->computeBoundingBox(s->VertexStart, s->VertexEnd,
                                                                  box);
    return box.getCenter();
}

// ---- Dynamic segments ----------------------------------------------------------------------

bool CBatchMesh::updateSegmentContent(
    std::uint32_t segment, const CMeshBuffer* source, std::uint32_t mode, bool notify,
    const boost::intrusive_ptr<video::CMaterial>& material,
    const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& map,
    video::IVideoDriver* driver)
{
    SSegment* s = getSegment(segment);
    if (!s)
        return os::logFailure("CBatchMesh::updateSegmentContent", "segment %u of %u does not exist",
                              segment, getSegmentCount());
    // Mode 0 bakes nothing: source and material are not looked at, the ranges stay, and only the
    // callback at the end is told.
    if (mode != 0) {
        SBatch* batch = getBatch(m_segmentTable.Entries[segment].Batch);
        if (!source || !source->getVertexStreams() || !material || !batch || !batch->MeshBuffer)
            return os::logFailure("CBatchMesh::updateSegmentContent",
                                  "segment %u needs a source buffer with streams, a material and "
                                  "a batch buffer",
                                  segment);
        const video::CPrimitiveStream& primitives = source->getPrimitiveStream();
        // An end before the start yields 2^32 vertices, more than a 16-bit reserve can take, so
        // the check below refuses it instead of working with a wrapped difference.
        const std::uint64_t vertices = primitives.VertexEnd >= primitives.VertexStart
                                           ? primitives.VertexEnd - primitives.VertexStart
                                           : 0x100000000ull;
        const unsigned primitiveCount = primitives.getPrimitiveCount();
        // The batch stores three indices per primitive, so 8 primitives need 24, however the
        // source lists them.
        const std::uint64_t indices = std::uint64_t(primitiveCount) * 3;
        // Tested against the reserved ends, so content may grow or shrink between updates: from
        // vertex 200 with a reserve up to 300, 100 vertices fit and 120 are refused.
        if (s->VertexStart + vertices > s->ReservedVertexEnd ||
            s->IndexStart + indices > s->ReservedIndexEnd)
            return os::logFailure("CBatchMesh::updateSegmentContent",
                                  "segment %u reserves %u vertices and %u indices; the source "
                                  "has %llu and %llu",
                                  segment, unsigned(s->ReservedVertexEnd - s->VertexStart),
                                  s->ReservedIndexEnd - s->IndexStart,
                                  static_cast<unsigned long long>(vertices),
                                  static_cast<unsigned long long>(indices));
        // The baker writes whole triangles, addressed by triangle number.
        if (s->IndexStart % 3 != 0 ||
            !batchHolds(*batch, s->ReservedVertexEnd, s->ReservedIndexEnd))
            return os::logFailure("CBatchMesh::updateSegmentContent",
                                  "segment %u: its reserved ranges do not fit batch %u", segment,
                                  m_segmentTable.Entries[segment].Batch);
        const std::uint8_t technique = material->getTechnique();
        const boost::intrusive_ptr<video::IBatchBaker> baker = bakerOf(*material, technique);
        if (!baker)
            return os::logFailure("CBatchMesh::updateSegmentContent",
                                  "the material of segment %u has no batch baker", segment);

        unsigned char defaultMap[video::EVA_COUNT];
        // The given map is used when it covers the first pass of this technique. Otherwise a
        // default map is made from the source's streams; defaultMap is declared outside the
        // expression because its bytes must last until the bake is done.
        const video::CMaterialVertexAttributeMap::MapPtr* sourceMap =
            map && technique < map->getMaterialRenderer()->getTechniqueCount() &&
                    map->getMaterialRenderer()->getTechnique(technique).PassCount > 0
                ? &map->get(technique, 0)
                : nullptr;
        const unsigned char* sourceBytes =
            sourceMap && *sourceMap
                ? (*sourceMap)->getBytes()
                : video::makeDefaultAttributeMap(source->getVertexStreams().get(), defaultMap);
        // Held in a local pointer so that its bytes stay valid during the bake.
        const boost::intrusive_ptr<video::CVertexAttributeMap> batchMap =
            baker->getVertexAttributeMap();
        // The target is given as a vertex number and a triangle number, so an index start of 300
        // is passed as triangle 100. Every refusal lies before this call, so a failed update has
        // changed nothing in the batch.
        baker->bake(source->getVertexStreams(), primitives, material.get(), technique, sourceBytes,
                    batch->MeshBuffer->getVertexStreams(), batch->MeshBuffer->getPrimitiveStream(),
                    batch->Material.get(), batchMap ? batchMap->getBytes() : nullptr, driver,
                    primitives.VertexStart, primitives.VertexEnd, 0, primitiveCount, s->VertexStart,
                    s->IndexStart / 3, mode);
        // Only the used ends change; the reserve remains for the next update. The check above
        // keeps the sum within the 16-bit reserved end, so the cast loses nothing.
        s->VertexEnd = static_cast<std::uint16_t>(s->VertexStart + vertices);
        s->IndexEnd = static_cast<std::uint32_t>(s->IndexStart + indices);
    }
    if (m_segmentUpdateCallback)
        (*m_segmentUpdateCallback)(this, segment, mode != 0, notify);
    return true;
}

void CBatchMesh::quantizeComponents(bool normalsTo16, bool positionsTo16,
                                    video::IVideoDriver* driver)
{
    for (SBatch& batch : m_batches) {
        bool allStatic = true;
        for (unsigned n = batch.FirstSegment; n < batch.EndSegment; ++n)
            allStatic = allStatic && !recordAt(n)->SourceBuffer;
        // One segment with a source buffer is enough to leave the batch's buffer alone, as
        // updateSegmentContent() can still bake into it. A batch without segments counts as
        // static.
        if (!allStatic || !batch.MeshBuffer)
            continue;
        boost::intrusive_ptr<CMeshBuffer> quantized =
            core::createQuantizedBuffer(batch.MeshBuffer.get(), normalsTo16, positionsTo16, driver);
        // When no quantized buffer could be made, the batch keeps the one it has.
        if (quantized)
            batch.MeshBuffer = std::move(quantized);
    }
}

void CBatchMesh::strip()
{
    // All three arrays may be reallocated, so pointers to batches and segments have to be fetched
    // again afterwards. m_staticBoxes is left out, as segments point into it.
    m_batches.shrink_to_fit();
    m_segmentTable.Entries.shrink_to_fit();
    m_segments.shrink_to_fit();
}

}  // namespace scene
}  // namespace talvek
