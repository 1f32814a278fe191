// The 10,000-node frame of SceneManagerBench with the built-in parts: mesh scene nodes showing
// one geometry-creator cube (two meshes sharing its buffers, each with its own material), seen by
// a real camera whose frustum has half of them in view, under the scene manager of a null device.
// BM_MeshSceneFrame/1 and /0 are update and drawAll with culling on and off (compare the two
// rows); the counter is the registration calls of the last frame (half the nodes with culling on).
#include <benchmark/benchmark.h>

#include "talvek/IDevice.h"
#include "talvek/scene/CCameraSceneNode.h"
#include "talvek/scene/CMeshSceneNode.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/scene/GeometryCreator.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/CNullShaderManager.h"
#include "talvek/video/EVertexAttribute.h"
#include "talvek/video/IVideoDriver.h"
#include "talvek/video/detail/renderpass/SRenderState.h"

namespace {

using namespace talvek;
using namespace talvek::scene;

constexpr int kNodes = 10000;

// An opaque material of its own one-pass renderer, over a null shader.
boost::intrusive_ptr<video::CMaterial> opaqueMaterial(video::IVideoDriver& driver, const char* name)
{
    auto& shaders = *static_cast<video::CNullShaderManager*>(driver.getShaderManager());
    video::CMaterialRendererManager& renderers = *driver.getMaterialRendererManager();
    renderers.beginMaterialRenderer(name, true);
    renderers.beginTechnique(nullptr);
    renderers.addRenderPass(shaders.createShader(name), video::detail::renderpass::SRenderState());
    renderers.endTechnique(true, 0);
    return video::CMaterial::allocate(renderers.getRenderer(renderers.endMaterialRenderer()), name);
}

struct SMeshScene {
    SMeshScene()
        : device(createDevice(video::EDT_NULL, core::dimension2d<int>(800, 480), 32, false, false,
                              false, nullptr),
                 false)
    {
        video::IVideoDriver& driver = *device->getVideoDriver();
        manager = device->getSceneManager();
        const boost::intrusive_ptr<CMesh> cube = createCubeMesh(
            1u << video::EVA_POSITION | 1u << video::EVA_NORMAL | 1u << video::EVA_TEXCOORD0,
            &driver, 1.0f);
        const boost::intrusive_ptr<IMesh> meshes[2] = {cube, cube->clone()};
        meshes[0]->setMaterial(0, opaqueMaterial(driver, "stone"), nullptr);
        meshes[1]->setMaterial(0, opaqueMaterial(driver, "wood"), nullptr);

        auto* camera = new CCameraSceneNode(-1, core::vector3d<float>(0, 0, -50),
                                            core::vector3d<float>(0, 0, 0), false);
        camera->setFarValue(500);
        manager->getRootSceneNode()->addChild(camera);
        manager->setActiveCamera(camera);
        camera->drop();
        for (int i = 0; i < kNodes; ++i) {
            // Even nodes ahead of the camera (|x| <= 9), odd ones far beside its view.
            const float x =
                i % 2 ? 400.0f + static_cast<float>(i % 97) : static_cast<float>(i % 19) - 9;
            auto* node =
                new CMeshSceneNode(meshes[i / 2 % 2], -1,
                                   core::vector3d<float>(x, 0, 10.0f + static_cast<float>(i % 80)),
                                   core::quaternion(), core::vector3d<float>(1, 1, 1));
            manager->getRootSceneNode()->addChild(node);
            node->drop();
        }
        manager->update(16, false);
        manager->drawAll();
    }

    boost::intrusive_ptr<IDevice> device;
    CSceneManager* manager = nullptr;
};

SMeshScene& scene()
{
    static SMeshScene* made = new SMeshScene;
    return *made;
}

void BM_MeshSceneFrame(benchmark::State& state)
{
    SMeshScene& s = scene();
    s.manager->setCullingEnabled(state.range(0) != 0);
    for (auto _ : state) {
        s.manager->update(16, false);
        s.manager->drawAll();
    }
    state.counters["entries"] = s.manager->getParameters().getInt("calls");
    s.manager->setCullingEnabled(true);
}
BENCHMARK(BM_MeshSceneFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
