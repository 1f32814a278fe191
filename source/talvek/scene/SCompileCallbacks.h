// The callbacks of a static-batching compile. The batch driver calls a segment callback for every
// piece it appends and an end-of-batch callback for every batch it closes. The defaults, which
// CSceneManager::compile builds on its stack for one call, record a segment per piece in the
// target node's batch mesh and turn every closed append buffer into a mesh buffer with a
// material of its own (a configuration); finalize then gives each batch a material renderer of
// its own and hands the batches to the mesh. Not owned by the driver. Renderer thread only.
#pragma once

#include <cstdint>
#include <map>

#include <boost/intrusive_ptr.hpp>

#include "talvek/core/SAllocator.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/video/CBatchDriver.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/IBuffer.h"
#include "talvek/video/detail/material/SRenderState.h"
#include "talvek/video/detail/renderpass/SRenderState.h"

namespace talvek {
namespace video {
class IVideoDriver;
}

namespace scene {

class CAppendMeshBuffer;
class CBatchMesh;
class CBatchSceneNode;
class CSceneManager;

class ISegmentCompileCallback {
public:
    virtual ~ISegmentCompileCallback() = default;
    // One appended piece. The batch driver passes no mesh and segment 0; the default callback
    // passes its mesh and the new segment's number to a user callback.
    virtual void operator()(CBatchMesh* mesh, std::uintptr_t segment,
                            const video::SCompileInfo& info) = 0;
};

class IEndOfBatchCallback {
public:
    virtual ~IEndOfBatchCallback() = default;
    // A batch closed: the append buffer holds its geometry, drawn with the batch material.
    virtual void operator()(CAppendMeshBuffer& buffer,
                            const boost::intrusive_ptr<video::CMaterial>& batchMaterial) = 0;
};

// What becomes of one batch: its material (a copy of the batch material), the render state of
// that material's pass, and its geometry.
struct SBatchConfig {
    boost::intrusive_ptr<video::CMaterial> Material;
    video::detail::renderpass::SRenderState PassRenderState;
    video::detail::material::SRenderState MaterialRenderState;
    boost::intrusive_ptr<CMeshBuffer> MeshBuffer;
};

struct SDefaultSegmentCompileCallback : ISegmentCompileCallback {
    static constexpr std::int32_t NO_BATCH = -1;

    SDefaultSegmentCompileCallback(CBatchSceneNode* target, CSceneManager* sceneManager,
                                   ISegmentCompileCallback* userCallback,
                                   std::int32_t currentBatch = NO_BATCH)
        : Target(target), SceneManager(sceneManager), UserCallback(userCallback),
          CurrentBatch(currentBatch)
    {
    }

    // Opens a batch in the target's mesh when none is open and adds the piece's segment to it;
    // a piece of a dynamic mesh buffer keeps that buffer and the rendered node's box. The mesh
    // argument is not used.
    void operator()(CBatchMesh* mesh, std::uintptr_t segment,
                    const video::SCompileInfo& info) override;

    CBatchSceneNode* Target;
    CSceneManager* SceneManager;
    // May be null.
    ISegmentCompileCallback* UserCallback;
    std::int32_t CurrentBatch;
};

struct SDefaultEndOfBatchCallback : IEndOfBatchCallback {
    using ConfigurationMap =
        std::map<std::uint32_t, SBatchConfig, std::less<std::uint32_t>,
                 core::SAllocator<std::pair<const std::uint32_t, SBatchConfig>>>;

    SDefaultEndOfBatchCallback(CBatchSceneNode* target,
                               SDefaultSegmentCompileCallback* segmentCallback,
                               video::IVideoDriver* driver,
                               video::E_BUFFER_USAGE usage = video::EBU_CLIENT)
        : Target(target), SegmentCallback(segmentCallback), Driver(driver), Usage(usage)
    {
    }

    // Copies the append buffer into a new mesh buffer of the real driver and stores it, with a
    // copy of the batch material, as the configuration of the open batch, which it closes.
    void operator()(CAppendMeshBuffer& buffer,
                    const boost::intrusive_ptr<video::CMaterial>& batchMaterial) override;
    // Gives every configured batch a material renderer of its own (the pass shader and render
    // state of its material) and a material of it holding the batch material's values, and
    // hands the batch's geometry and material to the target's mesh.
    void finalize();

    CBatchSceneNode* Target;
    SDefaultSegmentCompileCallback* SegmentCallback;
    // The scene manager's driver, not the batch driver.
    video::IVideoDriver* Driver;
    video::E_BUFFER_USAGE Usage;
    ConfigurationMap Configurations;
};

}  // namespace scene
}  // namespace talvek
