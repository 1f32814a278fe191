// The buffers of a mesh, each with the material and the attribute map it is drawn with, handed
// out by index (null outside the list), as the engine's meshes keep them. Renderer thread only.
#pragma once

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "talvek/core/SAllocator.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialVertexAttributeMap.h"

namespace talvek {
namespace scene {

struct SMeshBufferList {
    struct SEntry {
        boost::intrusive_ptr<CMeshBuffer> MeshBuffer;
        boost::intrusive_ptr<video::CMaterial> Material;
        boost::intrusive_ptr<video::CMaterialVertexAttributeMap> AttributeMap;
    };

    unsigned size() const { return static_cast<unsigned>(Entries.size()); }
    boost::intrusive_ptr<CMeshBuffer> getMeshBuffer(unsigned i) const
    {
        return i < Entries.size() ? Entries[i].MeshBuffer : nullptr;
    }
    boost::intrusive_ptr<video::CMaterial> getMaterial(unsigned i) const
    {
        return i < Entries.size() ? Entries[i].Material : nullptr;
    }
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> getAttributeMap(unsigned i) const
    {
        return i < Entries.size() ? Entries[i].AttributeMap : nullptr;
    }
    // Nothing outside the list. The pointers take the new references before they let the old
    // ones go.
    void setMaterial(unsigned i, const boost::intrusive_ptr<video::CMaterial>& material,
                     const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& map)
    {
        if (i >= Entries.size())
            return;
        Entries[i].Material = material;
        Entries[i].AttributeMap = map;
    }

    std::vector<SEntry, core::SAllocator<SEntry>> Entries;
};

}  // namespace scene
}  // namespace talvek
