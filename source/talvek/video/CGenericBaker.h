// The batch baker of the shaders of the null and GLSL drivers, made by IShader::initBatchBaker
// with one reference and kept in talvek::BakerMap.
//
// The batching operations come with the batching subsystem. Until then this baker lays nothing
// out, bakes nothing, has no batch material or attribute map, and accepts no draw into a batch,
// so a driver never batches through it.
#pragma once

#include "talvek/video/IBatchBaker.h"

namespace talvek {
namespace video {

class IShader;

class CGenericBaker : public IBatchBaker {
public:
    // The shader is not held: it is the pass shader the baker bakes for.
    explicit CGenericBaker(const IShader* shader) : m_shader(shader) {}

    void bake(const boost::intrusive_ptr<CVertexStreams>& sourceStreams,
              const CPrimitiveStream& sourcePrimitives, const CMaterial* sourceMaterial,
              unsigned char technique, const unsigned char* sourceAttributeMap,
              const boost::intrusive_ptr<CVertexStreams>& destinationStreams,
              CPrimitiveStream& destinationPrimitives, const CMaterial* batchMaterial,
              const unsigned char* destinationAttributeMap, const IVideoDriver* driver,
              unsigned vertexStart, unsigned vertexEnd, unsigned firstPrimitive,
              unsigned primitiveCount, unsigned destinationVertexOffset,
              unsigned destinationTriangleOffset, unsigned attributeMask) const override;
    boost::intrusive_ptr<CMaterial> getBatchMaterial(const CMaterial* material,
                                                     unsigned char technique) const override;
    boost::intrusive_ptr<CVertexAttributeMap> getVertexAttributeMap() const override;
    void configureAppendBuffer(
        const boost::intrusive_ptr<scene::CAppendMeshBuffer>& buffer) const override;
    bool isCompatible(const CMaterial* material, unsigned char technique) const override;

    const IShader* getShader() const { return m_shader; }

private:
    const IShader* m_shader;
};

}  // namespace video
}  // namespace talvek
