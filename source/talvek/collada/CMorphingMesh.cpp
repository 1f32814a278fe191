/*
 * Blends a base mesh with weighted morph targets on the CPU, into one output buffer per base
 * buffer. Construction resolves the controller's source and targets into m_targets; init then
 * gives each output its own stream block and, where it can, persistent memory.
 * onPrepareBufferForRendering decides at which step morph runs, and releaseProcessBuffer gives
 * back what the draw step took. m_buffers, m_drawState and the prepared and pending bits are all
 * indexed by the same buffer number. Until init has made an output buffer, preparing it only
 * forwards to the base.
 */
#include "talvek/collada/CMorphingMesh.h"

#include <cmath>
#include <cstring>

#include "talvek/TalvekAlloc.h"
#include "talvek/collada/CRootSceneNode.h"
#include "talvek/collada/SCollada.h"
#include "talvek/collada/detail/CControllerBuildScope.h"
#include "talvek/os/Printer.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/IShader.h"
#include "talvek/video/IVideoDriver.h"

namespace talvek {
namespace collada {

namespace {

using Vector = core::vector3d<float>;

constexpr unsigned POSITION_BIT = video::vertexAttributeBit(video::EVA_POSITION);
constexpr unsigned NORMAL_BIT = video::vertexAttributeBit(video::EVA_NORMAL);
// Size of one packed vector: what a stream must hold per vertex, and the stride at which a block
// copy is possible.
constexpr unsigned VECTOR_BYTES = 3 * sizeof(float);
// Below this absolute weight an entry cannot lead the blend.
constexpr float LEAD_WEIGHT = 1e-6f;
const char* textOf(const char* text)
{
    return text ? text : "";
}

// The stream of `attribute` of the buffer when it holds unquantised three-float values for the
// vertices [start, end); else null. With `later`, a stream whose buffer is still to come (a
// deforming base attaches it for the draw) counts too.
const video::SVertexStream* vectorStream(const scene::CMeshBuffer* buffer, unsigned attribute,
                                         unsigned start, unsigned end, bool later = false)
{
    const video::CVertexStreams* streams = buffer ? buffer->getVertexStreams().get() : nullptr;
    if (!streams)
        return nullptr;
    const video::SVertexStream* stream = streams->getStream(attribute);
    if (stream == streams->end() || stream->ValueType != video::EVAVT_FLOAT ||
        stream->ComponentCount != 3)
        return nullptr;
    // `later` excuses only a missing buffer; a stream that has one must still cover the whole
    // range.
    if (stream->Buffer ? !stream->holds(start, end, VECTOR_BYTES) : !later)
        return nullptr;
    // The flag belongs to the whole block but concerns positions alone, so the normals of a
    // quantised mesh can still be blended.
    if (attribute == video::EVA_POSITION &&
        streams->hasFlag(video::CVertexStreams::EVSF_QUANTIZED_POSITION))
        return nullptr;
    return stream;
}

// Why an entry's buffer cannot take part in the blend over [start, end); null when it can.
const char* skipReason(const IMesh* mesh, unsigned buffer, unsigned start, unsigned end)
{
    if (!mesh)
        return "has no mesh";
    const boost::intrusive_ptr<scene::CMeshBuffer> own = mesh->getMeshBuffer(buffer);
    if (!own)
        return "has no such buffer";
    // Normals are not tested, because an entry without them still takes part with its positions.
    if (!vectorStream(own.get(), video::EVA_POSITION, start, end, true))
        return "has no three-float positions over the base's vertices";
    return nullptr;
}

// The output's stream of `attribute` when a process buffer backs it.
video::SVertexStream* outputStream(video::CVertexStreams& streams, unsigned attribute)
{
    // Two cases give null: the block has no such attribute (getStream answers end()), or it has
    // one that no memory has been attached to yet.
    video::SVertexStream* stream = streams.getStream(attribute);
    return stream != streams.end() && stream->Buffer ? stream : nullptr;
}

// out = weight x in over [start, end): a weight of 1 copies (one block when both are packed),
// a weight of 0 leaves the output as it is.
void setWeightedVertex(video::SVertexStream& out, const video::SVertexStream& in, float weight,
                       unsigned start, unsigned end)
{
    // morph does not get here with 0, since it only lets an entry lead when its weight exceeds
    // LEAD_WEIGHT in size.
    if (weight == 0.0f)
        return;
    // Write-only mapping is enough because each vertex of the range is overwritten;
    // addWeightedVertex has to map for reading too.
    const video::SVertexStream::SMapBuffer<Vector> to(out, video::EBMA_CLIENT_WRITE);
    const video::SVertexStream::SMapBuffer<const Vector> from(in, video::EBRMA_CLIENT);
    if (!to.getData() || !from.getData())
        return;
    if (weight == 1.0f) {
        // A block copy is right only if neither stream has other data between its vectors. For
        // start 10 and end 14 it moves 4 x 12 = 48 bytes.
        if (out.Stride == VECTOR_BYTES && in.Stride == VECTOR_BYTES) {
            std::memcpy(&to[start], &from[start], std::size_t(end - start) * VECTOR_BYTES);
            return;
        }
        for (unsigned v = start; v < end; ++v)
            to[v] = from[v];
        return;
    }
    for (unsigned v = start; v < end; ++v)
        to[v] = from[v] * weight;
}

// out += weight x in over [start, end).
void addWeightedVertex(video::SVertexStream& out, const video::SVertexStream& in, float weight,
                       unsigned start, unsigned end)
{
    const video::SVertexStream::SMapBuffer<Vector> to(out, video::EBMA_CLIENT_READ_WRITE);
    const video::SVertexStream::SMapBuffer<const Vector> from(in, video::EBRMA_CLIENT);
    if (!to.getData() || !from.getData())
        return;
    if (weight == 1.0f) {
        for (unsigned v = start; v < end; ++v)
            to[v] += from[v];
        return;
    }
    for (unsigned v = start; v < end; ++v)
        to[v] += from[v] * weight;
}

// Zero is the neutral start for addWeightedVertex, so a cleared range can take any number of later
// entries.
void clearVertices(video::SVertexStream& out, unsigned start, unsigned end)
{
    const video::SVertexStream::SMapBuffer<Vector> to(out, video::EBMA_CLIENT_WRITE);
    if (!to.getData())
        return;
    for (unsigned v = start; v < end; ++v)
        to[v] = Vector(0, 0, 0);
}

}  // namespace

CMorphingMesh::CMorphingMesh(const CColladaDatabase& database, video::IVideoDriver* driver,
                             const SController& controller, CRootSceneNode* root)
    : IMesh(database), m_morph(controller.Record.as<SMorph>().get()), m_root(root)
{
    // The name is set before the root hears of the mesh, because the root looks morphing meshes up
    // by controller id.
    setName(controller.Id.c_str());
    if (m_root)
        m_root->addMorphingMesh(this);
    instanciateMesh(driver);
}

CMorphingMesh::~CMorphingMesh()
{
    // onRootDestroyed nulls m_root, so a mesh that outlives its root does not call into it here.
    if (m_root)
        m_root->removeMorphingMesh(this);
}

// Fills m_targets with the base and then the targets, and sizes the per-buffer arrays from the
// base. Every early return leaves m_targets empty, so hasBase() is false, init and morph do
// nothing and the buffer count is 0.
void CMorphingMesh::instanciateMesh(video::IVideoDriver* driver)
{
    static const char* const where = "CMorphingMesh";
    if (!m_morph) {
        os::logFailure(where, "controller %s has no morph record", getName());
        return;
    }
    using detail::CControllerBuildScope;
    // Building the source can construct another morph and so re-enter this function. With A built
    // from B and B from A the recursion would not end, so a record already under construction is
    // refused.
    if (CControllerBuildScope::isBuilding(m_morph)) {
        os::logFailure(where, "controller %s leads back to itself through its sources", getName());
        return;
    }
    if (CControllerBuildScope::depth() >= CControllerBuildScope::MAX_DEPTH) {
        os::logFailure(where, "controller %s: sources nest deeper than %u controllers", getName(),
                       CControllerBuildScope::MAX_DEPTH);
        return;
    }
    // Marks the record until this function returns. It has to come after the tests above: made
    // earlier, it would have this mesh find its own record as being built.
    const CControllerBuildScope building(m_morph);

    const std::uint32_t count = m_morph->TargetCount;
    const res::Ref<SGeometry>* targets = count ? m_morph->Targets.get(count) : nullptr;
    const float* weights = count ? m_morph->Weights.get(count) : nullptr;
    if (count && !targets)
        os::logFailure(where, "controller %s: the %u targets lie outside the file", getName(),
                       count);
    else if (count && !weights)
        os::logFailure(where, "controller %s: no initial weights, the targets start at 0",
                       getName());
    // One extra place is for the base. Unreadable targets leave only the base, so the mesh still
    // draws, undeformed.
    m_targets.reserve(targets ? count + 1 : 1);

    const char* source = m_morph->Source.c_str();
    // The first character of the source is skipped without being looked at: "#body" gives the id
    // "body". A null or empty source gives no id and ends as a missing base.
    const char* id = source && *source ? source + 1 : nullptr;
    boost::intrusive_ptr<IMesh> base = id ? getDatabase().constructGeometry(driver, id) : nullptr;
    // The id is tried as a geometry first; only when that builds nothing is it taken for a
    // controller, which gets the root so that a nested morph can register too.
    if (!base && id)
        base = getDatabase().constructController(driver, id, m_root);
    if (!base) {
        os::logFailure(where, "controller %s: source \"%s\" builds no mesh", getName(),
                       textOf(source));
        return;
    }
    // The base must be entry 0: hasBase, getTargetWeight and the sum in morph all count on it.
    m_targets.push_back({base, 1.0f});
    // A target that builds no mesh is still added, with a null mesh, so that target t stays at
    // entry t + 1 and its weight keeps its index.
    if (targets)
        for (std::uint32_t t = 0; t < count; ++t)
            m_targets.push_back({getDatabase().constructGeometry(driver, targets[t].get()),
                                 weights ? weights[t] : 0.0f});
    m_buffers.resize(base->getMeshBufferCount());
    m_drawState.assign(m_buffers.size(), 0);
}

float* CMorphingMesh::getTargetWeight(unsigned target)
{
    // Skips the base: with one base and two targets, target 1 is entry 2 and target 2 gives null.
    // The pointer leads into m_targets, so it becomes invalid if that vector reallocates.
    return target + 1 < m_targets.size() ? &m_targets[target + 1].Weight : nullptr;
}

void CMorphingMesh::init(video::IVideoDriver* driver, bool flag)
{
    if (!hasBase())
        return;
    // The base goes first because initBuffer copies its buffers' layout, and a base that is itself
    // a morph has no buffers before its own init.
    m_targets[0].Mesh->init(driver, flag);
    for (unsigned j = 0; j < m_buffers.size(); ++j)
        initBuffer(driver, j, flag);
}

void CMorphingMesh::initBuffer(video::IVideoDriver* driver, unsigned j, bool flag)
{
    const boost::intrusive_ptr<scene::CMeshBuffer> base = m_targets[0].Mesh->getMeshBuffer(j);
    const video::CVertexStreams* streams = base ? base->getVertexStreams().get() : nullptr;
    if (!streams)
        return;
    SBuffer& out = m_buffers[j];
    // Made only once, so a repeated init keeps the buffer object and its driver binding while the
    // streams below are refreshed from the base.
    if (!out.MeshBuffer) {
        // A block of the base's layout: the texture-coordinate records and flags come along.
        const boost::intrusive_ptr<video::CVertexStreams> own = streams->clone();
        if (!own)
            return;
        const video::CPrimitiveStream& primitives = base->getPrimitiveStream();
        out.MeshBuffer = boost::intrusive_ptr<scene::CMeshBuffer>(
            new (memory::EMH_DEFAULT) scene::CMeshBuffer(own, primitives), false);
        out.MeshBuffer->setFlag(true);
    }
    video::CVertexStreams& own = *out.MeshBuffer->getVertexStreams();
    own.setVertexCount(streams->getVertexCount());
    own.setStreams(*streams, streams->getAttributeMask() & ~(POSITION_BIT | NORMAL_BIT), 0);
    // The blend writes plain floats.
    own.setFlag(video::CVertexStreams::EVSF_QUANTIZED_POSITION, false);
    for (const unsigned attribute : {video::EVA_POSITION, video::EVA_NORMAL}) {
        video::SVertexStream* stream = own.getStream(attribute);
        // Describes the stream as three floats without memory. The driver attaches that later;
        // until then outputStream treats the stream as absent and morph writes nothing.
        if (stream != own.end())
            stream->set(nullptr, 0, video::EVAVT_FLOAT, 3, 0);
    }
    own.updateStates();

    const video::CPrimitiveStream& range = out.MeshBuffer->getPrimitiveStream();
    // This only reports. The entry stays in the list, and morph makes its own checks at each
    // blend.
    for (unsigned e = 0; e < m_targets.size(); ++e)
        if (const char* reason =
                skipReason(m_targets[e].Mesh.get(), j, range.VertexStart, range.VertexEnd))
            os::logFailure("CMorphingMesh::init", "%s: entry %u %s; buffer %u blends without it",
                           getName(), e, reason, j);

    // Buffers without a prepared bit are blended before every draw, into scratch buffers,
    // which the driver refuses while the binding holds memory of an earlier persistent init.
    if (flag || !driver || j >= PREPARED_BUFFER_LIMIT) {
        if (driver && out.MeshBuffer->getDriverBinding())
            driver->releaseProcessBuffer(video::EPBT_BINDING, nullptr, 0, 0,
                                         out.MeshBuffer->getDriverBindingSlot());
        // Without the prepared bit, registration does not blend this buffer, which has no memory
        // at that point.
        setBufferPrepared(j, false);
        return;
    }
    // The persistent request covers whichever of the two attributes the block has, whatever the
    // material reads; the scratch request is the one narrowed by processAttributes.
    const video::E_DRIVER_ALLOCATION_RESULT result = driver->getProcessBuffer(
        video::EPBT_BINDING, own.getAttributeMask() & (POSITION_BIT | NORMAL_BIT), *out.MeshBuffer,
        true);
    setBufferPrepared(j, (result & video::EDAR_ATTACHED) != 0);
}

// Starts from the attributes the block has and narrows them only if a pass-0 shader can be
// reached; a missing material, renderer, pass or shader leaves the full mask. It is computed once
// to take the scratch buffer and again to return it, so the material and its technique must stay
// the same in between for the masks to match.
unsigned CMorphingMesh::processAttributes(unsigned j) const
{
    const scene::CMeshBuffer& out = *m_buffers[j].MeshBuffer;
    unsigned mask = out.getVertexStreams()->getAttributeMask() & (POSITION_BIT | NORMAL_BIT);
    const video::CMaterial* material = m_buffers[j].Material.get();
    const video::CMaterialRenderer* renderer =
        material ? material->getMaterialRenderer().get() : nullptr;
    if (!renderer)
        return mask;
    const std::uint8_t technique = material->getTechnique();
    if (technique >= renderer->getTechniqueCount() ||
        renderer->getTechnique(technique).PassCount == 0)
        return mask;
    if (const video::IShader* shader = renderer->getRenderPass(technique, 0).Shader)
        mask &= shader->getVertexAttributeMask();
    return mask;
}

bool CMorphingMesh::isPending(unsigned j) const
{
    // The range test must come first, because shifting a 64-bit value by 64 or more is undefined.
    return j < PREPARED_BUFFER_LIMIT && (m_pending >> j & 1u) != 0;
}

void CMorphingMesh::clearPending(unsigned j)
{
    if (j < PREPARED_BUFFER_LIMIT)
        m_pending &= ~(std::uint64_t{1} << j);
}

unsigned CMorphingMesh::onPrepareBufferForRendering(E_PREPARE_BUFFER_STEP step,
                                                    video::IVideoDriver* driver, unsigned j)
{
    // The base is asked first in either step, since morph reads the positions that the base
    // prepares here.
    const unsigned base =
        hasBase() ? m_targets[0].Mesh->onPrepareBufferForRendering(step, driver, j) : PREPARE_SKIP;
    if (j >= m_buffers.size() || !m_buffers[j].MeshBuffer)
        return base;
    if (step == EPBS_REGISTER) {
        // Registration blends a buffer once: the bits of m_pending start set and are not set again
        // after clearPending. A later weight change therefore needs a direct call of morph to
        // reach a persistent buffer.
        if (isBufferPrepared(j) && isPending(j)) {
            morph(j);
            clearPending(j);
        }
        return base;
    }
    // A base that deforms too (a morph of a morph) may hold a scratch buffer for this draw: it
    // is given back with ours.
    if (base & RELEASE_AFTER_DRAW)
        m_drawState[j] |= DRAW_BASE_SCRATCH;
    // Scratch memory already held for this draw is blended again instead of being requested twice,
    // so one release is enough.
    if (m_drawState[j] & DRAW_OWN_SCRATCH) {
        morph(j);
        return video::EDAR_ATTACHED;
    }
    const unsigned result =
        driver ? driver->getProcessBuffer(video::EPBT_SCRATCH, processAttributes(j),
                                          *m_buffers[j].MeshBuffer, true)
               : video::EDAR_FAILED;
    // morph comes after a successful request because it writes to the memory the driver has just
    // attached.
    if (result & video::EDAR_ATTACHED) {
        m_drawState[j] |= DRAW_OWN_SCRATCH;
        setBufferPrepared(j, true);
        morph(j);
    }
    // The release flag is added for the base's sake even if our own request failed; otherwise the
    // base's scratch buffer would not be given back.
    return result | (m_drawState[j] & DRAW_BASE_SCRATCH ? RELEASE_AFTER_DRAW : 0);
}

void CMorphingMesh::releaseProcessBuffer(video::IVideoDriver* driver, unsigned j)
{
    if (j >= m_buffers.size() || !m_buffers[j].MeshBuffer)
        return;
    if (m_drawState[j] & DRAW_BASE_SCRATCH)
        m_targets[0].Mesh->releaseProcessBuffer(driver, j);
    // A persistent buffer is the binding's: only a scratch one goes back.
    if ((m_drawState[j] & DRAW_OWN_SCRATCH) && driver) {
        scene::CMeshBuffer& out = *m_buffers[j].MeshBuffer;
        driver->releaseProcessBuffer(video::EPBT_SCRATCH, out.getVertexStreams().get(),
                                     out.getPrimitiveStream().VertexStart, processAttributes(j),
                                     out.getDriverBindingSlot());
        setBufferPrepared(j, false);
    }
    // Left set, the own-scratch bit would make the next draw blend without asking for memory,
    // although it has been returned.
    m_drawState[j] = 0;
}

// Blends in a single pass without clearing first. The first entry with enough weight and usable
// positions leads and overwrites the output; the ones after it are added. Positions are required,
// while normals are dropped when their stream is missing or too short.
void CMorphingMesh::morph(unsigned j)
{
    if (j >= m_buffers.size() || !m_buffers[j].MeshBuffer || !hasBase())
        return;
    scene::CMeshBuffer& buffer = *m_buffers[j].MeshBuffer;
    video::CVertexStreams& out = *buffer.getVertexStreams();
    video::SVertexStream* positions = outputStream(out, video::EVA_POSITION);
    video::SVertexStream* normals = outputStream(out, video::EVA_NORMAL);
    const unsigned start = buffer.getPrimitiveStream().VertexStart;
    const unsigned end = buffer.getPrimitiveStream().VertexEnd;
    if (!positions || !positions->holds(start, end, VECTOR_BYTES))
        return;
    if (normals && !normals->holds(start, end, VECTOR_BYTES))
        normals = nullptr;

    // The base's weight is derived at every blend, so a value written to entry 0 from outside does
    // not last.
    m_targets[0].Weight = 1.0f;
    if (m_morph->Method == 0 && m_targets.size() >= 2) {
        float sum = 0.0f;
        for (std::size_t e = 1; e < m_targets.size(); ++e)
            sum += m_targets[e].Weight;
        // Target weights 0.25 and 0.5 leave the base 0.25; weights 0.8 and 0.6 give it -0.4, which
        // still takes part because the lead test uses the absolute value. Targets without a usable
        // buffer count in the sum too.
        m_targets[0].Weight = 1.0f - sum;
    }

    bool led = false;
    for (const STarget& entry : m_targets) {
        const float weight = entry.Weight;
        // Until there is a lead, tiny weights are passed over, and so is a NaN, as the comparison
        // is negated. With 0.0000001 and then 0.4, the second entry leads. Once there is a lead,
        // only an exact 0 is skipped.
        if (led ? weight == 0.0f : !(std::fabs(weight) > LEAD_WEIGHT))
            continue;
        // Holds a reference for this round, because the stream pointers below lead into the
        // buffer.
        const boost::intrusive_ptr<scene::CMeshBuffer> own =
            entry.Mesh ? entry.Mesh->getMeshBuffer(j) : nullptr;
        const video::SVertexStream* from = vectorStream(own.get(), video::EVA_POSITION, start, end);
        // An unusable entry does not claim the lead, so the next one still overwrites the output
        // instead of adding to old contents.
        if (!from)
            continue;
        const video::SVertexStream* fromNormals =
            normals ? vectorStream(own.get(), video::EVA_NORMAL, start, end) : nullptr;
        if (!led) {
            setWeightedVertex(*positions, *from, weight, start, end);
            // Normals the lead has not are summed from zero.
            if (fromNormals)
                setWeightedVertex(*normals, *fromNormals, weight, start, end);
            else if (normals)
                clearVertices(*normals, start, end);
            led = true;
            continue;
        }
        addWeightedVertex(*positions, *from, weight, start, end);
        if (fromNormals)
            addWeightedVertex(*normals, *fromNormals, weight, start, end);
    }
    // Nothing was written, so the memory still holds what it had before; zeros make the result
    // defined.
    if (!led) {
        clearVertices(*positions, start, end);
        if (normals)
            clearVertices(*normals, start, end);
    }
}

unsigned CMorphingMesh::getMeshBufferCount() const
{
    // Asks the base, while the accessors below check against m_buffers, which was sized at
    // construction.
    return hasBase() ? m_targets[0].Mesh->getMeshBufferCount() : 0;
}

boost::intrusive_ptr<scene::CMeshBuffer> CMorphingMesh::getMeshBuffer(unsigned i) const
{
    // Null also for a valid index until init has made the output buffer.
    return i < m_buffers.size() ? m_buffers[i].MeshBuffer : nullptr;
}

boost::intrusive_ptr<video::CMaterial> CMorphingMesh::getMaterial(unsigned i) const
{
    return i < m_buffers.size() ? m_buffers[i].Material : nullptr;
}

boost::intrusive_ptr<video::CMaterialVertexAttributeMap>
CMorphingMesh::getMaterialVertexAttributeMap(unsigned i) const
{
    return i < m_buffers.size() ? m_buffers[i].AttributeMap : nullptr;
}

void CMorphingMesh::setMaterial(
    unsigned i, const boost::intrusive_ptr<video::CMaterial>& material,
    const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap)
{
    // A base that is a morph picks its scratch attributes from its own copy of the material, so it
    // must be told as well.
    if (hasBase())
        m_targets[0].Mesh->setMaterial(i, material, attributeMap);
    if (i < m_buffers.size()) {
        m_buffers[i].Material = material;
        m_buffers[i].AttributeMap = attributeMap;
    }
}

const core::aabbox3d<float>& CMorphingMesh::getBoundingBox() const
{
    // Static because a reference is returned; it has to outlive the call.
    static const core::aabbox3d<float> empty{0, 0, 0, 0, 0, 0};
    return hasBase() ? m_targets[0].Mesh->getBoundingBox() : empty;
}

}  // namespace collada
}  // namespace talvek
