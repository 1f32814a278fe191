/*
 * Merges meshes drawn with fixed-function GL shaders into shared batches. configureAppendBuffer
 * derives the batch's vertex layout from the baker's own shader, makeBatchRenderer builds the
 * batch's material renderer once and keeps it, and bake then appends a range of source primitives
 * and vertices. The shader manager ties these together: it creates the baker's shader and tells
 * whether a material's shader is one of its own. After forgetManager, getShader and passShader
 * return null, so bake still writes primitives but no vertices.
 */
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
#include "talvek/video/detail/vertexOverride.h"
#include "talvek/video/gl/CFixedGLShader.h"
#include "talvek/video/gl/CFixedGLShaderManager.h"
#include "talvek/video/vertexDataHelpers.h"

namespace talvek {
namespace video {

namespace {

// Attribute types from here up get no stream in a batch, so this relies on the laid-out types
// coming earlier in the enum.
constexpr unsigned FIRST_UNLAID_ATTRIBUTE = EVA_TANGENT;

// The batch layout of an attribute: value type, components and bytes (0: no stream).
struct SLayout {
    E_VERTEX_ATTRIBUTE_VALUE_TYPE type;
    unsigned components;
    unsigned bytes;
};

// The byte counts must match type and components, since configureAppendBuffer adds them up to get
// offsets and stride: three floats are 12 bytes, two are 8, and four colour bytes are 4.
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

}  // namespace

// Translates a position in the shader's parameter list into the renderer's parameter index, using
// the bindings of the technique's first pass. The position is checked before the table is read and
// the entry afterwards, so a bad value on either side gives NO_PARAMETER. The technique is not
// checked here.
std::uint16_t materialBinding(const CMaterialRenderer& renderer, std::uint8_t technique,
                              std::uint16_t position)
{
    const SRenderPass& pass = renderer.getRenderPass(technique, 0);
    if (!pass.Bindings || !pass.Shader || position >= pass.Shader->getParameterCount(0))
        return CMaterialRenderer::NO_PARAMETER;
    const std::uint16_t entry = pass.Bindings[position];
    return entry < renderer.getParameterCount() ? entry : CMaterialRenderer::NO_PARAMETER;
}

// Keeps the addresses of the shader's state blocks, not copies, so the blocks must outlive the
// baker's use of them. Registering with the manager is undone by the destructor, unless
// forgetManager has cut the link first.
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
    // With the pointer cleared, the destructor no longer calls unregisterBaker on a manager that
    // has let go of this baker.
    m_manager = nullptr;
    m_batchMaterial.reset();
}

boost::intrusive_ptr<IShader> CFixedGLBaker::getShader() const
{
    return m_manager ? m_manager->createShader("", *m_vertexState, *m_fragmentState) : nullptr;
}

// Returns the shader of the technique's first pass, or null if the technique is out of range, has
// no pass, or uses a shader this manager does not own. The ownership test is what makes the
// downcast valid. The material must have a renderer, as it is dereferenced unchecked.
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
    // The mask drops bits 0, 1 and 28 to 30. Words 0x10000001 and 0x00000002 therefore match,
    // while 0x00000004 and 0 do not.
    if ((batch.getVertexState().Word & ~IGNORED_VERTEX_BITS) !=
        (source.getVertexState().Word & ~IGNORED_VERTEX_BITS))
        return false;
    const SFixedGLShaderFragmentState& b = batch.getFragmentState();
    const SFixedGLShaderFragmentState& s = source.getFragmentState();
    // The fragment side has no such tolerance: Control must be equal as a whole, and so must the
    // Combiner of every unit, whether or not the unit is in use.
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
    // 0xFFFF stands for "not built". Once a build succeeds, later calls return the same id and
    // ignore their arguments; after a failure the id is still 0xFFFF, so the next call tries
    // again.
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

// Packs one interleaved vertex in the order of the shader's attributes. Position, normal and one
// texture coordinate land at 0, 12 and 24; the colour added below goes to 32, for a stride of 36.
// The map built alongside replaces m_attributeMap and gives each laid-out attribute its own number
// as stream, with NO_STREAM for the rest.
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
    // A batch needs a colour stream even if the shader reads none, because bake may write the
    // source's diffuse colour there. Without a manager there is no shader, and this 4-byte colour
    // is the whole vertex.
    if (!hasColor) {
        buffer->configureStream(EVA_COLOR0, offset, EVAVT_UBYTE, 4);
        map[EVA_COLOR0] = EVA_COLOR0;
        offset += 4;
    }
    m_attributeMap = new CVertexAttributeMap(map);
    // Must come last, when the offset has grown to the full vertex size.
    buffer->adjustStride(static_cast<unsigned short>(offset));
}

// Copies vertices vertexStart up to but excluding vertexEnd, attribute by attribute as the
// source's shader lists them, not the batch's. The world matrix is read from the driver during the
// call, so the source's must be set beforehand.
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
    // Rebases the indices to where the vertices will land: with vertexStart 100 and destination
    // offset 40 the shift is -60, so index 100 becomes 40. The casts to int let the shift be
    // negative. This runs before the shader check, so primitives are written even if that check
    // ends the bake.
    core::overridePrimitiveStream(sourcePrimitives, firstPrimitive, firstPrimitive + primitiveCount,
                                  destinationPrimitives, destinationTriangleOffset,
                                  int(destinationVertexOffset) - int(vertexStart));

    const CFixedGLShader* shader = passShader(*sourceMaterial, technique);
    if (!shader)
        return;
    const unsigned n = vertexEnd - vertexStart;
    const detail::CStreamSide from(*sourceStreams, sourceAttributeMap, attributeMask, false);
    const detail::CStreamSide to(*destinationStreams, destinationAttributeMap, attributeMask, true);
    const CMaterialRenderer& renderer = *sourceMaterial->getMaterialRenderer();
    const detail::SVertexCopy copy{*sourceStreams,
                                   from,
                                   to,
                                   vertexStart,
                                   destinationVertexOffset,
                                   n,
                                   driver->getTransform(ETS_WORLD),
                                   detail::firstDiffuseColor(*sourceMaterial)};
    std::uint16_t textureMatrixSearch = 0;

    for (unsigned i = 0; i < shader->getVertexAttributeCount(); ++i) {
        const unsigned a = shader->getVertexAttributeDefs()[i].Type;
        // The k-th texture-coordinate attribute copied takes the material's k-th texture matrix.
        core::CMatrix4<float> textureMatrix;
        std::uint16_t id = CMaterialRenderer::NO_PARAMETER;
        if (a >= EVA_TEXCOORD0 && a <= EVA_TEXCOORD7) {
            // The search resumes after the last matrix used. With texture matrices at parameters 3
            // and 7, the first coordinate set takes 3, the search moves on to 4, and the second
            // set takes 7.
            id = renderer.getParameterID(ESPT_TEXTURE_MATRIX, textureMatrixSearch);
            if (id != CMaterialRenderer::NO_PARAMETER)
                sourceMaterial->getParameter(id, textureMatrix);
        }
        // The search advances only if the attribute was written, so a set that is skipped leaves
        // its matrix to the next one.
        if (detail::copyAttribute(copy, a, textureMatrix) == detail::EAC_WRITTEN &&
            id != CMaterialRenderer::NO_PARAMETER)
            textureMatrixSearch = static_cast<std::uint16_t>(id + 1);
    }
    // A lit shader without colour material reads no colour; its batch twin with colour material
    // reads the diffuse colour from the vertices.
    if (shader->getVertexAttributeDefIndex(EVA_COLOR0) == IShader::NO_VERTEX_ATTRIBUTE)
        if (unsigned char* out = to.at(EVA_COLOR0, destinationVertexOffset, n, 4))
            detail::fillColor(out, to.stream(EVA_COLOR0)->Stride, n, copy.Diffuse);
}

}  // namespace video
}  // namespace talvek
