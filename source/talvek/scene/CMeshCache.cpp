/*
 * Keeps animated meshes in a vector sorted by name and finds them by name, index or pointer.
 * Adding and looking up by name search with a lowercase copy of the name and rely on the MeshEntry
 * order, so whatever inserts or renames has to keep the vector sorted. The add functions for hill
 * planes, arrows and spheres go through generate, which builds a mesh only when its name is not
 * cached yet. Indices shift when entries are added, removed or renamed, so they must not be kept
 * across such calls.
 */
#include "talvek/scene/CMeshCache.h"

#include <algorithm>

#include "talvek/TalvekAlloc.h"
#include "talvek/core/heapsort.h"
#include "talvek/scene/CMesh.h"
#include "talvek/scene/GeometryCreator.h"
#include "talvek/scene/SAnimatedMesh.h"
#include "talvek/scene/detail/asciiText.h"

namespace talvek {
namespace scene {

bool CMeshCache::MeshEntry::operator<(const MeshEntry& other) const
{
    const std::size_t common = std::min(Name.size(), other.Name.size());
    for (std::size_t i = 0; i < common; ++i) {
        // Compared as signed on every platform, whatever the sign of plain char: a byte of 0xC3
        // counts as -61 and sorts before the letters.
        const signed char a = static_cast<signed char>(Name[i]);
        const signed char b = static_cast<signed char>(other.Name[i]);
        if (a != b)
            return a < b;
    }
    // When one name begins the other, the shorter comes first, as "box" before "box2".
    return Name.size() < other.Name.size();
}

CMeshCache::CMeshCache(video::IVideoDriver* driver) : m_driver(driver) {}

CMeshCache::~CMeshCache()
{
    clear();
}

void CMeshCache::addMesh(const char* name, const boost::intrusive_ptr<IAnimatedMesh>& mesh)
{
    if (!name || !mesh)
        return;
    MeshEntry entry{detail::lowerAsciiCopy(name), mesh};
    // A duplicate name goes behind its equals, so a lookup by that name still returns the entry
    // that was there before.
    const auto at = std::upper_bound(m_meshes.begin(), m_meshes.end(), entry);
    m_meshes.insert(at, std::move(entry));
}

void CMeshCache::removeMesh(const boost::intrusive_ptr<const IAnimatedMesh>& mesh)
{
    // A mesh that isn't cached gives -1, which removeAt ignores.
    removeAt(findAnimated(mesh.get()));
}

void CMeshCache::removeMesh(const boost::intrusive_ptr<const IMesh>& mesh)
{
    removeAt(findFirstFrame(mesh.get()));
}

unsigned CMeshCache::getMeshCount() const
{
    return static_cast<unsigned>(m_meshes.size());
}

int CMeshCache::getMeshIndex(const boost::intrusive_ptr<const IAnimatedMesh>& mesh) const
{
    return findAnimated(mesh.get());
}

int CMeshCache::getMeshIndex(const boost::intrusive_ptr<const IMesh>& mesh) const
{
    return findFirstFrame(mesh.get());
}

boost::intrusive_ptr<IAnimatedMesh> CMeshCache::getMeshByIndex(unsigned index)
{
    return index < m_meshes.size() ? m_meshes[index].Mesh : nullptr;
}

boost::intrusive_ptr<IAnimatedMesh> CMeshCache::getMeshByFilename(const char* name)
{
    if (!name)
        return nullptr;
    // The key needs no mesh, since the order looks at names alone.
    const MeshEntry key{detail::lowerAsciiCopy(name), nullptr};
    const auto at = std::lower_bound(m_meshes.begin(), m_meshes.end(), key);
    // lower_bound gives the first name not less than the key, which need not be equal: looking for
    // "cat" among "ant" and "dog" lands on "dog".
    if (at == m_meshes.end() || at->Name != key.Name)
        return nullptr;
    return at->Mesh;
}

const char* CMeshCache::getMeshFilename(unsigned index) const
{
    // The text belongs to the entry, so the pointer must not be kept once the cache changes.
    return index < m_meshes.size() ? m_meshes[index].Name.c_str() : nullptr;
}

const char* CMeshCache::getMeshFilename(const boost::intrusive_ptr<const IAnimatedMesh>& mesh) const
{
    // A result of -1 becomes the largest unsigned value, fails the range test of the index version
    // and so yields null.
    return getMeshFilename(static_cast<unsigned>(findAnimated(mesh.get())));
}

const char* CMeshCache::getMeshFilename(const boost::intrusive_ptr<const IMesh>& mesh) const
{
    return getMeshFilename(static_cast<unsigned>(findFirstFrame(mesh.get())));
}

bool CMeshCache::setMeshFilename(unsigned index, const char* name)
{
    return index < m_meshes.size() && rename(static_cast<int>(index), name);
}

bool CMeshCache::setMeshFilename(const boost::intrusive_ptr<const IAnimatedMesh>& mesh,
                                 const char* name)
{
    return rename(findAnimated(mesh.get()), name);
}

bool CMeshCache::setMeshFilename(const boost::intrusive_ptr<const IMesh>& mesh, const char* name)
{
    return rename(findFirstFrame(mesh.get()), name);
}

bool CMeshCache::isMeshLoaded(const char* name)
{
    return getMeshByFilename(name) != nullptr;
}

void CMeshCache::clear()
{
    m_meshes.clear();
}

void CMeshCache::clearUnusedMeshes()
{
    // remove_if keeps the remaining entries in their order, so no new sort is needed.
    m_meshes.erase(std::remove_if(m_meshes.begin(), m_meshes.end(),
                                  [](const MeshEntry& entry) {
                                      // The entry itself holds one reference, so a count of one
                                      // means nobody else holds the mesh.
                                      return entry.Mesh && entry.Mesh->getReferenceCount() == 1;
                                  }),
                   m_meshes.end());
}

int CMeshCache::findAnimated(const IAnimatedMesh* mesh) const
{
    if (!mesh)
        return -1;
    for (std::size_t i = 0; i < m_meshes.size(); ++i) {
        if (m_meshes[i].Mesh.get() == mesh)
            return static_cast<int>(i);
    }
    return -1;
}

int CMeshCache::findFirstFrame(const IMesh* mesh) const
{
    if (!mesh)
        return -1;
    for (std::size_t i = 0; i < m_meshes.size(); ++i) {
        // Only frame 0 is compared; a mesh that appears just in a later frame is not found.
        if (m_meshes[i].Mesh && m_meshes[i].Mesh->getFrame(0).get() == mesh)
            return static_cast<int>(i);
    }
    return -1;
}

bool CMeshCache::rename(int index, const char* name)
{
    if (index < 0)
        return false;
    m_meshes[static_cast<std::size_t>(index)].Name = name ? name : "";
    // A changed name can break the order the binary searches need. After the sort the index passed
    // in may denote another entry.
    if (m_meshes.size() >= 2)
        core::heapsort(m_meshes.data(), static_cast<int>(m_meshes.size()));
    return true;
}

void CMeshCache::removeAt(int index)
{
    if (index >= 0)
        m_meshes.erase(m_meshes.begin() + index);
}

// Runs make only when the name is not cached. A hit returns the old mesh whatever the other
// arguments are: asking for a sphere "ball" of radius 5 and then of radius 10 returns the first
// one both times.
template <class Make>
boost::intrusive_ptr<IAnimatedMesh> CMeshCache::generate(const char* name, Make&& make)
{
    if (!name)
        return nullptr;
    if (boost::intrusive_ptr<IAnimatedMesh> cached = getMeshByFilename(name))
        return cached;
    const boost::intrusive_ptr<IMesh> mesh = make();
    // A failed build caches nothing, so a later call with the same name tries again.
    if (!mesh)
        return nullptr;
    const boost::intrusive_ptr<SAnimatedMesh> animated(new (memory::EMH_DEFAULT)
                                                           SAnimatedMesh(mesh, EAMT_UNKNOWN));
    animated->recalculateBoundingBox();
    addMesh(name, animated);
    return animated;
}

boost::intrusive_ptr<IAnimatedMesh> CMeshCache::addHillPlaneMesh(
    unsigned mask, const char* name, const core::dimension2d<float>& tileSize,
    const core::dimension2d<unsigned>& tileCount,
    const boost::intrusive_ptr<video::CMaterial>& material,
    const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap, float hillHeight,
    const core::dimension2d<float>& hillCount, const core::dimension2d<float>& textureRepeat)
{
    // Capturing by reference is enough, because generate calls the function before it returns and
    // doesn't keep it.
    return generate(name, [&] {
        return createHillPlaneMesh(mask, m_driver, tileSize, tileCount, material, attributeMap,
                                   hillHeight, hillCount, textureRepeat);
    });
}

boost::intrusive_ptr<IAnimatedMesh>
CMeshCache::addArrowMesh(unsigned mask, const char* name, unsigned shaftSegments,
                         unsigned headSegments, float height, float shaftHeight, float shaftRadius,
                         float headRadius, video::SColor shaftColor, video::SColor headColor)
{
    return generate(name, [&] {
        return createArrowMesh(mask, m_driver, shaftSegments, headSegments, height, shaftHeight,
                               shaftRadius, headRadius, shaftColor, headColor);
    });
}

boost::intrusive_ptr<IAnimatedMesh> CMeshCache::addSphereMesh(unsigned mask, const char* name,
                                                              float radius, unsigned segmentCount,
                                                              unsigned ringCount)
{
    return generate(
        name, [&] { return createSphereMesh(mask, m_driver, radius, segmentCount, ringCount); });
}

}  // namespace scene
}  // namespace talvek
