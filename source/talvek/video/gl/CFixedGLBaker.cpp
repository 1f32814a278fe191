#include "talvek/video/gl/CFixedGLBaker.h"

#include <cstring>

#include "talvek/os/Printer.h"
#include "talvek/scene/CAppendMeshBuffer.h"
#include "talvek/video/CGenericBaker.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/CPrimitiveStream.h"
#include "talvek/video/CVertexStreams.h"
#include "talvek/video/IVideoDriver.h"
#include "talvek/video/gl/CFixedGLShader.h"
#include "talvek/video/gl/CFixedGLShaderManager.h"
#include "talvek/video/vertexDataHelpers.h"

namespace talvek {
namespace video {

namespace {

constexpr unsigned FIRST_UNLAID_ATTRIBUTE = EVA_TANGENT;

// The batch layout of an attribute: value type, components and bytes (0: no stream).
struct SLayout {
    E_VERTEX_ATTRIBUTE_VALUE_TYPE type;
    unsigned components;
    unsigned bytes;
};

SLayout layoutOf(unsigned attribute)
{
    if (attribute == EVA_POSITION || attribute == EVA_NORMAL)
        return {EVAVT_FLOAT, 3, 12};
    if (attribute >= EVA_TEXCOORD0 && attribute <= EVA_TEXCOORD15)
        return {EVAVT_FLOAT, 2, 8};
    if (attribute == EVA_COLOR0 || attribute == EVA_COLOR1)
        return {EVAVT_UBYTE, 4, 4};
    return {EVAVT_NONE, 0, 0};
}

// One side of a copy: the stream feeding each attribute (null when unused) and its mapped data.
class CStreamSide {
public:
    CStreamSide(const CVertexStreams& streams, const unsigned char* map, unsigned mask, bool write)
    {
        for (unsigned a = 0; a < EVA_COUNT; ++a) {
            m_streams[a] = nullptr;
            m_data[a] = nullptr;
            const unsigned index = map ? map[a] : CVertexAttributeMap::NO_STREAM;
            if (!(mask & (1u << a)) || index >= streams.getStreamCount())
                continue;
            const SVertexStream& stream = streams.begin()[index];
            if (!stream.Buffer)
                continue;
            void* data = write ? stream.Buffer->map(EBMA_WRITE)
                               : const_cast<void*>(
                                     static_cast<const IBuffer&>(*stream.Buffer).map(EBRMA_CLIENT));
            if (!data) {
                stream.Buffer->unmap();
                continue;
            }
            m_streams[a] = &stream;
            m_data[a] = static_cast<unsigned char*>(data);
        }
    }
    ~CStreamSide()
    {
        for (unsigned a = 0; a < EVA_COUNT; ++a)
            if (m_streams[a])
                m_streams[a]->Buffer->unmap();
    }
    CStreamSide(const CStreamSide&) = delete;
    CStreamSide& operator=(const CStreamSide&) = delete;

    const SVertexStream* stream(unsigned a) const { return m_streams[a]; }
    // Vertex `first` of the attribute, when vertices [first, first + count) of `bytes` each lie
    // inside the stream's buffer; null otherwise (nothing is read or written past its data).
    unsigned char* at(unsigned a, unsigned first, unsigned count, unsigned bytes) const
    {
        const SVertexStream* s = m_streams[a];
        if (!s || !s->holds(first, first + count, bytes))
            return nullptr;
        return m_data[a] + s->getBytePosition(first);
    }

private:
    const SVertexStream* m_streams[EVA_COUNT];
    unsigned char* m_data[EVA_COUNT];
};

// The value of the material's first Diffuse Color, white without one.
SColor firstDiffuseColor(const CMaterial& material)
{
    SColor colour(255, 255, 255, 255);
    const std::uint16_t id = material.getMaterialRenderer()->getParameterID(ESPT_DIFFUSE_COLOR, 0);
    if (id != CMaterialRenderer::NO_PARAMETER)
        material.getParameterCvt(id, 0, colour);
    return colour;
}

}  // namespace

std::uint16_t materialBinding(const CMaterialRenderer& renderer, std::uint8_t technique,
                              std::uint16_t position)
{
    const SRenderPass& pass = renderer.getRenderPass(technique, 0);
    if (!pass.Bindings || !pass.Shader || position >= pass.Shader->getParameterCount(0))
        return CMaterialRenderer::NO_PARAMETER;
    const std::uint16_t entry = pass.Bindings[position];
    return entry < renderer.getParameterCount() ? entry : CMaterialRenderer::NO_PARAMETER;
}

CFixedGLBaker::CFixedGLBaker(const CFixedGLShader& shader)
    : m_vertexState(&shader.getVertexState()), m_fragmentState(&shader.getFragmentState()),
      m_manager(shader.getManager()), m_attributeMap(new CVertexAttributeMap())
{
    if (m_manager)
        m_manager->registerBaker(this);
}

CFixedGLBaker::~CFixedGLBaker()
{
    if (m_manager)
        m_manager->unregisterBaker(this);
}

void CFixedGLBaker::forgetManager()
{
    m_manager = nullptr;
    m_batchMaterial.reset();
}

boost::intrusive_ptr<IShader> CFixedGLBaker::getShader() const
{
    return m_manager ? m_manager->createShader("", *m_vertexState, *m_fragmentState) : nullptr;
}

const CFixedGLShader* CFixedGLBaker::passShader(const CMaterial& material,
                                                std::uint8_t technique) const
{
    const CMaterialRenderer& renderer = *material.getMaterialRenderer();
    if (technique >= renderer.getTechniqueCount() ||
        renderer.getTechnique(technique).PassCount == 0)
        return nullptr;
    const IShader* shader = renderer.getRenderPass(technique, 0).Shader;
    return m_manager && m_manager->owns(shader) ? static_cast<const CFixedGLShader*>(shader)
                                                : nullptr;
}

bool CFixedGLBaker::statesMatch(const CFixedGLShader& batch, const CFixedGLShader& source)
{
    // Colour material, normalize and colour generation may differ: the copy or the variant
    // takes care of them.
    constexpr std::uint32_t IGNORED_VERTEX_BITS = 0x1u | 0x2u | (7u << 28);
    if ((batch.getVertexState().Word & ~IGNORED_VERTEX_BITS) !=
        (source.getVertexState().Word & ~IGNORED_VERTEX_BITS))
        return false;
    const SFixedGLShaderFragmentState& b = batch.getFragmentState();
    const SFixedGLShaderFragmentState& s = source.getFragmentState();
    if (b.Control != s.Control)
        return false;
    for (unsigned u = 0; u < SFixedGLShaderFragmentState::UNIT_COUNT; ++u)
        if (b.TexEnv[u].Combiner != s.TexEnv[u].Combiner)
            return false;
    return true;
}

std::uint16_t CFixedGLBaker::makeBatchRenderer(const CMaterial& material, std::uint8_t technique,
                                               const char* const* techniqueNames,
                                               const boost::intrusive_ptr<IShader>* shaders,
                                               unsigned techniqueCount) const
{
    if (m_batchRendererId != 0xFFFF)
        return m_batchRendererId;
    m_batchRendererId = buildBatchRenderer(material, technique, techniqueNames, shaders,
                                           techniqueCount, "CFixedGLBaker::getBatchMaterial");
    if (m_batchRendererId == 0xFFFF)
        return 0xFFFF;
    m_batchMaterial = material.getMaterialRenderer()
                          ->getDriver()
                          ->getMaterialRendererManager()
                          ->getMaterialInstance(m_batchRendererId, false);
    return m_batchRendererId;
}

void CFixedGLBaker::configureAppendBuffer(
    const boost::intrusive_ptr<scene::CAppendMeshBuffer>& buffer) const
{
    buffer->reset();
    unsigned char map[EVA_COUNT];
    std::memset(map, CVertexAttributeMap::NO_STREAM, sizeof(map));
    unsigned offset = 0;
    bool hasColor = false;
    const boost::intrusive_ptr<IShader> shader = getShader();
    if (shader) {
        for (unsigned i = 0; i < shader->getVertexAttributeCount(); ++i) {
            const unsigned a = shader->getVertexAttributeDefs()[i].Type;
            if (a >= FIRST_UNLAID_ATTRIBUTE)
                continue;
            const SLayout layout = layoutOf(a);
            buffer->configureStream(E_VERTEX_ATTRIBUTE(a), offset, layout.type, layout.components);
            offset += layout.bytes;
            map[a] = static_cast<unsigned char>(a);
            hasColor = hasColor || a == EVA_COLOR0 || a == EVA_COLOR1;
        }
    }
    if (!hasColor) {
        buffer->configureStream(EVA_COLOR0, offset, EVAVT_UBYTE, 4);
        map[EVA_COLOR0] = EVA_COLOR0;
        offset += 4;
    }
    m_attributeMap = new CVertexAttributeMap(map);
    buffer->adjustStride(static_cast<unsigned short>(offset));
}

void CFixedGLBaker::bake(const boost::intrusive_ptr<CVertexStreams>& sourceStreams,
                         const CPrimitiveStream& sourcePrimitives, const CMaterial* sourceMaterial,
                         unsigned char technique, const unsigned char* sourceAttributeMap,
                         const boost::intrusive_ptr<CVertexStreams>& destinationStreams,
                         CPrimitiveStream& destinationPrimitives, const CMaterial*,
                         const unsigned char* destinationAttributeMap, const IVideoDriver* driver,
                         unsigned vertexStart, unsigned vertexEnd, unsigned firstPrimitive,
                         unsigned primitiveCount, unsigned destinationVertexOffset,
                         unsigned destinationTriangleOffset, unsigned attributeMask) const
{
    if (!sourceStreams || !destinationStreams || !sourceMaterial || !driver ||
        vertexEnd < vertexStart)
        return;
    core::overridePrimitiveStream(sourcePrimitives, firstPrimitive, firstPrimitive + primitiveCount,
                                  destinationPrimitives, destinationTriangleOffset,
                                  int(destinationVertexOffset) - int(vertexStart));

    const CFixedGLShader* shader = passShader(*sourceMaterial, technique);
    if (!shader)
        return;
    const unsigned n = vertexEnd - vertexStart;
    const unsigned vs = vertexStart;
    const unsigned vd = destinationVertexOffset;
    const CStreamSide from(*sourceStreams, sourceAttributeMap, attributeMask, false);
    const CStreamSide to(*destinationStreams, destinationAttributeMap, attributeMask, true);
    const CMaterialRenderer& renderer = *sourceMaterial->getMaterialRenderer();
    const SColor diffuse = firstDiffuseColor(*sourceMaterial);
    const core::CMatrix4<float>& world = driver->getTransform(ETS_WORLD);
    std::uint16_t textureMatrixSearch = 0;

    for (unsigned i = 0; i < shader->getVertexAttributeCount(); ++i) {
        const unsigned a = shader->getVertexAttributeDefs()[i].Type;
        // TexCoord8-15 and Color1 have streams in the layout but are never written.
        if (a >= FIRST_UNLAID_ATTRIBUTE || a == EVA_COLOR1 || (a > EVA_TEXCOORD7 && a < EVA_NORMAL))
            continue;
        const SLayout layout = layoutOf(a);
        unsigned char* out = to.at(a, vd, n, layout.bytes);
        if (!out)
            continue;
        const SVertexStream& outStream = *to.stream(a);
        const SVertexStream* inStream = from.stream(a);
        if (!inStream) {
            if (a == EVA_COLOR0)
                for (unsigned v = 0; v < n; ++v)
                    std::memcpy(out + v * outStream.Stride, &diffuse, 4);
            continue;
        }
        const unsigned char* in = from.at(a, vs, n, inStream->getValueBytes());
        if (!in)
            continue;
        const auto valueType = E_VERTEX_ATTRIBUTE_VALUE_TYPE(inStream->ValueType);
        if (a == EVA_POSITION) {
            core::STransformPositionComponent c;
            c.Matrix = world;
            if (sourceStreams->hasFlag(CVertexStreams::EVSF_QUANTIZED_POSITION))
                c.Quantization = &sourceStreams->getTransform(0);
            core::copyComponentSF<core::vector3d<float>, core::STransformPositionComponent>(
                out, outStream.Stride, in, inStream->Stride, valueType, n, c);
        } else if (a == EVA_NORMAL) {
            core::STransformNormalComponent c;
            c.Matrix = world;
            core::copyComponentBSF<core::vector3d<float>, core::STransformNormalComponent>(
                out, outStream.Stride, in, inStream->Stride, valueType, n, c);
        } else if (a == EVA_COLOR0) {
            for (unsigned v = 0; v < n; ++v)
                std::memcpy(out + v * outStream.Stride, in + v * inStream->Stride, 4);
        } else {
            // The k-th texture-coordinate attribute takes the material's k-th texture matrix.
            const unsigned set = a - EVA_TEXCOORD0;
            core::STransformTexCoordComponent c;
            const std::uint16_t id =
                renderer.getParameterID(ESPT_TEXTURE_MATRIX, textureMatrixSearch);
            if (id != CMaterialRenderer::NO_PARAMETER) {
                sourceMaterial->getParameter(id, c.Matrix);
                textureMatrixSearch = static_cast<std::uint16_t>(id + 1);
            }
            if (set < sourceStreams->getTexCoordSetCount() &&
                (sourceStreams->getFlags() & (CVertexStreams::EVSF_QUANTIZED_TEXCOORD0 << set)))
                c.Quantization = &sourceStreams->getTransform(1 + set);
            core::copyComponentSF<core::vector2d<float>, core::STransformTexCoordComponent>(
                out, outStream.Stride, in, inStream->Stride, valueType, n, c);
        }
    }
    // A lit shader without colour material reads no colour; its batch twin with colour material
    // reads the diffuse colour from the vertices.
    if (shader->getVertexAttributeDefIndex(EVA_COLOR0) == IShader::NO_VERTEX_ATTRIBUTE)
        if (unsigned char* out = to.at(EVA_COLOR0, vd, n, 4))
            for (unsigned v = 0; v < n; ++v)
                std::memcpy(out + v * to.stream(EVA_COLOR0)->Stride, &diffuse, 4);
}

}  // namespace video
}  // namespace talvek
