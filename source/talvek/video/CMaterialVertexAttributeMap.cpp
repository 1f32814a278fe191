/*
 * Builds, copies and fills a block that carries its slot array directly behind the object, in one
 * allocation. Both allocate and clone go through make, which sizes the memory from the renderer's
 * pass count and runs the constructor in place. The slot of a pass is the first pass index of its
 * technique plus the pass.
 */
#include "talvek/video/CMaterialVertexAttributeMap.h"

#include <new>

#include "talvek/TalvekAlloc.h"
#include "talvek/os/Printer.h"

namespace talvek {
namespace video {

unsigned CMaterialVertexAttributeMap::totalMapCount(const CMaterialRenderer& renderer)
{
    const std::uint8_t count = renderer.getTechniqueCount();
    if (count == 0)
        return 0;
    const std::uint8_t last = static_cast<std::uint8_t>(count - 1);
    // Passes are numbered through all techniques, so the last technique ends the range: a first
    // pass index of 5 with 2 passes gives 7 slots.
    return renderer.getFirstPassIndex(last) + renderer.getTechnique(last).PassCount;
}

boost::intrusive_ptr<CMaterialVertexAttributeMap>
CMaterialVertexAttributeMap::allocate(const boost::intrusive_ptr<CMaterialRenderer>& renderer)
{
    return make(renderer, nullptr, false);
}

boost::intrusive_ptr<CMaterialVertexAttributeMap>
CMaterialVertexAttributeMap::make(const boost::intrusive_ptr<CMaterialRenderer>& renderer,
                                  const MapPtr* maps, bool copy)
{
    if (!renderer)
        return nullptr;
    const std::size_t size =
        sizeof(CMaterialVertexAttributeMap) + totalMapCount(*renderer) * sizeof(MapPtr);
    void* storage = TalvekAlloc(size, memory::EMH_DEFAULT);
    if (!storage) {
        os::logFailure("CMaterialVertexAttributeMap::allocate", "out of memory: %s",
                       renderer->getName());
        return nullptr;
    }
    return boost::intrusive_ptr<CMaterialVertexAttributeMap>(
        new (storage) CMaterialVertexAttributeMap(renderer, maps, copy));
}

CMaterialVertexAttributeMap::CMaterialVertexAttributeMap(
    const boost::intrusive_ptr<CMaterialRenderer>& renderer, const MapPtr* maps, bool copy)
    : m_renderer(renderer), m_count(totalMapCount(*renderer)),
      m_maps(reinterpret_cast<MapPtr*>(this + 1))
{
    for (unsigned i = 0; i < m_count; ++i) {
        // The memory behind the object is raw, so a slot must be constructed before the
        // assignments below, which release the slot's old value.
        MapPtr* slot = new (m_maps + i) MapPtr;
        if (!maps || !maps[i])
            continue;
        if (copy)
            *slot = MapPtr(new (memory::EMH_DEFAULT) CVertexAttributeMap(*maps[i]));
        else
            *slot = maps[i];
    }
}

CMaterialVertexAttributeMap::~CMaterialVertexAttributeMap()
{
    // Placement new made the slots, so they must be destroyed by hand to drop their map
    // references.
    for (unsigned i = 0; i < m_count; ++i)
        m_maps[i].~MapPtr();
}

boost::intrusive_ptr<CMaterialVertexAttributeMap>
CMaterialVertexAttributeMap::clone(bool deep) const
{
    return make(m_renderer, m_maps, deep);
}

void CMaterialVertexAttributeMap::set(std::uint8_t technique, std::uint8_t pass, const MapPtr& map)
{
    m_maps[m_renderer->getFirstPassIndex(technique) + pass] = map;
}

}  // namespace video
}  // namespace talvek
