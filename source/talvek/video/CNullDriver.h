// A video driver that draws nothing and keeps only the state the driver interface needs: the
// three transforms, the viewport, a render-target stack with one dummy target, client-memory
// buffers and fixed answers to every render-state query. The device makes it for driver type
// EDT_NULL; the batch driver derives from it, built on a real driver whose managers and default
// light it shares. It never runs init or initImplementationDependentData, so it has no global
// parameters, debug buffers or batch buffers of its own: debug drawing and batching draw
// nothing. Reference counted (one reference for the creator). Renderer thread only.
#pragma once

#include "talvek/video/CImage.h"
#include "talvek/video/ITexture.h"
#include "talvek/video/IVideoDriver.h"

namespace talvek {
namespace video {

class CNullDriver : public IVideoDriver {
public:
    // Client memory only: no driver-side object ever exists, so mapping yields the client copy.
    class CBuffer : public IBuffer {
    public:
        CBuffer(E_BUFFER_TYPE type, E_BUFFER_USAGE usage, unsigned size, void* data,
                bool takeOwnership)
            : IBuffer(type, usage, size, data, takeOwnership)
        {
        }
        void bindImpl(bool) override {}
        void unbindImpl() override {}
        void* mapImpl(unsigned) const override { return nullptr; }
        void unmapImpl() const override {}
        void* getMappedPtr() const override { return nullptr; }
        boost::intrusive_ptr<IBuffer> cloneImpl() const override;
    };

    // Owns all three managers and a default light of its own.
    explicit CNullDriver(IDevice* device);
    // Shares the parent's device, managers and default light; owns none of them.
    explicit CNullDriver(IVideoDriver* parent);

    // "Using renderer: " and the driver name.
    void printVersion() const;

    bool beginScene() override { return true; }
    bool endScene() override;
    bool beginScene2D() override { return true; }
    bool endScene2D() override { return true; }
    bool swapBuffers(int) override { return true; }
    void clearBuffers(int) override {}
    void draw2DLine(const core::position2d<int>&, const core::position2d<int>&, SColor) override {}
    void draw2DRectangle(const core::rect<int>&, const core::rect<float>&, const SColor*,
                         const core::rect<int>*) override
    {
    }
    void restoreShadowState() override {}
    void commitCurrentMaterial() override {}
    void commitMaterialRenderer(const CMaterialRenderer*) override {}
    void setOrthoOrientation(E_ORTHO_ORIENTATION) override {}
    void setOrientation3D(E_ORTHO_ORIENTATION) override {}
    E_ORTHO_ORIENTATION getOrthoOrientation() const override { return EOO_0; }
    E_ORTHO_ORIENTATION getOrientation3D() const override { return EOO_0; }
    bool drawImpl(const boost::intrusive_ptr<CVertexStreams>&, const CPrimitiveStream&,
                  CDriverBinding**) override
    {
        return false;
    }
    E_DRIVER_TYPE getDriverType() const override { return EDT_NULL; }
    bool checkDriverReset() override { return false; }
    E_COLOR_FORMAT getColorFormat() const override { return ECF_R5G6B5; }
    unsigned getMaxUserClipPlanes() const override { return 0; }
    void setTransform(E_TRANSFORMATION_STATE state, const core::CMatrix4<float>& mat) override;
    const core::CMatrix4<float>& getTransform(E_TRANSFORMATION_STATE state) const override;
    void setViewport(const core::rect<int>& area) override { m_viewport = area; }
    boost::intrusive_ptr<IBuffer> createBuffer(E_BUFFER_TYPE type, E_BUFFER_USAGE usage,
                                               unsigned size, void* data,
                                               bool takeOwnership) override;
    boost::intrusive_ptr<CImage> createScreenShot() override { return nullptr; }
    boost::intrusive_ptr<IRenderTarget> createRenderBuffer(const core::dimension2d<int>&,
                                                           E_COLOR_FORMAT) override
    {
        return nullptr;
    }
    boost::intrusive_ptr<IRenderTarget> createRenderTarget(const boost::intrusive_ptr<ITexture>&,
                                                           std::uint32_t) override
    {
        return nullptr;
    }
    boost::intrusive_ptr<IRenderTarget> createMultipleRenderTarget() override { return nullptr; }
    boost::intrusive_ptr<ITexture> createTexture(const boost::intrusive_ptr<CImage>&, const char*,
                                                 bool) override
    {
        return nullptr;
    }
    boost::intrusive_ptr<ITexture>
    createDeviceDependentNativeTextureFromFile(io::IReadFile*, const char*, bool) override
    {
        return nullptr;
    }

    // Render state: setters keep nothing, getters give the GL defaults.
    bool getBlendEnable() const override { return false; }
    void setBlendEnable(bool) override {}
    SColor getBlendColor() const override { return SColor(0, 0, 0, 0); }
    void setBlendColor(SColor) override {}
    E_BLEND_EQUATION getBlendEquation() const override { return EBE_ADD; }
    void setBlendEquation(E_BLEND_EQUATION) override {}
    void getBlendFunc(E_BLEND_FACTOR& source, E_BLEND_FACTOR& destination) const override
    {
        source = EBF_ONE;
        destination = EBF_ZERO;
    }
    void setBlendFunc(E_BLEND_FACTOR, E_BLEND_FACTOR) override {}
    void getColorMask(bool& r, bool& g, bool& b, bool& a) const override { r = g = b = a = true; }
    void setColorMask(bool, bool, bool, bool) override {}
    SColor getClearColor() const override { return SColor(0, 0, 0, 0); }
    void setClearColor(SColor) override {}
    bool getCullFaceEnable() const override { return false; }
    void setCullFaceEnable(bool) override {}
    E_FACE_SIDE getCullFace() const override { return EFS_BACK; }
    void setCullFace(E_FACE_SIDE) override {}
    E_FACE_WINDING getFrontFace() const override { return EFW_COUNTERCLOCKWISE; }
    void setFrontFace(E_FACE_WINDING) override {}
    bool getDepthTestEnable() const override { return false; }
    void setDepthTestEnable(bool) override {}
    E_COMPARE_FUNC getDepthFunc() const override { return ECFN_LESS; }
    void setDepthFunc(E_COMPARE_FUNC) override {}
    bool getDepthMask() const override { return true; }
    void setDepthMask(bool) override {}
    float getClearDepth() const override { return 0.0f; }
    void setClearDepth(float) override {}
    void getDepthRange(float& zNear, float& zFar) const override
    {
        zNear = 0.0f;
        zFar = 1.0f;
    }
    void setDepthRange(float, float) override {}
    bool getDitherEnable() const override { return false; }
    void setDitherEnable(bool) override {}
    float getLineWidth() const override { return 1.0f; }
    void setLineWidth(float) override {}
    float getPointSize() const override { return 1.0f; }
    void setPointSize(float) override {}
    E_POLYGON_MODE getPolygonModeFront() const override { return EPM_FILL; }
    void setPolygonModeFront(E_POLYGON_MODE) override {}
    E_POLYGON_MODE getPolygonModeBack() const override { return EPM_FILL; }
    void setPolygonModeBack(E_POLYGON_MODE) override {}
    bool getPolygonOffsetFillEnable() const override { return false; }
    void setPolygonOffsetFillEnable(bool) override {}
    bool getPolygonOffsetLineEnable() const override { return false; }
    void setPolygonOffsetLineEnable(bool) override {}
    bool getPolygonOffsetPointEnable() const override { return false; }
    void setPolygonOffsetPointEnable(bool) override {}
    void getPolygonOffset(float& factor, float& units) const override
    {
        factor = 0.0f;
        units = 1.0f;
    }
    void setPolygonOffset(float, float) override {}
    bool getSampleAlphaToCoverageEnable() const override { return false; }
    void setSampleAlphaToCoverageEnable(bool) override {}
    bool getSampleCoverageEnable() const override { return false; }
    void setSampleCoverageEnable(bool) override {}
    bool getSampleCoverageInvert() const override { return false; }
    void setSampleCoverageInvert(bool) override {}
    float getSampleCoverageValue() const override { return 0.0f; }
    void setSampleCoverageValue(float) override {}
    bool getScissorEnable() const override { return false; }
    void setScissorEnable(bool) override {}
    core::rect<int> getScissor() const override { return m_viewport; }
    void setScissor(const core::rect<int>&) override {}
    bool getStencilTestEnable() const override { return false; }
    void setStencilTestEnable(bool) override {}
    E_COMPARE_FUNC getStencilFunc() const override { return ECFN_ALWAYS; }
    void setStencilFunc(E_COMPARE_FUNC) override {}
    std::uint8_t getStencilFuncRef() const override { return 0; }
    void setStencilFuncRef(std::uint8_t) override {}
    std::uint8_t getStencilFuncMask() const override { return 255; }
    void setStencilFuncMask(std::uint8_t) override {}
    E_STENCIL_OP getStencilOpFail() const override { return ESO_KEEP; }
    void setStencilOpFail(E_STENCIL_OP) override {}
    E_STENCIL_OP getStencilOpZFail() const override { return ESO_KEEP; }
    void setStencilOpZFail(E_STENCIL_OP) override {}
    E_STENCIL_OP getStencilOpZPass() const override { return ESO_KEEP; }
    void setStencilOpZPass(E_STENCIL_OP) override {}
    std::uint8_t getStencilMask() const override { return 255; }
    void setStencilMask(std::uint8_t) override {}
    int getClearStencil() const override { return 0; }
    void setClearStencil(int) override {}
    void getRenderState(detail::renderpass::SRenderState&) const override {}
    void setRenderState(const detail::renderpass::SRenderState&) override {}

    // Slots of drivers that render to textures or compile geometry.
    virtual bool setRenderTarget(const boost::intrusive_ptr<ITexture>& texture, int flags);
    virtual const core::dimension2d<int>& getCurrentRenderTargetSize() const
    {
        return m_renderTargetSize;
    }
    virtual void beginCompile(ICompileData* data);
    virtual void endCompile();
    virtual void commitCurrentMaterial(bool) {}

private:
    // Viewport over the target, the dummy render target.
    void initDriver();

    core::CMatrix4<float> m_transforms[ETS_COUNT];
};

// One reference for the device.
IVideoDriver* createNullDriver(IDevice* device);

}  // namespace video
}  // namespace talvek
