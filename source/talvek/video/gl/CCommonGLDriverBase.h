// The non-template base of both OpenGL ES drivers (2.0 and 1.1). It holds what the GL drivers
// keep on the CPU side and the slots they add to the driver interface.
//
// Reference counted like every driver; the device owns it. Renderer thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "talvek/core/CMatrix4.h"
#include "talvek/core/dimension2d.h"
#include "talvek/core/rect.h"
#include "talvek/video/E_COLOR_FORMAT.h"
#include "talvek/video/IVideoDriver.h"
#include "talvek/video/gl/detail/EGLExtension.h"

namespace talvek {
namespace io {
class IReadFile;
}

namespace video {

class CGLTexture;

class CCommonGLDriverBase : public IVideoDriver {
public:
    // ---- Cached GL state ----------------------------------------------------------------------
    // A copy of every piece of GL state the engine sets, so that setters skip calls whose value
    // is in effect and the whole state can be sent again after a lost context. A new driver
    // holds the GL defaults the engine assumes.
    struct SShadowRenderState {
        bool BlendEnable = false;
        bool CullFaceEnable = false;
        bool DepthTestEnable = true;
        bool DepthMask = true;
        bool DitherEnable = false;
        bool PolygonOffsetFillEnable = false;
        bool PolygonOffsetLineEnable = false;
        bool PolygonOffsetPointEnable = false;
        bool SampleAlphaToCoverageEnable = false;
        bool SampleCoverageEnable = false;
        bool SampleCoverageInvert = false;
        bool ScissorEnable = false;
        bool StencilTestEnable = false;
        E_FACE_SIDE CullFace = EFS_BACK;
        E_FACE_WINDING FrontFace = EFW_COUNTERCLOCKWISE;
        E_COMPARE_FUNC DepthFunc = ECFN_LESS_OR_EQUAL;
        E_POLYGON_MODE PolygonModeFront = EPM_FILL;
        E_POLYGON_MODE PolygonModeBack = EPM_FILL;
        // Red, green, blue, alpha: compared and sent as one word.
        bool ColorMask[4] = {true, true, true, true};
        // Function, reference, mask (fourth byte 0): compared as one word.
        std::uint8_t StencilFunc[4] = {ECFN_ALWAYS, 0, 0xFF, 0};
        // On stencil fail, depth fail, depth pass (fourth byte 0): compared as one word.
        std::uint8_t StencilOp[4] = {ESO_KEEP, ESO_KEEP, ESO_KEEP, 0};
        std::uint8_t StencilMask = 0xFF;
        std::uint8_t ClearStencil = 0;
        E_BLEND_EQUATION BlendEquation = EBE_ADD;
        // Source in the low byte, destination in the high byte.
        std::uint16_t BlendFactors = EBF_ONE | EBF_ZERO << 8;
        SColor BlendColor = SColor(0, 0, 0, 0);
        SColor ClearColor = SColor(0, 0, 0, 255);
        float ClearDepth = 1.0f;
        float DepthNear = 0.0f;
        float DepthFar = 1.0f;
        float LineWidth = 1.0f;
        float PointSize = 1.0f;
        float PolygonOffsetFactor = 0.0f;
        float PolygonOffsetUnits = 1.0f;
        float SampleCoverageValue = 1.0f;
        core::rect<int> Scissor;
    };

    // The GL buffer bound per buffer type (0 for none) and the active texture unit.
    struct SCommonShadowState {
        std::uint32_t BoundBuffers[EBT_COUNT] = {0, 0, 0, 0, 0};
        std::uint32_t ActiveTextureUnit = 0;
    };

    static constexpr unsigned EXTENSION_WORDS = 14;

    const SShadowRenderState& getShadowRenderState() const { return m_shadow; }
    const SCommonShadowState& getCommonShadowState() const { return m_commonShadow; }
    // major * 100 + minor; 0 before initialisation.
    std::uint32_t getGLVersion() const { return m_glVersion; }
    std::uint8_t getMaxColorAttachments() const { return m_maxColorAttachments; }
    float getMaxAnisotropy() const { return m_maxAnisotropy; }
    bool getFlipFlag() const { return m_flip; }
    bool hasExtension(E_GL_EXTENSION extension) const
    {
        return extension < EGLE_COUNT &&
               (m_extensions[extension / 32] >> (extension % 32) & 1u) != 0;
    }

    void setOrthoOrientation(E_ORTHO_ORIENTATION orientation) override
    {
        m_orthoOrientation = orientation;
    }
    E_ORTHO_ORIENTATION getOrthoOrientation() const override { return m_orthoOrientation; }
    void setOrientation3D(E_ORTHO_ORIENTATION orientation) override
    {
        m_orientation3D = orientation;
    }
    E_ORTHO_ORIENTATION getOrientation3D() const override { return m_orientation3D; }

    // The cached values; no GL query.
    bool getBlendEnable() const override { return m_shadow.BlendEnable; }
    SColor getBlendColor() const override { return m_shadow.BlendColor; }
    E_BLEND_EQUATION getBlendEquation() const override { return m_shadow.BlendEquation; }
    void getBlendFunc(E_BLEND_FACTOR& source, E_BLEND_FACTOR& destination) const override;
    void getColorMask(bool& r, bool& g, bool& b, bool& a) const override;
    SColor getClearColor() const override { return m_shadow.ClearColor; }
    bool getCullFaceEnable() const override { return m_shadow.CullFaceEnable; }
    E_FACE_SIDE getCullFace() const override { return m_shadow.CullFace; }
    E_FACE_WINDING getFrontFace() const override { return m_shadow.FrontFace; }
    bool getDepthTestEnable() const override { return m_shadow.DepthTestEnable; }
    E_COMPARE_FUNC getDepthFunc() const override { return m_shadow.DepthFunc; }
    bool getDepthMask() const override { return m_shadow.DepthMask; }
    float getClearDepth() const override { return m_shadow.ClearDepth; }
    void getDepthRange(float& zNear, float& zFar) const override;
    bool getDitherEnable() const override { return m_shadow.DitherEnable; }
    float getLineWidth() const override { return m_shadow.LineWidth; }
    float getPointSize() const override { return m_shadow.PointSize; }
    E_POLYGON_MODE getPolygonModeFront() const override { return m_shadow.PolygonModeFront; }
    E_POLYGON_MODE getPolygonModeBack() const override { return m_shadow.PolygonModeBack; }
    bool getPolygonOffsetFillEnable() const override { return m_shadow.PolygonOffsetFillEnable; }
    bool getPolygonOffsetLineEnable() const override { return m_shadow.PolygonOffsetLineEnable; }
    bool getPolygonOffsetPointEnable() const override { return m_shadow.PolygonOffsetPointEnable; }
    void getPolygonOffset(float& factor, float& units) const override;
    bool getSampleAlphaToCoverageEnable() const override
    {
        return m_shadow.SampleAlphaToCoverageEnable;
    }
    bool getSampleCoverageEnable() const override { return m_shadow.SampleCoverageEnable; }
    bool getSampleCoverageInvert() const override { return m_shadow.SampleCoverageInvert; }
    float getSampleCoverageValue() const override { return m_shadow.SampleCoverageValue; }
    bool getScissorEnable() const override { return m_shadow.ScissorEnable; }
    core::rect<int> getScissor() const override { return m_shadow.Scissor; }
    bool getStencilTestEnable() const override { return m_shadow.StencilTestEnable; }
    E_COMPARE_FUNC getStencilFunc() const override
    {
        return static_cast<E_COMPARE_FUNC>(m_shadow.StencilFunc[0]);
    }
    std::uint8_t getStencilFuncRef() const override { return m_shadow.StencilFunc[1]; }
    std::uint8_t getStencilFuncMask() const override { return m_shadow.StencilFunc[2]; }
    E_STENCIL_OP getStencilOpFail() const override
    {
        return static_cast<E_STENCIL_OP>(m_shadow.StencilOp[0]);
    }
    E_STENCIL_OP getStencilOpZFail() const override
    {
        return static_cast<E_STENCIL_OP>(m_shadow.StencilOp[1]);
    }
    E_STENCIL_OP getStencilOpZPass() const override
    {
        return static_cast<E_STENCIL_OP>(m_shadow.StencilOp[2]);
    }
    std::uint8_t getStencilMask() const override { return m_shadow.StencilMask; }
    int getClearStencil() const override { return m_shadow.ClearStencil; }
    void getRenderState(detail::driver::SRenderState& state) const override;

    // The size of what is drawn to: the current render target's, else the screen's.
    core::dimension2d<int> getDrawnTargetSize() const
    {
        return getCurrentRenderTarget() ? getCurrentRenderTarget()->getSize() : m_renderTargetSize;
    }
    // The glScissor box of an engine rectangle (origin top left) on the current render target,
    // turned by the 3D orientation.
    void fixUpScissor(const core::rect<int>& rectangle, int& x, int& y, int& width,
                      int& height) const;
    // Draws one quad with the current material. Colours: upper-left, lower-left, lower-right,
    // upper-right.
    void drawQuads(const core::rect<int>& destination, const core::rect<float>& textureCoordinates,
                   const SColor* colors);
    // Sets the bit of every known name of a GL_EXTENSIONS text (each name ended by a blank) and
    // logs every name. Null does nothing.
    void initExtensions(const unsigned char* extensions);
    // ---- End of cached GL state ---------------------------------------------------------------

    // ---- GL objects ---------------------------------------------------------------------------
    // Buffers, frame buffers and render buffers register while they live, so that a lost context
    // makes them forget their GL names (the new context may hand the same names out again).
    class IGLObject {
    public:
        // The GL object is gone with its context: forget it without deleting it, and make it
        // again when next used.
        virtual void forgetGLName() = 0;
        // The driver is going: no call reaches it any more.
        virtual void onDriverGone() = 0;

    protected:
        ~IGLObject() = default;
    };
    void attachGLObject(IGLObject* object) { m_glObjects.push_back(object); }
    void detachGLObject(IGLObject* object);
    void forgetGLObjects();
    // ---- End of GL objects --------------------------------------------------------------------

    // ---- Textures -----------------------------------------------------------------------------
    // The texture side: the texture bound to each unit and the GL texture operations that the
    // texture objects and the texture manager call. Every texture made for this driver calls
    // back into it only while the driver lives: the driver's teardown detaches them.

    static constexpr unsigned MAX_TEXTURE_UNITS = 4;

    // Uploads the PVR texture of a "BTEX" file (positioned after its 8 container bytes) into a
    // new GL texture bound to the active unit; updates size, formats, type and mip count. The GL
    // name, 0 on failure.
    virtual std::uint32_t loadPVRTexture(io::IReadFile* file, core::dimension2d<int>& size,
                                         int& internalFormat, int& format, int& dataType,
                                         unsigned& mipCount, unsigned bytesAlreadyRead) = 0;
    // The same for a block-compressed DDS-shaped file (positioned at its start); only the
    // internal format and the mip count are written.
    virtual std::uint32_t loadATCTexture(io::IReadFile* file, core::dimension2d<int>& size,
                                         int& internalFormat, int& format, int& dataType,
                                         unsigned& mipCount, unsigned bytesAlreadyRead) = 0;
    virtual void setActiveTexture(unsigned unit) = 0;
    // Sends the changed sampler settings of the texture bound to the active unit; clears them.
    virtual void updateTextureParameters(CGLTexture* texture) = 0;
    // What a texture keeps an image of this format as: ECF_A8 and the compressed, float and
    // depth formats (13-30) stay, everything else becomes ECF_R8G8B8A8.
    virtual E_COLOR_FORMAT getOptimalTextureColorFormat(E_COLOR_FORMAT format) const;
    // Uploads the texture's image, as a new GL image or as an update of the existing one. A
    // texture without GL object, or an image of a format the driver cannot upload, reaches no GL
    // call: one line (the latter leaves the texture without GL object).
    virtual void copyTexture(CGLTexture* texture, bool newUpload) = 0;
    // Deletes the texture's GL object and clears every unit entry that holds it.
    virtual void deleteTextureObject(CGLTexture* texture) = 0;
    // A new GL texture object, stored as the texture's GL name.
    virtual void generateTextureName(CGLTexture* texture);
    // Binds again, on the active unit, the texture recorded for the last unit (none: 0).
    virtual void rebindLastUnitTexture();

    // The texture recorded for a unit; null for none or a unit out of range.
    CGLTexture* getBoundTexture(unsigned unit) const
    {
        return unit < MAX_TEXTURE_UNITS ? m_boundTextures[unit] : nullptr;
    }
    // The unit textures are uploaded and reloaded on.
    unsigned getLastTextureUnit() const
    {
        return m_textureUnitCount > 0 ? m_textureUnitCount - 1 : 0;
    }

    // Every texture object registers itself while it is attached to this driver.
    void attachTexture(CGLTexture* texture);
    void detachTexture(CGLTexture* texture);
    std::size_t getAttachedTextureCount() const { return m_attachedTextures.size(); }

protected:
    // The driver makes and owns its material renderer, texture and global parameter managers and
    // its default light; the shader manager is owned.
    CCommonGLDriverBase(IDevice* device, IShaderManager* shaderManager);
    // Textures that outlive the driver are detached, so they never call back into it. Their GL
    // objects go with the context.
    ~CCommonGLDriverBase() override;

    // Clears every unit entry that holds the texture.
    void forgetBoundTexture(const CGLTexture* texture);

    // Not owned; cleared when a texture's GL object is deleted.
    CGLTexture* m_boundTextures[MAX_TEXTURE_UNITS] = {nullptr, nullptr, nullptr, nullptr};

    // ---- Cached GL state ----------------------------------------------------------------------
    struct SQuadVertex {
        float U, V;
        SColor Color;
        float X, Y, Z;
    };
    static_assert(sizeof(SQuadVertex) == 24, "the quad streams have a 24-byte stride");

    SShadowRenderState m_shadow;
    SCommonShadowState m_commonShadow;
    // Whether batching was on before beginScene2D turned it on.
    bool m_batchingBefore2D = false;
    SQuadVertex m_quadVertices[4] = {};
    E_ORTHO_ORIENTATION m_orthoOrientation = EOO_0;
    E_ORTHO_ORIENTATION m_orientation3D = EOO_0;
    // The caller's view, world and projection, as getTransform gives them.
    core::CMatrix4<float> m_transforms[ETS_COUNT];
    // Saved by beginScene2D, put back by endScene2D, indexed like m_transforms.
    core::CMatrix4<float> m_transforms2DBackup[ETS_COUNT];
    std::uint32_t m_defaultPixelFormat = 0x1908;  // GL_RGBA
    // Set while a texture render target is bound: pictures are rendered upside down, so that
    // they are stored the way textures are sampled.
    bool m_flip = false;
    std::uint8_t m_maxColorAttachments = 0;
    std::uint32_t m_glVersion = 0;
    float m_maxAnisotropy = 0.0f;
    std::uint32_t m_extensions[EXTENSION_WORDS] = {};
    // The pass and technique applyRenderStates applied last, shared by every GL driver of the
    // process (only one lives at a time).
    static std::uint8_t s_lastAppliedPass;
    static std::uint8_t s_lastAppliedTechnique;
    std::vector<IGLObject*> m_glObjects;
    // ---- End of cached GL state ---------------------------------------------------------------

private:
    std::vector<CGLTexture*> m_attachedTextures;
    // ---- End of textures ----------------------------------------------------------------------
};

}  // namespace video
}  // namespace talvek
