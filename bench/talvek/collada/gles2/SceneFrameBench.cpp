// One frame of a constructed Collada scene on the OpenGL ES 2.0 driver (made by the device for
// driver type 1 on an 800 x 480 headless GL ES 2.0 pbuffer). The document is the kit's scene with
// its cube node repeated 1,000 times on a 10 x 10 x 10 grid (the pane left out), its camera moved
// back to see the whole grid; it lies with the kit's shaders and picture in a temporary data root
// and is constructed once. A frame clears the buffers, runs the scene manager's update and
// drawAll, and waits for Mesa with glFinish:
// - BM_ColladaSceneFrame: the constructed tree, each cube a Collada node holding its mesh node;
// - BM_ColladaSceneFrame_floor_meshNodes: the same 1,000 placements as engine mesh nodes under
//   the same root, beside the same camera and light, over one engine mesh of the Collada mesh's
//   buffer with the material and attribute map the construction built for it.
// Both draw the same cubes with the same material in the same order (nearest first): the
// difference is the Collada nodes' own cost per frame. Before timing, one frame of each side goes
// through the GL entry points: both must make one draw call a cube and upload the same matrices
// in the same order, else both benchmarks fail.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "databuild/Bdae.h"
#include "databuild/KitScene.h"
#include "talvek/AppPath.h"
#include "talvek/IDevice.h"
#include "talvek/collada/CCameraSceneNode.h"
#include "talvek/collada/CColladaDatabase.h"
#include "talvek/collada/CMeshSceneNode.h"
#include "talvek/collada/CRootSceneNode.h"
#include "talvek/scene/CMesh.h"
#include "talvek/scene/CMeshSceneNode.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/video/EDriverType.h"
#include "talvek/video/IVideoDriver.h"
#include "talvek/video/gl/detail/GLEntryPoints.h"
#include "testsupport/GlesContext.h"
#include "testsupport/TempDir.h"
#include "testsupport/talvek/GLCallCounter.h"

namespace {

using namespace talvek;
using NodeList = std::vector<boost::intrusive_ptr<scene::ISceneNode>>;
using UniformMatrix4fv = decltype(video::detail::gl().glUniformMatrix4fv);

constexpr int kWidth = 800, kHeight = 480;
constexpr int kGrid = 10;  // cubes a side
constexpr int kCubes = kGrid * kGrid * kGrid;
constexpr float kSpacing = 3;  // between cube centres; the cubes' edges are 2
constexpr const char* kDocument = "cubes.bdae";

std::array<float, 3> gridPlace(int i)
{
    return {kSpacing * (i % kGrid - kGrid / 2), kSpacing * (i / kGrid % kGrid - kGrid / 2),
            kSpacing * (i / (kGrid * kGrid) - kGrid / 2)};
}

// The cube at the origin keeps the kit's id, which the camera looks at.
std::string cubeId(int i)
{
    return gridPlace(i) == std::array<float, 3>{0, 0, 0} ? databuild::kKitSceneCubeNode
                                                         : "cube-" + std::to_string(i);
}

// The kit's camera and light, and its cube node on every grid place (its other parts left out).
databuild::bdae::Document cubeGrid()
{
    databuild::KitScenePlacement placement;
    placement.camera = {50, 40, 75};
    placement.light = {20, 25, 40};
    databuild::bdae::Document d = databuild::kitScene(placement);
    d.cameras[0].farPlane = 300;
    std::vector<databuild::bdae::Node> nodes;
    databuild::bdae::Node cube;
    for (const databuild::bdae::Node& n : d.visualScenes[0].nodes) {
        if (n.id == databuild::kKitSceneCubeNode)
            cube = n;
        else if (n.id == databuild::kKitSceneCameraNode || n.id == databuild::kKitSceneLightNode)
            nodes.push_back(n);
    }
    for (int i = 0; i < kCubes; ++i) {
        databuild::bdae::Node placed = cube;
        placed.position = gridPlace(i);
        placed.id = placed.name = cubeId(i);
        nodes.push_back(placed);
    }
    d.visualScenes[0].nodes = nodes;
    return d;
}

// The matrices a frame uploads, in call order.
std::vector<float>& uploadedMatrices()
{
    static std::vector<float> matrices;
    return matrices;
}

void GL_APIENTRY recordMatrices(GLint location, GLsizei count, GLboolean transpose,
                                const GLfloat* value)
{
    uploadedMatrices().insert(uploadedMatrices().end(), value, value + 16 * count);
    testsupport::GLEntryOverride<UniformMatrix4fv>::original()(location, count, transpose, value);
}

struct SScene {
    SScene()
    {
        std::string error;
        if (!databuild::writeKitScene(root.path(), error)) {
            std::fprintf(stderr, "SceneFrameBench: %s\n", error.c_str());
            return;
        }
        root.write(kDocument, databuild::bdae::write(cubeGrid()));
        std::snprintf(m_gAppPath, sizeof m_gAppPath, "%s/", root.path().c_str());
        testsupport::GlesContextOptions options;
        options.width = kWidth;
        options.height = kHeight;
        context = new testsupport::GlesContext(options);
        if (context->status() != testsupport::GlesContext::Status::Ready)
            return;
        device = createDevice(video::E_DRIVER_TYPE(1), core::dimension2d<int>(kWidth, kHeight), 32,
                              false, false, false, nullptr);
        if (!device || !device->getVideoDriver() || !device->getSceneManager() ||
            device->getVideoDriver()->getDriverType() != video::EDT_OGLES2)
            return;
        driver = device->getVideoDriver();
        manager = device->getSceneManager();
        scene = boost::intrusive_ptr<collada::CRootSceneNode>(
            collada::CColladaDatabase::constructScene(driver, kDocument), false);
        if (!scene || scene->getCameras().size() != 1)
            return;
        manager->getRootSceneNode()->addChild(scene.get());
        manager->setActiveCamera(scene->getCameras()[0]);
        ready = splitCubes() && sameDraws();
    }

    // Finds the cube nodes (`collada`) and makes their engine twins under the root (`floor`);
    // false unless every cube's mesh node is where its twin is. The scene manager sorts entries
    // that carry a material front to back, as the Collada mesh nodes register; the engine's mesh
    // node registers without one, and such entries go in the order of the nodes' addresses. So
    // the twin of the k-th cube in the Collada side's order is the k-th twin by address, that the
    // frame draws the cubes in the same order and Mesa shades the same fragments.
    bool splitCubes()
    {
        for (int i = 0; i < kCubes; ++i) {
            scene::ISceneNode* cube = scene->getSceneNodeFromUID(cubeId(i).c_str());
            if (!cube || cube->getParent() != scene.get() || cube->getChildren().size() != 1 ||
                cube->getChildren().front().getType() != collada::ESNT_COLLADA_MESH)
                return false;
            collada.push_back(cube);
        }
        const auto& first =
            static_cast<const collada::CMeshSceneNode&>(collada[0]->getChildren().front());
        const boost::intrusive_ptr<scene::IMesh> built = first.getMesh();
        mesh = new scene::CMesh();
        mesh->addMeshBuffer(built->getMeshBuffer(0), built->getMaterial(0),
                            built->getMaterialVertexAttributeMap(0));
        mesh->setBoundingBox(built->getBoundingBox());
        if (mesh->getMeshBufferCount() != 1 || !mesh->getMaterial(0))
            return false;
        manager->update(0, false);
        const core::vector3d<float> eye = scene->getCameras()[0]->getAbsolutePosition();
        const auto meshNode = [&](int i) { return &collada[i]->getChildren().front(); };
        std::vector<float> distance;
        for (int i = 0; i < kCubes; ++i)
            distance.push_back(
                eye.getDistanceFromSQ(meshNode(i)->getAbsoluteTransformation().getTranslation()));
        std::vector<int> drawOrder(kCubes);
        std::iota(drawOrder.begin(), drawOrder.end(), 0);
        std::sort(drawOrder.begin(), drawOrder.end(), [&](int a, int b) {
            return distance[a] != distance[b] ? distance[a] < distance[b]
                                              : std::less<>()(meshNode(a), meshNode(b));
        });
        std::vector<scene::ISceneNode*> twins;
        for (int i = 0; i < kCubes; ++i)
            twins.push_back(
                new scene::CMeshSceneNode(mesh, -1, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}));
        std::sort(twins.begin(), twins.end(), std::less<>());
        floor.resize(kCubes);
        for (int k = 0; k < kCubes; ++k) {
            const scene::ISceneNode& cube = *collada[drawOrder[k]];
            scene::ISceneNode* twin = twins[k];
            twin->setPosition(cube.getPosition());
            twin->setRotation(cube.getRotation());
            twin->setScale(cube.getScale());
            floor[drawOrder[k]] = twin;
            twin->drop();
        }
        for (const boost::intrusive_ptr<scene::ISceneNode>& twin : floor)
            scene->addChild(twin.get());
        manager->update(0, false);
        for (int i = 0; i < kCubes; ++i)
            if (!(collada[i]->getChildren().front().getAbsoluteTransformation() ==
                  floor[i]->getAbsoluteTransformation()))
                return false;
        return true;
    }

    // Leaves these cube nodes, and only these, under the root.
    void show(const NodeList& shown)
    {
        for (const NodeList* list : {&collada, &floor})
            for (const boost::intrusive_ptr<scene::ISceneNode>& node : *list)
                if (list != &shown && node->getParent())
                    node->remove();
        for (const boost::intrusive_ptr<scene::ISceneNode>& node : shown)
            if (!node->getParent())
                scene->addChild(node.get());
    }

    void frame()
    {
        driver->beginScene();
        driver->clearBuffers(3);
        manager->update(0, false);
        manager->drawAll();
        driver->endScene();
        video::detail::gl().glFinish();
    }

    // The GL draw calls of one frame of the cube nodes, and the matrices it uploads.
    std::uint64_t draws(const NodeList& shown, std::vector<float>& matrices)
    {
        show(shown);
        const testsupport::GLCallCounter counter;
        uploadedMatrices().clear();
        {
            const testsupport::GLEntryOverride<UniformMatrix4fv> record(
                video::detail::gl().glUniformMatrix4fv, recordMatrices);
            frame();
        }
        matrices.swap(uploadedMatrices());
        return counter.count("glDrawElements") + counter.count("glDrawArrays");
    }

    // One draw a cube on both sides, with the same matrices in the same order.
    bool sameDraws()
    {
        std::vector<float> ourMatrices, floorMatrices;
        const std::uint64_t ours = draws(collada, ourMatrices);
        const std::uint64_t floors = draws(floor, floorMatrices);
        if (ours == kCubes && floors == kCubes && ourMatrices == floorMatrices)
            return true;
        std::fprintf(stderr,
                     "SceneFrameBench: %llu draws of the Collada nodes, %llu of the mesh nodes, "
                     "for %d cubes; the matrices uploaded %s\n",
                     static_cast<unsigned long long>(ours), static_cast<unsigned long long>(floors),
                     kCubes, ourMatrices == floorMatrices ? "agree" : "differ");
        return false;
    }

    testsupport::TempDir root;
    testsupport::GlesContext* context = nullptr;
    IDevice* device = nullptr;
    video::IVideoDriver* driver = nullptr;
    scene::CSceneManager* manager = nullptr;
    boost::intrusive_ptr<collada::CRootSceneNode> scene;
    boost::intrusive_ptr<scene::CMesh> mesh;
    NodeList collada, floor;
    bool ready = false;
};

// Made once and kept: the context outlives every benchmark.
SScene& scene()
{
    static SScene* made = new SScene;
    return *made;
}

void drawFrames(benchmark::State& state, NodeList SScene::*cubes)
{
    SScene& s = scene();
    if (!s.ready) {
        state.SkipWithError("no GL ES 2.0 driver drawing the constructed scene");
        return;
    }
    s.show(s.*cubes);
    for (auto _ : state)
        s.frame();
    state.SetItemsProcessed(state.iterations() * kCubes);
}

void BM_ColladaSceneFrame(benchmark::State& state)
{
    drawFrames(state, &SScene::collada);
}
BENCHMARK(BM_ColladaSceneFrame)->Unit(benchmark::kMillisecond);

void BM_ColladaSceneFrame_floor_meshNodes(benchmark::State& state)
{
    drawFrames(state, &SScene::floor);
}
BENCHMARK(BM_ColladaSceneFrame_floor_meshNodes)->Unit(benchmark::kMillisecond);

}  // namespace
