// A batch baker: copies small draws of one shader's materials into an append mesh buffer so that
// the driver can draw many of them at once. It lays out the buffer's vertex streams for its
// shader, says whether a material may join the current batch, gives the material the batch is
// drawn with, and bakes one draw (transformed and re-indexed as triangles) into the buffer.
//
// Reference counted; shaders share bakers through talvek::BakerMap (BakerMap.h). Renderer thread
// only.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "talvek/IReferenceCounted.h"

namespace talvek {
namespace scene {
class CAppendMeshBuffer;
}

namespace video {

class CMaterial;
class CPrimitiveStream;
class CVertexAttributeMap;
class CVertexStreams;
class IVideoDriver;

class IBatchBaker : public IReferenceCounted {
public:
    // Writes primitives [firstPrimitive, firstPrimitive + primitiveCount) of the source, with the
    // vertices [vertexStart, vertexEnd) transformed as the source material and technique require,
    // into the destination's mapped memory at the given vertex and triangle offsets, three
    // indices per primitive. The attribute maps are 24 bytes each.
    virtual void bake(const boost::intrusive_ptr<CVertexStreams>& sourceStreams,
                      const CPrimitiveStream& sourcePrimitives, const CMaterial* sourceMaterial,
                      unsigned char technique, const unsigned char* sourceAttributeMap,
                      const boost::intrusive_ptr<CVertexStreams>& destinationStreams,
                      CPrimitiveStream& destinationPrimitives, const CMaterial* batchMaterial,
                      const unsigned char* destinationAttributeMap, const IVideoDriver* driver,
                      unsigned vertexStart, unsigned vertexEnd, unsigned firstPrimitive,
                      unsigned primitiveCount, unsigned destinationVertexOffset,
                      unsigned destinationTriangleOffset, unsigned attributeMask) const = 0;

    // The material the batched geometry is drawn with (its technique 0).
    virtual boost::intrusive_ptr<CMaterial> getBatchMaterial(const CMaterial* material,
                                                             unsigned char technique) const = 0;

    // The map to draw the batch buffer with.
    virtual boost::intrusive_ptr<CVertexAttributeMap> getVertexAttributeMap() const = 0;

    // Sets up the buffer's vertex streams for the baker's vertex layout.
    virtual void
    configureAppendBuffer(const boost::intrusive_ptr<scene::CAppendMeshBuffer>& buffer) const = 0;

    // Whether a draw with this material and technique may join the current batch.
    virtual bool isCompatible(const CMaterial* material, unsigned char technique) const = 0;
};

}  // namespace video
}  // namespace talvek
