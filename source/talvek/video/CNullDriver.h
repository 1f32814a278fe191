// A video driver that draws nothing and keeps only the state the driver interface needs: the
// three transforms, the viewport, a render-target stack with one dummy target, client-memory
// buffers and fixed answers to every render-state query. The device makes it for driver type
// EDT_NULL; the batch driver derives from it, built on a real driver whose managers and default
// light it shares. It never runs init or initImplementationDependentData, so it has no global
// parameters, debug buffers or batch buffers of its own: debug drawing and batching draw
// nothing. Reference counted (one reference for the creator). Renderer thread only.
#pragma once

#include "talvek/video/ITexture.h"
#include "talvek/video/IVideoDriver.h"
#include "talvek/video/detail/CNullRenderState.h"
#include "talvek/video/image/CImage.h"

namespace talvek {
namespace video {

class CNullDriver : public detail::CNullRenderState<IVideoDriver> {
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
