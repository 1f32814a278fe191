/*
 * Serves render state from the CPU-side shadow copy, turns engine rectangles into scissor boxes
 * and quads, and keeps track of the objects that point back at the driver. Getters read m_shadow
 * without asking GL, so they are right just as long as the setters keep it in step with the
 * context. Textures and GL objects sit in two unordered lists of raw pointers: both are told when
 * the driver is destroyed, while forgetGLObjects handles a lost context for the GL objects alone.
 * The texture recorded per unit is a third set of unowned pointers, which detachTexture clears
 * together with the list entry.
 */
#include "talvek/video/gl/CCommonGLDriverBase.h"

#include <algorithm>
#include <cstring>

#include "talvek/os/Printer.h"
#include "talvek/video/CPrimitiveStream.h"
#include "talvek/video/CVertexStreams.h"
#include "talvek/video/gl/CGLTexture.h"
#include "talvek/video/gl/detail/GLEntryPoints.h"

namespace talvek {
namespace video {

CCommonGLDriverBase::CCommonGLDriverBase(IDevice* device, IShaderManager* shaderManager)
    : IVideoDriver(device, shaderManager)
{
}

CCommonGLDriverBase::~CCommonGLDriverBase()
{
    // Textures held beyond the driver (and beyond its texture manager) must not reach it.
    const std::vector<CGLTexture*> textures = m_attachedTextures;
    // The loop runs over a copy, so a detachFromDriver that ends in detachTexture can shrink
    // m_attachedTextures without upsetting the iteration.
    for (CGLTexture* texture : textures)
        texture->detachFromDriver();
    // Unlike the textures, this walks the live list, so onDriverGone must not call detachGLObject.
    for (IGLObject* object : m_glObjects)
        object->onDriverGone();
}

// ---- Cached GL state -------------------------------------------------------------------------

static_assert(CCommonGLDriverBase::EXTENSION_WORDS * 32 >= EGLE_COUNT,
              "one bit per known GL extension");

void CCommonGLDriverBase::getBlendFunc(E_BLEND_FACTOR& source, E_BLEND_FACTOR& destination) const
{
    // A packed word of 0x0302 gives source 2 and destination 3. The word has 16 bits, so the shift
    // leaves nothing but the destination.
    source = static_cast<E_BLEND_FACTOR>(m_shadow.BlendFactors & 0xFF);
    destination = static_cast<E_BLEND_FACTOR>(m_shadow.BlendFactors >> 8);
}

void CCommonGLDriverBase::getColorMask(bool& r, bool& g, bool& b, bool& a) const
{
    r = m_shadow.ColorMask[0];
    g = m_shadow.ColorMask[1];
    b = m_shadow.ColorMask[2];
    a = m_shadow.ColorMask[3];
}

void CCommonGLDriverBase::getDepthRange(float& zNear, float& zFar) const
{
    zNear = m_shadow.DepthNear;
    zFar = m_shadow.DepthFar;
}

void CCommonGLDriverBase::getPolygonOffset(float& factor, float& units) const
{
    factor = m_shadow.PolygonOffsetFactor;
    units = m_shadow.PolygonOffsetUnits;
}

void CCommonGLDriverBase::getRenderState(detail::driver::SRenderState& state) const
{
    using Block = detail::driver::SRenderState;
    // The fields below are ORed in, so the bits this driver owns must be cleared first or old ones
    // would survive. Bits outside OwnBits pass through as the caller set them.
    std::uint32_t flags = state.Flags & ~Block::OwnBits;
    for (unsigned channel = 0; channel < 4; ++channel)
        if (m_shadow.ColorMask[channel])
            flags |= 1u << (Block::ColorMaskShift + channel);
    if (m_shadow.DitherEnable)
        flags |= Block::DitherBit;
    if (m_shadow.ScissorEnable)
        flags |= Block::ScissorBit;
    // The stencil mask takes the lowest eight bits unshifted; the other fields have to stay clear
    // of them.
    flags |= m_shadow.StencilMask;
    flags |= std::uint32_t(m_shadow.ClearStencil) << Block::ClearStencilShift;
    state.Flags = flags;
    state.ClearColor = m_shadow.ClearColor;
    state.ClearDepth = m_shadow.ClearDepth;
    state.DepthNear = m_shadow.DepthNear;
    state.DepthFar = m_shadow.DepthFar;
    state.Scissor = m_shadow.Scissor;
}

void CCommonGLDriverBase::fixUpScissor(const core::rect<int>& rectangle, int& x, int& y, int& width,
                                       int& height) const
{
    const core::dimension2d<int> target = getDrawnTargetSize();
    x = rectangle.UpperLeftCorner.X;
    y = rectangle.UpperLeftCorner.Y;
    width = rectangle.getWidth();
    height = rectangle.getHeight();
    // Worked case for the turns below: a target of 800x480 and a rectangle at (10, 20), 100 wide
    // and 50 high. The default branch gives y = 480 - 20 - 50 = 410 and leaves the rest alone.
    switch (m_orientation3D) {
    case EOO_180:
        // Gives x = 690 in the example. y stays 20, because the half turn and GL's bottom-left
        // origin cancel out vertically.
        x = target.Width - x - width;
        break;
    case EOO_270: {
        // Gives (730, 370) and a 50x100 box. The new x needs a temporary because the next line
        // still reads the old one, and the sizes are swapped last because both formulas use the
        // unturned ones.
        const int turnedX = target.Width - y - height;
        y = target.Height - x - width;
        x = turnedX;
        std::swap(width, height);
        break;
    }
    case EOO_90:
        // Gives (20, 10) and a 50x100 box; the target size plays no part here.
        std::swap(x, y);
        std::swap(width, height);
        break;
    default:
        // GL's origin is the bottom left.
        y = target.Height - y - height;
        break;
    }
}

// Needs four colours. The vertices go lower right, upper right, lower left, upper left, so the
// strip's two triangles share the diagonal from upper right to lower left. They are kept in a
// member because the buffer is pointed at them, and the next call overwrites them.
void CCommonGLDriverBase::drawQuads(const core::rect<int>& destination,
                                    const core::rect<float>& textureCoordinates,
                                    const SColor* colors)
{
    if (!m_debugVertexBuffer || !m_debugStreamsC)
        return;
    const float left = float(destination.UpperLeftCorner.X);
    const float top = float(destination.UpperLeftCorner.Y);
    const float right = float(destination.LowerRightCorner.X);
    const float bottom = float(destination.LowerRightCorner.Y);
    const core::rect<float>& t = textureCoordinates;
    // A strip over the rectangle.
    m_quadVertices[0] = {t.LowerRightCorner.X, t.LowerRightCorner.Y, colors[2], right, bottom, 0};
    m_quadVertices[1] = {t.LowerRightCorner.X, t.UpperLeftCorner.Y, colors[3], right, top, 0};
    m_quadVertices[2] = {t.UpperLeftCorner.X, t.LowerRightCorner.Y, colors[1], left, bottom, 0};
    m_quadVertices[3] = {t.UpperLeftCorner.X, t.UpperLeftCorner.Y, colors[0], left, top, 0};
    // The debug buffer is client memory: pointing it at the block is all a new upload needs.
    m_debugVertexBuffer->reset(sizeof(m_quadVertices), m_quadVertices, false);
    m_debugStreamsC->setVertexCount(4);
    const CPrimitiveStream strip(nullptr, 0, 4, 0, 4, EIT_NONE, EPT_TRIANGLE_STRIP);
    // The qualified name picks the base class's draw without virtual dispatch.
    IVideoDriver::draw(m_debugStreamsC, strip, nullptr, nullptr);
}

void CCommonGLDriverBase::initExtensions(const unsigned char* extensions)
{
    if (!extensions)
        return;
    os::Printer::log("Available OpenGL extensions:", ELL_INFORMATION);
    // One log line per name: a tab, the name, cut to fit the line. A name too long for the line
    // is longer than every known one, so it sets no bit either way.
    char line[1024];
    line[0] = '\t';
    const char* text = reinterpret_cast<const char*>(extensions);
    // A name is handled once a blank follows it, so the text must end with one. Two blanks in a
    // row make an empty name, which is still logged.
    for (const char* blank = std::strchr(text, ' '); blank; blank = std::strchr(text, ' ')) {
        // Two bytes are held back for the tab and the terminator, so at most 1022 characters of a
        // name are kept.
        const std::size_t length = std::min<std::size_t>(blank - text, sizeof(line) - 2);
        std::memcpy(line + 1, text, length);
        line[1 + length] = '\0';
        const E_GL_EXTENSION value = getGLExtensionValue(line + 1);
        // Extension 37 is bit 5 of word 1, which is where hasExtension looks for it. Bits are
        // added and not cleared, so a second call extends the set.
        if (value != EGLE_UNKNOWN && std::size_t(blank - text) == length)
            m_extensions[value / 32] |= 1u << (value % 32);
        os::Printer::log(line, ELL_INFORMATION);
        text = blank + 1;
    }
}

std::uint8_t CCommonGLDriverBase::s_lastAppliedPass = 0;
std::uint8_t CCommonGLDriverBase::s_lastAppliedTechnique = 0;

// ---- GL objects -------------------------------------------------------------------------------

void CCommonGLDriverBase::detachGLObject(IGLObject* object)
{
    // The last entry fills the gap, so removal does not keep the order. An object that is not
    // listed is ignored.
    const auto it = std::find(m_glObjects.begin(), m_glObjects.end(), object);
    if (it != m_glObjects.end()) {
        *it = m_glObjects.back();
        m_glObjects.pop_back();
    }
}

void CCommonGLDriverBase::forgetGLObjects()
{
    for (IGLObject* object : m_glObjects)
        object->forgetGLName();
    // The recorded bindings belonged to the lost context. Left in place, a reused name could look
    // already bound and its bind be skipped.
    for (std::uint32_t& name : m_commonShadow.BoundBuffers)
        name = 0;
}

// ---- Textures ---------------------------------------------------------------------------------

E_COLOR_FORMAT CCommonGLDriverBase::getOptimalTextureColorFormat(E_COLOR_FORMAT format) const
{
    // Relies on the enum order: the formats that are kept, apart from ECF_A8, must stay contiguous
    // from ECF_DXT1 to ECF_D32.
    if (format == ECF_A8 || (format >= ECF_DXT1 && format <= ECF_D32))
        return format;
    return ECF_R8G8B8A8;
}

void CCommonGLDriverBase::generateTextureName(CGLTexture* texture)
{
    // Starts at 0 so that the texture gets GL's "no texture" name if GL generates none.
    GLuint name = 0;
    detail::gl().glGenTextures(1, &name);
    texture->setGLName(name);
}

void CCommonGLDriverBase::rebindLastUnitTexture()
{
    // The last unit must be the active one, since glBindTexture acts on the active unit; otherwise
    // the recorded bindings no longer match GL.
    const CGLTexture* bound = getBoundTexture(getLastTextureUnit());
    detail::gl().glBindTexture(GL_TEXTURE_2D, bound ? bound->getGLName() : 0);
}

void CCommonGLDriverBase::attachTexture(CGLTexture* texture)
{
    m_attachedTextures.push_back(texture);
}

void CCommonGLDriverBase::detachTexture(CGLTexture* texture)
{
    const auto it = std::find(m_attachedTextures.begin(), m_attachedTextures.end(), texture);
    if (it != m_attachedTextures.end()) {
        *it = m_attachedTextures.back();
        m_attachedTextures.pop_back();
    }
    // Runs even for a texture that was not listed, so no unit keeps a pointer to an object that
    // may be about to die.
    forgetBoundTexture(texture);
}

void CCommonGLDriverBase::forgetBoundTexture(const CGLTexture* texture)
{
    // One texture can be recorded for several units, so the search does not stop at the first
    // match.
    for (CGLTexture*& entry : m_boundTextures)
        if (entry == texture)
            entry = nullptr;
}

}  // namespace video
}  // namespace talvek
