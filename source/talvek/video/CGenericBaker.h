// The batch baker of programmable shaders (the null and GLSL drivers), made by
// IShader::initBatchBaker with one reference and kept in talvek::BakerMap.
//
// It lays the append buffer out as the shader's attributes one after another (positions and
// normals as 3 floats, texture coordinates as 2 floats, colours as 4 bytes; tangents, binormals
// and skinning data get no room), bakes draws in world space through the vertex and primitive
// helpers, and draws every batch with one batch material: an instance of a renderer it builds on
// first use, with one pass of its shader, whose values and render state follow the source
// material last asked for. A material joins the batch when it has the same pass shader and
// render state, the same textures and the same colours and shininess.
//
// The shader is not held: it is the pass shader that asked for the baker first, and the batch
// renderer's pass holds it once it exists. The batch material (and with it the renderer and its
// shader) is held until the baker goes, which removeAllBatchBaker brings about. Renderer thread
// only.
#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "talvek/video/IBatchBaker.h"

namespace talvek {
namespace video {

class IShader;

class CGenericBaker : public IBatchBaker {
public:
    static constexpr std::uint16_t NO_RENDERER = 0xFFFF;

    explicit CGenericBaker(const IShader* shader);
    ~CGenericBaker() override;

    // The source's primitives as triangles at the destination's triangle offset, then its
    // vertices transformed into the layout; the batch material is not read.
    void bake(const boost::intrusive_ptr<CVertexStreams>& sourceStreams,
              const CPrimitiveStream& sourcePrimitives, const CMaterial* sourceMaterial,
              unsigned char technique, const unsigned char* sourceAttributeMap,
              const boost::intrusive_ptr<CVertexStreams>& destinationStreams,
              CPrimitiveStream& destinationPrimitives, const CMaterial* batchMaterial,
              const unsigned char* destinationAttributeMap, const IVideoDriver* driver,
              unsigned vertexStart, unsigned vertexEnd, unsigned firstPrimitive,
              unsigned primitiveCount, unsigned destinationVertexOffset,
              unsigned destinationTriangleOffset, unsigned attributeMask) const override;
    // The one batch material, with the source's values (and, after the first call, its pass
    // render state). Null (logged) for no material, a technique without a pass, or a renderer
    // that cannot be built.
    boost::intrusive_ptr<CMaterial> getBatchMaterial(const CMaterial* material,
                                                     unsigned char technique) const override;
    // Every shader attribute mapped to its stream in the append buffer last configured (in a
    // buffer with a stream for every attribute, the stream of its own number); no stream before
    // configureAppendBuffer.
    boost::intrusive_ptr<CVertexAttributeMap> getVertexAttributeMap() const override;
    void configureAppendBuffer(
        const boost::intrusive_ptr<scene::CAppendMeshBuffer>& buffer) const override;
    // False for no material or before a batch material exists.
    bool isCompatible(const CMaterial* material, unsigned char technique) const override;

    const IShader* getShader() const { return m_shader; }
    // NO_RENDERER until the first getBatchMaterial builds it.
    std::uint16_t getBatchRendererId() const { return m_batchRendererId; }

private:
    // Textures pair up one to one in parameter order; the first ambient, diffuse, specular and
    // emission colour and shininess of both sides compare equal.
    bool checkParameters(const CMaterial& material) const;

    const IShader* m_shader;
    mutable boost::intrusive_ptr<CVertexAttributeMap> m_attributeMap;
    mutable std::uint16_t m_batchRendererId = NO_RENDERER;
    mutable boost::intrusive_ptr<CMaterial> m_batchMaterial;
};

// Builds a renderer for a baker's batches: a random 20-character name, one technique per
// (name, shader), each of one pass with the block of the source material's pass 0 of the
// technique and with the source renderer's bound light count; its parameters start at identity.
// The renderer's id, or 0xFFFF (logged under `caller`) when it cannot be built.
std::uint16_t buildBatchRenderer(const CMaterial& source, std::uint8_t technique,
                                 const char* const* techniqueNames,
                                 const boost::intrusive_ptr<IShader>* shaders,
                                 unsigned techniqueCount, const char* caller);

}  // namespace video
}  // namespace talvek
