/*
 * Gathers compiled geometry into the batches of a batch node's mesh, in three steps. The segment
 * callback adds a segment for each compiled stream, opening a batch when none is current. The
 * end-of-batch callback closes that batch, copies the collected vertices and indices into driver
 * buffers and stores them with a material clone in Configurations under the batch number. finalize
 * then builds a material renderer for each stored batch and hands buffer and material to the mesh,
 * so it has to run after the batches have ended. CurrentBatch is the link between the first two
 * steps.
 */
#include "talvek/scene/SCompileCallbacks.h"

#include <cstdio>

#include "talvek/TalvekAlloc.h"
#include "talvek/core/stringUtils.h"
#include "talvek/os/Printer.h"
#include "talvek/scene/CAppendMeshBuffer.h"
#include "talvek/scene/CBatchMesh.h"
#include "talvek/scene/CBatchSceneNode.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/IShader.h"
#include "talvek/video/IVideoDriver.h"
#include "talvek/video/materialParameterHelpers.h"

namespace talvek {
namespace scene {

namespace {

constexpr int BATCH_MATERIAL_NAME_LENGTH = 14;
constexpr int BATCH_RENDERER_NAME_LENGTH = 20;
const char BATCH_TECHNIQUE_NAME[] = "ZeTechnique";

// A buffer of the driver owning `bytes` of fresh memory that `copy` fills; null (logged)
// when the memory or the buffer cannot be had.
template <class Copy>
boost::intrusive_ptr<video::IBuffer>
copyToBuffer(video::IVideoDriver& driver, video::E_BUFFER_TYPE type, video::E_BUFFER_USAGE usage,
             unsigned bytes, const Copy& copy)
{
    void* memory = TalvekAlloc(bytes, memory::EMH_DEFAULT);
    if (memory)
        copy(memory);
    boost::intrusive_ptr<video::IBuffer> buffer =
        memory ? driver.createBuffer(type, usage, bytes, memory, true) : nullptr;
    if (!buffer) {
        // A buffer that was made owns the memory; without one it is still this function's to free.
        if (memory)
            TalvekFree(memory);
        char message[96];
        std::snprintf(message, sizeof message,
                      "SDefaultEndOfBatchCallback: no buffer of %u bytes for a batch", bytes);
        os::Printer::log(message, ELL_ERROR);
    }
    return buffer;
}

}  // namespace

void SDefaultSegmentCompileCallback::operator()(CBatchMesh*, std::uintptr_t,
                                                const video::SCompileInfo& info)
{
    CBatchMesh* mesh = Target ? Target->getBatchMesh().get() : nullptr;
    if (!mesh || !info.PrimitiveStream)
        return;
    // The batch is opened by its first segment, so an end of batch with no geometry before it adds
    // nothing to the mesh. Later segments join the same batch until the end-of-batch callback
    // resets CurrentBatch.
    if (CurrentBatch == NO_BATCH)
        CurrentBatch = static_cast<std::int32_t>(mesh->addBatch());
    const video::CPrimitiveStream& primitives = *info.PrimitiveStream;
    // VertexEnd is exclusive: a stream from 100 to 124 asks for 24 vertices, and 12 triangles ask
    // for 36 indices.
    const std::uint32_t segment =
        mesh->addSegment(static_cast<std::uint16_t>(primitives.VertexEnd - primitives.VertexStart),
                         primitives.getPrimitiveCount() * 3);
    // The batch stays open, so the next stream can still join it.
    if (segment == CBatchMesh::NO_SEGMENT)
        return;
    // A dynamic source keeps its segment re-bakeable, culled by its node's local box; without a
    // node being rendered there is no box, and the segment stays static.
    if (info.MeshBuffer && info.MeshBuffer->getFlag() && SceneManager) {
        if (ISceneNode* node = SceneManager->getCurrentRenderedNode(nullptr, nullptr))
            mesh->getSegment(segment)->setSourceBuffer(info.MeshBuffer.get(),
                                                       &node->getBoundingBox());
    }
    if (UserCallback) {
        // The info is const, so the user's callback gets a copy that carries this callback's scene
        // manager.
        video::SCompileInfo copy = info;
        copy.SceneManager = SceneManager;
        (*UserCallback)(mesh, segment, copy);
    }
}

void SDefaultEndOfBatchCallback::operator()(
    CAppendMeshBuffer& buffer, const boost::intrusive_ptr<video::CMaterial>& batchMaterial)
{
    const std::int32_t batch =
        SegmentCallback ? SegmentCallback->CurrentBatch : SDefaultSegmentCompileCallback::NO_BATCH;
    // Reset before any early return below, so the next segment opens a new batch even when this
    // one is dropped.
    if (SegmentCallback)
        SegmentCallback->CurrentBatch = SDefaultSegmentCompileCallback::NO_BATCH;
    // Geometry no segment took has nowhere to go.
    if (batch == SDefaultSegmentCompileCallback::NO_BATCH || !Driver || !batchMaterial)
        return;
    const video::CMaterialRenderer* renderer = batchMaterial->getMaterialRenderer().get();
    const std::uint8_t technique = batchMaterial->getTechnique();
    // The technique number indexes the renderer's passes below, so it has to be in range first.
    if (!renderer || technique >= renderer->getTechniqueCount())
        return;

    const unsigned vertexBytes = buffer.getUsedVertexBytes();
    const unsigned indexBytes = buffer.getUsedIndexBytes();
    const boost::intrusive_ptr<video::IBuffer> vertices =
        copyToBuffer(*Driver, video::EBT_VERTEX, Usage, vertexBytes,
                     [&](void* target) { buffer.copyVertexData(target); });
    const boost::intrusive_ptr<video::IBuffer> indices =
        copyToBuffer(*Driver, video::EBT_INDEX, Usage, indexBytes,
                     [&](void* target) { buffer.copyIndexData(target); });
    const boost::intrusive_ptr<video::CVertexStreams> streams =
        vertices ? buffer.allocateConfiguredVertexStreams(vertices) : nullptr;
    // If either part is missing, no configuration is stored, and finalize leaves this batch alone.
    if (!indices || !streams)
        return;

    SBatchConfig config;
    // The buffer covers all copied indices: 1200 bytes at 2 bytes an index give 600, or 200
    // triangles. The trailing false makes the pointer take over the reference from new without
    // adding another.
    config.MeshBuffer = boost::intrusive_ptr<CMeshBuffer>(
        new (memory::EMH_DEFAULT) CMeshBuffer(
            streams, video::CPrimitiveStream(indices, 0, indexBytes / buffer.getIndexSize(), 0,
                                             streams->getVertexCount(), video::EIT_16BIT,
                                             video::EPT_TRIANGLES)),
        false);
    config.Material = batchMaterial->clone(core::randomString(BATCH_MATERIAL_NAME_LENGTH).c_str());
    // Only pass 0 counts here; finalize likewise builds a renderer with a single pass.
    config.PassRenderState = renderer->getRenderPass(technique, 0).RenderState;
    Configurations[static_cast<std::uint32_t>(batch)] = config;
}

void SDefaultEndOfBatchCallback::finalize()
{
    CBatchMesh* mesh = Target ? Target->getBatchMesh().get() : nullptr;
    video::CMaterialRendererManager* manager =
        Driver ? Driver->getMaterialRendererManager() : nullptr;
    if (!mesh || !manager)
        return;
    for (const auto& entry : Configurations) {
        const SBatchConfig& config = entry.second;
        // From here on a batch that cannot be completed is skipped by itself, and the loop goes on
        // with the others.
        if (!config.Material)
            continue;
        const video::CMaterialRenderer* source = config.Material->getMaterialRenderer().get();
        const std::uint8_t technique = config.Material->getTechnique();
        if (!source || technique >= source->getTechniqueCount())
            continue;
        const video::SRenderPass& pass = source->getRenderPass(technique, 0);

        // The fresh random name gives each batch a renderer of its own, and it is the key by which
        // the finished renderer is looked up below.
        const core::stringc name = core::randomString(BATCH_RENDERER_NAME_LENGTH);
        manager->beginMaterialRenderer(name.c_str(), true);
        manager->beginTechnique(BATCH_TECHNIQUE_NAME, true);
        // The shader comes from the source's pass, the render state from what was stored when the
        // batch ended.
        manager->addRenderPass(boost::intrusive_ptr<video::IShader>(pass.Shader),
                               config.PassRenderState, &config.MaterialRenderState);
        manager->endTechnique(true, source->getBindedLightCount(technique, 0));
        manager->endMaterialRenderer();

        const std::uint16_t id = manager->getRendererId(name.c_str());
        const boost::intrusive_ptr<video::CMaterialRenderer>& renderer = manager->getRenderer(id);
        // The build calls above report nothing here, so a failure shows only as a null renderer.
        if (!renderer) {
            char message[96];
            std::snprintf(message, sizeof message,
                          "SDefaultEndOfBatchCallback: no material renderer for batch %u",
                          static_cast<unsigned>(entry.first));
            os::Printer::log(message, ELL_ERROR);
            continue;
        }
        // Identity values go in before the instance is requested; the batch material's own
        // parameters are then copied onto that instance.
        renderer->initParametersToIdentity();
        const boost::intrusive_ptr<video::CMaterial> instance =
            manager->getMaterialInstance(id, false);
        if (!instance)
            continue;
        core::copyMaterialParameters(*instance, *config.Material);
        // Only now does the mesh receive the batch's geometry; a batch skipped above gets neither
        // buffer nor material from here.
        mesh->setBuffer(entry.first, config.MeshBuffer, instance);
    }
}

}  // namespace scene
}  // namespace talvek
