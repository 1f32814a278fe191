// The vertex attribute maps of every render pass of a material renderer: a mesh drawn with a
// material needs one map per pass, since each pass's shader may read other streams. One shared
// block holds the renderer and one map slot per pass of all techniques, in the renderer's pass
// order, so that the maps of one technique are contiguous and the driver is handed the run of
// the technique it draws.
//
// Reference counted through its header, held through boost::intrusive_ptr; it holds its renderer
// and one reference on each map. Renderer thread only.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "talvek/ISharedMemoryBlockHeader.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/CVertexAttributeMap.h"

namespace talvek {
namespace video {

class CMaterialVertexAttributeMap : public ISharedMemoryBlockHeader<CMaterialVertexAttributeMap> {
public:
    using MapPtr = boost::intrusive_ptr<CVertexAttributeMap>;

    // The number of passes of all the renderer's techniques.
    static unsigned totalMapCount(const CMaterialRenderer& renderer);

    // Every slot empty; null, logged, when the memory cannot be had.
    static boost::intrusive_ptr<CMaterialVertexAttributeMap>
    allocate(const boost::intrusive_ptr<CMaterialRenderer>& renderer);

    CMaterialVertexAttributeMap(const CMaterialVertexAttributeMap&) = delete;
    CMaterialVertexAttributeMap& operator=(const CMaterialVertexAttributeMap&) = delete;

    // A block for the same renderer whose slots get copies of these maps (deep) or share them.
    boost::intrusive_ptr<CMaterialVertexAttributeMap> clone(bool deep) const;

    // Puts the map into the slot of that technique's pass, releasing what was there. Both must
    // exist.
    void set(std::uint8_t technique, std::uint8_t pass, const MapPtr& map);
    const MapPtr& get(std::uint8_t technique, std::uint8_t pass) const
    {
        return m_maps[m_renderer->getFirstPassIndex(technique) + pass];
    }
    // The run of the technique's maps, one per pass, for the driver.
    const MapPtr* getTechniqueMaps(std::uint8_t technique) const
    {
        return m_maps + m_renderer->getFirstPassIndex(technique);
    }

    const boost::intrusive_ptr<CMaterialRenderer>& getMaterialRenderer() const
    {
        return m_renderer;
    }
    unsigned getMapCount() const { return m_count; }

private:
    template <typename U>
    friend void talvek::intrusive_ptr_release(const ISharedMemoryBlockHeader<U>*);

    // With copy every slot gets a new map copied from maps[i], else it shares maps[i]; null maps
    // (or no array) leave the slots empty.
    CMaterialVertexAttributeMap(const boost::intrusive_ptr<CMaterialRenderer>& renderer,
                                const MapPtr* maps, bool copy);
    ~CMaterialVertexAttributeMap();

    static boost::intrusive_ptr<CMaterialVertexAttributeMap>
    make(const boost::intrusive_ptr<CMaterialRenderer>& renderer, const MapPtr* maps, bool copy);

    boost::intrusive_ptr<CMaterialRenderer> m_renderer;
    unsigned m_count;
    MapPtr* m_maps;
};

}  // namespace video
}  // namespace talvek
