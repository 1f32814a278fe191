/*
 * Loads one resource file and keeps, beside its records, the runtime objects made from them. The
 * constructor picks a way to read the bytes, sizes one side table per record library and holds the
 * files this one links to. Getters and setters then turn a record's address into a table index, or
 * search a short list where the key is not an element of a library. Meshes are read on first
 * request. On release, buffers that others still hold are cut loose from the file's memory before
 * that memory goes.
 */
#include "talvek/collada/CResFile.h"

#include <algorithm>
#include <cstdint>

#include "talvek/IDevice.h"
#include "talvek/collada/CResFileManager.h"
#include "talvek/collada/CResFileReader.h"
#include "talvek/io/CZipReader.h"
#include "talvek/os/Printer.h"
#include "talvek/video/CMaterialVertexAttributeMap.h"
#include "talvek/video/CTextureManager.h"
#include "talvek/video/IBuffer.h"
#include "talvek/video/ITexture.h"
#include "talvek/video/IVideoDriver.h"

namespace talvek {
namespace collada {

namespace {

constexpr const char* QUANTIZED_MEMBER = "little_endian_quantized.bdae";
constexpr const char* NOT_QUANTIZED_MEMBER = "little_endian_not_quantized.bdae";
// The fixed-function drivers draw the quantized variant.
constexpr unsigned FIXED_FUNCTION_DRIVERS = 0x7;

// One state per geometry, so that a mesh that failed to read is told apart from one not tried yet.
enum E_MESH_STATE : std::uint8_t { EMS_UNREAD, EMS_READ, EMS_UNREADABLE };

// Yields 0 when the manager, the device or the driver is missing. 0 matches no bit of
// FIXED_FUNCTION_DRIVERS, so an archive then gives its not quantized member.
unsigned currentDriverType()
{
    const CResFileManager* manager = CResFileManager::Inst;
    const IDevice* device = manager ? manager->getDevice() : nullptr;
    const video::IVideoDriver* driver = device ? device->getVideoDriver() : nullptr;
    return driver ? static_cast<unsigned>(driver->getDriverType()) : 0;
}

// Empties the slots and, with autoUnload, takes textures nobody else uses out of the texture
// manager. The temporary reference keeps the texture alive for the count: 2 then means this
// reference and one other, taken to be the manager's. A texture also used by a material counts 3
// and stays.
template <typename Slot>
void dropAll(Slot& slots, bool autoUnload, video::CTextureManager* textures)
{
    for (auto& slot : slots) {
        video::ITexture* texture = slot.get();
        if (!texture)
            continue;
        // Still alive after the file's reference goes only when another holder remains.
        texture->grab();
        slot.reset();
        if (autoUnload && textures && texture->getReferenceCount() == 2)
            textures->removeTexture(texture);
        texture->drop();
    }
}

}  // namespace

// Three ways in, tried in order: the image of a source that is wholly in memory, a zip archive, a
// plain stream. A source of null, or one that cannot seek, leaves the file without content.
CResFile::CResFile(const char* name, io::IReadFile* source, bool useMemory,
                   res::File::DependencyLoader* dependencies)
    : m_name(name ? name : "")
{
    // Set before anything loads, because a file that links to this one gets back to the CResFile
    // through getOwner.
    m_file.setOwner(this);
    if (source && useMemory && source->isAllInMemory()) {
        const void* image = source->getBuffer(nullptr);
        const long size = source->getSize();
        // Init takes a 32-bit size, so a larger or negative one is refused here instead of being
        // cut short by the cast.
        if (size < 0 || static_cast<unsigned long>(size) > UINT32_MAX) {
            os::logFailure("CResFile", "%s: %ld bytes in memory", m_name.c_str(), size);
        } else {
            // The records stay in the source's own memory, so the source is held until the
            // destructor.
            m_source = source;
            m_source->grab();
            // The image is relocated where it lies: the memory file's bytes are ours to patch.
            // An empty buffer is refused there with its line.
            m_file.Init(const_cast<void*>(image), static_cast<std::uint32_t>(size), dependencies);
        }
    } else if (source && source->seek(0, false) && io::CZipReader::isValid(source)) {
        loadFromArchive(source, dependencies);
    } else if (source && source->seek(0, false)) {
        // The archive test above may have moved the read position, hence the second seek before
        // the plain read.
        CResFileReader reader(source);
        m_file.Init(&reader, dependencies);
    }
    if (m_file.isValid() && !getRoot())
        os::logFailure("CResFile", "%s has no document root", m_name.c_str());
    // sizeSideTables uses the root without a check, so an invalid file must leave here.
    if (!isValid())
        return;
    // Each linked file is held so that it stays loaded as long as this one.
    sizeSideTables();
    for (unsigned slot = 0; slot < 2; ++slot)
        if (const res::File* link = m_file.getLink(slot))
            holdFile(static_cast<CResFile*>(link->getOwner()));
}

void CResFile::loadFromArchive(io::IReadFile* source, res::File::DependencyLoader* dependencies)
{
    // Reads the member that suits the driver. A driver type of 4 gives 4 & 7 = 4 and asks for the
    // quantized member first; 8 gives 0 and skips it. The fallback runs one way only: a missing
    // quantized member is replaced by the other, never the reverse.
    source->seek(0, false);
    io::CZipReader* archive = new io::CZipReader(source, true, true);
    io::IReadFile* member = nullptr;
    if (currentDriverType() & FIXED_FUNCTION_DRIVERS)
        member = archive->openFile(QUANTIZED_MEMBER);
    if (!member)
        member = archive->openFile(NOT_QUANTIZED_MEMBER);
    if (member) {
        CResFileReader reader(member);
        m_file.Init(&reader, dependencies);
        // The reader works on the member, and the member comes from the archive, so they are let
        // go in that order after Init.
        member->drop();
    } else {
        os::logFailure("CResFile", "%s holds neither %s nor %s", m_name.c_str(), QUANTIZED_MEMBER,
                       NOT_QUANTIZED_MEMBER);
    }
    archive->drop();
}

CResFile::~CResFile()
{
    // Must come before the source is dropped: shared buffers may still point into its memory.
    releaseObjects();
    if (m_source)
        m_source->drop();
}

void CResFile::sizeSideTables()
{
    // Slot i of a table belongs to record i of its library, which is what lets indexOf serve them
    // all.
    const SCollada* root = getRoot();
    m_textures.resize(root->Images.size());
    m_frameTextures.resize(root->Images.size());
    m_tracks.resize(root->Animations.size());
    m_meshes.resize(root->Geometries.size());
    m_meshStates.resize(root->Geometries.size(), EMS_UNREAD);
    m_externalEffects.resize(root->Materials.size());
}

// Turns a record's address into its slot number, or -1 for null and for addresses outside the
// library. With records of 40 bytes, an offset of 80 gives slot 2, while 84 gives -1.
template <typename T>
int CResFile::indexOf(const res::vector<T>& library, const T* record, std::size_t slots) const
{
    const T* first = library.data();
    if (!first || !record || record < first || record >= first + library.size())
        return -1;
    // Only a record's own address: a record that another one overlaps (a file may point inside
    // a record) has no slot.
    const std::uintptr_t offset =
        reinterpret_cast<std::uintptr_t>(record) - reinterpret_cast<std::uintptr_t>(first);
    // The side tables were sized when the file loaded; a count the file changed since has no
    // slots beyond them.
    if (offset % sizeof(T) != 0 || offset / sizeof(T) >= slots)
        return -1;
    return static_cast<int>(offset / sizeof(T));
}

// A frame list is reached through its image and is not itself an element of the library, so its
// address cannot be turned into an index; the images are searched instead.
int CResFile::imageIndexOf(const SImageIFL* list) const
{
    const SCollada* root = getRoot();
    if (!root || !list)
        return -1;
    for (std::uint32_t i = 0; i < root->Images.size(); ++i)
        if (i < m_frameTextures.size() && root->Images[i]->IsList == 1 &&
            root->Images[i]->List.get() == list)
            return static_cast<int>(i);
    return -1;
}

boost::intrusive_ptr<video::ITexture> CResFile::getTexture(const SImage* image) const
{
    const SCollada* root = getRoot();
    const int i = root ? indexOf(root->Images, image, m_textures.size()) : -1;
    return i < 0 ? nullptr : m_textures[static_cast<std::size_t>(i)];
}

// An image that is not in this file's library is ignored without a message.
void CResFile::setTexture(const SImage* image, const boost::intrusive_ptr<video::ITexture>& texture)
{
    const SCollada* root = getRoot();
    const int i = root ? indexOf(root->Images, image, m_textures.size()) : -1;
    if (i >= 0)
        m_textures[static_cast<std::size_t>(i)] = texture;
}

boost::intrusive_ptr<video::ITexture> CResFile::getTexture(const SImageIFL* list,
                                                           std::uint32_t frame) const
{
    const int i = imageIndexOf(list);
    if (i < 0)
        return nullptr;
    const auto& frames = m_frameTextures[static_cast<std::size_t>(i)].Frames;
    return frame < frames.size() ? frames[frame] : nullptr;
}

void CResFile::setTexture(const SImageIFL* list, std::uint32_t frame,
                          const boost::intrusive_ptr<video::ITexture>& texture)
{
    const int i = imageIndexOf(list);
    if (i < 0 || frame >= list->getFrameCount())
        return;
    // The frame table grows on demand: storing frame 3 first makes four slots, of which 0 to 2
    // stay null. The check against getFrameCount above bounds that growth.
    auto& frames = m_frameTextures[static_cast<std::size_t>(i)].Frames;
    if (frames.size() <= frame)
        frames.resize(frame + 1);
    frames[frame] = texture;
}

const IAnimationTrackEx* CResFile::getTrack(const SAnimation* animation) const
{
    const SCollada* root = getRoot();
    const int i = root ? indexOf(root->Animations, animation, m_tracks.size()) : -1;
    return i < 0 ? nullptr : m_tracks[static_cast<std::size_t>(i)];
}

// The table keeps the bare pointer and takes no reference, so the track must outlive its use
// through this file.
void CResFile::setTrack(const SAnimation* animation, const IAnimationTrackEx* track)
{
    const SCollada* root = getRoot();
    const int i = root ? indexOf(root->Animations, animation, m_tracks.size()) : -1;
    if (i >= 0)
        m_tracks[static_cast<std::size_t>(i)] = track;
}

// Reads the mesh on the first call and returns the same table entry afterwards. A failure is
// remembered too, so a bad record is neither read nor logged again. Null for geometries of another
// kind.
SMesh* CResFile::getMesh(const SGeometry* geometry)
{
    const SCollada* root = getRoot();
    const int i = root ? indexOf(root->Geometries, geometry, m_meshes.size()) : -1;
    if (i < 0 || geometry->Kind != 0)
        return nullptr;
    const std::size_t index = static_cast<std::size_t>(i);
    if (m_meshStates[index] == EMS_UNREAD) {
        const SMeshRecord* record = geometry->Mesh.get();
        const bool read = record && record->read(m_meshes[index]);
        if (!record)
            os::logFailure("CResFile::getMesh", "geometry %s has no mesh record",
                           geometry->Id.c_str() ? geometry->Id.c_str() : "");
        m_meshStates[index] = read ? EMS_READ : EMS_UNREADABLE;
    }
    return m_meshStates[index] == EMS_READ ? &m_meshes[index] : nullptr;
}

const SEffect* CResFile::getExternalEffect(const SMaterial* material) const
{
    const SCollada* root = getRoot();
    const int i = root ? indexOf(root->Materials, material, m_externalEffects.size()) : -1;
    return i < 0 ? nullptr : m_externalEffects[static_cast<std::size_t>(i)];
}

// Stored as a bare pointer like the tracks; the effect's owner has to keep it alive.
void CResFile::setExternalEffect(const SMaterial* material, const SEffect* effect)
{
    const SCollada* root = getRoot();
    const int i = root ? indexOf(root->Materials, material, m_externalEffects.size()) : -1;
    if (i >= 0)
        m_externalEffects[static_cast<std::size_t>(i)] = effect;
}

boost::intrusive_ptr<video::CMaterialVertexAttributeMap>
CResFile::getVertexAttributeMap(const void* instanceMaterial) const
{
    for (const SAttributeMapSlot& slot : m_attributeMaps)
        if (slot.Record == instanceMaterial)
            return slot.Map;
    return nullptr;
}

// Keyed by the record's address alone. An existing entry is replaced, so each record has at most
// one slot and the getter's first match is the only one.
void CResFile::setVertexAttributeMap(
    const void* instanceMaterial,
    const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& map)
{
    for (SAttributeMapSlot& slot : m_attributeMaps) {
        if (slot.Record == instanceMaterial) {
            slot.Map = map;
            return;
        }
    }
    m_attributeMaps.push_back({instanceMaterial, map});
}

boost::intrusive_ptr<video::IBuffer> CResFile::getInfluenceBuffer(const SSkin* skin) const
{
    for (const SInfluenceBufferSlot& slot : m_influenceBuffers)
        if (slot.Skin == skin)
            return slot.Buffer;
    return nullptr;
}

// Replacing the entry drops the file's reference to the earlier buffer without detaching it,
// unlike releaseObjects.
void CResFile::setInfluenceBuffer(const SSkin* skin,
                                  const boost::intrusive_ptr<video::IBuffer>& buffer)
{
    for (SInfluenceBufferSlot& slot : m_influenceBuffers) {
        if (slot.Skin == skin) {
            slot.Buffer = buffer;
            return;
        }
    }
    m_influenceBuffers.push_back({skin, buffer});
}

// Searches the held files to any depth. The recursion ends because holdFile refuses links that
// would close a circle.
bool CResFile::holds(const CResFile* file) const
{
    for (const auto& held : m_heldFiles)
        if (held.get() == file || held->holds(file))
            return true;
    return false;
}

// Also does nothing when the file is already held indirectly: if A holds B and B holds C, A need
// not hold C.
void CResFile::holdFile(CResFile* file)
{
    // A file that already holds this one keeps it loaded the other way round: holding it back
    // would keep both loaded for ever.
    if (!file || file == this || holds(file) || file->holds(this))
        return;
    m_heldFiles.push_back(file);
}

// Hands each slot over by reference, so the visitor may empty it. Meshes that were not read
// successfully are skipped. A buffer shared by several slots is visited once for each.
template <typename Visit> void CResFile::forEachBufferSlot(Visit visit)
{
    for (std::size_t i = 0; i < m_meshes.size(); ++i) {
        if (m_meshStates[i] != EMS_READ)
            continue;
        SMesh& mesh = m_meshes[i];
        for (SVertexSource& source : mesh.Sources)
            visit(source.Buffer);
        visit(mesh.Vertices.Buffer);
        for (SMeshBuffer& buffer : mesh.Buffers)
            visit(buffer.IndexBuffer);
    }
    for (SInfluenceBufferSlot& slot : m_influenceBuffers)
        visit(slot.Buffer);
}

void CResFile::releaseObjects()
{
    const CResFileManager* manager = CResFileManager::Inst;
    const bool autoUnload = manager && manager->getAutoUnload();
    const IDevice* device = manager ? manager->getDevice() : nullptr;
    video::IVideoDriver* driver = device ? device->getVideoDriver() : nullptr;
    // Without a texture manager the textures only lose the file's references.
    video::CTextureManager* textures = driver ? driver->getTextureManager() : nullptr;
    dropAll(m_textures, autoUnload, textures);
    for (SFrameTextures& list : m_frameTextures)
        dropAll(list.Frames, autoUnload, textures);
    m_attributeMaps.clear();
    // releaseBuffer has to run before the slot is emptied, since its count includes the slot's own
    // reference.
    forEachBufferSlot([](boost::intrusive_ptr<video::IBuffer>& slot) {
        releaseBuffer(slot.get());
        slot.reset();
    });
    m_influenceBuffers.clear();
}

// A count of 1 means only the slot holds the buffer, which then dies with it and needs no
// detaching.
void CResFile::releaseBuffer(video::IBuffer* buffer)
{
    if (!buffer || buffer->getReferenceCount() <= 1)
        return;
    // Others keep the buffer: it must not point into the file's memory any more.
    const bool inVideoMemory =
        (buffer->getStateFlags() & video::IBuffer::ESF_HAS_DRIVER_OBJECT) != 0;
    // A buffer with a driver object keeps its size and loses only its pointer to the data; one
    // without has nothing left to draw from and becomes empty.
    buffer->reset(inVideoMemory ? buffer->getSize() : 0, nullptr, true);
}

// Makes one buffer independent of the file's bytes. With a driver object the pointer is just
// cleared; without one, borrowed data is copied first. A buffer that owns its data is left as it
// is.
void CResFile::releaseRemovableBuffer(video::IBuffer* buffer)
{
    if (!buffer)
        return;
    if (buffer->getStateFlags() & video::IBuffer::ESF_HAS_DRIVER_OBJECT) {
        buffer->reset(buffer->getSize(), nullptr, true);
    } else if (!(buffer->getStateFlags() & video::IBuffer::ESF_OWNS_DATA)) {
        os::Printer::log("Buffer released is not in VRAM", ELL_WARNING);
        buffer->copy();
    }
}

void CResFile::releaseRemovableBuffer(E_REMOVABLE_BUFFER_TYPE type)
{
    // A tail size other than 0 with no tail present means it was released before, so a second call
    // does nothing.
    if (type != ERBT_VERTEX_AND_INDEX || (m_file.getTailSize() != 0 && !m_file.hasTail()))
        return;
    // The buffers go first: copy() still needs the bytes that releaseTail gives up at the end.
    forEachBufferSlot(
        [](boost::intrusive_ptr<video::IBuffer>& slot) { releaseRemovableBuffer(slot.get()); });
    // The raw pointers are cleared along with their sizes, so that code looking at them afterwards
    // finds null and 0 instead of released memory.
    for (std::size_t i = 0; i < m_meshes.size(); ++i) {
        SMesh& mesh = m_meshes[i];
        for (SVertexSource& source : mesh.Sources) {
            source.Data = nullptr;
            source.DataSize = 0;
        }
        mesh.Vertices.Data = nullptr;
        mesh.Vertices.DataSize = 0;
        for (SMeshBuffer& buffer : mesh.Buffers) {
            buffer.IndexData = nullptr;
            buffer.IndexDataSize = 0;
        }
    }
    m_file.releaseTail();
}

}  // namespace collada
}  // namespace talvek
