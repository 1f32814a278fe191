// The abstract base of every video driver: the null driver, the batch driver and the GL drivers.
// It owns the managers (material renderers, textures, global parameters, and the shader manager
// the concrete driver hands in), the driver-wide global parameters (dynamic lights, scene ambient
// light, four fog slots), the material path with its commit cache, the draw path with run-time
// batching of small draws into two append mesh buffers, the process buffers of meshes whose
// vertices are recomputed every frame, debug drawing, the render-target stack, resizing, the
// screen-orientation transforms, frame statistics and the options word.
//
// Concrete drivers fill in the pure operations and call init, initImplementationDependentData and
// clearImplementationDependentData at the right moments. Reference counted; the device owns it.
// Renderer thread only. Failures are results with a log line.
#pragma once

#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "talvek/IReferenceCounted.h"
#include "talvek/core/CMatrix4.h"
#include "talvek/core/aabbox3d.h"
#include "talvek/core/dimension2d.h"
#include "talvek/core/position2d.h"
#include "talvek/core/rect.h"
#include "talvek/core/stringc.h"
#include "talvek/core/triangle3d.h"
#include "talvek/video/CFPSCounter.h"
#include "talvek/video/CLight.h"
#include "talvek/video/EDriverType.h"
#include "talvek/video/EProcessBuffer.h"
#include "talvek/video/ERenderStates.h"
#include "talvek/video/E_COLOR_FORMAT.h"
#include "talvek/video/IBuffer.h"
#include "talvek/video/IRenderTarget.h"
#include "talvek/video/SColor.h"
#include "talvek/video/detail/SDriverRenderState.h"
#include "talvek/video/detail/renderpass/SRenderState.h"

namespace talvek {

class IDevice;

namespace io {
class IReadFile;
}

namespace scene {
class CAppendMeshBuffer;
class CMeshBuffer;
}  // namespace scene

namespace video {

class CDriverBinding;
class CGlobalMaterialParameterManager;
class CImage;
class CMaterial;
class CMaterialRenderer;
class CMaterialRendererManager;
class CMaterialVertexAttributeMap;
class CPrimitiveStream;
class CTextureManager;
class CVertexAttributeMap;
class CVertexStreams;
class IBatchBaker;
class IShader;
class IShaderManager;
class ITexture;

enum E_TRANSFORMATION_STATE { ETS_VIEW = 0, ETS_WORLD = 1, ETS_PROJECTION = 2, ETS_COUNT = 3 };

// 1 and 3 are the two quarter turns (axes swapped), 2 the half turn (both axes flipped).
enum E_ORTHO_ORIENTATION { EOO_0 = 0, EOO_90 = 1, EOO_180 = 2, EOO_270 = 3 };

// Bits of the options word.
enum E_DRIVER_OPTION : unsigned {
    // Exclusive group: setting one clears the other three. Nothing reads them.
    EDO_GROUP_1 = 1,
    EDO_GROUP_2 = 2,
    EDO_GROUP_4 = 4,
    EDO_GROUP_8 = 8,
    EDO_EXCLUSIVE_GROUP = 15,
    // Build mip-maps for textures made from images (on by default).
    EDO_MIPMAPS = 16,
    // Run-time batching of small draws.
    EDO_BATCHING = 256,
    // An unbatchable draw leaves the pending batch pending (drawn out of order) instead of
    // flushing it first.
    EDO_KEEP_BATCH = 512
};

class IVideoDriver : public IReferenceCounted {
public:
    // Dynamic light n is the global parameter named this prefix followed by n ("%s%u").
    static constexpr const char* DynamicLightParameterNamePrefix = "DynamicLight";
    static constexpr const char* SceneAmbientLightParameterName = "SceneAmbientLight";
    static constexpr const char* FogColorParameterNamePrefix = "FogColor";
    static constexpr const char* FogDensityParameterNamePrefix = "FogDensity";
    static constexpr const char* FogStartEndParameterNamePrefix = "FogStartEnd";
    static constexpr unsigned FOG_SLOT_COUNT = 4;
    static constexpr unsigned MAX_DYNAMIC_LIGHTS = 8;
    static constexpr std::uint16_t NO_PARAMETER = 0xFFFF;
    // Draws of at most this many vertices in range are batched.
    static constexpr unsigned MAX_BATCHED_VERTEX_RANGE = 16;
    static constexpr unsigned BATCH_VERTEX_BYTES = 32768;
    static constexpr unsigned BATCH_INDEX_BYTES = 4096;

    // The technique map materials draw with: the manager that holds the maps and one row of its
    // pointer table (the group tables of one map), or no row.
    struct SActiveTechniqueMap {
        const CMaterialRendererManager* Manager = nullptr;
        const unsigned char* const* Table = nullptr;
    };

    // Handed to beginCompile of drivers that compile geometry.
    class ICompileData : public IReferenceCounted {};

    // Deletes the managers it made, then the shader manager.
    ~IVideoDriver() override;
    IVideoDriver(const IVideoDriver&) = delete;
    IVideoDriver& operator=(const IVideoDriver&) = delete;

    // Frames. beginScene clears the frame counters; endScene registers the frame.
    virtual bool beginScene();
    virtual bool endScene();
    virtual bool beginScene2D() = 0;
    virtual bool endScene2D() = 0;

    // Debug drawing, with the current material.
    virtual void draw3DLine(const core::vector3d<float>& start, const core::vector3d<float>& end,
                            SColor color);
    virtual void draw3DLines(const core::vector3d<float>* vertices, const std::uint16_t* indices,
                             const SColor* colors, unsigned vertexCount, unsigned lineCount);
    virtual void draw3DTriangle(const core::triangle3d<float>& triangle, SColor color);
    virtual void draw3DBox(const core::aabbox3d<float>& box, SColor color);
    virtual void draw2DLine(const core::position2d<int>& start, const core::position2d<int>& end,
                            SColor color);
    virtual void draw2DLines(const core::position2d<int>* positions, const std::uint16_t* indices,
                             const SColor* colors, unsigned vertexCount, unsigned lineCount);
    virtual void draw2DRectangle(const core::rect<int>& rect, const core::rect<float>& sourceRect,
                                 const SColor* colors, const core::rect<int>* clipRect) = 0;

    // Nothing for an empty primitive stream; batched with EDO_BATCHING, else drawImpl.
    virtual void draw(const boost::intrusive_ptr<CVertexStreams>& streams,
                      const CPrimitiveStream& primitives, CDriverBinding** binding,
                      const scene::CMeshBuffer* meshBuffer);
    void draw(const boost::intrusive_ptr<CVertexStreams>& streams,
              const CPrimitiveStream& primitives, CDriverBinding** binding = nullptr)
    {
        draw(streams, primitives, binding, nullptr);
    }

    virtual E_DRIVER_TYPE getDriverType() const = 0;
    virtual unsigned getMaximalPrimitiveCount() const { return 0xFFFFFFFFu; }
    virtual bool checkDriverReset() { return false; }

    virtual E_COLOR_FORMAT getColorFormat() const = 0;
    virtual void setTransform(E_TRANSFORMATION_STATE state, const core::CMatrix4<float>& mat) = 0;
    virtual const core::CMatrix4<float>& getTransform(E_TRANSFORMATION_STATE state) const = 0;
    virtual void restoreShadowState() = 0;
    // A buffer of this driver's class over `data` (null: none yet), owning it when asked; null
    // when it cannot be made.
    virtual boost::intrusive_ptr<IBuffer> createBuffer(E_BUFFER_TYPE type, E_BUFFER_USAGE usage,
                                                       unsigned size, void* data,
                                                       bool takeOwnership) = 0;

    // (0, 0): no limit.
    virtual void setMaxTextureSize(const core::dimension2d<int>& size) { m_maxTextureSize = size; }
    virtual const core::dimension2d<int>& getMaxTextureSize() const { return m_maxTextureSize; }

    virtual boost::intrusive_ptr<IRenderTarget>
    createRenderBuffer(const core::dimension2d<int>& size, E_COLOR_FORMAT format) = 0;
    virtual boost::intrusive_ptr<IRenderTarget>
    createRenderTarget(const boost::intrusive_ptr<ITexture>& texture, std::uint32_t flags) = 0;
    virtual boost::intrusive_ptr<IRenderTarget> createMultipleRenderTarget() = 0;

    // Push binds the new top; pop unbinds the top and binds the one below, but never removes the
    // bottom entry (it returns it, still bound); null on an empty stack.
    virtual void pushRenderTarget(const boost::intrusive_ptr<IRenderTarget>& target);
    virtual boost::intrusive_ptr<IRenderTarget> popRenderTarget();
    virtual const boost::intrusive_ptr<IRenderTarget>& getCurrentRenderTarget() const;
    virtual boost::intrusive_ptr<IRenderTarget>& getCurrentRenderTarget();
    // The viewport follows the size only while it covers the whole target.
    virtual void onResize(const core::dimension2d<int>& size);

    virtual boost::intrusive_ptr<CImage> createScreenShot() = 0;
    virtual void setOrthoOrientation(E_ORTHO_ORIENTATION orientation) = 0;
    virtual E_ORTHO_ORIENTATION getOrthoOrientation() const = 0;
    virtual void setOrientation3D(E_ORTHO_ORIENTATION orientation) = 0;
    virtual E_ORTHO_ORIENTATION getOrientation3D() const = 0;

    virtual void setOption(unsigned mask, bool on);

    virtual bool swapBuffers(int flags) = 0;
    virtual void clearBuffers(int flags) = 0;

    // Batch bakers, unused material instances, renderers and textures nobody else holds.
    virtual void removeUnused();

    // Render state of the whole driver, each getter before its setter.
    virtual bool getBlendEnable() const = 0;
    virtual void setBlendEnable(bool on) = 0;
    virtual SColor getBlendColor() const = 0;
    virtual void setBlendColor(SColor color) = 0;
    virtual E_BLEND_EQUATION getBlendEquation() const = 0;
    virtual void setBlendEquation(E_BLEND_EQUATION equation) = 0;
    virtual void getBlendFunc(E_BLEND_FACTOR& source, E_BLEND_FACTOR& destination) const = 0;
    virtual void setBlendFunc(E_BLEND_FACTOR source, E_BLEND_FACTOR destination) = 0;
    virtual void getColorMask(bool& r, bool& g, bool& b, bool& a) const = 0;
    virtual void setColorMask(bool r, bool g, bool b, bool a) = 0;
    virtual SColor getClearColor() const = 0;
    virtual void setClearColor(SColor color) = 0;
    virtual bool getCullFaceEnable() const = 0;
    virtual void setCullFaceEnable(bool on) = 0;
    virtual E_FACE_SIDE getCullFace() const = 0;
    virtual void setCullFace(E_FACE_SIDE side) = 0;
    virtual E_FACE_WINDING getFrontFace() const = 0;
    virtual void setFrontFace(E_FACE_WINDING winding) = 0;
    virtual bool getDepthTestEnable() const = 0;
    virtual void setDepthTestEnable(bool on) = 0;
    virtual E_COMPARE_FUNC getDepthFunc() const = 0;
    virtual void setDepthFunc(E_COMPARE_FUNC func) = 0;
    virtual bool getDepthMask() const = 0;
    virtual void setDepthMask(bool on) = 0;
    virtual float getClearDepth() const = 0;
    virtual void setClearDepth(float depth) = 0;
    virtual void getDepthRange(float& zNear, float& zFar) const = 0;
    virtual void setDepthRange(float zNear, float zFar) = 0;
    virtual bool getDitherEnable() const = 0;
    virtual void setDitherEnable(bool on) = 0;
    virtual float getLineWidth() const = 0;
    virtual void setLineWidth(float width) = 0;
    virtual float getPointSize() const = 0;
    virtual void setPointSize(float size) = 0;
    virtual E_POLYGON_MODE getPolygonModeFront() const = 0;
    virtual void setPolygonModeFront(E_POLYGON_MODE mode) = 0;
    virtual E_POLYGON_MODE getPolygonModeBack() const = 0;
    virtual void setPolygonModeBack(E_POLYGON_MODE mode) = 0;
    virtual bool getPolygonOffsetFillEnable() const = 0;
    virtual void setPolygonOffsetFillEnable(bool on) = 0;
    virtual bool getPolygonOffsetLineEnable() const = 0;
    virtual void setPolygonOffsetLineEnable(bool on) = 0;
    virtual bool getPolygonOffsetPointEnable() const = 0;
    virtual void setPolygonOffsetPointEnable(bool on) = 0;
    virtual void getPolygonOffset(float& factor, float& units) const = 0;
    virtual void setPolygonOffset(float factor, float units) = 0;
    virtual bool getSampleAlphaToCoverageEnable() const = 0;
    virtual void setSampleAlphaToCoverageEnable(bool on) = 0;
    virtual bool getSampleCoverageEnable() const = 0;
    virtual void setSampleCoverageEnable(bool on) = 0;
    virtual bool getSampleCoverageInvert() const = 0;
    virtual void setSampleCoverageInvert(bool on) = 0;
    virtual float getSampleCoverageValue() const = 0;
    virtual void setSampleCoverageValue(float value) = 0;
    virtual bool getScissorEnable() const = 0;
    virtual void setScissorEnable(bool on) = 0;
    virtual core::rect<int> getScissor() const = 0;
    virtual void setScissor(const core::rect<int>& rect) = 0;
    virtual bool getStencilTestEnable() const = 0;
    virtual void setStencilTestEnable(bool on) = 0;
    virtual E_COMPARE_FUNC getStencilFunc() const = 0;
    virtual void setStencilFunc(E_COMPARE_FUNC func) = 0;
    virtual std::uint8_t getStencilFuncRef() const = 0;
    virtual void setStencilFuncRef(std::uint8_t ref) = 0;
    virtual std::uint8_t getStencilFuncMask() const = 0;
    virtual void setStencilFuncMask(std::uint8_t mask) = 0;
    virtual E_STENCIL_OP getStencilOpFail() const = 0;
    virtual void setStencilOpFail(E_STENCIL_OP op) = 0;
    virtual E_STENCIL_OP getStencilOpZFail() const = 0;
    virtual void setStencilOpZFail(E_STENCIL_OP op) = 0;
    virtual E_STENCIL_OP getStencilOpZPass() const = 0;
    virtual void setStencilOpZPass(E_STENCIL_OP op) = 0;
    virtual std::uint8_t getStencilMask() const = 0;
    virtual void setStencilMask(std::uint8_t mask) = 0;
    virtual int getClearStencil() const = 0;
    virtual void setClearStencil(int value) = 0;
    // The driver-wide block (no pass state); getRenderState keeps the caller's own flag bits.
    virtual void getRenderState(detail::driver::SRenderState& state) const = 0;
    virtual void setRenderState(const detail::driver::SRenderState& state) = 0;

    virtual void setViewport(const core::rect<int>& area) = 0;
    virtual unsigned getMaxUserClipPlanes() const = 0;

    // Scratch vertex buffers for the streams of `attributeMask` over vertices [start, end):
    // EPBT_SCRATCH from the process-buffer heap (given back by releaseProcessBuffer), EPBT_BINDING
    // kept by the mesh buffer's binding (made on demand). Fill the buffer only when the result
    // has the EDAR_ATTACHED bit.
    virtual E_DRIVER_ALLOCATION_RESULT getProcessBuffer(E_PROCESS_BUFFER_TYPE type,
                                                        unsigned vertexStart, unsigned vertexEnd,
                                                        unsigned attributeMask,
                                                        CVertexStreams& streams,
                                                        CDriverBinding** binding, bool allocate);
    E_DRIVER_ALLOCATION_RESULT getProcessBuffer(E_PROCESS_BUFFER_TYPE type, unsigned attributeMask,
                                                scene::CMeshBuffer& meshBuffer, bool allocate);
    // `streams` may be null for EPBT_BINDING: then only the binding's memory is freed.
    virtual void releaseProcessBuffer(E_PROCESS_BUFFER_TYPE type, CVertexStreams* streams,
                                      unsigned vertexStart, unsigned attributeMask,
                                      CDriverBinding** binding);
    // A new binding to this driver; the caller owns it.
    virtual CDriverBinding* createBinding();
    // Draws the pending batch.
    virtual bool flush();

    virtual bool drawImpl(const boost::intrusive_ptr<CVertexStreams>& streams,
                          const CPrimitiveStream& primitives, CDriverBinding** binding) = 0;
    virtual boost::intrusive_ptr<ITexture> createTexture(const boost::intrusive_ptr<CImage>& image,
                                                         const char* name, bool keepImage) = 0;
    virtual boost::intrusive_ptr<ITexture>
    createDeviceDependentNativeTextureFromFile(io::IReadFile* file, const char* name,
                                               bool flag) = 0;
    // Whether createTexture makes textures of this pixel format; a driver that makes no textures
    // takes none.
    virtual bool hasTextureUpload(E_COLOR_FORMAT) const { return false; }
    virtual void commitCurrentMaterial() = 0;
    virtual void commitMaterialRenderer(const CMaterialRenderer* renderer) = 0;

    // Forgets the material where it is the current or the committed one; every material calls
    // it from its destructor.
    virtual void onMaterialDestroyed(CMaterial* material);
    // Forgets the shader if it is the current one; every shader calls it from its destructor.
    virtual void onShaderDestroyed(IShader* shader);

    // Re-sends whatever a lost context dropped; the device calls it after the textures came
    // back. Nothing to do here.
    virtual bool reinitDriver() { return true; }

    // A texture's text form in attributes and the texture of such a text, through the texture
    // manager (empty text and null without one). Virtual so that io reaches them through the
    // driver it holds without depending on the video library.
    virtual core::stringc getTextureText(const boost::intrusive_ptr<ITexture>& texture) const;
    virtual boost::intrusive_ptr<ITexture> getTextureFromText(const core::stringc& text);

    // Not owned: the device outlives its driver.
    IDevice* getDevice() const { return m_device; }
    // Null for a driver made without one.
    IShaderManager* getShaderManager() const { return m_shaderManager; }
    CMaterialRendererManager* getMaterialRendererManager() const { return m_rendererManager; }
    CTextureManager* getTextureManager() const { return m_textureManager; }
    CGlobalMaterialParameterManager* getGlobalMaterialParameterManager() const
    {
        return m_globalManager;
    }
    const core::stringc& getName() const { return m_name; }
    const core::stringc& getVendorName() const { return m_vendorName; }

    // Registers the driver-wide global parameters, each grabbed once: dynamicLights lights
    // (at most 8) "DynamicLight0" ... holding the default light, "SceneAmbientLight", and per fog
    // slot "FogColor<i>", "FogDensity<i>", "FogStartEnd<i>".
    void init(std::uint16_t hardwareLights, std::uint16_t dynamicLights, std::uint8_t stencilBits);
    // The scratch, debug and batch buffers that need the driver's buffer class.
    void initImplementationDependentData();
    // Lets the API objects go: buffers, batches, the global parameters init registered (when the
    // driver owns them) and the textures' and shaders' driver resources.
    void clearImplementationDependentData();

    // 0xFFFF until init registered them.
    std::uint16_t getFirstDynamicLightParameterId() const { return m_firstDynamicLightId; }
    std::uint16_t getDynamicLightCapacity() const { return m_dynamicLightCapacity; }
    std::uint16_t getDynamicLightCount() const { return m_dynamicLightCount; }
    std::uint16_t getHardwareLightCount() const { return m_hardwareLightCount; }
    std::uint8_t getStencilBits() const { return m_stencilBits; }
    std::uint16_t getSceneAmbientLightParameterId() const { return m_sceneAmbientLightId; }
    // Fog slot i's colour; its density and start/end parameters have the next two ids.
    std::uint16_t getFogColorParameterId(unsigned slot) const
    {
        return slot < FOG_SLOT_COUNT ? m_fogColorIds[slot] : NO_PARAMETER;
    }
    const boost::intrusive_ptr<CLight>& getDefaultLight() const { return m_defaultLight; }
    // Lights fill the dynamic-light parameters in the order they are added, up to the capacity;
    // more are ignored.
    void addDynamicLight(const boost::intrusive_ptr<CLight>& light);
    // Every used dynamic-light parameter holds the default light again.
    void deleteAllDynamicLights();
    // An empty pointer past the lights added.
    const boost::intrusive_ptr<CLight>& getDynamicLight(unsigned index) const;
    void resetDefaultDynamicLight();

    const SActiveTechniqueMap& getActiveTechniqueMap() const { return m_activeTechniqueMap; }
    // Nothing in the engine selects a map; callers that want one set the row here.
    void setActiveTechniqueMap(const CMaterialRendererManager* manager,
                               const unsigned char* const* table)
    {
        m_activeTechniqueMap.Manager = manager;
        m_activeTechniqueMap.Table = table;
    }

    // The material path. Only what changed is committed.
    void setMaterial(const boost::intrusive_ptr<CMaterial>& material, std::uint8_t technique,
                     const boost::intrusive_ptr<CVertexAttributeMap>* attributeMap);
    // With the material's own technique and the map of that technique's first pass.
    void setMaterial(const boost::intrusive_ptr<CMaterial>& material,
                     const boost::intrusive_ptr<CMaterialVertexAttributeMap>& maps);
    void setMaterial(const boost::intrusive_ptr<CMaterial>& material,
                     const boost::intrusive_ptr<CVertexAttributeMap>* attributeMap = nullptr);
    CMaterial* getCurrentMaterial() const { return m_currentMaterial; }
    std::uint8_t getCurrentTechnique() const { return m_currentTechnique; }
    const boost::intrusive_ptr<CVertexAttributeMap>* getCurrentVertexAttributeMap() const
    {
        return m_currentAttributeMap;
    }
    CMaterial* getCommittedMaterial() const { return m_committedMaterial; }
    std::uint8_t getCommittedTechnique() const { return m_committedTechnique; }
    IShader* getCurrentShader() const { return m_currentShader; }

    const boost::intrusive_ptr<IBatchBaker>& getBatchBaker() const { return m_batchBaker; }
    void releaseBatchBaker();
    const boost::intrusive_ptr<CMaterial>& getBatchMaterial() const { return m_batchMaterial; }
    // The copy of the material last set while batching; batched draws bake from it.
    const CMaterial* getBatchedMaterialCopy() const { return m_batchedMaterialCopy; }
    const std::vector<boost::intrusive_ptr<scene::CAppendMeshBuffer>>& getBatchBuffers() const
    {
        return m_batchBuffers;
    }
    scene::CAppendMeshBuffer* getCurrentBatchBuffer() const { return m_currentBatchBuffer; }

    // Nothing for a null buffer.
    void drawMeshBuffer(scene::CMeshBuffer* meshBuffer);
    // Bakes a small triangle draw into the current batch buffer, or draws it directly when it
    // cannot be batched. True.
    bool appendBatch(const boost::intrusive_ptr<CVertexStreams>& streams,
                     const CPrimitiveStream& primitives, CDriverBinding** binding);
    // Draws the current batch buffer in world space and moves on to the other one. True.
    bool drawPendingBatch();
    // Bakes the draw with the current baker, batch material and material copy at the end of the
    // mapped buffer, which must have room for it, and advances the buffer's used sizes.
    void bakeIntoBatchBuffer(scene::CAppendMeshBuffer& buffer,
                             const boost::intrusive_ptr<CVertexStreams>& streams,
                             const CPrimitiveStream& primitives);
    // Four corners in clip space with the identity transforms; the transforms are restored.
    void drawFullScreenQuad(const SColor colors[4]);
    // Logs and refuses more than getMaximalPrimitiveCount().
    bool checkPrimitiveCount(unsigned count) const;

    // Clips a 2D rectangle with its texture rectangle and corner colours (upper-left,
    // lower-left, lower-right, upper-right) to clipRect; false when they do not overlap.
    static bool clip(core::rect<int>& destination, core::rect<float>& textureRect,
                     const core::rect<int>& clipRect, SColor* colors);

    bool getOption(unsigned mask) const { return (m_options & mask) != 0; }
    unsigned getOptions() const { return m_options; }
    std::uint32_t getFeatureBits() const { return m_featureBits; }
    int getFPS() const { return m_fpsCounter.getFPS(); }
    // 0 last frame, 1 average per second, anything else the total.
    unsigned getPrimitiveCountDrawn(unsigned mode = 0) const;
    unsigned getDrawCallCount() const { return m_fpsCounter.getDrawCalls(); }
    unsigned getDrawCall2DCount() const { return m_fpsCounter.getDrawCalls2D(); }
    unsigned getTextureBindingCount() const { return m_fpsCounter.getTextureBindings(); }

    const core::rect<int>& getViewport() const { return m_viewport; }
    const core::dimension2d<int>& getCurrentRenderTargetSizeBase() const
    {
        return m_renderTargetSize;
    }
    unsigned getTextureUnitCount() const { return m_textureUnitCount; }

    // The projection and view matrices (16 floats) for a screen turned by `orientation`.
    static void Orientation3DProjectionTransform(float* matrix, E_ORTHO_ORIENTATION orientation);
    static void Orientation3DViewTransform(float* matrix, E_ORTHO_ORIENTATION orientation);
    // Screen position to the driver's unturned coordinates and back; both return the
    // orientation.
    E_ORTHO_ORIENTATION Orientation3D_ScreenPos2Internal(int& x, int& y) const;
    E_ORTHO_ORIENTATION Orientation3D_Internal2ScreenPos(int& x, int& y) const;

protected:
    // The shader manager is owned (may be null); it is given this driver. Null managers are made
    // and owned by the driver; given ones (and a given default light) stay their owner's.
    IVideoDriver(IDevice* device, IShaderManager* shaderManager,
                 CMaterialRendererManager* rendererManager = nullptr,
                 CTextureManager* textureManager = nullptr,
                 CGlobalMaterialParameterManager* globalManager = nullptr,
                 const boost::intrusive_ptr<CLight>& defaultLight = nullptr);

    // Material and technique become current; committed unless they already are and are clean.
    void setMaterialInternal(CMaterial* material, std::uint8_t technique,
                             const boost::intrusive_ptr<CVertexAttributeMap>* attributeMap);
    // The batch material becomes current at its own technique.
    void setBatchMaterialInternal(const boost::intrusive_ptr<CVertexAttributeMap>* attributeMap);
    void resetBatchMaterial(const CMaterial* material, std::uint8_t technique);
    void clearCurrentMaterial(const boost::intrusive_ptr<CVertexAttributeMap>* attributeMap);
    void ensureBinding(CDriverBinding** binding);

    core::stringc m_name;
    core::stringc m_vendorName;
    std::uint16_t m_firstDynamicLightId = NO_PARAMETER;
    std::uint16_t m_dynamicLightCount = 0;
    std::uint16_t m_dynamicLightCapacity = 0;
    std::uint16_t m_hardwareLightCount = 0;
    boost::intrusive_ptr<CLight> m_defaultLight;
    core::dimension2d<int> m_maxTextureSize;
    unsigned m_textureUnitCount = 4;
    core::rect<int> m_viewport;
    core::dimension2d<int> m_renderTargetSize;
    CFPSCounter m_fpsCounter;
    unsigned m_primitivesDrawn = 0;
    unsigned m_drawCalls = 0;
    unsigned m_drawCalls2D = 0;
    unsigned m_textureBindings = 0;
    unsigned m_options = EDO_MIPMAPS;
    std::uint32_t m_featureBits = 0;
    std::uint32_t m_renderMode = 0;
    boost::intrusive_ptr<CVertexStreams> m_debugStreamsA;
    boost::intrusive_ptr<CVertexStreams> m_debugStreamsB;
    boost::intrusive_ptr<CVertexStreams> m_debugStreamsC;
    boost::intrusive_ptr<IBuffer> m_debugVertexBuffer;
    boost::intrusive_ptr<IBuffer> m_debugColorBuffer;
    boost::intrusive_ptr<IBuffer> m_debugIndexBuffer;
    std::vector<boost::intrusive_ptr<IBuffer>> m_spareProcessBuffers;
    std::vector<boost::intrusive_ptr<IRenderTarget>> m_renderTargets;
    IDevice* m_device;
    IShaderManager* m_shaderManager;
    CMaterialRendererManager* m_rendererManager;
    CTextureManager* m_textureManager;
    CGlobalMaterialParameterManager* m_globalManager;
    bool m_ownsRendererManager;
    bool m_ownsTextureManager;
    bool m_ownsGlobalManager;
    std::uint8_t m_stencilBits = 0;
    const boost::intrusive_ptr<CVertexAttributeMap>* m_currentAttributeMap = nullptr;
    CMaterial* m_currentMaterial = nullptr;
    CMaterial* m_committedMaterial = nullptr;
    // Set by the concrete drivers to the shader they made current.
    IShader* m_currentShader = nullptr;
    std::uint8_t m_currentTechnique = 255;
    std::uint8_t m_committedTechnique = 255;
    std::uint16_t m_fogColorIds[FOG_SLOT_COUNT] = {NO_PARAMETER, NO_PARAMETER, NO_PARAMETER,
                                                   NO_PARAMETER};
    SActiveTechniqueMap m_activeTechniqueMap;
    unsigned m_maxBatchedVertexRange = MAX_BATCHED_VERTEX_RANGE;
    std::vector<boost::intrusive_ptr<scene::CAppendMeshBuffer>> m_batchBuffers;
    bool m_batchNeedsConfigure = false;
    unsigned m_currentBatchBufferIndex = 0;
    scene::CAppendMeshBuffer* m_currentBatchBuffer = nullptr;
    boost::intrusive_ptr<CMaterial> m_batchMaterial;
    boost::intrusive_ptr<IBatchBaker> m_batchBaker;
    // On the process-buffer heap; destroyed with CMaterial::destroyProcessBufferHeap.
    CMaterial* m_batchedMaterialCopy = nullptr;
    // Identity only, never dereferenced.
    const CMaterial* m_lastBatchedMaterial = nullptr;
    std::uint8_t m_lastBatchedTechnique = 255;
    std::uint16_t m_sceneAmbientLightId = NO_PARAMETER;

private:
    E_ORTHO_ORIENTATION turnScreenPosition(int& x, int& y, bool toInternal) const;
    void destroyBatchedMaterialCopy();
    void configureCurrentBatchBuffer();
    void drawUnbatchable(const boost::intrusive_ptr<CVertexStreams>& streams,
                         const CPrimitiveStream& primitives, CDriverBinding** binding);
};

}  // namespace video
}  // namespace talvek
