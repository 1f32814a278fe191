/*
 * Keeps a table with one header per batch and a shared list of segment pointers, and moves it
 * through three stages. postCompile sizes the table and the solid index cache; both must exist
 * before a frame can use them. onRegisterSceneNode then fills the lists with the segments that
 * pass culling and hands entries to the scene manager, and render decodes each entry's data to
 * draw it. Solid lists stay as gathered, while transparent lists are emptied after registration
 * and refilled in draw order. Tick stamps and counts in the headers decide when cached indices are
 * copied again.
 */
#include "talvek/scene/CBatchSceneNode.h"

#include <algorithm>
#include <cstring>

#include "talvek/TalvekAlloc.h"
#include "talvek/core/ProcessBufferHeap.h"
#include "talvek/io/IAttributes.h"
#include "talvek/os/Printer.h"
#include "talvek/os/Timer.h"
#include "talvek/scene/CBatchMesh.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/scene/ICameraSceneNode.h"
#include "talvek/scene/SViewFrustum.h"
#include "talvek/scene/detail/materialBlending.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/IVideoDriver.h"

namespace talvek {
namespace scene {

// The per-batch header of the visibility table.
struct CBatchSceneNode::SBatchVisibility {
    // Segments gathered this frame.
    std::uint32_t VisibleCount;
    // VisibleCount at the batch's last draw.
    std::uint32_t DrawnCount;
    // Timer tick of the batch's last registration.
    std::uint32_t RegistrationTick;
    // Non-zero when the cached index list must be rebuilt.
    std::uint32_t Dirty;
    // The batch's first slot in the segment list after the headers.
    std::uint32_t ListOffset;
};

// The per-solid-batch header of the visible index cache.
struct CBatchSceneNode::SCacheHeader {
    // Indices written by the last updateIndices into this batch's part of the block; it is 0 after
    // a new layout.
    std::uint32_t IndexCount;
    // The batch's full index count when the cache was laid out, passed to updateIndices as the
    // limit for writing.
    std::uint32_t Capacity;
    // In 16-bit units from the block's start.
    std::uint32_t Offset;
};

namespace {

constexpr std::uintptr_t SOLID_BATCHES_DATA = 0;
// The largest value that still names a solid batch; anything above it has bits in the high half
// and is read as a transparent segment.
constexpr std::uintptr_t LAST_SOLID_BATCH_DATA = 0xFFFF;
const video::SColor BOX_COLOR(0xFF00FF00u);

// Where the segment-pointer slots start after `batches` headers.
std::size_t slotsStart(std::uint32_t batches)
{
    // The 5 is the number of 32-bit fields in SBatchVisibility and must change with that struct,
    // or headers and slots overlap. The size is rounded up so the pointers are aligned: 3 batches
    // take 60 bytes, and with 8-byte pointers the slots start at 64.
    const std::size_t bytes = std::size_t(batches) * sizeof(std::uint32_t) * 5;
    return (bytes + alignof(void*) - 1) / alignof(void*) * alignof(void*);
}

// The box corner nearest along the plane normal must not lie outside the plane.
bool isInsidePlanes(const SViewFrustum& frustum, const core::aabbox3d<float>& box)
{
    // Plane normals point out of the frustum. With normal (1, 0, 0) and D -10, a box from X 8 to
    // 12 gives 8 - 10 = -2 and is kept, while one from 11 to 14 gives 1 and is rejected. The test
    // can keep a box that lies outside near a corner of the frustum, but does not drop one that
    // reaches inside.
    for (const core::plane3d<float>& plane : frustum.Planes) {
        const core::vector3d<float>& n = plane.Normal;
        const float x = n.X >= 0 ? box.MinEdge.X : box.MaxEdge.X;
        const float y = n.Y >= 0 ? box.MinEdge.Y : box.MaxEdge.Y;
        const float z = n.Z >= 0 ? box.MinEdge.Z : box.MaxEdge.Z;
        if (n.X * x + n.Y * y + n.Z * z + plane.D > 0)
            return false;
    }
    return true;
}

}  // namespace

CBatchSceneNode::CBatchSceneNode(int id)
    : CBatchSceneNode(id, boost::intrusive_ptr<CBatchMesh>(new (memory::EMH_DEFAULT) CBatchMesh()))
{
    // Only this constructor picks a culling mode for the node as a whole; the others leave what
    // the base class set.
    setAutomaticCulling(EAC_FRUSTUM_BOX);
}

CBatchSceneNode::CBatchSceneNode(int id, const boost::intrusive_ptr<CBatchMesh>& mesh)
    : IMeshSceneNode(id, core::vector3d<float>(0, 0, 0), core::quaternion(0, 0, 0, 1),
                     core::vector3d<float>(1, 1, 1)),
      m_mesh(mesh)
{
}

CBatchSceneNode::CBatchSceneNode(int id, const boost::intrusive_ptr<CBatchMesh>& mesh,
                                 CSceneManager* manager)
    : CBatchSceneNode(id, mesh)
{
    setSceneManager(manager);
}

CBatchSceneNode::CBatchSceneNode(int id, const boost::intrusive_ptr<CBatchMesh>& mesh,
                                 CSceneManager* manager, bool registerSolidBatchesOnce)
    : CBatchSceneNode(id, mesh, manager)
{
    m_registerSolidBatchesOnce = registerSolidBatchesOnce;
}

CBatchSceneNode::~CBatchSceneNode()
{
    // The table and the cache are raw blocks and need freeing by hand; the mesh and the draw index
    // buffer are released by their pointers.
    freeVisibilityTable();
    freeVisibleIndexCache();
}

void CBatchSceneNode::setup(bool flag, video::IVideoDriver* driver)
{
    if (!m_mesh)
        return;
    // The sort result is taken as the number of solid batches at the front of the mesh.
    // postCompile keeps this number as long as it does not exceed the batch count.
    m_solidBatchCount = static_cast<std::int32_t>(m_mesh->sort(driver));
    m_currentTransparentBatch = m_solidBatchCount;
    m_mesh->updateBoundingBox();
    m_mesh->initStaticSegmentBoundingBoxes();
    // With flag true the visibility table still describes the earlier batches, so the caller has
    // to run postCompile before the node is drawn.
    if (!flag)
        postCompile();
}

std::uint32_t CBatchSceneNode::batchCount() const
{
    // Gives 0 without a mesh, so callers that loop or compare against this count need no null
    // check of their own.
    return m_mesh ? m_mesh->getMeshBufferCount() : 0;
}

void CBatchSceneNode::postCompile()
{
    const std::uint32_t n = batchCount();
    // Counts only when the number is unknown (-1) or larger than the mesh. The count stops at the
    // first blending material, so it relies on solid batches coming before transparent ones.
    if (m_solidBatchCount < 0 || static_cast<std::uint32_t>(m_solidBatchCount) > n) {
        std::uint32_t solid = 0;
        while (solid < n && !detail::isBlending(m_mesh->getMaterial(solid).get()))
            ++solid;
        m_solidBatchCount = static_cast<std::int32_t>(solid);
        m_currentTransparentBatch = m_solidBatchCount;
    }

    freeVisibilityTable();
    std::size_t segments = 0;
    for (std::uint32_t b = 0; b < n; ++b)
        segments += m_mesh->getBatch(b)->getSegmentCount();
    if (n > 0) {
        // One block holds n headers and then one pointer slot per segment, so a batch's list has
        // room even when all its segments are visible.
        const std::size_t bytes = slotsStart(n) + segments * sizeof(const SSegment*);
        m_visibilityTable = static_cast<std::uint32_t*>(TalvekAlloc(bytes, memory::EMH_DEFAULT));
        // freeVisibilityTable has already set the counts to 0 and the pointer to null, so after a
        // failure onRegisterSceneNode and render return early.
        if (!m_visibilityTable) {
            os::logFailure("CBatchSceneNode::postCompile", "no room for %u batches", n);
            return;
        }
        m_visibilityBatchCount = n;
        m_visibilitySlotCount = static_cast<std::uint32_t>(segments);
        // Running sum of segment counts: batches with 4, 2 and 5 segments get list offsets 0, 4
        // and 6 in a list of 11 slots. slotCount gets the sizes back from the differences between
        // these offsets.
        std::uint32_t offset = 0;
        for (std::uint32_t b = 0; b < n; ++b) {
            *batchVisibility(b) = {0, 0, 0, 1, offset};
            offset += m_mesh->getBatch(b)->getSegmentCount();
        }
    }

    // The largest index count on each side of the solid boundary sizes the scratch memory, so one
    // allocation size fits whichever batch is drawn.
    m_maxSolidIndexCount = 0;
    m_maxTransparentIndexCount = 0;
    for (std::uint32_t b = 0; b < n; ++b) {
        const boost::intrusive_ptr<CMeshBuffer> buffer = m_mesh->getMeshBuffer(b);
        const std::uint32_t count = buffer ? buffer->getPrimitiveStream().IndexCount : 0;
        std::uint32_t& max = b < static_cast<std::uint32_t>(m_solidBatchCount)
                                 ? m_maxSolidIndexCount
                                 : m_maxTransparentIndexCount;
        max = std::max(max, count);
    }
    // Comes last because the layout depends on the final m_solidBatchCount, and marking batches
    // dirty needs the new table.
    invalidateVisibleIndexCache(ALL_BATCHES);
}

bool CBatchSceneNode::save(io::IWriteFile* file) const
{
    (void)file;
    return true;
}

bool CBatchSceneNode::load(io::IReadFile* file, video::IVideoDriver* driver,
                           io::IFileSystem* fileSystem)
{
    (void)file;
    (void)driver;
    (void)fileSystem;
    if (!m_mesh)
        m_mesh = boost::intrusive_ptr<CBatchMesh>(new (memory::EMH_DEFAULT) CBatchMesh());
    // If the mesh has no batches, the table stays null and the node registers and draws nothing
    // until a later postCompile finds some.
    postCompile();
    return true;
}

bool CBatchSceneNode::isSegmentVisible(const SSegment& segment) const
{
    return segment.Visible != 0;
}

void CBatchSceneNode::setMesh(const boost::intrusive_ptr<IMesh>& mesh)
{
    (void)mesh;
}

boost::intrusive_ptr<IMesh> CBatchSceneNode::getMesh() const
{
    return m_mesh;
}

// ---- Visibility table and cache ----------------------------------------------------------

CBatchSceneNode::SBatchVisibility* CBatchSceneNode::batchVisibility(std::uint32_t batch) const
{
    // There is no range check: the table must exist and batch must be below
    // m_visibilityBatchCount. Callers bound their batch numbers by that count first.
    return reinterpret_cast<SBatchVisibility*>(m_visibilityTable) + batch;
}

const SSegment** CBatchSceneNode::segmentList(const SBatchVisibility& header) const
{
    // Uses the batch count stored with the table, not the mesh's current one, because the slots
    // were placed after that many headers.
    auto* slots = reinterpret_cast<const SSegment**>(
        reinterpret_cast<unsigned char*>(m_visibilityTable) + slotsStart(m_visibilityBatchCount));
    return slots + header.ListOffset;
}

std::uint32_t CBatchSceneNode::slotCount(std::uint32_t batch) const
{
    // A batch's slots end where the next batch's begin, and the last batch ends at the total. With
    // offsets 0, 4, 6 and 11 slots, batch 1 has 6 - 4 = 2 and batch 2 has 11 - 6 = 5.
    const std::uint32_t end = batch + 1 < m_visibilityBatchCount
                                  ? batchVisibility(batch + 1)->ListOffset
                                  : m_visibilitySlotCount;
    return end - batchVisibility(batch)->ListOffset;
}

void CBatchSceneNode::freeVisibilityTable()
{
    TalvekFree(m_visibilityTable);
    m_visibilityTable = nullptr;
    // The counts must drop to 0 with the pointer, since the bounds checks elsewhere use them to
    // keep away from the table.
    m_visibilityBatchCount = 0;
    m_visibilitySlotCount = 0;
}

void CBatchSceneNode::freeVisibleIndexCache()
{
    TalvekFree(m_visibleIndexCache);
    m_visibleIndexCache = nullptr;
}

void CBatchSceneNode::setVisibleIndexCache(bool on)
{
    if (on == m_hasVisibleIndexCache)
        return;
    // Has to be set before the call below, because invalidateVisibleIndexCache returns at once
    // while the flag is off.
    m_hasVisibleIndexCache = on;
    if (!on)
        freeVisibleIndexCache();
    else if (batchCount() > 0)
        invalidateVisibleIndexCache(ALL_BATCHES);
}

void CBatchSceneNode::invalidateVisibleIndexCache(std::uint32_t batch)
{
    if (!m_hasVisibleIndexCache)
        return;
    if (batch != ALL_BATCHES) {
        if (batch < m_visibilityBatchCount)
            batchVisibility(batch)->Dirty = 1;
        return;
    }
    freeVisibleIndexCache();
    // Turns an unknown count of -1 into 0 and limits the rest to the batches the mesh has now.
    const std::uint32_t solid =
        std::min<std::uint32_t>(std::max<std::int32_t>(m_solidBatchCount, 0), batchCount());
    if (solid == 0)
        return;
    std::size_t indices = 0;
    for (std::uint32_t b = 0; b < solid; ++b) {
        const boost::intrusive_ptr<CMeshBuffer> buffer = m_mesh->getMeshBuffer(b);
        indices += buffer ? buffer->getPrimitiveStream().IndexCount : 0;
    }
    // Three 32-bit words per SCacheHeader; this factor must follow the struct's fields.
    const std::size_t headerWords = std::size_t(solid) * 3;
    // Offsets are kept in 16-bit units of 32 bits.
    if (headerWords * 2 + indices > 0xFFFFFFFFu) {
        os::logFailure("CBatchSceneNode::invalidateVisibleIndexCache", "%zu indices are too many",
                       indices);
        return;
    }
    m_visibleIndexCache = static_cast<std::uint32_t*>(
        TalvekAlloc(headerWords * sizeof(std::uint32_t) + indices * sizeof(std::uint16_t),
                    memory::EMH_DEFAULT));
    // A failure leaves the flag on but the pointer null, and renderSolidBatch then copies into
    // scratch memory at each draw.
    if (!m_visibleIndexCache) {
        os::logFailure("CBatchSceneNode::invalidateVisibleIndexCache", "no room for %zu indices",
                       indices);
        return;
    }
    auto* headers = reinterpret_cast<SCacheHeader*>(m_visibleIndexCache);
    // The headers come first, at two 16-bit units per word. For two solid batches of 300 and 120
    // indices there are 6 header words, so the offsets are 12 and 312 and the block takes 24 + 840
    // = 864 bytes.
    std::uint32_t offset = static_cast<std::uint32_t>(headerWords * 2);
    for (std::uint32_t b = 0; b < solid; ++b) {
        const boost::intrusive_ptr<CMeshBuffer> buffer = m_mesh->getMeshBuffer(b);
        const std::uint32_t capacity = buffer ? buffer->getPrimitiveStream().IndexCount : 0;
        headers[b] = {0, capacity, offset};
        offset += capacity;
        // The new block holds no indices yet, so each batch has to copy its own at its next draw.
        if (b < m_visibilityBatchCount)
            batchVisibility(b)->Dirty = 1;
    }
}

// ---- Registration ------------------------------------------------------------------------

void CBatchSceneNode::gatherSegment(SBatchVisibility& header, SSegment& segment)
{
    const std::uint32_t tick = os::Timer::TickCount;
    if (segment.LastVisibleTick == tick || !isSegmentVisible(segment))
        return;
    // RegistrationTick still holds the batch's previous registration here, so a different stamp
    // means the segment was not in the list then. Going from A, B to B, C keeps the count at 2,
    // but C has an older stamp and marks the batch dirty. The test must come before the stamp is
    // overwritten below.
    if (segment.LastVisibleTick != header.RegistrationTick)
        header.Dirty = 1;
    segment.LastVisibleTick = tick;
    segmentList(header)[header.VisibleCount++] = &segment;
}

template <class Test> void CBatchSceneNode::gatherSegments(std::uint32_t batch, const Test& test)
{
    // Segments are appended in mesh order, which is also the order in which a solid batch's
    // indices are copied and drawn. The test is called only for segments that have a box.
    SBatchVisibility& header = *batchVisibility(batch);
    const SBatch& record = *m_mesh->getBatch(batch);
    // Segments added after postCompile have no slot.
    const std::uint32_t end =
        std::min<std::uint32_t>(record.EndSegment, record.FirstSegment + slotCount(batch));
    for (std::uint32_t s = record.FirstSegment; s < end; ++s) {
        SSegment& segment = *m_mesh->getSegment(s);
        // A segment without a box cannot be culled.
        if (!segment.Box || test(*segment.Box))
            gatherSegment(header, segment);
    }
}

void CBatchSceneNode::gatherBatch(std::uint32_t batch, E_CULLING_TYPE mode,
                                  const SViewFrustum* frustum)
{
    // Neither of these modes tests boxes, so the frustum may be null here; the box modes below
    // read it without a check.
    if (mode == EAC_OFF || mode == 4) {
        // Without the cache a solid batch draws its whole index range: nothing to gather.
        if (m_drawWholeSolidBatches && batch < static_cast<std::uint32_t>(m_solidBatchCount))
            batchVisibility(batch)->VisibleCount = m_mesh->getBatch(batch)->getSegmentCount();
        else
            gatherSegments(batch, [](const core::aabbox3d<float>&) { return true; });
        return;
    }
    switch (mode) {
    case EAC_BOX:
        // Compares with the box around the frustum, which is coarser than the plane tests and can
        // keep segments that those would drop.
        gatherSegments(batch, [frustum](const core::aabbox3d<float>& box) {
            return box.intersectsWithBox(frustum->BoundingBox);
        });
        break;
    case EAC_FRUSTUM_BOX:
        gatherSegments(batch, [frustum](const core::aabbox3d<float>& box) {
            return isInsidePlanes(*frustum, box);
        });
        break;
    case EAC_FRUSTUM_BOX_3:
        gatherSegments(batch, [frustum](const core::aabbox3d<float>& box) {
            return frustum->intersectsWithoutBoxTest3(box);
        });
        break;
    // Any other mode gathers nothing: VisibleCount stays at the 0 set by onRegisterSceneNode, and
    // the batch gets no entry.
    default:
        break;
    }
}

bool CBatchSceneNode::onRegisterSceneNode()
{
    CSceneManager* manager = getSceneManager();
    if (!isVisible() || !manager || !m_visibilityTable)
        return true;
    // The mesh may have lost batches since postCompile.
    const std::uint32_t n = std::min(m_visibilityBatchCount, batchCount());
    // Cleared before the culling test, so a culled node is left with empty lists and not with
    // those of an earlier frame.
    for (std::uint32_t b = 0; b < n; ++b)
        batchVisibility(b)->VisibleCount = 0;
    if (manager->isCulled(this))
        return true;
    // The manager's culling is off while this node adds its entries and goes back on at the end.
    // Nothing between the two switches returns, and a new early exit there would leave culling off
    // for other nodes. When the manager does not cull, the segment mode is overridden too.
    const bool culling = manager->isCullingEnabled();
    E_CULLING_TYPE mode = culling ? m_segmentCulling : EAC_OFF;
    if (culling)
        manager->setCullingEnabled(false);
    const ICameraSceneNode* camera = manager->getActiveCamera();
    const SViewFrustum* frustum = camera ? camera->getViewFrustum() : nullptr;
    // Nothing culls without a frustum.
    if (!frustum && (mode == EAC_BOX || mode == EAC_FRUSTUM_BOX || mode == EAC_FRUSTUM_BOX_3))
        mode = EAC_OFF;
    // Must be set before the loop below, since gatherBatch reads it. renderSolidBatch reads it
    // again later, so gathering and drawing agree even if the cache is switched in between.
    m_drawWholeSolidBatches = (mode == EAC_OFF || mode == 4) && !m_hasVisibleIndexCache;
    for (std::uint32_t b = 0; b < n; ++b)
        gatherBatch(b, mode, frustum);

    const std::uint32_t tick = os::Timer::TickCount;
    const std::uint32_t solid =
        std::min<std::uint32_t>(std::max<std::int32_t>(m_solidBatchCount, 0), n);
    // A single entry with data 0 stands for all solid batches; render then walks them itself and
    // skips the empty ones. A batch with nothing visible keeps its old RegistrationTick and
    // DrawnCount, so if the same segments come back its cached indices still fit.
    if (m_registerSolidBatchesOnce) {
        std::uint32_t sum = 0;
        for (std::uint32_t b = 0; b < solid; ++b) {
            SBatchVisibility& header = *batchVisibility(b);
            if (header.VisibleCount == 0)
                continue;
            sum += header.VisibleCount;
            header.RegistrationTick = tick;
            // Catches segments that only left, which gatherSegment cannot notice. Going from A, B,
            // C to A, B brings nothing new, but 2 differs from the 3 drawn last.
            if (header.VisibleCount != header.DrawnCount)
                header.Dirty = 1;
        }
        if (sum != 0)
            manager->registerNodeForRendering(this, nullptr,
                                              reinterpret_cast<void*>(SOLID_BATCHES_DATA),
                                              ESNRP_AUTOMATIC, nullptr, 0x7FFFFFFF);
    } else {
        // Each batch with visible segments gets its own entry and material. Its number is passed
        // plus one, because 0 already means all solid batches.
        for (std::uint32_t b = 0; b < solid; ++b) {
            SBatchVisibility& header = *batchVisibility(b);
            // Render data names solid batches below 65,535 only.
            if (header.VisibleCount != 0 && b < LAST_SOLID_BATCH_DATA)
                manager->registerNodeForRendering(this, m_mesh->getMaterial(b),
                                                  reinterpret_cast<void*>(std::uintptr_t(b) + 1),
                                                  ESNRP_SOLID, nullptr, 0x7FFFFFFF);
            header.RegistrationTick = tick;
            if (header.VisibleCount != header.DrawnCount)
                header.Dirty = 1;
        }
    }

    // Transparent segments are registered one by one so that each has its own centre and layer.
    // Batch 7 with position 2 becomes 7 | 3 << 16 = 196615, and render gets 7 and 3 - 1 = 2 back
    // from it. The added one lifts even position 0 above the solid range.
    for (std::uint32_t b = solid; b < n; ++b) {
        SBatchVisibility& header = *batchVisibility(b);
        const boost::intrusive_ptr<video::CMaterial> material = m_mesh->getMaterial(b);
        const std::uint32_t first = m_mesh->getBatch(b)->FirstSegment;
        const SSegment* const* list = segmentList(header);
        // Render data holds the batch in 16 bits.
        for (std::uint32_t i = 0; b <= 0xFFFF && i < header.VisibleCount; ++i) {
            const SSegment& segment = *list[i];
            const std::uint32_t position = segment.Number - first;
            const core::vector3d<float> centre = m_mesh->getSegmentCenter(segment.Number);
            manager->registerNodeForRendering(
                this, material, reinterpret_cast<void*>(std::uintptr_t(b | (position + 1) << 16)),
                ESNRP_TRANSPARENT, &centre, segment.RenderingLayer);
        }
        // The gathered list has served its purpose once the entries exist. It must be empty now,
        // because renderTransparentSegment takes a count of 0 as the start of a new run and fills
        // the list again in draw order.
        header.VisibleCount = 0;
        header.RegistrationTick = tick;
    }

    if (culling)
        manager->setCullingEnabled(true);
    return true;
}

// ---- Rendering ---------------------------------------------------------------------------

void CBatchSceneNode::render(void* renderData)
{
    CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager ? manager->getRenderDriver() : nullptr;
    if (!driver || !m_visibilityTable)
        return;
    driver->setTransform(video::ETS_WORLD, getAbsoluteTransformation());
    // Batching is off while this node draws and is switched back on only if it was on before; the
    // branches below must not return past that.
    const bool batching = driver->getOption(video::EDO_BATCHING);
    if (batching)
        driver->setOption(video::EDO_BATCHING, false);
    const std::uintptr_t data = reinterpret_cast<std::uintptr_t>(renderData);
    const std::uint32_t n = std::min(m_visibilityBatchCount, batchCount());
    const std::uint32_t solid =
        std::min<std::uint32_t>(std::max<std::int32_t>(m_solidBatchCount, 0), n);
    if (data == SOLID_BATCHES_DATA) {
        for (std::uint32_t b = 0; b < solid; ++b)
            renderSolidBatch(driver, b);
    } else if (data <= LAST_SOLID_BATCH_DATA) {
        // The mesh may have changed since registration, so the batch number is checked against the
        // current solid count.
        if (data - 1 < solid)
            renderSolidBatch(driver, static_cast<std::uint32_t>(data - 1));
    } else {
        const std::uint32_t batch = static_cast<std::uint32_t>(data & 0xFFFF);
        // A high half of 0 would wrap to 0xFFFFFFFF, which renderTransparentSegment rejects as out
        // of range.
        const std::uint32_t position = static_cast<std::uint32_t>((data >> 16) & 0xFFFF) - 1;
        if (batch >= solid && batch < n)
            renderTransparentSegment(driver, batch, position);
    }
    if (batching)
        driver->setOption(video::EDO_BATCHING, true);
}

std::uint32_t CBatchSceneNode::updateIndices(std::uint32_t batch, std::uint16_t* target,
                                             std::uint32_t capacity,
                                             const video::IBuffer& source) const
{
    const SBatchVisibility& header = *batchVisibility(batch);
    const SSegment* const* list = segmentList(header);
    const auto* indices = static_cast<const std::uint16_t*>(source.map(video::EBRMA_CLIENT));
    if (!indices)
        return 0;
    const std::uint32_t available = source.getSize() / sizeof(std::uint16_t);
    std::uint32_t count = 0;
    for (std::uint32_t i = 0; i < header.VisibleCount; ++i) {
        // Start and end are limited to the source and to the room left in the target. With 100
        // indices available, a segment from 90 to 120 copies 10; if only 3 more fit, it copies 3.
        // An end before the start copies nothing.
        const std::uint32_t start = std::min(list[i]->IndexStart, available);
        const std::uint32_t end =
            std::min({std::max(list[i]->IndexEnd, start), available, start + (capacity - count)});
        // Index values are copied unchanged, since the draw still uses the batch's own vertex
        // streams.
        std::memcpy(target + count, indices + start, (end - start) * sizeof(std::uint16_t));
        count += end - start;
    }
    source.unmap();
    return count;
}

void CBatchSceneNode::drawBatch(video::IVideoDriver* driver, std::uint32_t batch,
                                const video::CPrimitiveStream& primitives)
{
    const boost::intrusive_ptr<CMeshBuffer> buffer = m_mesh->getMeshBuffer(batch);
    if (!buffer || primitives.IndexCount == 0)
        return;
    driver->setMaterial(m_mesh->getMaterial(batch), m_mesh->getMaterialVertexAttributeMap(batch));
    driver->draw(buffer->getVertexStreams(), primitives, buffer->getDriverBindingSlot(),
                 buffer.get());
}

void CBatchSceneNode::drawIndices(video::IVideoDriver* driver, std::uint32_t batch,
                                  const video::CPrimitiveStream& own, std::uint16_t* indices,
                                  std::uint32_t count)
{
    if (count == 0)
        return;
    // The buffer object is kept between draws and made anew only for another driver, or after an
    // earlier creation failed.
    if (!m_drawIndices || m_drawIndicesDriver != driver) {
        m_drawIndices =
            driver->createBuffer(video::EBT_INDEX, video::EBU_CLIENT, 0, nullptr, false);
        m_drawIndicesDriver = driver;
        if (!m_drawIndices)
            return;
    }
    m_drawIndices->reset(count * sizeof(std::uint16_t), indices, false);
    video::CPrimitiveStream primitives = own;
    primitives.IndexBuffer = m_drawIndices;
    // The gathered indices begin at the front of the memory, so the offset of the batch's own
    // stream no longer applies.
    primitives.Offset = 0;
    primitives.IndexCount = count;
    drawBatch(driver, batch, primitives);
    // Detaches the buffer from the caller's memory, because scratch memory is released as soon as
    // this method returns.
    m_drawIndices->reset(0, nullptr, false);
}

void CBatchSceneNode::renderSolidBatch(video::IVideoDriver* driver, std::uint32_t batch)
{
    SBatchVisibility& header = *batchVisibility(batch);
    if (header.VisibleCount == 0)
        return;
    const boost::intrusive_ptr<CMeshBuffer> buffer = m_mesh->getMeshBuffer(batch);
    const video::CPrimitiveStream* own = buffer ? &buffer->getPrimitiveStream() : nullptr;
    if (m_drawWholeSolidBatches) {
        if (own)
            drawBatch(driver, batch, *own);
    } else if (own && own->IndexBuffer && own->IndexType == video::EIT_16BIT) {
        if (m_visibleIndexCache) {
            SCacheHeader& cache = reinterpret_cast<SCacheHeader*>(m_visibleIndexCache)[batch];
            std::uint16_t* storage =
                reinterpret_cast<std::uint16_t*>(m_visibleIndexCache) + cache.Offset;
            // The copy is skipped while the set of visible segments is the same as at the last
            // copy; the stored indices are then drawn again as they are.
            if (header.Dirty) {
                cache.IndexCount = updateIndices(batch, storage, cache.Capacity, *own->IndexBuffer);
                header.Dirty = 0;
            }
            drawIndices(driver, batch, *own, storage, cache.IndexCount);
        } else if (auto* scratch = static_cast<std::uint16_t*>(core::allocProcessBuffer(
                       static_cast<int>(m_maxSolidIndexCount * sizeof(std::uint16_t))))) {
            // Reached when the cache is off or could not be allocated. The indices are gathered
            // anew at each draw, and the scratch memory must stay held until drawIndices has
            // returned.
            const std::uint32_t count =
                updateIndices(batch, scratch, m_maxSolidIndexCount, *own->IndexBuffer);
            drawIndices(driver, batch, *own, scratch, count);
            core::releaseProcessBuffer(scratch);
        }
    }
    // The next registration compares its count with this one to find out whether segments have
    // left the batch.
    header.DrawnCount = header.VisibleCount;
}

void CBatchSceneNode::renderTransparentSegment(video::IVideoDriver* driver, std::uint32_t batch,
                                               std::uint32_t position)
{
    const SBatch& record = *m_mesh->getBatch(batch);
    if (position >= std::min(record.getSegmentCount(), slotCount(batch)))
        return;
    SBatchVisibility& header = *batchVisibility(batch);
    // An empty list means this batch starts a new run, so the run of the previous batch is drawn
    // first. For segments arriving as A1, A2, B1, A3, the draws are A1 with A2, then B1, then A3:
    // neighbours from one batch share a draw and the manager's order is kept.
    if (header.VisibleCount == 0) {
        flushTransparentBatch(driver);
        m_currentTransparentBatch = static_cast<std::int32_t>(batch);
    }
    // A render entry handed over twice must not run past the batch's slots.
    if (header.VisibleCount < slotCount(batch)) {
        SSegment& segment = *m_mesh->getSegment(record.FirstSegment + position);
        if (header.RegistrationTick != segment.LastVisibleTick)
            header.Dirty = 1;
        segment.LastVisibleTick = os::Timer::TickCount;
        segmentList(header)[header.VisibleCount++] = &segment;
    }
    const CSceneManager* manager = getSceneManager();
    // When another node comes next, or none, the pending run is drawn now so that it neither falls
    // behind that node nor stays undrawn.
    if (manager->getNextRenderedNode(nullptr, nullptr) != this)
        flushTransparentBatch(driver);
}

void CBatchSceneNode::flushTransparentBatch(video::IVideoDriver* driver)
{
    // The current batch may be -1, or equal to the batch count when setup found only solid
    // batches; neither names a header.
    if (m_currentTransparentBatch < 0 || static_cast<std::uint32_t>(m_currentTransparentBatch) >=
                                             std::min(m_visibilityBatchCount, batchCount()))
        return;
    const std::uint32_t batch = static_cast<std::uint32_t>(m_currentTransparentBatch);
    SBatchVisibility& header = *batchVisibility(batch);
    if (header.VisibleCount == 0)
        return;
    const boost::intrusive_ptr<CMeshBuffer> buffer = m_mesh->getMeshBuffer(batch);
    const video::CPrimitiveStream* own = buffer ? &buffer->getPrimitiveStream() : nullptr;
    if (own && own->IndexBuffer && own->IndexType == video::EIT_16BIT) {
        // A single segment needs no copy, as it is already one continuous range in the batch's own
        // index buffer. Indices 300 to 360 give a byte offset of 600 and a count of 60, with both
        // ends limited to the buffer.
        if (header.VisibleCount == 1) {
            const SSegment& segment = *segmentList(header)[0];
            const std::uint32_t available = own->IndexBuffer->getSize() / sizeof(std::uint16_t);
            const std::uint32_t start = std::min(segment.IndexStart, available);
            video::CPrimitiveStream primitives = *own;
            primitives.Offset = start * sizeof(std::uint16_t);
            primitives.IndexCount = std::min(std::max(segment.IndexEnd, start), available) - start;
            drawBatch(driver, batch, primitives);
        } else if (auto* scratch = static_cast<std::uint16_t*>(core::allocProcessBuffer(
                       static_cast<int>(m_maxTransparentIndexCount * sizeof(std::uint16_t))))) {
            const std::uint32_t count =
                updateIndices(batch, scratch, m_maxTransparentIndexCount, *own->IndexBuffer);
            drawIndices(driver, batch, *own, scratch, count);
            core::releaseProcessBuffer(scratch);
        }
    }
    // Emptied even when nothing could be drawn, so the next segment of this batch starts a new
    // run.
    header.VisibleCount = 0;
}

void CBatchSceneNode::renderBatchBBoxes(video::IVideoDriver* driver, std::uint32_t batch)
{
    // Without a table the stored count is 0, so this check also keeps batchVisibility from using a
    // null table.
    if (!driver || batch >= std::min(m_visibilityBatchCount, batchCount()))
        return;
    video::CMaterialRendererManager* renderers = driver->getMaterialRendererManager();
    if (renderers)
        driver->setMaterial(renderers->createMaterialInstance(0));
    const SBatchVisibility& header = *batchVisibility(batch);
    const SSegment* const* list = segmentList(header);
    for (std::uint32_t i = 0; i < header.VisibleCount; ++i)
        if (list[i]->Box)
            driver->draw3DBox(*list[i]->Box, BOX_COLOR);
}

// ---- Attributes, box, materials ----------------------------------------------------------

void CBatchSceneNode::serializeAttributes(io::IAttributes* out,
                                          io::SAttributeReadWriteOptions* options) const
{
    ISceneNode::serializeAttributes(out, options);
    if (!out)
        return;
    writeCulling(*out, "SegmentAutomaticCulling", m_segmentCulling);
    out->addInt("Max index count (solid)", static_cast<int>(m_maxSolidIndexCount));
    out->addInt("Max index count (transparent)", static_cast<int>(m_maxTransparentIndexCount));
    out->addInt("Solid batch count", m_solidBatchCount);
    out->addBool("RegisterSolidBatchesOnce", m_registerSolidBatchesOnce);
    out->addBool("HasVisibleIndexCache", m_hasVisibleIndexCache);
}

void CBatchSceneNode::deserializeAttributes(io::IAttributes* in,
                                            io::SAttributeReadWriteOptions* options)
{
    ISceneNode::deserializeAttributes(in, options);
    if (!in)
        return;
    readCulling(*in, "SegmentAutomaticCulling", m_segmentCulling);
    // An attribute that is absent leaves the current setting as it is.
    if (in->existsAttribute("RegisterSolidBatchesOnce"))
        m_registerSolidBatchesOnce = in->getBool("RegisterSolidBatchesOnce");
    // Goes through the setter so that the cache is built or freed together with the flag.
    if (in->existsAttribute("HasVisibleIndexCache"))
        setVisibleIndexCache(in->getBool("HasVisibleIndexCache"));
}

const core::aabbox3d<float>& CBatchSceneNode::getBoundingBox() const
{
    // Static because the method returns a reference, which has to stay valid when there is no mesh
    // to supply a box.
    static const core::aabbox3d<float> EMPTY{-1, -1, -1, 1, 1, 1};
    return m_mesh ? m_mesh->getBoundingBox() : EMPTY;
}

const core::aabbox3d<float>& CBatchSceneNode::getTransformedBoundingBox() const
{
    return getBoundingBox();
}

boost::intrusive_ptr<video::CMaterial> CBatchSceneNode::getMaterial(unsigned i) const
{
    return i < batchCount() ? m_mesh->getMaterial(i) : nullptr;
}

unsigned CBatchSceneNode::getMaterialCount() const
{
    return batchCount();
}

}  // namespace scene
}  // namespace talvek
