/*
 * Turns a set of slots, each with a skinned mesh, into as few drawable buffers as material and
 * 16-bit indices allow. The slot setters change m_slots, and updateBuffer then derives m_buffers
 * again: it groups the slots, and buildCombined lays out each merged group and copies its indices
 * and the attributes that skinning leaves alone. At drawing time onPrepareBufferForRendering
 * obtains memory for positions and normals, and skin() lets the modules of the group write into it
 * one after another. Buffers name their modules by slot number, so a changed slot reaches the
 * merged indices and attributes only with the next updateBuffer. Both steps walk a group in the
 * same order, which keeps indices and skinned vertices matched.
 */
#include "talvek/collada/CModularSkinnedMesh.h"

#include <cstring>
#include <new>
#include <string>

#include "talvek/IDevice.h"
#include "talvek/collada/CResFileManager.h"
#include "talvek/collada/SInstanceModularSkin.h"
#include "talvek/core/stringc.h"
#include "talvek/os/Printer.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/IShader.h"
#include "talvek/video/IVideoDriver.h"

namespace talvek {
namespace collada {
namespace {

// What skinning writes. These two are left out when buildCombined copies module streams, and get
// no room in the group's own vertex buffer when it is built with `skinned` set.
constexpr unsigned SKINNED_ATTRIBUTES =
    video::vertexAttributeBit(video::EVA_POSITION) | video::vertexAttributeBit(video::EVA_NORMAL);
// What only the skinning reads: a buffer of skinned vertices draws without them.
constexpr unsigned INFLUENCE_ATTRIBUTES = video::vertexAttributeBit(video::EVA_SKIN_WEIGHTS) |
                                          video::vertexAttributeBit(video::EVA_SKIN_INDICES);
// Indices of a combined buffer are 16-bit: a group holds fewer vertices than this.
constexpr unsigned GROUP_VERTEX_LIMIT = 65536;

void warn(const core::stringc& what)
{
    os::Printer::log(("collada::CModularSkinnedMesh: " + what).c_str(), ELL_WARNING);
}

core::stringc number(unsigned value)
{
    return std::to_string(value).c_str();
}

// The attributes the pass-0 shader of the material's current technique reads; `fallback` when the
// material has no such shader.
unsigned shaderAttributes(const video::CMaterial* material, unsigned fallback)
{
    // Each link from material to shader may be missing, so every step is tested before the next
    // one is followed; the first gap leads to `fallback`.
    const video::CMaterialRenderer* renderer =
        material ? material->getMaterialRenderer().get() : nullptr;
    const std::uint8_t technique = renderer ? material->getTechnique() : 0;
    // The technique number comes from the material and the table from its renderer, so the number
    // is checked against the table's size before it is used.
    const video::STechnique* entry = renderer && technique < renderer->getTechniqueCount()
                                         ? &renderer->getTechnique(technique)
                                         : nullptr;
    const video::IShader* shader =
        entry && entry->PassCount && entry->Passes ? entry->Passes[0].Shader : nullptr;
    return shader ? shader->getVertexAttributeMask() : fallback;
}

// Materials that are separate objects but compare equal also share a group, which saves a draw
// call. Two null materials match as well, so modules without a material merge with each other;
// null against non-null does not match.
bool sameMaterial(const video::CMaterial* a, const video::CMaterial* b)
{
    return a == b || (a && b && *a == *b);
}

// Null while there is no resource-file manager or it has no device. buildCombined then leaves its
// group out, as it cannot create buffers.
video::IVideoDriver* managerDriver()
{
    IDevice* device = CResFileManager::Inst ? CResFileManager::Inst->getDevice() : nullptr;
    return device ? device->getVideoDriver() : nullptr;
}

// Index k of a primitive stream of any index type.
class CIndexReader {
public:
    // Keeps the index data mapped for as long as the reader lives. The reader does no range check
    // of its own: callers stay below IndexCount, and mergeableBuffer has compared that count with
    // the size of the data.
    explicit CIndexReader(const video::CPrimitiveStream& primitives) : m_type(primitives.IndexType)
    {
        m_data = m_mapping.reset(primitives.IndexBuffer, video::EBRMA_CLIENT);
        // Offset counts bytes, not indices, so it is added to the byte pointer before any index
        // width is applied.
        if (m_data)
            m_data += primitives.Offset;
    }
    bool valid() const { return m_data != nullptr; }
    unsigned operator[](unsigned k) const
    {
        switch (m_type) {
        case video::EIT_8BIT:
            return m_data[k];
        case video::EIT_16BIT: {
            std::uint16_t value;
            // Copied bytewise because a byte offset need not leave the value aligned for a 16-bit
            // read; the 32-bit case does the same.
            std::memcpy(&value, m_data + 2 * k, sizeof value);
            return value;
        }
        // Anything that is neither 8 nor 16 bits is read as 32 bits. mergeableBuffer keeps types
        // from EIT_COUNT up away from the merge.
        default: {
            std::uint32_t value;
            std::memcpy(&value, m_data + 4 * k, sizeof value);
            return value;
        }
        }
    }

private:
    unsigned m_type;
    // m_data points into this mapping, so the two must live and die together.
    video::detail::SScopedMapping<true> m_mapping;
    const unsigned char* m_data = nullptr;
};

// Must agree with the widths CIndexReader reads, since the size check in mergeableBuffer relies on
// it.
unsigned indexBytes(unsigned type)
{
    return type == video::EIT_8BIT ? 1 : type == video::EIT_16BIT ? 2 : 4;
}

// The mesh buffer 0 of a CPU-skinned module when it can be merged: indexed triangles whose
// indices all lie in its vertex range, whose index data is all there. Null (logged) otherwise.
boost::intrusive_ptr<scene::CMeshBuffer> mergeableBuffer(const ISkinnedMesh& mesh, unsigned slot)
{
    boost::intrusive_ptr<scene::CMeshBuffer> buffer =
        mesh.getMeshBufferCount() ? mesh.getMeshBuffer(0) : nullptr;
    const core::stringc module = "module of slot " + number(slot);
    if (!buffer || !buffer->getVertexStreams()) {
        warn(module + " has no mesh buffer: left out");
        return nullptr;
    }
    const video::CPrimitiveStream& primitives = buffer->getPrimitiveStream();
    // The test for a reversed vertex range has to come before the unsigned subtraction below,
    // which would otherwise wrap to a huge count.
    if (!primitives.isIndexed() || primitives.PrimitiveType != video::EPT_TRIANGLES ||
        primitives.IndexType >= video::EIT_COUNT || primitives.VertexEnd < primitives.VertexStart) {
        warn(module + " is not indexed triangles: left out");
        return nullptr;
    }
    const unsigned count = primitives.VertexEnd - primitives.VertexStart;
    // A module of 65535 vertices passes and one of 65536 does not, the same strict bound that
    // updateBuffer applies to a whole group.
    if (count >= GROUP_VERTEX_LIMIT) {
        warn(module + " has " + number(count) +
             " vertices, more than 16-bit indices reach: left out");
        return nullptr;
    }
    // Computed in 64 bits because a 32-bit product can wrap: 0x40000000 indices of 4 bytes would
    // come out as 0 and pass the size check.
    const std::uint64_t bytes =
        std::uint64_t(primitives.Offset) +
        std::uint64_t(primitives.IndexCount) * indexBytes(primitives.IndexType);
    const CIndexReader indices(primitives);
    if (!indices.valid() || bytes > primitives.IndexBuffer->getSize()) {
        warn(module + " has indices past its index data: left out");
        return nullptr;
    }
    // An index outside the range would still yield a plausible 16-bit value after the shift in
    // buildCombined. With the range [100, 150) and base 0, index 99 would become -1, stored as
    // 65535.
    for (unsigned k = 0; k < primitives.IndexCount; ++k) {
        const unsigned index = indices[k];
        if (index < primitives.VertexStart || index >= primitives.VertexEnd) {
            warn(module + " has index " + number(index) + " outside its vertices [" +
                 number(primitives.VertexStart) + ", " + number(primitives.VertexEnd) +
                 "): left out");
            return nullptr;
        }
    }
    return buffer;
}

// Relies on VertexEnd not being below VertexStart, which mergeableBuffer has established for
// merged modules.
unsigned vertexCountOf(const scene::CMeshBuffer& buffer)
{
    const video::CPrimitiveStream& primitives = buffer.getPrimitiveStream();
    return primitives.VertexEnd - primitives.VertexStart;
}

}  // namespace

// Handles the vertex buffer first and the index buffer second. The index buffer is reached through
// MeshBuffer, so that must be set before the call. On false the vertex buffer may already have its
// new storage.
bool SModularBuffer::reallocate(unsigned vertexBytes, unsigned indexBytes, bool exact)
{
    video::IBuffer* const buffers[2] = {
        VertexBuffer.get(),
        MeshBuffer ? MeshBuffer->getPrimitiveStream().IndexBuffer.get() : nullptr};
    const unsigned sizes[2] = {vertexBytes, indexBytes};
    for (int k = 0; k < 2; ++k) {
        video::IBuffer* buffer = buffers[k];
        if (!buffer)
            return false;
        const unsigned size = buffer->getSize();
        // Storage is kept when it fits: with 400 bytes present and 300 needed it stays, unless
        // `exact` asks for a new block of 300. With 200 present it is replaced either way.
        if (buffer->getData() && (size == sizes[k] || (!exact && size > sizes[k])))
            continue;
        // A size of 0 is a valid request and succeeds without an allocation.
        if (sizes[k] == 0) {
            buffer->reset(0, nullptr, true);
            continue;
        }
        // The non-throwing form lets a lack of memory come back as false, so that the caller can
        // leave out one group and go on.
        unsigned char* data = new (std::nothrow) unsigned char[sizes[k]];
        if (!data)
            return false;
        buffer->reset(sizes[k], data, true);
    }
    return true;
}

CModularSkinnedMesh::CModularSkinnedMesh(const CColladaDatabase& database,
                                         const SInstanceModularSkin* record, CRootSceneNode* root,
                                         int size, bool update, video::IVideoDriver* driver)
    : ISkinnedMesh(database), m_record(record), m_root(root), m_exactAllocation(size == 0)
{
    (void)driver;
    if (record) {
        // Added in 64 bits so that two large counts cannot wrap; the upper bound then keeps slot
        // numbers within int, the type the slot methods take.
        const std::uint64_t count =
            std::uint64_t(record->Categories.Count) + record->ExtraSlotCount;
        m_categories = count && count <= 0x7FFFFFFF
                           ? record->Categories.Data.get(static_cast<std::uint32_t>(count))
                           : nullptr;
        if (m_categories) {
            // Counts the categories alone, while m_slots also covers the extra slots. Category i
            // and slot i therefore share a number, and the extra slots follow.
            m_categoryCount = static_cast<int>(record->Categories.Count);
            m_slots.resize(static_cast<std::size_t>(count));
        } else if (count) {
            warn(number(static_cast<unsigned>(record->Categories.Count)) + " categories and " +
                 number(record->ExtraSlotCount) +
                 " extra slots do not fit in their file: no slots");
        }
    }
    // Passing false postpones the buffers to the single updateBuffer below instead of rebuilding
    // them per slot. A default name that is not found gives -1, which a new slot already holds, so
    // the slot stays empty.
    for (unsigned j = 0; j < m_slots.size(); ++j)
        setCategoryModule(static_cast<int>(j), getModuleId(m_categories[j].DefaultModule.c_str()),
                          false);
    updateBuffer(update);
}

CModularSkinnedMesh::~CModularSkinnedMesh() = default;

// Without extra slots the index runs over the categories, with them over the current slots, whose
// number setModuleCount can change. With 5 categories, 2 extra slots and 9 slots, index 6 has a
// record and index 7 has none. m_record may be dereferenced here because m_categories is non-null
// only when a record was given.
const SModularCategory* CModularSkinnedMesh::categoryOf(int index, bool withExtraSlots) const
{
    const int limit = withExtraSlots && m_categories ? static_cast<int>(m_slots.size()) : 0;
    if (index < 0 || index >= (withExtraSlots ? limit : m_categoryCount))
        return nullptr;
    // Slots added past the records have no category.
    if (withExtraSlots && std::uint64_t(index) >=
                              std::uint64_t(m_record->Categories.Count) + m_record->ExtraSlotCount)
        return nullptr;
    return &m_categories[index];
}

int CModularSkinnedMesh::getCategoryCount() const
{
    return m_categoryCount;
}

const char* CModularSkinnedMesh::getCategoryName(int category) const
{
    const SModularCategory* record = categoryOf(category, false);
    return record ? record->Name.c_str() : nullptr;
}

int CModularSkinnedMesh::getCategoryId(const char* name) const
{
    // A null name ends the loop at once and gives -1. Of categories with equal names the first
    // wins.
    for (int i = 0; name && i < m_categoryCount; ++i) {
        const char* own = m_categories[i].Name.c_str();
        if (own && std::strcmp(own, name) == 0)
            return i;
    }
    return -1;
}

int CModularSkinnedMesh::getCategoryModuleCount(int category) const
{
    const SModularCategory* record = categoryOf(category, false);
    return record ? static_cast<int>(record->Modules.size()) : 0;
}

const char* CModularSkinnedMesh::getModuleName(int category, int module) const
{
    const SModularCategory* record = categoryOf(category, false);
    // Only negative numbers are stopped here; for the others the entry pointer that Modules
    // returns is tested before use.
    const SModularModule* entry =
        record && module >= 0 ? record->Modules[static_cast<unsigned>(module)] : nullptr;
    const SInstanceController* instance = entry ? entry->Controller.get() : nullptr;
    return instance ? instance->Url.c_str() : nullptr;
}

int CModularSkinnedMesh::getModuleId(const char* name) const
{
    // Every category record, the extra slots' too, so that their defaults can be found.
    const unsigned records =
        m_categories ? static_cast<unsigned>(m_record->Categories.Count + m_record->ExtraSlotCount)
                     : 0;
    // The result says nothing about which category matched: a name found as the third module of
    // category 4 gives 2. A null name gives -1.
    for (unsigned i = 0; name && i < records; ++i) {
        const res::vector<SModularModule>& modules = m_categories[i].Modules;
        for (unsigned k = 0; k < modules.size(); ++k) {
            const SInstanceController* instance = modules.data()[k].Controller.get();
            const char* own = instance ? instance->Url.c_str() : nullptr;
            if (own && std::strcmp(own, name) == 0)
                return static_cast<int>(k);
        }
    }
    return -1;
}

int CModularSkinnedMesh::getCurrentModuleId(int slot) const
{
    return slot >= 0 && unsigned(slot) < m_slots.size() ? m_slots[slot].Module : -1;
}

const char* CModularSkinnedMesh::getCurrentModuleName(int slot) const
{
    // The name comes from the category record and not from the mesh, so after setModule it is
    // still that of the module last chosen through setCategoryModule.
    const int module = getCurrentModuleId(slot);
    const SModularCategory* record = module >= 0 ? categoryOf(slot, true) : nullptr;
    const SModularModule* entry = record ? record->Modules[static_cast<unsigned>(module)] : nullptr;
    const SInstanceController* instance = entry ? entry->Controller.get() : nullptr;
    return instance ? instance->Url.c_str() : nullptr;
}

boost::intrusive_ptr<ISkinnedMesh> CModularSkinnedMesh::getModule(int slot) const
{
    return slot >= 0 && unsigned(slot) < m_slots.size() ? m_slots[slot].Mesh : nullptr;
}

void CModularSkinnedMesh::setCategoryModule(int slot, int module, bool update)
{
    if (slot < 0 || unsigned(slot) >= m_slots.size() || module < -1)
        return;
    SSlot& entry = m_slots[slot];
    // Leaves before anything is built, and also before the update, so a request for the current
    // module does not rebuild the buffers even when `update` is set.
    if (module == entry.Module)
        return;
    const SModularCategory* category = categoryOf(slot, true);
    const SModularModule* record =
        module >= 0 && category ? category->Modules[static_cast<unsigned>(module)] : nullptr;
    // A module number without a record leaves the slot as it was. A record that builds no skinned
    // mesh is treated differently: below, it leaves the slot empty.
    if (module >= 0 && !record)
        return;
    // The slot is emptied first and filled only on success, so Module never names a module whose
    // construction failed.
    entry.Mesh = nullptr;
    entry.Module = -1;
    if (record) {
        const SInstanceController* instance = record->Controller.get();
        const boost::intrusive_ptr<IMesh> mesh =
            instance ? getDatabase().constructController(managerDriver(), instance, m_root, true)
                     : nullptr;
        // The type is checked because the cast below is unchecked. A null mesh is given a type
        // that fails the test and so ends in the warning too.
        const E_MESH_TYPE type = mesh ? mesh->getType() : EMT_MESH;
        if (type == EMT_SKINNED_MESH || type == EMT_MODULAR_SKINNED_MESH) {
            entry.Mesh = static_cast<ISkinnedMesh*>(mesh.get());
            entry.Module = module;
        } else {
            warn("module " + number(static_cast<unsigned>(module)) + " of slot " +
                 number(static_cast<unsigned>(slot)) +
                 " builds no skinned mesh: the slot is empty");
        }
    }
    // The state of buffer 0 decides for the whole rebuild: while it is prepared, the new buffers
    // get their own storage for positions and normals; otherwise they leave these to the process
    // buffer.
    if (update)
        updateBuffer(!isBufferPrepared(0));
}

void CModularSkinnedMesh::setCategoryModule(const char* category, const char* module, bool update)
{
    // The two lookups fail differently: an unknown category gives slot -1 and changes nothing,
    // while an unknown module name gives -1 as the module and so empties the slot.
    setCategoryModule(getCategoryId(category), getModuleId(module), update);
}

void CModularSkinnedMesh::setModuleCount(unsigned n, bool update)
{
    const std::size_t former = m_slots.size();
    m_slots.resize(n);
    // Added slots are empty and would contribute nothing, so growing needs no rebuild. After
    // dropping slots without `update`, buffers can still name them until the next updateBuffer;
    // getModule answers null for those.
    if (update && n < former)
        updateBuffer(!isBufferPrepared(0));
}

void CModularSkinnedMesh::setModule(int slot, const boost::intrusive_ptr<ISkinnedMesh>& mesh)
{
    if (slot < 0 || unsigned(slot) >= m_slots.size() || m_slots[slot].Mesh == mesh)
        return;
    m_slots[slot].Mesh = mesh;
    updateBuffer(!isBufferPrepared(0));
}

void CModularSkinnedMesh::setModules(const boost::intrusive_ptr<ISkinnedMesh>* meshes,
                                     unsigned count)
{
    // With a count of 0 the number of slots stays, and a non-null `meshes` must then have an entry
    // for each of them. A null `meshes` empties every slot. The module numbers of the slots that
    // remain are not touched.
    if (count)
        m_slots.resize(count);
    for (std::size_t j = 0; j < m_slots.size(); ++j)
        m_slots[j].Mesh = meshes ? meshes[j] : nullptr;
    updateBuffer(!isBufferPrepared(0));
}

void CModularSkinnedMesh::updateBuffer(bool skinned)
{
    // Materials set through setMaterial go with the old buffers; the new ones take theirs from the
    // modules again.
    m_buffers.clear();
    // Runs parallel to m_buffers, one entry per buffer, so each push below is made to both. It is
    // no longer needed once the second loop starts erasing.
    std::vector<unsigned> groupVertices;
    for (unsigned j = 0; j < m_slots.size(); ++j) {
        const ISkinnedMesh* mesh = m_slots[j].Mesh.get();
        if (!mesh)
            continue;
        const boost::intrusive_ptr<video::CMaterial> material = mesh->getMaterial(0);
        const bool cpu = mesh->needOutputBuffer();
        unsigned vertices = 0;
        if (cpu) {
            const boost::intrusive_ptr<scene::CMeshBuffer> buffer = mergeableBuffer(*mesh, j);
            if (!buffer)
                continue;
            vertices = vertexCountOf(*buffer);
            // First fit: the earliest group with an equal material and room left takes the module.
            // Modules of 40000, 30000 and 20000 vertices with one material give two groups, since
            // 70000 is too many for the first, but the third module brings it to 60000.
            std::size_t k = 0;
            while (k < m_buffers.size() &&
                   !(m_buffers[k].Combined &&
                     sameMaterial(m_buffers[k].Material.get(), material.get()) &&
                     groupVertices[k] + vertices < GROUP_VERTEX_LIMIT))
                ++k;
            if (k < m_buffers.size()) {
                m_buffers[k].Modules.push_back(j);
                groupVertices[k] += vertices;
                continue;
            }
        }
        // The first module supplies the material and attribute map for the whole group. A
        // GPU-skinned module always gets a buffer of its own and counts 0 vertices.
        SModularBuffer buffer;
        buffer.Modules.push_back(j);
        buffer.Material = material;
        buffer.AttributeMap = mesh->getMaterialVertexAttributeMap(0);
        buffer.Combined = cpu;
        m_buffers.push_back(std::move(buffer));
        groupVertices.push_back(vertices);
    }
    // k stays put after an erase because the next buffer has moved into its place. A group that
    // cannot be built therefore shifts the numbers of those after it.
    for (std::size_t k = 0; k < m_buffers.size();) {
        if (m_buffers[k].Combined && !buildCombined(m_buffers[k], skinned))
            m_buffers.erase(m_buffers.begin() + static_cast<std::ptrdiff_t>(k));
        else
            ++k;
    }
}

bool CModularSkinnedMesh::buildCombined(SModularBuffer& buffer, bool skinned)
{
    video::IVideoDriver* driver = managerDriver();
    // Unchecked access is possible here because updateBuffer has just put this slot in the group,
    // after mergeableBuffer had confirmed its mesh buffer 0.
    const boost::intrusive_ptr<scene::CMeshBuffer> first =
        m_slots[buffer.Modules[0]].Mesh->getMeshBuffer(0);
    // The shader of the group's material decides which attributes are stored, so data it does not
    // read takes no room. Without a shader the first module's own attributes are used, less the
    // skinning influences.
    const unsigned mask =
        shaderAttributes(buffer.Material.get(),
                         first->getVertexStreams()->getAttributeMask() & ~INFLUENCE_ATTRIBUTES);
    const boost::intrusive_ptr<video::CVertexStreams> streams =
        video::CVertexStreams::allocate(mask);
    // Both buffers start empty; reallocate gives them storage once the totals of the group are
    // known.
    buffer.VertexBuffer =
        driver ? driver->createBuffer(video::EBT_VERTEX, video::EBU_CLIENT, 0, nullptr, true)
               : nullptr;
    const boost::intrusive_ptr<video::IBuffer> indexBuffer =
        driver ? driver->createBuffer(video::EBT_INDEX, video::EBU_CLIENT, 0, nullptr, true)
               : nullptr;
    if (!streams || !buffer.VertexBuffer || !indexBuffer) {
        warn("no streams or buffers for a group of " + number(unsigned(buffer.Modules.size())) +
             " modules: left out");
        return false;
    }
    const unsigned stride =
        streams->setupStreams(buffer.VertexBuffer, skinned ? mask & ~SKINNED_ATTRIBUTES : mask);
    if (skinned) {
        // The process buffer is bound there at drawing time.
        video::SVertexStreamData floats;
        // Three 4-byte floats make the 12-byte stride. An attribute the shader does not read has
        // no stream, and the loop passes over it.
        floats.ValueType = video::EVAVT_FLOAT;
        floats.ComponentCount = 3;
        floats.Stride = 12;
        for (unsigned attribute : {video::EVA_POSITION, video::EVA_NORMAL}) {
            video::SVertexStream* stream = streams->getStream(attribute);
            if (stream != streams->end())
                streams->setStream(stream, floats);
        }
    }
    // Totals come first so that the storage is sized once, before any module is copied.
    unsigned vertices = 0;
    unsigned indices = 0;
    for (std::uint32_t slot : buffer.Modules) {
        const boost::intrusive_ptr<scene::CMeshBuffer> module =
            m_slots[slot].Mesh->getMeshBuffer(0);
        vertices += vertexCountOf(*module);
        indices += module->getPrimitiveStream().IndexCount;
    }
    streams->setVertexCount(vertices);
    // Mesh buffers start with the creator's reference.
    buffer.MeshBuffer = boost::intrusive_ptr<scene::CMeshBuffer>(
        new scene::CMeshBuffer(streams,
                               video::CPrimitiveStream(indexBuffer, 0, indices, 0, vertices,
                                                       video::EIT_16BIT, video::EPT_TRIANGLES)),
        false);
    buffer.MeshBuffer->setFlag(true);
    // Has to follow the creation of MeshBuffer, from which reallocate takes the index buffer. Each
    // index takes 2 bytes: 300 indices need 600.
    if (!buffer.reallocate(vertices * stride, 2 * indices, m_exactAllocation)) {
        warn("no memory for " + number(vertices) + " vertices and " + number(indices) +
             " indices: left out");
        return false;
    }
    // Mapped after reallocate, since that may replace the storage the mapping would point to.
    video::CPrimitiveStream::SMapBuffer<std::uint16_t> out(buffer.MeshBuffer->getPrimitiveStream(),
                                                           video::EBMA_WRITE);
    unsigned base = 0;
    unsigned written = 0;
    for (std::uint32_t slot : buffer.Modules) {
        const boost::intrusive_ptr<scene::CMeshBuffer> module =
            m_slots[slot].Mesh->getMeshBuffer(0);
        const video::CPrimitiveStream& primitives = module->getPrimitiveStream();
        // Positions and normals are left out whatever `skinned` says, because skin() writes them.
        streams->copyStreams(*module->getVertexStreams(), primitives.VertexStart,
                             primitives.VertexEnd, base, mask & ~SKINNED_ATTRIBUTES);
        const CIndexReader in(primitives);
        // Vertex v of [start, end) lands at base + v - start.
        for (unsigned k = 0; k < primitives.IndexCount && out.get(); ++k)
            out[written++] = static_cast<std::uint16_t>(base + in[k] - primitives.VertexStart);
        // Advances by vertices, not indices. For modules with the ranges [100, 150) and [0, 30)
        // the bases are 0 and 50: index 120 of the first becomes 20 and index 7 of the second
        // becomes 57. As the group stays below 65536 vertices, the cast above loses nothing.
        base += vertexCountOf(*module);
    }
    return true;
}

unsigned CModularSkinnedMesh::getMeshBufferCount() const
{
    return static_cast<unsigned>(m_buffers.size());
}

boost::intrusive_ptr<scene::CMeshBuffer> CModularSkinnedMesh::getMeshBuffer(unsigned i) const
{
    const SModularBuffer* buffer = bufferAt(i);
    if (!buffer || buffer->Combined)
        return buffer ? buffer->MeshBuffer : nullptr;
    // Fetched from the slot at each call, so a module drawn on its own is not kept twice. An empty
    // or dropped slot gives null.
    const ISkinnedMesh* mesh = getModule(static_cast<int>(buffer->Modules[0])).get();
    return mesh && mesh->getMeshBufferCount() ? mesh->getMeshBuffer(0) : nullptr;
}

boost::intrusive_ptr<video::CMaterial> CModularSkinnedMesh::getMaterial(unsigned i) const
{
    const SModularBuffer* buffer = bufferAt(i);
    return buffer ? buffer->Material : nullptr;
}

boost::intrusive_ptr<video::CMaterialVertexAttributeMap>
CModularSkinnedMesh::getMaterialVertexAttributeMap(unsigned i) const
{
    const SModularBuffer* buffer = bufferAt(i);
    return buffer ? buffer->AttributeMap : nullptr;
}

void CModularSkinnedMesh::setMaterial(
    unsigned i, const boost::intrusive_ptr<video::CMaterial>& material,
    const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap)
{
    if (i >= m_buffers.size())
        return;
    // Changes this buffer alone: the modules keep their materials and the grouping is not redone.
    m_buffers[i].Material = material;
    m_buffers[i].AttributeMap = attributeMap;
}

const core::aabbox3d<float>& CModularSkinnedMesh::getBoundingBox() const
{
    if (!m_boxStale)
        return m_boundingBox;
    // The first mesh replaces the former box instead of extending it, so the box can shrink again.
    // With no mesh in any slot the former box stays, at first the one from -1 to 1.
    bool first = true;
    for (const SSlot& slot : m_slots) {
        if (!slot.Mesh)
            continue;
        if (first)
            m_boundingBox = slot.Mesh->getBoundingBox();
        else
            m_boundingBox.addInternalBox(slot.Mesh->getBoundingBox());
        first = false;
    }
    m_boxStale = false;
    return m_boundingBox;
}

void CModularSkinnedMesh::onAnimate(unsigned timeMs)
{
    for (const SSlot& slot : m_slots) {
        if (slot.Mesh)
            slot.Mesh->onAnimate(timeMs);
    }
    // Animation can move the boxes of the modules; the union is recomputed when it is next asked
    // for.
    m_boxStale = true;
}

unsigned CModularSkinnedMesh::onPrepareBufferForRendering(E_PREPARE_BUFFER_STEP step,
                                                          video::IVideoDriver* driver, unsigned i)
{
    // With skinning off the vertices already in the buffers are drawn as they are.
    if (!m_skinningEnabled)
        return PREPARE_DRAW;
    const SModularBuffer* buffer = bufferAt(i);
    // The first module can speak for the group, because updateBuffer merges only modules that need
    // an output buffer and keeps the others single.
    ISkinnedMesh* first = buffer ? getModule(static_cast<int>(buffer->Modules[0])).get() : nullptr;
    if (!first)
        return PREPARE_SKIP;
    if (!first->needOutputBuffer()) {
        // This path only sets shader parameters, which matter at the draw itself, so the
        // registering step does no work.
        if (step == EPBS_RENDER)
            first->skin(0);
        return PREPARE_DRAW;
    }
    if (!buffer->Combined || !buffer->MeshBuffer || !driver)
        return PREPARE_SKIP;
    // Asks for no more than the shader reads: one that reads positions but not normals gets memory
    // for positions alone.
    const unsigned mask =
        SKINNED_ATTRIBUTES & shaderAttributes(buffer->Material.get(), SKINNED_ATTRIBUTES);
    const unsigned result =
        driver->getProcessBuffer(step == EPBS_REGISTER ? video::EPBT_BINDING : video::EPBT_SCRATCH,
                                 mask, *buffer->MeshBuffer, true);
    // Skinning runs only when the driver reports the memory as attached, since skin() writes
    // through the streams of the combined buffer. The driver's answer goes back to the caller
    // unchanged.
    if (result & video::EDAR_ATTACHED) {
        setBufferPrepared(i, true);
        skin(i);
    }
    return result;
}

void CModularSkinnedMesh::setTransform(video::IVideoDriver* driver,
                                       const core::CMatrix4<float>& node)
{
    if (driver)
        driver->setTransform(video::ETS_WORLD, getTransform(node));
}

unsigned CModularSkinnedMesh::updateTechnique(unsigned i)
{
    const SModularBuffer* buffer = bufferAt(i);
    unsigned result = 0;
    // The results of the modules are or-ed together, so a bit reported by any one of them reaches
    // the caller. The loop condition also covers a missing buffer.
    for (std::size_t k = 0; buffer && k < buffer->Modules.size(); ++k) {
        if (ISkinnedMesh* mesh = getModule(static_cast<int>(buffer->Modules[k])).get())
            result |= mesh->updateTechnique(0);
    }
    return result;
}

void CModularSkinnedMesh::skin(unsigned i)
{
    const SModularBuffer* buffer = bufferAt(i);
    if (!buffer)
        return;
    if (!buffer->Combined) {
        if (ISkinnedMesh* mesh = getModule(static_cast<int>(buffer->Modules[0])).get())
            mesh->skin(0);
        return;
    }
    video::CVertexStreams& combined = *buffer->MeshBuffer->getVertexStreams();
    const video::SVertexStream* position = combined.getStream(video::EVA_POSITION);
    // Without memory bound to the positions there is nowhere to write, so the call ends with no
    // effect.
    if (position == combined.end() || !position->Buffer)
        return;
    const video::SVertexStream* normal = combined.getStream(video::EVA_NORMAL);
    const bool normals = normal != combined.end() && normal->Buffer;
    // One mapping for the whole call: each module's own mapping joins it.
    const video::detail::SMapBufferBase<video::E_BUFFER_MAP_ACCESS, video::EBMA_WRITE> held(
        position->Buffer.get());
    int offset = 0;
    for (std::uint32_t slot : buffer->Modules) {
        ISkinnedMesh* mesh = getModule(static_cast<int>(slot)).get();
        if (!mesh)
            continue;
        mesh->updateTechnique(0);
        const boost::intrusive_ptr<scene::CMeshBuffer> module = mesh->getMeshBuffer(0);
        video::CVertexStreams* streams = module ? module->getVertexStreams().get() : nullptr;
        if (!streams)
            continue;
        const unsigned start = module->getPrimitiveStream().VertexStart;
        // A module addresses its vertices from VertexStart, so the stream is moved back by that
        // much. With stride 12, 50 vertices already written and start 100, offset is 600 and delta
        // is 600 - 1200 = -600, which puts vertex 100 at byte 600. Signed, because it can be
        // negative. The normals use the same delta, so both streams must have the same stride.
        const int delta = offset - static_cast<int>(start * position->Stride);
        video::SVertexStream* ownPosition = streams->getStream(video::EVA_POSITION);
        video::SVertexStream* ownNormal = streams->getStream(video::EVA_NORMAL);
        const bool hasPosition = ownPosition != streams->end();
        const bool hasNormal = normals && ownNormal != streams->end();
        // The module's own streams are kept aside and put back after skinning; otherwise it would
        // go on pointing into the combined memory, and a later rebuild would read from there.
        const video::SVertexStream savedPosition =
            hasPosition ? *ownPosition : video::SVertexStream();
        const video::SVertexStream savedNormal = hasNormal ? *ownNormal : video::SVertexStream();
        if (hasPosition)
            streams->setStream(ownPosition, *position, delta);
        if (hasNormal)
            streams->setStream(ownNormal, *normal, delta);
        mesh->skin(0);
        // Moves on by this module's vertices in the order buildCombined used for its bases, so the
        // merged indices meet the right vertices.
        offset += static_cast<int>(vertexCountOf(*module) * position->Stride);
        if (hasPosition)
            streams->setStream(ownPosition, savedPosition, 0);
        if (hasNormal)
            streams->setStream(ownNormal, savedNormal, 0);
    }
}

void CModularSkinnedMesh::setIsSkinningEnabled(bool on)
{
    // While buffer 0 is not prepared the call changes nothing, here or in the modules. Switching
    // off makes onPrepareBufferForRendering draw without skinning, which needs vertices that are
    // already there.
    if (!isBufferPrepared(0))
        return;
    for (const SSlot& slot : m_slots) {
        if (slot.Mesh)
            slot.Mesh->setIsSkinningEnabled(on);
    }
    m_skinningEnabled = on;
}

core::CMatrix4<float> CModularSkinnedMesh::getTransform(const core::CMatrix4<float>& node) const
{
    // Prepared vertices remain in world space after skinning is switched off, so the node's
    // transform would be applied to them a second time. That is why the prepared state counts here
    // as well.
    return m_skinningEnabled || isBufferPrepared(0) ? core::CMatrix4<float>() : node;
}

}  // namespace collada
}  // namespace talvek
