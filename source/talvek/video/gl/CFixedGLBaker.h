// What the two batch bakers of fixed-function shaders share: the interleaved float layout of the
// batch buffer, the copy of a draw's vertices into it (world transform, texture matrices and,
// where the source has no colours, the diffuse colour folded in), the comparison of the packed
// states two draws must share, and the batch renderer the batch is drawn with.
//
// A baker keeps its shader's interned states and its manager, and gets the shader back from the
// manager when it needs it, so it never holds a pointer a shader could outlive. The batch
// renderer stays in the renderer manager when the baker goes. Reference counted (made with one
// reference); shared through BakerMap by the shaders of one hash. Renderer thread only.
#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "talvek/video/CMaterial.h"
#include "talvek/video/CVertexAttributeMap.h"
#include "talvek/video/IBatchBaker.h"
#include "talvek/video/gl/SFixedGLShaderStates.h"

namespace talvek {
namespace video {

class CFixedGLShader;
class CFixedGLShaderManager;
class CMaterialRenderer;
class IShader;

class CFixedGLBaker : public IBatchBaker {
public:
    void bake(const boost::intrusive_ptr<CVertexStreams>& sourceStreams,
              const CPrimitiveStream& sourcePrimitives, const CMaterial* sourceMaterial,
              unsigned char technique, const unsigned char* sourceAttributeMap,
              const boost::intrusive_ptr<CVertexStreams>& destinationStreams,
              CPrimitiveStream& destinationPrimitives, const CMaterial* batchMaterial,
              const unsigned char* destinationAttributeMap, const IVideoDriver* driver,
              unsigned vertexStart, unsigned vertexEnd, unsigned firstPrimitive,
              unsigned primitiveCount, unsigned destinationVertexOffset,
              unsigned destinationTriangleOffset, unsigned attributeMask) const override;
    boost::intrusive_ptr<CVertexAttributeMap> getVertexAttributeMap() const override
    {
        return m_attributeMap;
    }
    // Position and normal as 3 floats, texture coordinates as 2 floats, colours as 4 bytes, in
    // the order of the shader's attributes; a layout without colours gets a mapped Color0, which
    // bake fills with the diffuse colour, so that a colour-material batch always has one.
    void configureAppendBuffer(
        const boost::intrusive_ptr<scene::CAppendMeshBuffer>& buffer) const override;

    const SFixedGLShaderVertexState& getVertexState() const { return *m_vertexState; }
    const SFixedGLShaderFragmentState& getFragmentState() const { return *m_fragmentState; }
    // The baker's shader, from the manager's registry; null once the manager is gone.
    boost::intrusive_ptr<IShader> getShader() const;
    // The manager is going, and its states and shaders with it: the baker lets go of what it
    // holds (the batch material holds the renderer whose pass holds the shader that holds the
    // baker) and no longer reaches the manager.
    virtual void forgetManager();

protected:
    explicit CFixedGLBaker(const CFixedGLShader& shader);
    ~CFixedGLBaker() override;

    // The pass-0 shader of a technique of a material's renderer, when it is a fixed-function one
    // of this baker's manager (null otherwise).
    const CFixedGLShader* passShader(const CMaterial& material, std::uint8_t technique) const;
    // Steps every baker shares: the packed states (vertex fields but colour material, normalize
    // and colour generation; control and combiner words) and the 32-byte pass blocks.
    static bool statesMatch(const CFixedGLShader& batch, const CFixedGLShader& source);

    // Makes the batch renderer once, with one pass per (technique name, shader); later calls
    // return its id. 0xFFFF when it cannot be made.
    std::uint16_t makeBatchRenderer(const CMaterial& material, std::uint8_t technique,
                                    const char* const* techniqueNames,
                                    const boost::intrusive_ptr<IShader>* shaders,
                                    unsigned techniqueCount) const;

    const SFixedGLShaderVertexState* m_vertexState;
    const SFixedGLShaderFragmentState* m_fragmentState;
    CFixedGLShaderManager* m_manager;
    mutable boost::intrusive_ptr<CVertexAttributeMap> m_attributeMap;
    mutable std::uint16_t m_batchRendererId = 0xFFFF;
    mutable boost::intrusive_ptr<CMaterial> m_batchMaterial;
};

// The pass binding of shader parameter `position` when it names a material parameter of the
// renderer, else 0xFFFF.
std::uint16_t materialBinding(const CMaterialRenderer& renderer, std::uint8_t technique,
                              std::uint16_t position);

}  // namespace video
}  // namespace talvek
