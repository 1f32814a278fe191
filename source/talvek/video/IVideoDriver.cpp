/*
 * Implements the common, API-neutral part of a video driver: shared light and fog parameters,
 * material selection, draw batching, scratch vertex memory, render targets and debug shapes. A
 * caller sets a material and then draws; with batching off the draw goes straight to drawImpl,
 * with batching on a baker appends the geometry to the current append buffer, which
 * drawPendingBatch later submits as one draw. The current, committed and batched material fields
 * tie these steps together, so a material must be set before the draws that use it. Several of
 * those fields are plain pointers without a reference, and the destroy callbacks clear them. The
 * global parameters and debug and batch buffers are set up by init and
 * initImplementationDependentData, and clearImplementationDependentData releases them.
 */
#include "talvek/video/IVideoDriver.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "talvek/IDevice.h"
#include "talvek/core/ProcessBufferHeap.h"
#include "talvek/core/vector2d.h"
#include "talvek/os/Printer.h"
#include "talvek/os/Timer.h"
#include "talvek/scene/CAppendMeshBuffer.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/video/CDriverBinding.h"
#include "talvek/video/CGlobalMaterialParameterManager.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/CMaterialVertexAttributeMap.h"
#include "talvek/video/CPrimitiveStream.h"
#include "talvek/video/CTextureManager.h"
#include "talvek/video/CVertexAttributeMap.h"
#include "talvek/video/CVertexStreams.h"
#include "talvek/video/IBatchBaker.h"
#include "talvek/video/IShader.h"
#include "talvek/video/IShaderManager.h"

namespace talvek {
namespace video {

namespace {

// "<prefix><number>".
struct SNumberedName {
    // Builds the text in place, so no heap memory is used: prefix "Abc" and number 2 give "Abc2".
    // snprintf cuts the result at 31 characters plus the terminator, so a long prefix could lose
    // its digits and make two names equal. Callers pass the text of a temporary, which lives only
    // until the end of that call expression.
    SNumberedName(const char* prefix, unsigned number)
    {
        std::snprintf(text, sizeof(text), "%s%u", prefix, number);
    }
    char text[32];
};

// Light values sit in pointer-sized slots of the global value block, each holding what an
// intrusive pointer holds.
static_assert(sizeof(boost::intrusive_ptr<CLight>) == sizeof(void*),
              "a light slot is read as an intrusive pointer");

// getDynamicLight returns a reference, so its "none" answer needs an object that outlives the
// call.
const boost::intrusive_ptr<CLight> NoLight;

// Debug vertices: colour, then position.
struct SColoredVertex {
    SColor Color;
    float X, Y, Z;
};
// The colour takes 4 bytes and the three floats 12. Stream set A relies on this layout: colour at
// offset 0, position at offset 4, and 16 bytes from one vertex to the next.
static_assert(sizeof(SColoredVertex) == 16, "debug streams A stride");

// Does nothing when the stream set has no stream for the attribute, so callers need not check
// which attributes were allocated.
void setFloatStream(CVertexStreams& streams, unsigned attribute,
                    const boost::intrusive_ptr<IBuffer>& buffer, unsigned offset,
                    unsigned componentCount, unsigned stride)
{
    if (SVertexStream* stream = streams.getStream(attribute))
        stream->set(buffer, offset, EVAVT_FLOAT, componentCount, stride);
}

void setColorStream(CVertexStreams& streams, const boost::intrusive_ptr<IBuffer>& buffer,
                    unsigned offset, unsigned stride)
{
    if (SVertexStream* stream = streams.getStream(EVA_COLOR0))
        stream->set(buffer, offset, EVAVT_UBYTE, 4, stride);
}

// Lets the buffer show the caller's bytes for one draw, without owning them (marked changed
// unless it is client memory only).
void showBytes(IBuffer& buffer, const void* bytes, unsigned size)
{
    buffer.reset(size, const_cast<void*>(bytes), false);
}

// Moves one edge of a rectangle to `to`: the texture edge moves as far toward the opposite one,
// and the colour of each cut corner (second of a pair) becomes its blend with the kept corner
// (first) on the other side.
struct SCornerPair {
    int Kept, Cut;
};
void cutEdge(int& edge, int opposite, int to, float& textureEdge, float textureOpposite,
             SColor* colors, SCornerPair first, SCornerPair second)
{
    // The share of the rectangle that is cut off. With edge 100, opposite 0 and `to` 75, f is
    // 0.25, and a texture edge of 1.0 facing 0.0 moves to 0.75. Edge and opposite must differ or
    // this divides by zero. The signs cancel, so the same formula serves a right edge moving left
    // and a left edge moving right.
    const float f = float(edge - to) / float(edge - opposite);
    textureEdge += f * (textureOpposite - textureEdge);
    if (colors) {
        colors[first.Cut] = colors[first.Kept].getInterpolated(colors[first.Cut], f);
        colors[second.Cut] = colors[second.Kept].getInterpolated(colors[second.Cut], f);
    }
    // Written last because f is computed from the old edge.
    edge = to;
}

}  // namespace

// A manager passed as null is created here and owned by this driver. The ownership flags are taken
// from the arguments in the initializer list, before the members are replaced by new objects, and
// later decide what the destructor deletes.
IVideoDriver::IVideoDriver(IDevice* device, IShaderManager* shaderManager,
                           CMaterialRendererManager* rendererManager,
                           CTextureManager* textureManager,
                           CGlobalMaterialParameterManager* globalManager,
                           const boost::intrusive_ptr<CLight>& defaultLight)
    : m_defaultLight(defaultLight), m_device(device), m_shaderManager(shaderManager),
      m_rendererManager(rendererManager), m_textureManager(textureManager),
      m_globalManager(globalManager), m_ownsRendererManager(rendererManager == nullptr),
      m_ownsTextureManager(textureManager == nullptr), m_ownsGlobalManager(globalManager == nullptr)
{
    if (device)
        m_renderTargetSize = device->getCreationParameters().windowSize;
    if (m_shaderManager)
        m_shaderManager->init(this, true);
    // From here on the default light is not null, which init and deleteAllDynamicLights rely on
    // when they fill light slots. A light supplied by the caller keeps its own values; only one
    // allocated here is reset.
    if (!m_defaultLight) {
        m_defaultLight = CLight::allocate();
        resetDefaultDynamicLight();
    }
    if (m_ownsRendererManager)
        m_rendererManager = new (memory::EMH_DEFAULT) CMaterialRendererManager(this);
    if (m_ownsTextureManager)
        m_textureManager = new (memory::EMH_DEFAULT) CTextureManager(this);
    if (m_ownsGlobalManager) {
        m_globalManager = new (memory::EMH_DEFAULT) CGlobalMaterialParameterManager(this);
    } else {
        // A driver sharing another's globals finds them by name.
        m_firstDynamicLightId =
            m_globalManager->getId(SNumberedName(DynamicLightParameterNamePrefix, 0).text);
        // The first light's name serves as the test for whether the shared manager has been set
        // up. Without it the fog and ambient ids are not looked up.
        if (m_firstDynamicLightId != NO_PARAMETER) {
            for (unsigned i = 0; i < FOG_SLOT_COUNT; ++i)
                m_fogColorIds[i] =
                    m_globalManager->getId(SNumberedName(FogColorParameterNamePrefix, i).text);
            m_sceneAmbientLightId = m_globalManager->getId(SceneAmbientLightParameterName);
        }
    }
    // Has to follow the creation of the renderer manager, or the map would keep the null argument.
    m_activeTechniqueMap.Manager = m_rendererManager;
}

IVideoDriver::~IVideoDriver()
{
    // A baker's batch material holds a renderer whose pass holds a shader of this driver: the
    // bakers go while the driver can still see its shaders go.
    if (m_ownsRendererManager && m_rendererManager)
        m_rendererManager->removeAllBatchBaker();
    if (m_ownsRendererManager)
        delete m_rendererManager;
    if (m_ownsTextureManager)
        delete m_textureManager;
    // The shared managers are deleted only when the flags say they were created here. The batch
    // objects go next and the shader manager last, since a batch material can still lead to a
    // shader. The shader manager has no ownership flag: the driver takes it over from the caller.
    if (m_ownsGlobalManager)
        delete m_globalManager;
    m_batchBaker.reset();
    m_batchMaterial.reset();
    destroyBatchedMaterialCopy();
    m_batchBuffers.clear();
    delete m_shaderManager;
}

void IVideoDriver::resetDefaultDynamicLight()
{
    if (!m_defaultLight)
        return;
    // The default light stands in for every dynamic light that was not added this frame: it
    // lights nothing.
    CLight& light = *m_defaultLight;
    light.AmbientColor = SColorf(0.0f, 0.0f, 0.0f, 0.0f);
    light.DiffuseColor = SColorf(0.0f, 0.0f, 0.0f, 0.0f);
    light.SpecularColor = SColorf(0.0f, 0.0f, 0.0f, 0.0f);
    light.Attenuation = core::vector3d<float>(1.0f, 0.0f, 0.0f);
    light.Radius = 0.0f;
    light.InnerConeAngle = 0.0f;
    light.OuterConeAngle = 0.0f;
    light.Falloff = 0.0f;
    light.Type = ELT_AMBIENT;
    light.CastShadows = false;
}

// Registers the light, ambient and fog parameters with the global manager and gives the lights and
// fog usable defaults. It must run before addDynamicLight, which needs the capacity and the first
// light id set here. Light counts above MAX_DYNAMIC_LIGHTS are capped.
void IVideoDriver::init(std::uint16_t hardwareLights, std::uint16_t dynamicLights,
                        std::uint8_t stencilBits)
{
    m_hardwareLightCount = hardwareLights;
    m_dynamicLightCapacity =
        dynamicLights < MAX_DYNAMIC_LIGHTS ? dynamicLights : std::uint16_t(MAX_DYNAMIC_LIGHTS);
    m_stencilBits = stencilBits;
    CGlobalMaterialParameterManager& globals = *m_globalManager;
    // Each registered parameter is also grabbed, so it stays registered until the matching
    // dropInternal in clearImplementationDependentData.
    const auto add = [&globals](const char* name, E_SHADER_PARAMETER_TYPE type,
                                E_SHADER_PARAMETER_VALUE_TYPE valueType, unsigned char index) {
        const unsigned short id = globals.addParameter(name, type, valueType, 1, index);
        if (id != NO_PARAMETER)
            globals.grabInternal(id);
        return id;
    };
    for (unsigned i = 0; i < m_dynamicLightCapacity; ++i) {
        const std::uint16_t id = add(SNumberedName(DynamicLightParameterNamePrefix, i).text,
                                     ESPT_LIGHT, ESPVT_LIGHT, static_cast<unsigned char>(i));
        // Only the first id is stored, and light i is later addressed as that id plus i. The light
        // parameters must therefore get consecutive ids, and nothing else may be registered inside
        // this loop. With a first id of 10, light 3 is id 13.
        if (i == 0)
            m_firstDynamicLightId = id;
        // A slot without a real light holds the default light rather than null, so code that reads
        // the slot finds a valid light with zero colours.
        globals.setParameter(id, 0, m_defaultLight);
    }
    m_sceneAmbientLightId =
        add(SceneAmbientLightParameterName, ESPT_SCENE_AMBIENT_LIGHT, ESPVT_COLORF, 255);
    // For each fog slot the colour, density and start/end parameters are added in this order, and
    // only the colour id is remembered. The cleanup reaches the other two as colour id plus 1 and
    // plus 2, so a new fog parameter or a changed order must be matched there.
    for (unsigned i = 0; i < FOG_SLOT_COUNT; ++i) {
        m_fogColorIds[i] = add(SNumberedName(FogColorParameterNamePrefix, i).text, ESPT_FOG_COLOR,
                               ESPVT_COLOR, 255);
        globals.setParameter(m_fogColorIds[i], 0, SColor(255, 0, 128, 255));
        const std::uint16_t density = add(SNumberedName(FogDensityParameterNamePrefix, i).text,
                                          ESPT_FOG_DENSITY, ESPVT_FLOAT, 255);
        globals.setParameter(density, 0, 1.0f);
        const std::uint16_t startEnd = add(SNumberedName(FogStartEndParameterNamePrefix, i).text,
                                           ESPT_FOG_START_END, ESPVT_FLOAT2, 255);
        globals.setParameter(startEnd, 0, core::vector2d<float>(0.0f, 1.0f));
    }
}

// Creates the client-memory buffers, debug streams and batch buffers that drawing needs. The debug
// buffers start empty: each debug draw points them at its own data for one call, while the stream
// layouts set here stay fixed.
void IVideoDriver::initImplementationDependentData()
{
    const auto clientBuffer = [this](E_BUFFER_TYPE type) {
        return createBuffer(type, EBU_CLIENT, 0, nullptr, true);
    };
    if (boost::intrusive_ptr<IBuffer> spare = clientBuffer(EBT_VERTEX))
        m_spareProcessBuffers.push_back(spare);
    m_debugVertexBuffer = clientBuffer(EBT_VERTEX);
    m_debugColorBuffer = clientBuffer(EBT_VERTEX);
    m_debugIndexBuffer = clientBuffer(EBT_INDEX);
    const unsigned colorMask = 1u << EVA_COLOR0;
    m_debugStreamsA = CVertexStreams::allocate(0, colorMask);
    m_debugStreamsB = CVertexStreams::allocate(0, colorMask);
    m_debugStreamsC = CVertexStreams::allocate(1, colorMask);
    // Set A interleaves colour and position in one buffer and matches SColoredVertex.
    if (m_debugStreamsA) {
        setFloatStream(*m_debugStreamsA, EVA_POSITION, m_debugVertexBuffer, 4, 3, 16);
        setColorStream(*m_debugStreamsA, m_debugVertexBuffer, 0, 16);
    }
    // Set B reads positions and colours from two separate buffers, so draw3DLines can show the
    // caller's two arrays without copying them together.
    if (m_debugStreamsB) {
        setFloatStream(*m_debugStreamsB, EVA_POSITION, m_debugVertexBuffer, 0, 3, 12);
        setColorStream(*m_debugStreamsB, m_debugColorBuffer, 0, 4);
    }
    // Set C interleaves texture coordinates (8 bytes), colour (4) and position (12), which gives
    // the offsets 0, 8 and 12 and the stride of 24.
    if (m_debugStreamsC) {
        setFloatStream(*m_debugStreamsC, EVA_POSITION, m_debugVertexBuffer, 12, 3, 24);
        setFloatStream(*m_debugStreamsC, EVA_TEXCOORD0, m_debugVertexBuffer, 0, 2, 24);
        setColorStream(*m_debugStreamsC, m_debugVertexBuffer, 8, 24);
    }
    for (int i = 0; i < 2; ++i)
        m_batchBuffers.push_back(new (memory::EMH_DEFAULT) scene::CAppendMeshBuffer(
            BATCH_VERTEX_BYTES, BATCH_INDEX_BYTES, this, EBU_CLIENT, 0xFFFFFFFFu));
    // The list took the creation references.
    for (const auto& buffer : m_batchBuffers)
        buffer->drop();
    // The index and the raw pointer must always name the same buffer: configureCurrentBatchBuffer
    // goes through the index, while appending goes through the pointer.
    m_currentBatchBufferIndex = 0;
    m_currentBatchBuffer = m_batchBuffers.front().get();
}

// Releases what the two setup methods created. Pending batch geometry is discarded, not drawn, so
// call flush first if it still matters.
void IVideoDriver::clearImplementationDependentData()
{
    m_debugStreamsA.reset();
    m_debugStreamsB.reset();
    m_debugStreamsC.reset();
    m_debugVertexBuffer.reset();
    m_debugColorBuffer.reset();
    m_debugIndexBuffer.reset();
    m_batchBuffers.clear();
    // This pointer holds no reference and would dangle once the list is cleared. While it is null,
    // drawPendingBatch returns at once and appendBatch falls back to direct drawing.
    m_currentBatchBuffer = nullptr;
    m_currentBatchBufferIndex = 0;
    m_batchMaterial.reset();
    destroyBatchedMaterialCopy();

    // Only the owner of the global manager gives back the references that init took; a driver that
    // merely looked the ids up has none. Setting the ids to NO_PARAMETER afterwards makes a second
    // call skip this block, so no reference is dropped twice.
    if (m_ownsGlobalManager && m_firstDynamicLightId != NO_PARAMETER) {
        for (unsigned i = 0; i < m_dynamicLightCapacity; ++i)
            m_globalManager->dropInternal(static_cast<unsigned short>(m_firstDynamicLightId + i));
        m_firstDynamicLightId = NO_PARAMETER;
        if (m_sceneAmbientLightId != NO_PARAMETER)
            m_globalManager->dropInternal(m_sceneAmbientLightId);
        m_sceneAmbientLightId = NO_PARAMETER;
        for (std::uint16_t& colorId : m_fogColorIds) {
            if (colorId == NO_PARAMETER)
                continue;
            // Drops colour, density and start/end, which init registered one after the other: a
            // colour id of 20 covers 20, 21 and 22.
            for (unsigned k = 0; k < 3; ++k)
                m_globalManager->dropInternal(static_cast<unsigned short>(colorId + k));
            colorId = NO_PARAMETER;
        }
        m_globalManager->clearParameters();
    }
    if (m_ownsTextureManager && m_textureManager)
        m_textureManager->clearDriverSpecificResources();
    if (m_shaderManager)
        m_shaderManager->clearDriverSpecificResources();
}

core::stringc IVideoDriver::getTextureText(const boost::intrusive_ptr<ITexture>& texture) const
{
    return m_textureManager ? m_textureManager->getTextureText(texture.get()) : core::stringc();
}

boost::intrusive_ptr<ITexture> IVideoDriver::getTextureFromText(const core::stringc& text)
{
    return m_textureManager ? m_textureManager->getTextureFromText(text) : nullptr;
}

bool IVideoDriver::beginScene()
{
    m_primitivesDrawn = m_drawCalls = m_drawCalls2D = m_textureBindings = 0;
    return true;
}

bool IVideoDriver::endScene()
{
    // Passes the counters gathered since beginScene to the frame statistics. The counters
    // themselves are not cleared until the next beginScene.
    m_fpsCounter.registerFrame(os::Timer::getRealTime(), m_primitivesDrawn, m_drawCalls,
                               m_drawCalls2D, m_textureBindings);
    return true;
}

// Reads the frame statistics, not the running counter, so the answer covers frames already closed
// by endScene. Mode 0 gives the last registered frame's value, mode 1 the average, and any other
// mode the total.
unsigned IVideoDriver::getPrimitiveCountDrawn(unsigned mode) const
{
    switch (mode) {
    case 0:
        return m_fpsCounter.getPrimitive();
    case 1:
        return static_cast<unsigned>(m_fpsCounter.getPrimitiveAverage());
    default:
        return m_fpsCounter.getPrimitiveTotal();
    }
}

// ---- Options, resources ---------------------------------------------------------------------

void IVideoDriver::setOption(unsigned mask, bool on)
{
    if (on) {
        // Options in the exclusive group replace one another: if the mask holds one of them, the
        // whole group is cleared before the new bits are set. Options outside the group are left
        // alone.
        if (mask & EDO_EXCLUSIVE_GROUP)
            m_options &= ~unsigned(EDO_EXCLUSIVE_GROUP);
        m_options |= mask;
    } else {
        m_options &= ~mask;
        // Geometry already collected would otherwise wait in the append buffer with no later
        // batched draw to push it out. Flushing works although the bit is already cleared, since
        // drawPendingBatch does not look at the option.
        if (mask & EDO_BATCHING)
            flush();
    }
}

// Works from holder to held: a baker's batch material holds a renderer, so the bakers must go
// first or their renderers would still count as used.
void IVideoDriver::removeUnused()
{
    if (m_rendererManager) {
        m_rendererManager->removeAllBatchBaker();
        m_rendererManager->clearUnusedInstances();
        m_rendererManager->removeUnusedRenderers();
    }
    if (m_textureManager)
        m_textureManager->removeUnused();
}

// ---- Dynamic lights ---------------------------------------------------------------------------

void IVideoDriver::addDynamicLight(const boost::intrusive_ptr<CLight>& light)
{
    // Lights beyond the capacity are ignored without an error. With a capacity of 4, the fifth
    // light added before deleteAllDynamicLights has no effect.
    if (m_dynamicLightCount >= m_dynamicLightCapacity)
        return;
    m_globalManager->setParameter(
        static_cast<unsigned short>(m_firstDynamicLightId + m_dynamicLightCount), 0, light);
    ++m_dynamicLightCount;
}

// Puts the default light back into just the slots that were filled, since the others still hold
// it. This also ends the global block's hold on the scene's lights.
void IVideoDriver::deleteAllDynamicLights()
{
    for (unsigned i = 0; i < m_dynamicLightCount; ++i)
        m_globalManager->setParameter(static_cast<unsigned short>(m_firstDynamicLightId + i), 0,
                                      m_defaultLight);
    m_dynamicLightCount = 0;
}

const boost::intrusive_ptr<CLight>& IVideoDriver::getDynamicLight(unsigned index) const
{
    if (index >= m_dynamicLightCount)
        return NoLight;
    const SShaderParameterDef* def = m_globalManager->getParameterDef(m_firstDynamicLightId);
    if (!def)
        return NoLight;
    // The lights lie side by side in the value block, starting at the first light's byte offset.
    // With an offset of 64 and 8-byte pointers, light 2 is at byte 80. The returned reference is
    // the slot itself, so it shows a later change to that slot; copy the pointer to keep the
    // light.
    const unsigned char* slot =
        m_globalManager->getParameterBlock() + def->Index + sizeof(void*) * index;
    return *reinterpret_cast<const boost::intrusive_ptr<CLight>*>(slot);
}

// ---- Materials --------------------------------------------------------------------------------

void IVideoDriver::clearCurrentMaterial(
    const boost::intrusive_ptr<CVertexAttributeMap>* attributeMap)
{
    m_currentMaterial = nullptr;
    m_currentTechnique = 255;
    m_currentAttributeMap = attributeMap;
}

// Makes a material current and commits it unless the same one is already committed and unchanged.
// The attribute map is kept as a pointer to the caller's intrusive pointer, without a reference,
// so that pointer must outlive the draws made with it.
void IVideoDriver::setMaterialInternal(
    CMaterial* material, std::uint8_t technique,
    const boost::intrusive_ptr<CVertexAttributeMap>* attributeMap)
{
    if (!material) {
        clearCurrentMaterial(attributeMap);
        return;
    }
    m_currentMaterial = material;
    m_currentTechnique = technique;
    m_currentAttributeMap = attributeMap;
    const std::uint8_t own = material->getTechnique();
    // ParametersDirty has one bit per technique, and the bit tested is the material's own
    // technique, not the one passed in. With a value of 4 (binary 100), technique 2 is dirty and
    // technique 1 is clean. Techniques from 8 up have no bit to test and count as clean.
    const bool clean = own >= 8 || (material->getState().ParametersDirty >> own & 1u) == 0;
    if (material == m_committedMaterial && clean && technique == m_committedTechnique) {
        const CMaterialRenderer* renderer = material->getMaterialRenderer().get();
        if (renderer && technique < renderer->getTechniqueCount()) {
            const STechnique& t = renderer->getTechnique(technique);
            // Even with unchanged parameters the renderer is committed again when the technique
            // has several passes or its single pass is marked as changed. Otherwise the commit is
            // skipped altogether.
            if (t.PassCount > 1 || (t.PassCount == 1 && t.Passes[0].Changed))
                commitMaterialRenderer(renderer);
        }
        return;
    }
    // Takes no arguments and works from the current material fields, so those must be set before
    // this call. The dirty bits are cleared only after the commit has used them.
    commitCurrentMaterial();
    m_committedMaterial = material;
    m_committedTechnique = technique;
    material->unsetParametersDirty();
}

// Without batching the material becomes current directly. With batching, the baker's batch
// material becomes current instead, and a copy of the caller's material is kept for baking and for
// draws that cannot be batched.
void IVideoDriver::setMaterial(const boost::intrusive_ptr<CMaterial>& material,
                               std::uint8_t technique,
                               const boost::intrusive_ptr<CVertexAttributeMap>* attributeMap)
{
    if (!getOption(EDO_BATCHING)) {
        m_batchBaker.reset();
        setMaterialInternal(material.get(), technique, attributeMap);
        return;
    }
    const CMaterial* raw = material.get();
    const bool unchanged = raw && raw == m_lastBatchedMaterial &&
                           (raw->getTechnique() >= 8 ||
                            (raw->getState().ParametersDirty >> raw->getTechnique() & 1u) == 0) &&
                           technique == m_currentTechnique;
    if (!m_batchBaker) {
        resetBatchMaterial(raw, technique);
    } else if (!unchanged && !m_batchBaker->isCompatible(raw, technique)) {
        // The pending geometry must be drawn while its own baker and batch material are still in
        // place: drawPendingBatch asks the baker for its attribute map and draws with the current
        // material. Replacing them first would draw the old geometry with the new setup.
        flush();
        resetBatchMaterial(raw, technique);
    } else if (m_batchNeedsConfigure) {
        configureCurrentBatchBuffer();
    }
    if (!unchanged) {
        // A private copy is kept so that baking sees the parameters as they were at this call,
        // even if the caller changes the material before drawing. The source's address is
        // remembered only for comparison, and clearing its dirty bits lets the next call recognise
        // it as unchanged.
        destroyBatchedMaterialCopy();
        if (raw) {
            m_batchedMaterialCopy = raw->cloneHeap(nullptr);
            m_lastBatchedMaterial = raw;
            m_lastBatchedTechnique = technique;
            material->unsetParametersDirty();
        }
    }
    m_batchNeedsConfigure = false;
    setBatchMaterialInternal(attributeMap);
}

void IVideoDriver::setBatchMaterialInternal(
    const boost::intrusive_ptr<CVertexAttributeMap>* attributeMap)
{
    // A baker may pick the batch's technique per source material (lit batches with or without
    // colour material), so the batch draws at its material's current technique.
    CMaterial* batch = m_batchMaterial.get();
    setMaterialInternal(batch, batch ? batch->getTechnique() : 0, attributeMap);
}

void IVideoDriver::setMaterial(const boost::intrusive_ptr<CMaterial>& material,
                               const boost::intrusive_ptr<CMaterialVertexAttributeMap>& maps)
{
    if (!material || !maps) {
        // Without a material, 255 is passed as the "no technique" value that the current,
        // committed and batched technique fields also use.
        setMaterial(material, material ? material->getTechnique() : std::uint8_t(255), nullptr);
        return;
    }
    const std::uint8_t technique = material->getTechnique();
    // What gets stored is the address of an entry inside the map collection, so the collection has
    // to stay alive while this material is current.
    setMaterial(material, technique, &maps->get(technique, 0));
}

void IVideoDriver::setMaterial(const boost::intrusive_ptr<CMaterial>& material,
                               const boost::intrusive_ptr<CVertexAttributeMap>* attributeMap)
{
    setMaterial(material, material ? material->getTechnique() : std::uint8_t(255), attributeMap);
}

// Picks the baker from the shader of the technique's first pass and asks it for the matching batch
// material. A missing renderer, technique, pass or shader leaves both empty, and appendBatch then
// draws directly. It does not flush, so the caller must do that first when geometry is pending.
void IVideoDriver::resetBatchMaterial(const CMaterial* material, std::uint8_t technique)
{
    if (!material) {
        m_batchBaker.reset();
        m_batchMaterial.reset();
        return;
    }
    m_batchBaker.reset();
    m_batchMaterial.reset();
    const CMaterialRenderer* renderer = material->getMaterialRenderer().get();
    if (renderer && technique < renderer->getTechniqueCount()) {
        const STechnique& t = renderer->getTechnique(technique);
        if (t.PassCount > 0 && t.Passes[0].Shader)
            m_batchBaker = t.Passes[0].Shader->getBatchBaker();
    }
    if (!m_batchBaker)
        return;
    m_batchMaterial = m_batchBaker->getBatchMaterial(material, technique);
    configureCurrentBatchBuffer();
}

void IVideoDriver::configureCurrentBatchBuffer()
{
    m_batchNeedsConfigure = false;
    if (m_batchBaker && m_currentBatchBuffer)
        m_batchBaker->configureAppendBuffer(m_batchBuffers[m_currentBatchBufferIndex]);
}

void IVideoDriver::destroyBatchedMaterialCopy()
{
    if (m_batchedMaterialCopy) {
        // Both pointers must be cleared before the copy is destroyed. A later copy could be placed
        // at the same address, and setMaterialInternal would then take it for the committed
        // material and skip its commit.
        if (m_currentMaterial == m_batchedMaterialCopy)
            clearCurrentMaterial(m_currentAttributeMap);
        if (m_committedMaterial == m_batchedMaterialCopy) {
            m_committedMaterial = nullptr;
            m_committedTechnique = 255;
        }
        CMaterial::destroyProcessBufferHeap(m_batchedMaterialCopy);
    }
    m_batchedMaterialCopy = nullptr;
    m_lastBatchedMaterial = nullptr;
    m_lastBatchedTechnique = 255;
}

void IVideoDriver::releaseBatchBaker()
{
    // With no baker, appendBatch treats each draw as unbatchable until the next setMaterial looks
    // for a baker again.
    m_batchBaker.reset();
}

// Must be called before the material's memory can be reused, because the driver recognises a
// committed material by its address alone.
void IVideoDriver::onMaterialDestroyed(CMaterial* material)
{
    if (m_currentMaterial == material)
        clearCurrentMaterial(nullptr);
    if (m_committedMaterial == material) {
        m_committedMaterial = nullptr;
        m_committedTechnique = 255;
    }
}

void IVideoDriver::onShaderDestroyed(IShader* shader)
{
    if (m_currentShader == shader)
        m_currentShader = nullptr;
}

// ---- Drawing and batching --------------------------------------------------------------------

void IVideoDriver::draw(const boost::intrusive_ptr<CVertexStreams>& streams,
                        const CPrimitiveStream& primitives, CDriverBinding** binding,
                        const scene::CMeshBuffer*)
{
    // IndexCount is also the vertex count for primitives without an index buffer, so this test
    // covers both kinds.
    if (primitives.IndexCount == 0)
        return;
    if (getOption(EDO_BATCHING))
        appendBatch(streams, primitives, binding);
    else
        drawImpl(streams, primitives, binding);
}

void IVideoDriver::drawMeshBuffer(scene::CMeshBuffer* meshBuffer)
{
    if (!meshBuffer)
        return;
    draw(meshBuffer->getVertexStreams(), meshBuffer->getPrimitiveStream(),
         meshBuffer->getDriverBindingSlot(), meshBuffer);
}

// Draws geometry that cannot join the batch, using the copy of the caller's material instead of
// the batch material.
void IVideoDriver::drawUnbatchable(const boost::intrusive_ptr<CVertexStreams>& streams,
                                   const CPrimitiveStream& primitives, CDriverBinding** binding)
{
    const bool keepBatch = getOption(EDO_KEEP_BATCH);
    // Drawing the pending batch first keeps the order in which the caller issued the draws. With
    // EDO_KEEP_BATCH the batch stays pending, so this geometry reaches drawImpl before triangles
    // that were submitted earlier.
    if (!keepBatch) {
        drawPendingBatch();
        if (m_batchNeedsConfigure)
            configureCurrentBatchBuffer();
    }
    const auto* attributeMap = m_currentAttributeMap;
    setMaterialInternal(m_batchedMaterialCopy, m_lastBatchedTechnique, attributeMap);
    drawImpl(streams, primitives, binding);
    // The kept batch will be drawn with whatever material is current, so its batch material has to
    // be put back.
    if (keepBatch)
        setBatchMaterialInternal(attributeMap);
}

bool IVideoDriver::appendBatch(const boost::intrusive_ptr<CVertexStreams>& streams,
                               const CPrimitiveStream& primitives, CDriverBinding** binding)
{
    const unsigned range = primitives.VertexEnd - primitives.VertexStart;
    // A draw can be batched only with a baker, a batch material, a small enough vertex range, a
    // triangle type and either no indices or 16-bit ones. The type test depends on the enum order:
    // values up to EPT_LINES are rejected, which is why debug lines are drawn at once.
    const bool batchable = m_currentBatchBuffer && m_batchBaker && m_batchMaterial &&
                           range <= m_maxBatchedVertexRange &&
                           primitives.PrimitiveType > EPT_LINES &&
                           (!primitives.isIndexed() || primitives.IndexType == EIT_16BIT);
    if (!batchable) {
        drawUnbatchable(streams, primitives, binding);
        return true;
    }
    const unsigned primitiveCount = primitives.getPrimitiveCount();
    // Space is counted as a triangle list whatever the source type: a strip of 4 vertices has 2
    // triangles and needs room for 6 indices.
    if (!m_currentBatchBuffer->hasEnoughSpace(range, primitiveCount * 3)) {
        drawPendingBatch();
        if (m_batchNeedsConfigure)
            configureCurrentBatchBuffer();
    }
    // Taken only now because drawPendingBatch may have switched to another buffer.
    scene::CAppendMeshBuffer& buffer = *m_currentBatchBuffer;
    buffer.beginAppend();
    bakeIntoBatchBuffer(buffer, streams, primitives);
    return true;
}

void IVideoDriver::bakeIntoBatchBuffer(scene::CAppendMeshBuffer& buffer,
                                       const boost::intrusive_ptr<CVertexStreams>& streams,
                                       const CPrimitiveStream& primitives)
{
    // Used when the current material came without an attribute map. The bytes are read during
    // bake, so the array must live in this scope and not in an inner one.
    unsigned char defaultMap[EVA_COUNT];
    const unsigned char* sourceMap = m_currentAttributeMap && *m_currentAttributeMap
                                         ? (*m_currentAttributeMap)->getBytes()
                                         : makeDefaultAttributeMap(streams.get(), defaultMap);
    const boost::intrusive_ptr<CVertexAttributeMap> batchMap =
        m_batchBaker->getVertexAttributeMap();
    const unsigned stride = buffer.getVertexStride();
    const unsigned indexSize = buffer.getIndexSize();
    const unsigned range = primitives.VertexEnd - primitives.VertexStart;
    const unsigned primitiveCount = primitives.getPrimitiveCount();
    // Bytes already used are turned into the position where the new piece starts. With a stride of
    // 24 and 240 bytes used, baking begins at vertex 10; with 2-byte indices and 60 bytes used, it
    // begins at triangle 10.
    const unsigned usedVertices = buffer.getUsedVertexBytes() / stride;
    const unsigned usedTriangles = buffer.getUsedIndexBytes() / indexSize / 3;
    m_batchBaker->bake(streams, primitives, m_batchedMaterialCopy, m_lastBatchedTechnique,
                       sourceMap, buffer.getVertexStreams(), buffer.getPrimitiveStream(),
                       m_batchMaterial.get(), batchMap ? batchMap->getBytes() : nullptr, this,
                       primitives.VertexStart, primitives.VertexEnd, 0, primitiveCount,
                       usedVertices, usedTriangles, 0xFFFFFFFFu);

    // The end of the new piece: adding 4 vertices to 10 at stride 24 gives 336 bytes. The used
    // size is only raised, never lowered, so a larger value already in the buffer stands.
    const unsigned vertexBytes = stride * (std::uint16_t(range) + std::uint16_t(usedVertices));
    if (vertexBytes > buffer.getUsedVertexBytes())
        buffer.setUsedVertexBytes(vertexBytes);
    // Adding 2 triangles to 10 with 2-byte indices gives 2 * 3 * 12 = 72 bytes.
    const unsigned indexBytes = indexSize * 3 * (primitiveCount + usedTriangles);
    if (indexBytes > buffer.getUsedIndexBytes())
        buffer.setUsedIndexBytes(indexBytes);
    // The range has to cover the whole batch, not just the last piece: 336 used bytes at stride 24
    // give vertices 0 to 14.
    buffer.getPrimitiveStream().VertexStart = 0;
    buffer.getPrimitiveStream().VertexEnd = buffer.getUsedVertexBytes() / stride;
}

// Submits the collected geometry as one draw, then empties the buffer and moves on to the next
// one. An empty batch returns early and keeps the current buffer. The result is always true.
bool IVideoDriver::drawPendingBatch()
{
    if (!m_currentBatchBuffer)
        return true;
    scene::CAppendMeshBuffer& buffer = *m_currentBatchBuffer;
    if (buffer.isAppending())
        buffer.endAppend();
    if (buffer.getUsedVertexBytes() == 0 || buffer.getUsedIndexBytes() == 0)
        return true;
    buffer.setup();

    // The batch holds geometry from draws that may have had different world matrices, so it is
    // drawn with identity and its vertices must already be in world space. The matrix is copied
    // because setTransform overwrites the current one, and nothing is touched if it is identity
    // already.
    const core::CMatrix4<float> world = getTransform(ETS_WORLD);
    const bool restoreWorld = !world.isIdentity();
    if (restoreWorld)
        setTransform(ETS_WORLD, core::CMatrix4<float>());
    const auto* attributeMap = m_currentAttributeMap;
    const boost::intrusive_ptr<CVertexAttributeMap> batchMap =
        m_batchBaker ? m_batchBaker->getVertexAttributeMap() : nullptr;
    // Points at a local variable, so the previous map must be restored before returning or the
    // member would dangle.
    m_currentAttributeMap = &batchMap;
    drawImpl(buffer.getVertexStreams(), buffer.getPrimitiveStream(), nullptr);
    m_currentAttributeMap = attributeMap;
    if (restoreWorld)
        setTransform(ETS_WORLD, world);

    buffer.clear();
    const scene::CAppendMeshBuffer& previous = buffer;
    // Steps through the buffers in a ring; with two of them the index goes 0, 1, 0.
    m_currentBatchBufferIndex = (m_currentBatchBufferIndex + 1) % m_batchBuffers.size();
    m_currentBatchBuffer = m_batchBuffers[m_currentBatchBufferIndex].get();
    const scene::CAppendMeshBuffer& next = *m_currentBatchBuffer;
    // The next buffer may still carry the stream layout of an earlier baker. The counts are
    // compared first, so memcmp runs only when both arrays have the same length. The flag just
    // records the need; the callers configure the buffer before appending to it.
    m_batchNeedsConfigure =
        previous.getConfiguredStreamCount() != next.getConfiguredStreamCount() ||
        std::memcmp(previous.getConfiguredStreams(), next.getConfiguredStreams(),
                    previous.getConfiguredStreamCount()) != 0;
    return true;
}

bool IVideoDriver::flush()
{
    return drawPendingBatch();
}

// A count equal to the maximum still passes. Above it the method only logs and returns false, so
// skipping the draw is up to the caller.
bool IVideoDriver::checkPrimitiveCount(unsigned count) const
{
    const unsigned maximum = getMaximalPrimitiveCount();
    if (count <= maximum)
        return true;
    char message[128];
    std::snprintf(message, sizeof message,
                  "Could not draw triangles, too many primitives(%u), maxium is %u.", count,
                  maximum);
    os::Printer::log(message, ELL_ERROR);
    return false;
}

// ---- Process buffers --------------------------------------------------------------------------

CDriverBinding* IVideoDriver::createBinding()
{
    return new (memory::EMH_DEFAULT) CDriverBinding(this);
}

// Creates the binding on first use and stores it in the caller's slot, where later calls find it
// again. A null slot address means the caller has nowhere to keep one, and nothing is created.
void IVideoDriver::ensureBinding(CDriverBinding** binding)
{
    if (binding && !*binding)
        *binding = createBinding();
}

// Provides memory for the vertices from vertexStart up to, but not including, vertexEnd, and
// attaches it to the streams in the mask. EPBT_BINDING leaves the work to the binding;
// EPBT_SCRATCH takes temporary memory that releaseProcessBuffer must give back. Other types return
// EDAR_ATTACHED with nothing changed. `allocate` matters only to the binding.
E_DRIVER_ALLOCATION_RESULT IVideoDriver::getProcessBuffer(E_PROCESS_BUFFER_TYPE type,
                                                          unsigned vertexStart, unsigned vertexEnd,
                                                          unsigned attributeMask,
                                                          CVertexStreams& streams,
                                                          CDriverBinding** binding, bool allocate)
{
    if (type == EPBT_BINDING) {
        ensureBinding(binding);
        if (!binding || !*binding)
            return EDAR_NOT_ATTACHED;
        return (*binding)->getProcessBuffer(this, vertexStart, vertexEnd, attributeMask, streams,
                                            allocate);
    }
    if (type != EPBT_SCRATCH)
        return EDAR_ATTACHED;
    // If the binding's buffer already holds data, no scratch memory is attached over it.
    if (binding && *binding && (*binding)->getBuffer() && (*binding)->getBuffer()->getData())
        return EDAR_NOT_ATTACHED;
    if (m_spareProcessBuffers.empty()) {
        boost::intrusive_ptr<IBuffer> spare =
            createBuffer(EBT_VERTEX, EBU_CLIENT, 0, nullptr, true);
        if (!spare)
            return EDAR_FAILED;
        m_spareProcessBuffers.push_back(spare);
    }
    if (attributeMask == 0 || vertexEnd <= vertexStart)
        return EDAR_FAILED;
    const unsigned stride = detail::getStrides(attributeMask, streams);
    // Computed in 64 bits so that a large range cannot wrap to a small size. The limit is the
    // largest positive int, because the allocator takes an int.
    const std::uint64_t bytes = std::uint64_t(vertexEnd - vertexStart) * stride;
    if (bytes == 0 || bytes > 0x7FFFFFFFu)
        return EDAR_FAILED;
    void* memory = core::allocProcessBuffer(static_cast<int>(bytes));
    if (!memory)
        return EDAR_FAILED;
    const boost::intrusive_ptr<IBuffer> buffer = m_spareProcessBuffers.back();
    buffer->reset(static_cast<unsigned>(bytes), memory, false);
    // The memory holds only the requested range, but vertices keep their original numbers, so the
    // offset is negative. For vertices 100 to 110 at stride 32, 320 bytes are allocated and the
    // offset is -3200, which puts vertex 100 at byte 0.
    detail::assignBuffer(buffer, stride, static_cast<int>(0u - vertexStart * stride), attributeMask,
                         streams);
    // The spare leaves the list only once nothing can fail any more, so the error returns above
    // lose no buffer.
    m_spareProcessBuffers.pop_back();
    return EDAR_ATTACHED;
}

E_DRIVER_ALLOCATION_RESULT IVideoDriver::getProcessBuffer(E_PROCESS_BUFFER_TYPE type,
                                                          unsigned attributeMask,
                                                          scene::CMeshBuffer& meshBuffer,
                                                          bool allocate)
{
    if (!meshBuffer.getVertexStreams())
        return EDAR_FAILED;
    const CPrimitiveStream& primitives = meshBuffer.getPrimitiveStream();
    return getProcessBuffer(type, primitives.VertexStart, primitives.VertexEnd, attributeMask,
                            *meshBuffer.getVertexStreams(), meshBuffer.getDriverBindingSlot(),
                            allocate);
}

// Undoes getProcessBuffer and should get the same type, start vertex and attribute mask, since
// these tell clearBuffer which streams to detach and from what offset.
void IVideoDriver::releaseProcessBuffer(E_PROCESS_BUFFER_TYPE type, CVertexStreams* streams,
                                        unsigned vertexStart, unsigned attributeMask,
                                        CDriverBinding** binding)
{
    if (type == EPBT_SCRATCH) {
        if (attributeMask == 0 || !streams)
            return;
        const boost::intrusive_ptr<IBuffer> buffer =
            detail::clearBuffer(vertexStart, attributeMask, *streams);
        if (!buffer)
            return;
        // The buffer does not own scratch memory, so it is freed here by hand. The address must be
        // read before reset clears it, and the reset must come before the buffer returns to the
        // spare list, or a later user would find a pointer to freed memory.
        if (void* memory = buffer->getData())
            core::releaseProcessBuffer(memory);
        buffer->reset(0, nullptr, true);
        m_spareProcessBuffers.push_back(buffer);
    } else if (type == EPBT_BINDING) {
        // With streams given, only the buffer detached from them is emptied; without streams the
        // binding releases its own memory.
        if (streams) {
            if (const boost::intrusive_ptr<IBuffer> buffer =
                    detail::clearBuffer(vertexStart, attributeMask, *streams))
                buffer->reset(0, nullptr, true);
        } else if (binding && *binding) {
            (*binding)->releaseBufferMemory();
        }
    }
}

// ---- Render targets, resizing -----------------------------------------------------------------

void IVideoDriver::pushRenderTarget(const boost::intrusive_ptr<IRenderTarget>& target)
{
    if (m_renderTargets.size() == m_renderTargets.capacity())
        m_renderTargets.reserve(m_renderTargets.empty() ? 1 : m_renderTargets.size() * 2);
    m_renderTargets.push_back(target);
    if (target)
        target->bind();
}

boost::intrusive_ptr<IRenderTarget> IVideoDriver::popRenderTarget()
{
    if (m_renderTargets.empty())
        return nullptr;
    // Holds its own reference, so the target survives pop_back and can be handed to the caller.
    boost::intrusive_ptr<IRenderTarget> top = m_renderTargets.back();
    // The bottom entry is never removed: popping with one target left returns it but leaves it
    // current and bound. Otherwise the old target is unbound before the one beneath is bound, so
    // that the unbind cannot undo the new binding.
    if (m_renderTargets.size() >= 2) {
        if (top)
            top->unbind();
        m_renderTargets.pop_back();
        if (m_renderTargets.back())
            m_renderTargets.back()->bind();
    }
    return top;
}

const boost::intrusive_ptr<IRenderTarget>& IVideoDriver::getCurrentRenderTarget() const
{
    static const boost::intrusive_ptr<IRenderTarget> none;
    return m_renderTargets.empty() ? none : m_renderTargets.back();
}

// The reference points into the stack, so a later push or pop can invalidate it. Writing through
// it replaces the entry without binding the new target.
boost::intrusive_ptr<IRenderTarget>& IVideoDriver::getCurrentRenderTarget()
{
    static boost::intrusive_ptr<IRenderTarget> none;
    if (m_renderTargets.empty()) {
        // A caller may have assigned to the shared empty pointer through an earlier reference, so
        // it is cleared each time.
        none.reset();
        return none;
    }
    return m_renderTargets.back();
}

void IVideoDriver::onResize(const core::dimension2d<int>& size)
{
    // Must be worked out before the stored size changes. A viewport of 800 by 600 on a target of
    // that size follows a resize to 1024 by 768, while one of 400 by 300 stays as it is. Only the
    // sizes are compared, not the position.
    const bool coversTarget = m_viewport.getWidth() == m_renderTargetSize.Width &&
                              m_viewport.getHeight() == m_renderTargetSize.Height;
    m_renderTargetSize = size;
    if (coversTarget)
        setViewport(core::rect<int>(0, 0, size.Width, size.Height));
}

// ---- Debug drawing ----------------------------------------------------------------------------

void IVideoDriver::draw3DLine(const core::vector3d<float>& start, const core::vector3d<float>& end,
                              SColor color)
{
    if (!m_debugVertexBuffer || !m_debugStreamsA)
        return;
    const SColoredVertex vertices[2] = {{color, start.X, start.Y, start.Z},
                                        {color, end.X, end.Y, end.Z}};
    // The buffer shows a local array, so it must be reset before the method returns. That is early
    // enough because a line list is never batched, and draw passes it on at once.
    showBytes(*m_debugVertexBuffer, vertices, sizeof vertices);
    m_debugStreamsA->setVertexCount(2);
    draw(m_debugStreamsA, CPrimitiveStream(nullptr, 0, 2, 0, 2, EIT_NONE, EPT_LINES));
    m_debugVertexBuffer->reset(0, nullptr, true);
}

// Pixel positions are passed on unscaled with z at 0, so the transforms in force at the call
// decide where the line appears.
void IVideoDriver::draw2DLine(const core::position2d<int>& start, const core::position2d<int>& end,
                              SColor color)
{
    draw3DLine(core::vector3d<float>(float(start.X), float(start.Y), 0.0f),
               core::vector3d<float>(float(end.X), float(end.Y), 0.0f), color);
}

void IVideoDriver::draw3DLines(const core::vector3d<float>* vertices, const std::uint16_t* indices,
                               const SColor* colors, unsigned vertexCount, unsigned lineCount)
{
    if (!m_debugVertexBuffer || !m_debugColorBuffer || !m_debugIndexBuffer || !m_debugStreamsB)
        return;
    // A position is 12 bytes, a colour 4, and a line is two 16-bit indices, also 4 bytes. A
    // triangle outline with 3 vertices and 3 lines shows 36, 12 and 12 bytes and draws 6 indices.
    showBytes(*m_debugVertexBuffer, vertices, vertexCount * 12);
    showBytes(*m_debugColorBuffer, colors, vertexCount * 4);
    showBytes(*m_debugIndexBuffer, indices, lineCount * 4);
    m_debugStreamsB->setVertexCount(vertexCount);
    draw(m_debugStreamsB, CPrimitiveStream(m_debugIndexBuffer, 0, 2 * lineCount, 0, vertexCount,
                                           EIT_16BIT, EPT_LINES));
    m_debugVertexBuffer->reset(0, nullptr, true);
    m_debugColorBuffer->reset(0, nullptr, true);
    m_debugIndexBuffer->reset(0, nullptr, true);
}

void IVideoDriver::draw2DLines(const core::position2d<int>* positions, const std::uint16_t* indices,
                               const SColor* colors, unsigned vertexCount, unsigned lineCount)
{
    if (!m_debugVertexBuffer || vertexCount == 0)
        return;
    // The integer positions have to be widened to float vectors first. The temporary memory can be
    // released right after draw3DLines, which detaches its buffers before it returns.
    auto* vertices = static_cast<core::vector3d<float>*>(
        core::allocProcessBuffer(static_cast<int>(vertexCount * sizeof(core::vector3d<float>))));
    if (!vertices)
        return;
    for (unsigned i = 0; i < vertexCount; ++i)
        vertices[i] = core::vector3d<float>(float(positions[i].X), float(positions[i].Y), 0.0f);
    draw3DLines(vertices, indices, colors, vertexCount, lineCount);
    core::releaseProcessBuffer(vertices);
}

void IVideoDriver::draw3DTriangle(const core::triangle3d<float>& triangle, SColor color)
{
    const core::vector3d<float> corners[3] = {triangle.pointA, triangle.pointB, triangle.pointC};
    // Index pairs for the three sides: 0-1, 1-2 and 2-0.
    static const std::uint16_t indices[6] = {0, 1, 1, 2, 2, 0};
    const SColor colors[3] = {color, color, color};
    draw3DLines(corners, indices, colors, 3, 3);
}

void IVideoDriver::draw3DBox(const core::aabbox3d<float>& box, SColor color)
{
    const core::vector3d<float> center = box.getCenter();
    const core::vector3d<float> half = box.MaxEdge - center;
    core::vector3d<float> corners[8];
    // The bits of k choose the side of the box: 4 for X, 1 for Y and 2 for Z. Corner 5 is thus at
    // +X, +Y, -Z.
    for (unsigned k = 0; k < 8; ++k)
        corners[k] = core::vector3d<float>(center.X + ((k & 4) ? half.X : -half.X),
                                           center.Y + ((k & 1) ? half.Y : -half.Y),
                                           center.Z + ((k & 2) ? half.Z : -half.Z));
    // The two ends of each edge differ in exactly one bit of the corner number. The first four
    // pairs run round the +Y face, the next four round the -Y face, and the last four join the two
    // faces along Y. Changing the bit order above means changing this table.
    static const std::uint16_t lines[24] = {5, 1, 1, 3, 3, 7, 7, 5, 0, 2, 2, 6,
                                            6, 4, 4, 0, 1, 0, 3, 2, 7, 6, 5, 4};
    SColor colors[8];
    for (SColor& c : colors)
        c = color;
    draw3DLines(corners, lines, colors, 8, 12);
}

void IVideoDriver::drawFullScreenQuad(const SColor colors[4])
{
    if (!m_debugVertexBuffer || !m_debugStreamsA)
        return;
    // Copies, since the calls below overwrite the driver's matrices and the old ones are needed at
    // the end.
    const core::CMatrix4<float> world = getTransform(ETS_WORLD);
    const core::CMatrix4<float> view = getTransform(ETS_VIEW);
    const core::CMatrix4<float> projection = getTransform(ETS_PROJECTION);
    const core::CMatrix4<float> identity;
    setTransform(ETS_WORLD, identity);
    setTransform(ETS_VIEW, identity);
    setTransform(ETS_PROJECTION, identity);
    // With identity matrices the corners from -1 to 1 span the whole viewport. As a strip, the
    // order left-low, left-high, right-low, right-high gives two triangles, and the caller's
    // colours follow that same order.
    const SColoredVertex vertices[4] = {{colors[0], -1.0f, -1.0f, 0.0f},
                                        {colors[1], -1.0f, 1.0f, 0.0f},
                                        {colors[2], 1.0f, -1.0f, 0.0f},
                                        {colors[3], 1.0f, 1.0f, 0.0f}};
    showBytes(*m_debugVertexBuffer, vertices, sizeof vertices);
    m_debugStreamsA->setVertexCount(4);
    draw(m_debugStreamsA, CPrimitiveStream(nullptr, 0, 4, 0, 4, EIT_NONE, EPT_TRIANGLE_STRIP));
    m_debugVertexBuffer->reset(0, nullptr, true);
    setTransform(ETS_WORLD, world);
    setTransform(ETS_VIEW, view);
    setTransform(ETS_PROJECTION, projection);
}

// ---- Clipping and orientation -----------------------------------------------------------------

bool IVideoDriver::clip(core::rect<int>& destination, core::rect<float>& textureRect,
                        const core::rect<int>& clipRect, SColor* colors)
{
    core::position2d<int>& dUL = destination.UpperLeftCorner;
    core::position2d<int>& dLR = destination.LowerRightCorner;
    const core::position2d<int>& cUL = clipRect.UpperLeftCorner;
    const core::position2d<int>& cLR = clipRect.LowerRightCorner;
    if (cLR.X < dUL.X || cLR.Y < dUL.Y || dLR.X < cUL.X || dLR.Y < cUL.Y)
        return false;
    core::position2d<float>& tUL = textureRect.UpperLeftCorner;
    core::position2d<float>& tLR = textureRect.LowerRightCorner;
    // Corner colours: 0 upper-left, 1 lower-left, 2 lower-right, 3 upper-right.
    if (cLR.X < dLR.X)
        cutEdge(dLR.X, dUL.X, cLR.X, tLR.X, tUL.X, colors, {0, 3}, {1, 2});
    if (cLR.Y < dLR.Y)
        cutEdge(dLR.Y, dUL.Y, cLR.Y, tLR.Y, tUL.Y, colors, {0, 1}, {3, 2});
    if (cUL.X > dUL.X)
        cutEdge(dUL.X, dLR.X, cUL.X, tUL.X, tLR.X, colors, {3, 0}, {2, 1});
    if (cUL.Y > dUL.Y)
        cutEdge(dUL.Y, dLR.Y, cUL.Y, tUL.Y, tLR.Y, colors, {1, 0}, {2, 3});
    return true;
}

// Adjusts a projection matrix for a quarter turn; other orientations leave it alone. Only the two
// scale entries, m[0] and m[5], change.
void IVideoDriver::Orientation3DProjectionTransform(float* m, E_ORTHO_ORIENTATION orientation)
{
    if (orientation != EOO_90 && orientation != EOO_270)
        return;
    const float a = m[0];
    const float b = m[5];
    // tan and atan cancel out here, so t is a / (b * b) and u equals t. The old vertical scale
    // becomes the horizontal one, and the new vertical scale is b * b / a. With a = 1 and b = 2, t
    // is 0.25, m[5] becomes 4 and m[0] becomes 2.
    const float t = std::tan(2.0f * std::atan(1.0f / b) * 0.5f) * a / b;
    const float u = std::tan(2.0f * std::atan(t) * 0.5f);
    m[5] = 1.0f / u;
    m[0] = (a / b) * (1.0f / u);
}

// Turns the view about its depth axis by changing the first two entries of each group of four. The
// swap has to come before the sign changes. A pair (1, 2) becomes (-2, 1) for EOO_90, (-1, -2) for
// EOO_180 and (2, -1) for EOO_270.
void IVideoDriver::Orientation3DViewTransform(float* m, E_ORTHO_ORIENTATION orientation)
{
    if (orientation == EOO_90 || orientation == EOO_270)
        for (int column = 0; column < 16; column += 4) {
            const float swap = m[column];
            m[column] = m[column + 1];
            m[column + 1] = swap;
        }
    if (orientation == EOO_180 || orientation == EOO_270)
        for (int column = 0; column < 16; column += 4)
            m[column + 1] = -m[column + 1];
    if (orientation == EOO_90 || orientation == EOO_180)
        for (int column = 0; column < 16; column += 4)
            m[column] = -m[column];
}

// One quarter-turn table for both directions: `toInternal` picks the map, its inverse the other.
E_ORTHO_ORIENTATION IVideoDriver::turnScreenPosition(int& x, int& y, bool toInternal) const
{
    const E_ORTHO_ORIENTATION o = getOrientation3D();
    const int w = m_viewport.getWidth();
    const int h = m_viewport.getHeight();
    // Both inputs are copied first, because x is overwritten before y is computed from it.
    const int px = x;
    const int py = y;
    // A half turn is its own inverse, so the direction does not matter here.
    if (o == EOO_180) {
        x = w - px;
        y = h - py;
    } else if (o == EOO_270) {
        // In a viewport 480 wide, (10, 20) becomes (460, 10) going in, and the inverse gives 10
        // and 480 - 460 = 20 again.
        x = toInternal ? w - py : py;
        y = toInternal ? px : w - px;
    } else if (o == EOO_90) {
        // In a viewport 800 high, (10, 20) becomes (20, 790) going in, and the inverse gives 800 -
        // 790 = 10 and 20 again. If one direction is changed, the other must change with it.
        x = toInternal ? py : h - py;
        y = toInternal ? h - px : px;
    }
    return o;
}

E_ORTHO_ORIENTATION IVideoDriver::Orientation3D_ScreenPos2Internal(int& x, int& y) const
{
    return turnScreenPosition(x, y, true);
}

E_ORTHO_ORIENTATION IVideoDriver::Orientation3D_Internal2ScreenPos(int& x, int& y) const
{
    return turnScreenPosition(x, y, false);
}

}  // namespace video
}  // namespace talvek
