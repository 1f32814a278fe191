// A mesh: an ordered list of mesh buffers, each drawn with its material and the map that ties
// the material's vertex attributes to the buffer's streams, and the box around them all.
//
// Meshes start without references and live only in intrusive pointers: the first pointer takes
// them to one. Renderer thread only.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "talvek/IReferenceCounted.h"
#include "talvek/core/aabbox3d.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialVertexAttributeMap.h"

namespace talvek {
namespace scene {

class CMeshBuffer;

class IMesh : public IReferenceCounted {
public:
    IMesh() : IReferenceCounted(0) {}

    virtual boost::intrusive_ptr<IMesh> clone() const = 0;
    virtual unsigned getMeshBufferCount() const = 0;
    // Null at or past the count, as are the two below.
    virtual boost::intrusive_ptr<CMeshBuffer> getMeshBuffer(unsigned i) const = 0;
    virtual boost::intrusive_ptr<video::CMaterial> getMaterial(unsigned i) const = 0;
    virtual boost::intrusive_ptr<video::CMaterialVertexAttributeMap>
    getMaterialVertexAttributeMap(unsigned i) const = 0;
    // Nothing for an index at or past the count.
    virtual void
    setMaterial(unsigned i, const boost::intrusive_ptr<video::CMaterial>& material,
                const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap) = 0;
    virtual const core::aabbox3d<float>& getBoundingBox() const = 0;
    virtual void setBoundingBox(const core::aabbox3d<float>& box) = 0;
    // The mesh's user-property record from its source data; null for meshes made here.
    virtual const void* getUserProperty() const { return nullptr; }
};

}  // namespace scene
}  // namespace talvek
