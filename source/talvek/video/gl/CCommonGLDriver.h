// The body both OpenGL ES drivers share: the render-state setters over the cached GL state, the
// application of a pass's packed render state, the per-pass draw loop (with the emulation of
// quads and of the line and point polygon modes), scenes and 2D scenes, clearing, the viewport,
// initialisation from the GL context, GL buffers and render targets.
//
// D is the driver layer derived from this template, called without virtual dispatch. It
// provides:
//   bool doVersionCheck();                   // false refuses the context's GL version
//   bool driverInit(const core::dimension2d<int>& windowSize);
//   std::uint16_t queryMaxLightCount();
//   void useShader(IShader* shader);         // makes the pass shader current in GL
//   void commitCurrentMaterialParameters(std::uint8_t pass, bool upload);
//   struct SDrawSetup { SDrawSetup(D&, const CVertexStreams&, const CPrimitiveStream&,
//                                  std::uint8_t pass); ~SDrawSetup(); };
// plus the pure operations of the driver interface that depend on the GL version (transforms,
// textures, restoreShadowState, ...). F is the GL entry-point set (ES 2.0 core names or the
// OES-suffixed ones of ES 1.1).
//
// Every GL call goes through detail::gl() or F. Renderer thread only: the GL context is current
// on it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "talvek/IDevice.h"
#include "talvek/core/ProcessBufferHeap.h"
#include "talvek/os/Printer.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/CPrimitiveStream.h"
#include "talvek/video/CVertexStreams.h"
#include "talvek/video/ITexture.h"
#include "talvek/video/gl/CCommonGLDriverBase.h"
#include "talvek/video/gl/detail/GLEntryPoints.h"
#include "talvek/video/gl/detail/GLHeaders.h"

namespace talvek {
namespace io {
class IReadFile;
}
namespace video {
class CGLTexture;
namespace detail {
namespace gldriver {

struct SGLFormat;

// GL values of the engine enumerations, indexed by the engine value.
constexpr GLenum CompareFuncMap[] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                     GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
constexpr GLenum BlendFactorMap[] = {GL_ZERO,
                                     GL_ONE,
                                     GL_SRC_COLOR,
                                     GL_ONE_MINUS_SRC_COLOR,
                                     GL_SRC_ALPHA,
                                     GL_ONE_MINUS_SRC_ALPHA,
                                     GL_DST_COLOR,
                                     GL_ONE_MINUS_DST_COLOR,
                                     GL_DST_ALPHA,
                                     GL_ONE_MINUS_DST_ALPHA,
                                     GL_CONSTANT_COLOR,
                                     GL_ONE_MINUS_CONSTANT_COLOR,
                                     GL_CONSTANT_ALPHA,
                                     GL_ONE_MINUS_CONSTANT_ALPHA,
                                     GL_SRC_ALPHA_SATURATE};
constexpr GLenum BlendEquationMap[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT,
                                       0x8007 /* GL_MIN_EXT */, 0x8008 /* GL_MAX_EXT */};
constexpr GLenum FaceCullingMap[] = {GL_BACK, GL_FRONT, GL_FRONT_AND_BACK};
constexpr GLenum FaceWindingMap[] = {GL_CCW, GL_CW};
constexpr GLenum StencilOpMap[] = {GL_KEEP,      GL_ZERO, GL_REPLACE,   GL_INCR,
                                   GL_INCR_WRAP, GL_DECR, GL_DECR_WRAP, GL_INVERT};
constexpr GLenum IndexTypeMap[] = {GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT, GL_UNSIGNED_INT};
// Quads never reach GL: they are drawn by the emulation.
constexpr GLenum PrimitiveTypeMap[] = {GL_POINTS,    GL_LINE_STRIP,     GL_LINE_LOOP,
                                       GL_LINES,     GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN,
                                       GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_POINTS};
// Types 2-4 and usages 3 and 4 have no GL buffer object (0).
constexpr GLenum BufferTypeMap[] = {GL_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER, 0, 0, 0};
constexpr GLenum BufferUsageMap[] = {GL_STATIC_DRAW, GL_DYNAMIC_DRAW, GL_STREAM_DRAW, 0, 0};
constexpr GLenum BufferAccessMap[] = {
    0, 0, 0x88B9 /* GL_WRITE_ONLY_OES */, 0x88BA /* GL_READ_WRITE */, 0, 0};
constexpr unsigned IndexSizes[] = {1, 2, 4};

// The entry of `value`, false outside the map: pass blocks can hold values no map has, and such a
// field is not sent at all.
template <std::size_t N> bool mapValue(const GLenum (&map)[N], unsigned value, GLenum& out)
{
    if (value >= N)
        return false;
    out = map[value];
    return true;
}

// A GL pointer argument: an address in client memory, or an offset into the bound buffer object
// when the base is null (computed as a number: null plus an offset is no pointer).
inline const unsigned char* offsetPointer(const unsigned char* base, std::uintptr_t offset)
{
    return reinterpret_cast<const unsigned char*>(reinterpret_cast<std::uintptr_t>(base) + offset);
}

inline float channel(std::uint32_t byte)
{
    return float(byte) * 0.003921569f;
}

}  // namespace gldriver
}  // namespace detail

template <class D, class F> class CCommonGLDriver : public CCommonGLDriverBase {
public:
    class CBuffer;
    class CRenderBuffer;
    class CRenderTarget;
    class CDummyTarget;

    // The setters compare with the cache first: an unchanged value makes no GL call and no
    // flush. A change flushes pending batched geometry (drawn with the old state), then reaches
    // GL. A single-pass material drawn again re-applies nothing of its pass (see
    // applyRenderStates), so a direct setter between such draws stays in effect.
    void setBlendEnable(bool on) override;
    void setBlendColor(SColor color) override;
    void setBlendEquation(E_BLEND_EQUATION equation) override;
    void setBlendFunc(E_BLEND_FACTOR source, E_BLEND_FACTOR destination) override;
    void setColorMask(bool r, bool g, bool b, bool a) override;
    void setClearColor(SColor color) override;
    void setCullFaceEnable(bool on) override;
    void setCullFace(E_FACE_SIDE side) override;
    void setFrontFace(E_FACE_WINDING winding) override;
    void setDepthTestEnable(bool on) override;
    void setDepthFunc(E_COMPARE_FUNC func) override;
    void setDepthMask(bool on) override;
    void setClearDepth(float depth) override;
    void setDepthRange(float zNear, float zFar) override;
    void setDitherEnable(bool on) override;
    void setLineWidth(float width) override;
    // Cached, and sent where the fixed pipeline reads it (sendPointSize).
    void setPointSize(float size) override;
    // Cached only: the front mode drives the draw emulation.
    void setPolygonModeFront(E_POLYGON_MODE mode) override;
    void setPolygonModeBack(E_POLYGON_MODE mode) override;
    void setPolygonOffsetFillEnable(bool on) override;
    // OpenGL ES has no line or point offset: nothing.
    void setPolygonOffsetLineEnable(bool) override {}
    void setPolygonOffsetPointEnable(bool) override {}
    void setPolygonOffset(float factor, float units) override;
    void setSampleAlphaToCoverageEnable(bool on) override;
    void setSampleCoverageEnable(bool on) override;
    void setSampleCoverageInvert(bool on) override;
    void setSampleCoverageValue(float value) override;
    void setScissorEnable(bool on) override;
    void setScissor(const core::rect<int>& rect) override;
    void setStencilTestEnable(bool on) override;
    void setStencilFunc(E_COMPARE_FUNC func) override;
    void setStencilFuncRef(std::uint8_t ref) override;
    void setStencilFuncMask(std::uint8_t mask) override;
    void setStencilOpFail(E_STENCIL_OP op) override;
    void setStencilOpZFail(E_STENCIL_OP op) override;
    void setStencilOpZPass(E_STENCIL_OP op) override;
    void setStencilMask(std::uint8_t mask) override;
    void setClearStencil(int value) override;
    // Applies the block's scissor, then the rest; no flush.
    void setRenderState(const detail::driver::SRenderState& state) override;

    bool beginScene() override;
    bool endScene() override;
    bool beginScene2D() override;
    bool endScene2D() override;
    // Bit 1 colour, 2 depth, 4 stencil; the depth and stencil write masks are opened for the
    // clear and put back.
    void clearBuffers(int mask) override;
    // Clamped to the current render target; an empty rectangle is stored but not sent.
    void setViewport(const core::rect<int>& area) override;
    void draw2DRectangle(const core::rect<int>& destination, const core::rect<float>& source,
                         const SColor* colors, const core::rect<int>* clip) override;
    bool drawImpl(const boost::intrusive_ptr<CVertexStreams>& streams,
                  const CPrimitiveStream& primitives, CDriverBinding** binding) override;
    void commitCurrentMaterial() override { commitCurrentMaterialImpl(0); }
    void commitMaterialRenderer(const CMaterialRenderer* renderer) override;

    boost::intrusive_ptr<IBuffer> createBuffer(E_BUFFER_TYPE type, E_BUFFER_USAGE usage,
                                               unsigned size, void* data,
                                               bool takeOwnership) override;
    // A render buffer needs frame-buffer objects and a format GL renders into; null otherwise.
    boost::intrusive_ptr<IRenderTarget> createRenderBuffer(const core::dimension2d<int>& size,
                                                           E_COLOR_FORMAT format) override;
    // A target over one texture level; returned also when the texture is refused.
    boost::intrusive_ptr<IRenderTarget>
    createRenderTarget(const boost::intrusive_ptr<ITexture>& texture,
                       std::uint32_t mipLevel) override;
    boost::intrusive_ptr<IRenderTarget> createMultipleRenderTarget() override;

    // With the device's window size and stencil request.
    virtual bool initDriver();
    bool reinitDriver() override;

    // Sends every cached value to GL without comparing (after a lost context GL is at its
    // defaults, whatever the cache holds); forgets the bound buffers.
    void restoreRenderState();

    // Makes a buffer's GL copy current; the buffer (null for null).
    IBuffer* updateBinding(IBuffer* buffer);
    // updateBinding, then binds the buffer for drawing. The base GL pointer arguments are
    // relative to: the data block of a client-memory buffer, null for a buffer object or none.
    const unsigned char* setBuffer(IBuffer* buffer);

    // Applies a pass block group by group against the cache; no flush.
    void apply(const detail::renderpass::SRenderState& state);
    // Applies pass `pass` of the material's technique unless it is the single clean pass of the
    // renderer committed last, applied last.
    void applyRenderStates(const CMaterial& material, std::uint8_t technique, std::uint8_t pass);
    void commitCurrentMaterialImpl(std::uint8_t pass);
    // Draws one pass of a primitive stream; indices at clientBase + the stream's offset.
    bool drawPrimitives(const CPrimitiveStream& primitives, E_POLYGON_MODE mode,
                        const unsigned char* clientBase);

    bool genericDriverInit(const core::dimension2d<int>& windowSize, bool stencilBuffer);

    // ---- Textures (CCommonGLDriverTextures.inl) -------------------------------------------------
    // What the internal creation functions work on: the texture, the file to read (null for a
    // texture from an image) and whether the texture keeps its image after the upload.
    struct STextureData {
        CGLTexture* Texture;
        io::IReadFile* File;
        bool KeepImage;
    };

    boost::intrusive_ptr<ITexture> createTexture(const boost::intrusive_ptr<CImage>& image,
                                                 const char* name, bool keepImage) override;
    boost::intrusive_ptr<ITexture> createDeviceDependentNativeTextureFromFile(io::IReadFile* file,
                                                                              const char* name,
                                                                              bool) override;
    // Whether the format an image of this one is converted to uploads (uploadsAsItIs).
    bool hasTextureUpload(E_COLOR_FORMAT format) const override;
    std::uint32_t loadPVRTexture(io::IReadFile* file, core::dimension2d<int>& size,
                                 int& internalFormat, int& format, int& dataType,
                                 unsigned& mipCount, unsigned bytesAlreadyRead) override;
    std::uint32_t loadATCTexture(io::IReadFile* file, core::dimension2d<int>& size,
                                 int& internalFormat, int& format, int& dataType,
                                 unsigned& mipCount, unsigned bytesAlreadyRead) override;
    void setActiveTexture(unsigned unit) override;
    void updateTextureParameters(CGLTexture* texture) override;
    void copyTexture(CGLTexture* texture, bool newUpload) override;
    void deleteTextureObject(CGLTexture* texture) override;

    // False for a unit past the driver's units and for a texture of another driver (logged);
    // binds only a texture that differs from the unit's, sends only changed sampler settings.
    bool setTexture(unsigned unit, ITexture* texture);
    void bindTexture(CGLTexture* texture);
    // Null for an image of a format this driver cannot upload (checkUpload), before any GL call.
    boost::intrusive_ptr<CGLTexture>
    createTexture(const char* name, const boost::intrusive_ptr<CImage>& image, bool keepImage);
    // A texture without a GL object when the file is not a PVR "BTEX" container or is refused.
    boost::intrusive_ptr<CGLTexture> createNativeTexture(io::IReadFile* file, const char* name);
    void createTextureInternal(const STextureData& data);
    void createNativeTextureInternal(const STextureData& data);
    void regenerateTextureMipmapLevels(CGLTexture* texture);
    // The GL values of an engine pixel format; 0 where GL has none or the extension is missing.
    GLenum getGLInternalFormat(E_COLOR_FORMAT format, bool) const;
    GLenum getGLFormat(E_COLOR_FORMAT format) const;
    GLenum getGLDataType(E_COLOR_FORMAT format) const;
    // Whether the driver layer's mapping gives an image of this format every value its upload
    // passes GL: the internal format, and for an uncompressed image the format and data type as
    // well. False after one line, "<where>: pixel format <n> has no upload on this driver:
    // <name>"; a 0 sent instead would leave GL an error and the texture without contents.
    bool checkUpload(const char* where, E_COLOR_FORMAT format, const char* name);
    // The internal format, and for an uncompressed format the format and data type as well.
    bool uploadsAsItIs(E_COLOR_FORMAT format) const;
    // ---- End of textures ------------------------------------------------------------------------

protected:
    CCommonGLDriver(IDevice* device, IShaderManager* shaderManager)
        : CCommonGLDriverBase(device, shaderManager)
    {
    }

    D& self() { return static_cast<D&>(*this); }
    const D& self() const { return static_cast<const D&>(*this); }

    GLenum mappedFormat(E_COLOR_FORMAT format, GLenum detail::gldriver::SGLFormat::*value,
                        E_GL_EXTENSION detail::gldriver::SGLFormat::*needs) const;

    // Where the GL versions differ. Called through self(): these are the ES 2.0 forms, and a
    // layer that differs hides them with its own.
    // Texture units, feature bits and colour attachments, after the extensions are known.
    void queryCapabilities(GLint stencilBits);
    // A pass's blend equation and blend colour, against the cache.
    void applyPassBlendEquation(E_BLEND_EQUATION equation);
    void applyPassBlendColor(SColor color);
    void restoreBlendColor() const { sendBlendColor(m_shadow.BlendColor); }
    // The shader reads the point size: nothing to send.
    void sendPointSize(float) const {}
    void sendBlendColor(SColor color) const;
    // After an image reached the texture bound on the active unit.
    void onTextureUploaded() {}
    bool mapWrapMode(unsigned mode, GLenum& out) const;
    // Fills the texture bound on the active unit from the lower left of the colour buffer.
    void copyScreenToTexture(const core::dimension2d<int>& size) const
    {
        detail::gl().glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, size.Width, size.Height);
    }

    void applyRenderStateBlend(const detail::renderpass::SRenderState& state);
    void applyRenderStateCullFace(const detail::renderpass::SRenderState& state);
    void applyRenderStateDepthTest(const detail::renderpass::SRenderState& state);
    void applyRenderStatePolygonOffset(const detail::renderpass::SRenderState& state);
    void applyRenderStateSampleCoverage(const detail::renderpass::SRenderState& state);
    void applyRenderStateStencil(const detail::renderpass::SRenderState& state);
    void applyRenderStateNonGrouped(const detail::renderpass::SRenderState& state);
    void applyRenderStateScissor(const detail::driver::SRenderState& state);
    void applyRenderStateNonGrouped(const detail::driver::SRenderState& state);

    // glEnable or glDisable of a capability whose cached flag differs; the flag follows.
    static void setCapability(bool& cached, GLenum capability, bool on);
    void sendFrontFace(E_FACE_WINDING winding) const;
    void sendStencilFunc() const;
    void sendStencilOp() const;
    void sendScissor() const;
    // Binds a GL buffer name for a buffer type through the bound-buffer cache.
    void bindBufferName(E_BUFFER_TYPE type, GLuint name);

    bool drawIndexedSoftQuads(const CPrimitiveStream& primitives, const unsigned char* indices);
    bool drawIndexedSoftPolygonMode(const CPrimitiveStream& primitives, E_POLYGON_MODE mode,
                                    const unsigned char* indices);
    bool drawUnindexedSoftPolygonMode(const CPrimitiveStream& primitives, E_POLYGON_MODE mode);
    bool drawUnindexedSoftQuads(const CPrimitiveStream& primitives);
};

}  // namespace video
}  // namespace talvek

#include "talvek/video/gl/CCommonGLDriver.inl"
