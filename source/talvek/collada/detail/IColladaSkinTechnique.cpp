/*
 * Gives the skinning techniques their shared work: finding joints, composing palette matrices,
 * bounding the skin and building proxy mesh buffers. Joint lookups fill the shared cache with
 * pointers to the nodes' world matrices, and both the palette entries and the box read through
 * those pointers. preparePtrCache must therefore run before paletteEntry, which does no lookup of
 * its own. The influence buffer is kept by the resource file under the skin's address, so proxies
 * of the same skin can share it.
 */
#include "talvek/collada/detail/IColladaSkinTechnique.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "talvek/TalvekAlloc.h"
#include "talvek/collada/CResFile.h"
#include "talvek/os/Printer.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/scene/ISceneNode.h"
#include "talvek/video/IBuffer.h"
#include "talvek/video/IVideoDriver.h"

namespace talvek {
namespace collada {
namespace detail {

namespace {

// The two attributes a proxy takes from the skin's influence records instead of from its source's
// streams.
constexpr unsigned SKIN_STREAMS = 1u << video::EVA_SKIN_WEIGHTS | 1u << video::EVA_SKIN_INDICES;

core::CMatrix4<float> matrixOf(const SMatrix& record)
{
    core::CMatrix4<float> matrix(core::EM4CONST_NOTHING);
    std::memcpy(matrix.pointer(), record.M, sizeof record.M);
    return matrix;
}

}  // namespace

unsigned IColladaSkinTechnique::getVertexCount(const scene::CMeshBuffer& source)
{
    // With 100 vertices in the streams and a primitive range ending at 120, the result is 120;
    // without streams it is the range's end alone.
    const video::CVertexStreams* streams = source.getVertexStreams().get();
    const unsigned count = streams ? streams->getVertexCount() : 0;
    const unsigned end = source.getPrimitiveStream().VertexEnd;
    return end > count ? end : count;
}

void IColladaSkinTechnique::preparePtrCache()
{
    if (!(m_cache.Flags & SSkinCache::EF_JOINTS_STALE))
        return;
    const std::uint32_t count = m_skin.JointCount;
    const res::String* joints = m_skin.Joints.get(count);
    // Every slot starts out null, so a joint that is not found stays null and keeps its index;
    // paletteEntry and the box test for that.
    m_cache.JointWorldMatrices.assign(joints ? count : 0, nullptr);
    for (std::uint32_t j = 0; joints && j < count; ++j) {
        const char* scopeId = joints[j].c_str();
        const scene::ISceneNode* node =
            m_node && scopeId ? m_node->getSceneNodeFromScopeID(scopeId) : nullptr;
        // The address of the node's own matrix is kept, not a copy, so a joint that moves needs no
        // new lookup. The pointer holds only as long as the node does, and EF_JOINTS_STALE must be
        // set when the joints change.
        if (node)
            m_cache.JointWorldMatrices[j] = &node->getAbsoluteTransformation();
        else
            os::logFailure("IColladaSkinTechnique", "joint %s of the skin is not in the scene",
                           scopeId ? scopeId : "(null)");
    }
    // Cleared even when some joints were missing, so a missing joint is logged once per lookup and
    // not on each call.
    m_cache.Flags &= ~static_cast<std::uint32_t>(SSkinCache::EF_JOINTS_STALE);
}

core::CMatrix4<float> IColladaSkinTechnique::paletteEntry(unsigned joint) const
{
    const SMatrix* inverseBinds = m_skin.InverseBindMatrices.get(m_skin.InverseBindMatrixCount);
    const core::CMatrix4<float>* world =
        joint < m_cache.JointWorldMatrices.size() ? m_cache.JointWorldMatrices[joint] : nullptr;
    // A joint not in the scene moves nothing.
    if (!world || !inverseBinds || joint >= m_skin.InverseBindMatrixCount)
        return core::CMatrix4<float>();
    // The bind shape is applied first, then the inverse bind matrix, then the joint's world
    // matrix, so the product is built from the right. mult34 writes to a separate output, which is
    // why these matrices can start uninitialised.
    core::CMatrix4<float> bindPose(core::EM4CONST_NOTHING);
    matrixOf(inverseBinds[joint]).mult34(matrixOf(m_skin.BindShapeMatrix), bindPose);
    core::CMatrix4<float> entry(core::EM4CONST_NOTHING);
    world->mult34(bindPose, entry);
    return entry;
}

void IColladaSkinTechnique::getWeightMask(float mask[4]) const
{
    // A skin with 2 influences gives 1, 1, 0, 0, which cancels the weight components its records
    // do not hold.
    for (unsigned k = 0; k < 4; ++k)
        mask[k] = m_skin.MaxInfluences > k ? 1.0f : 0.0f;
}

void IColladaSkinTechnique::useInfluenceBufferOnGPU()
{
    CResFile* file = m_database.getResFile().get();
    const boost::intrusive_ptr<video::IBuffer> buffer =
        file ? file->getInfluenceBuffer(&m_skin) : nullptr;
    // A buffer that holds driver storage lets it go first; one with client data is uploaded on
    // its next use.
    if (buffer && buffer->getUsage() != video::EBU_STATIC)
        buffer->setUsage(video::EBU_STATIC);
}

core::aabbox3d<float> IColladaSkinTechnique::computeBoundingBox()
{
    preparePtrCache();
    // Starts inverted, so that the first point added sets both edges. When no joint adds a point,
    // the inverted box is what the caller gets.
    core::aabbox3d<float> box(FLT_MAX, FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX);
    const auto& joints = m_cache.JointWorldMatrices;
    const SJointBox* boxes =
        m_skin.JointBoxCount ? m_skin.JointBoxes.get(m_skin.JointBoxCount) : nullptr;
    for (std::size_t j = 0; j < joints.size(); ++j) {
        if (!joints[j])
            continue;
        // Without joint boxes only the joints' positions count, so the box does not include the
        // skin's thickness around them.
        if (!boxes) {
            box.addInternalPoint(joints[j]->getTranslation());
            continue;
        }
        // The skin may have fewer boxes than joints: with 6 boxes, joints 6 and up add nothing.
        if (j >= m_skin.JointBoxCount)
            continue;
        const SJointBox& local = boxes[j];
        core::aabbox3d<float> moved(local.Min[0], local.Min[1], local.Min[2], local.Max[0],
                                    local.Max[1], local.Max[2]);
        joints[j]->transformBox(moved);
        box.addInternalPoint(moved.MinEdge);
        box.addInternalPoint(moved.MaxEdge);
    }
    return box;
}

boost::intrusive_ptr<scene::CMeshBuffer>
IColladaSkinTechnique::initProxyBuffer(scene::CMeshBuffer* source, SSkinBuffer& buffer,
                                       video::IVideoDriver* driver)
{
    // A proxy is built once per SSkinBuffer; later calls return it whatever source they pass.
    if (buffer.Proxy || !source || !source->getVertexStreams())
        return buffer.Proxy;
    const video::CVertexStreams& from = *source->getVertexStreams();
    // COLOR0 is requested even when the source has none, next to the source's own attributes and
    // the two skin streams.
    const unsigned mask = from.getAttributeMask() | 1u << video::EVA_COLOR0 | SKIN_STREAMS;
    boost::intrusive_ptr<video::CVertexStreams> streams =
        video::CVertexStreams::allocate(from.getTexCoordSetCount(), mask);
    if (!streams)
        return nullptr;
    // The false makes the pointer adopt the new object's reference instead of adding one.
    boost::intrusive_ptr<scene::CMeshBuffer> proxy(
        new (memory::EMH_DEFAULT) scene::CMeshBuffer(streams, source->getPrimitiveStream()), false);
    proxy->setFlag(true);
    unsigned slot = 0;
    for (const video::SVertexStream& stream : *streams) {
        // The slot is the stream's position in iteration order, which depends on the attributes in
        // the mask, so it is looked up here.
        if (stream.Attribute == video::EVA_SKIN_INDICES)
            buffer.SkinIndicesSlot = static_cast<std::uint8_t>(slot);
        ++slot;
    }
    const unsigned sets =
        std::min<unsigned>(from.getTexCoordSetCount(), streams->getTexCoordSetCount());
    for (unsigned k = 0; k < sets; ++k) {
        // Texture set k has its flag k bits above that of set 0, and its transform at index 1 + k:
        // set 1 uses transform 2. Flag and transform go together, since shared quantized
        // coordinates need the source's transform to be decoded.
        const auto flag = static_cast<video::CVertexStreams::E_FLAG>(
            video::CVertexStreams::EVSF_QUANTIZED_TEXCOORD0 << k);
        const bool quantized = from.hasFlag(flag);
        streams->setFlag(flag, quantized);
        streams->getTransform(1 + k) =
            quantized ? from.getTransform(1 + k) : video::CVertexStreams::STransform{};
    }
    streams->setVertexCount(from.getVertexCount());
    // The source's own skin streams are left out; those two are pointed at the influence records
    // below.
    streams->setStreams(from, from.getAttributeMask() & ~SKIN_STREAMS, 0);

    const std::uint32_t stride = m_skin.getInfluenceStride();
    // Multiplied in 64 bits, so that a large vertex count cannot wrap before the UINT32_MAX test.
    const std::uint64_t bytes = std::uint64_t{getVertexCount(*source)} * stride;
    CResFile* file = m_database.getResFile().get();
    boost::intrusive_ptr<video::IBuffer> influences =
        file ? file->getInfluenceBuffer(&m_skin) : nullptr;
    // A buffer made for a smaller mesh buffer of the same skin may be too short for this one, and
    // is then replaced by a larger one.
    if ((!influences || influences->getSize() < bytes) && driver && bytes <= UINT32_MAX) {
        const std::uint8_t* records = m_skin.Influences.get(static_cast<std::uint32_t>(bytes));
        // Points at the file's records, not owned: the data is never copied.
        influences = records ? driver->createBuffer(video::EBT_VERTEX, video::EBU_CLIENT,
                                                    static_cast<unsigned>(bytes),
                                                    const_cast<std::uint8_t*>(records), false)
                             : nullptr;
        if (file)
            file->setInfluenceBuffer(&m_skin, influences);
    }
    if (video::SVertexStream* indices = streams->getStream(video::EVA_SKIN_INDICES)) {
        video::SVertexStreamData data;
        data.Buffer = influences;
        data.ValueType = video::EVAVT_UBYTE;
        data.ComponentCount = SSkin::JOINT_INDEX_BYTES;
        data.Stride = static_cast<std::uint16_t>(stride);
        streams->setStream(indices, data);
    }
    if (video::SVertexStream* weights = streams->getStream(video::EVA_SKIN_WEIGHTS)) {
        video::SVertexStreamData data;
        data.Buffer = influences;
        // In each record the joint index bytes come first and the float weights follow them, so
        // both streams use one buffer and one stride.
        data.Offset = SSkin::JOINT_INDEX_BYTES;
        data.ValueType = video::EVAVT_FLOAT;
        data.ComponentCount = m_skin.MaxInfluences;
        data.Stride = static_cast<std::uint16_t>(stride);
        streams->setStream(weights, data);
    }
    // Stored only once complete: a failed allocation above leaves it null, and the next call tries
    // again.
    buffer.Proxy = proxy;
    return proxy;
}

}  // namespace detail
}  // namespace collada
}  // namespace talvek
