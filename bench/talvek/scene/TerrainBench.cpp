// A 257x257 terrain (patch 17, 256 patches) of a radial hill made by ImageMagick, under the scene
// manager of a null device with a camera low over one corner that sees part of it, at every level.
// BM_TerrainRegister is one registration with the camera still (the index list rebuilt; the
// benchmark runs 1,000 of them), against BM_TerrainRegister_floor_memcpy, a copy of the same
// index list. BM_TerrainPatchLevels is the level pass after a camera move (the camera alternates
// between two places 20 apart), against BM_TerrainPatchLevels_floor_loop, a plain loop over the
// same patch boxes and centres doing the same box tests and distance searches.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "talvek/IDevice.h"
#include "talvek/io/IFileSystem.h"
#include "talvek/io/IReadFile.h"
#include "talvek/scene/CCameraSceneNode.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/scene/CTerrainSceneNode.h"
#include "talvek/scene/SViewFrustum.h"
#include "talvek/video/IBuffer.h"

namespace {

using namespace talvek;
using namespace talvek::scene;
using V3 = core::vector3d<float>;

const V3 kCameraA(40, 40, 40);
const V3 kCameraB(60, 40, 40);
const V3 kTarget(200, 0, 200);

struct STerrainScene {
    STerrainScene()
        : device(createDevice(video::EDT_NULL, core::dimension2d<int>(800, 480), 32, false, false,
                              false, nullptr),
                 false)
    {
        const std::string path = "/tmp/talvek_bench_terrain_257.png";
        if (std::system(
                ("convert -size 257x257 radial-gradient: -depth 8 PNG24:" + path).c_str()) != 0)
            std::abort();
        manager = device->getSceneManager();
        camera = new CCameraSceneNode(-1, kCameraA, kTarget, false);
        camera->setFarValue(400);
        manager->getRootSceneNode()->addChild(camera);
        manager->setActiveCamera(camera);
        camera->drop();
        terrain = new CTerrainSceneNode(device->getFileSystem(), -1, 0x60003, 4, ETPS_17,
                                        V3(0, 0, 0), core::quaternion(), V3(1, 0.2f, 1));
        manager->getRootSceneNode()->addChild(terrain);
        terrain->drop();
        io::IReadFile* file = device->getFileSystem()->createAndOpenFile(path.c_str());
        if (!file || !terrain->loadHeightMap(file, video::SColor(255, 255, 255, 255), 0))
            std::abort();
        file->drop();
        manager->drawAll();
    }

    boost::intrusive_ptr<IDevice> device;
    CSceneManager* manager = nullptr;
    CCameraSceneNode* camera = nullptr;
    CTerrainSceneNode* terrain = nullptr;
};

STerrainScene& scene()
{
    static STerrainScene s;
    return s;
}

// The camera back at its first place, the levels picked for it and the index list made.
STerrainScene& stillScene()
{
    STerrainScene& s = scene();
    s.camera->setPosition(kCameraA);
    s.camera->updateAbsolutePosition(false);
    s.terrain->onRegisterSceneNode();
    s.manager->drawAll();
    return s;
}

void BM_TerrainRegister(benchmark::State& state)
{
    STerrainScene& s = stillScene();
    unsigned registered = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.terrain->onRegisterSceneNode());
        // The entries of the registrations go with a frame.
        if (++registered % 1000 == 0) {
            state.PauseTiming();
            s.manager->drawAll();
            state.ResumeTiming();
        }
    }
    state.counters["indices"] = s.terrain->getIndexCount();
}
BENCHMARK(BM_TerrainRegister)->Iterations(1000);

void BM_TerrainRegister_floor_memcpy(benchmark::State& state)
{
    STerrainScene& s = stillScene();
    const unsigned count = s.terrain->getIndexCount();
    const std::vector<std::uint32_t> source(
        static_cast<const std::uint32_t*>(
            s.terrain->getRenderBuffer()->getPrimitiveStream().IndexBuffer->getData()),
        static_cast<const std::uint32_t*>(
            s.terrain->getRenderBuffer()->getPrimitiveStream().IndexBuffer->getData()) +
            count);
    std::vector<std::uint32_t> target(count);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), count * sizeof(std::uint32_t));
        benchmark::ClobberMemory();
    }
    state.counters["indices"] = count;
}
BENCHMARK(BM_TerrainRegister_floor_memcpy)->Iterations(1000);

void BM_TerrainPatchLevels(benchmark::State& state)
{
    STerrainScene& s = scene();
    bool atA = true;
    for (auto _ : state) {
        atA = !atA;
        s.camera->setPosition(atA ? kCameraA : kCameraB);
        s.camera->updateAbsolutePosition(false);
        benchmark::DoNotOptimize(s.terrain->updatePatchLevels(*s.camera));
    }
}
BENCHMARK(BM_TerrainPatchLevels);

struct SPlainPatch {
    core::aabbox3d<float> Box;
    V3 Center;
    int Level;
};

void BM_TerrainPatchLevels_floor_loop(benchmark::State& state)
{
    STerrainScene& s = scene();
    const CTerrainSceneNode::STerrainData& data = s.terrain->getTerrainData();
    std::vector<SPlainPatch> patches;
    for (int x = 0; x < data.PatchCount; ++x)
        for (int z = 0; z < data.PatchCount; ++z) {
            const core::aabbox3d<float>& box = s.terrain->getBoundingBox(x, z);
            patches.push_back({box, box.getCenter(), 0});
        }
    const std::vector<double> thresholds = data.LODDistanceThreshold;
    const core::aabbox3d<float> frustum = s.camera->getViewFrustum()->BoundingBox;
    bool atA = true;
    for (auto _ : state) {
        atA = !atA;
        s.camera->setPosition(atA ? kCameraA : kCameraB);
        s.camera->updateAbsolutePosition(false);
        const V3 p = s.camera->getAbsolutePosition();
        for (SPlainPatch& patch : patches) {
            if (!frustum.intersectsWithBox(patch.Box)) {
                patch.Level = -1;
                continue;
            }
            const double dx = double(p.X) - patch.Center.X;
            const double dy = double(p.Y) - patch.Center.Y;
            const double dz = double(p.Z) - patch.Center.Z;
            const double d = dx * dx + dy * dy + dz * dz;
            int level = 0;
            for (int i = int(thresholds.size()) - 1; i >= 0; --i)
                if (d >= thresholds[std::size_t(i)]) {
                    level = i;
                    break;
                }
            patch.Level = level;
        }
        benchmark::DoNotOptimize(patches.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TerrainPatchLevels_floor_loop);

}  // namespace
