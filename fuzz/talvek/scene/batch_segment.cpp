// Bytes of any kind read as 49-byte segment records into a set-up batch mesh (a solid batch of
// four quads and a transparent one of three), first little-endian, then byte-swapped, each record
// loaded into the segment its number names; then null-driver frames of the mesh's batch scene
// node under every segment culling mode, with and without the visible index cache. Whatever the
// records hold (ranges past the buffers, NaN boxes, hidden segments), loading and drawing end
// without reading outside a buffer.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "talvek/InitSteps.h"
#include "talvek/io/IFileSystem.h"
#include "talvek/io/IReadFile.h"
#include "talvek/os/Timer.h"
#include "talvek/scene/CBatchSceneNode.h"
#include "talvek/scene/CCameraSceneNode.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/video/IVideoDriver.h"
#include "testsupport/talvek/QuietNullDevice.h"
#include "testsupport/talvek/scene/BatchMeshBuilder.h"

namespace {

using namespace talvek;
using Box = core::aabbox3d<float>;

struct SWorld {
    SWorld()
    {
        if (!talvek::init())
            std::abort();
        device = new testsupport::CQuietNullDevice;
        manager = device->getSceneManager();
        driver = device->getVideoDriver();
        if (!manager || !driver)
            std::abort();
        solid = testsupport::makePassMaterial(*driver, "solid", false);
        glass = testsupport::makePassMaterial(*driver, "glass", true);
        auto* camera = new scene::CCameraSceneNode(-1, core::vector3d<float>(0, 0, -10),
                                                   core::vector3d<float>(0, 0, 10), false);
        manager->getRootSceneNode()->addChild(camera);
        manager->setActiveCamera(camera);
        camera->drop();
    }
    testsupport::CQuietNullDevice* device;
    scene::CSceneManager* manager;
    video::IVideoDriver* driver;
    boost::intrusive_ptr<video::CMaterial> solid;
    boost::intrusive_ptr<video::CMaterial> glass;
};

std::uint32_t numberOf(const uint8_t* record, bool bigEndian)
{
    std::uint32_t n = 0;
    for (int i = 0; i < 4; ++i)
        n |= std::uint32_t(record[bigEndian ? 3 - i : i]) << (8 * i);
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static SWorld* world = new SWorld;
    if (size > (1u << 16))
        return 0;
    scene::CSceneManager& manager = *world->manager;
    io::IFileSystem& files = *manager.getFileSystem();

    const boost::intrusive_ptr<scene::CBatchMesh> mesh(new scene::CBatchMesh());
    std::vector<Box> quads;
    for (int i = 0; i < 4; ++i)
        quads.push_back(Box(float(i) - 4, -1, 5, float(i) - 3, 1, 6));
    if (!testsupport::scene::addQuadBatch(*mesh, world->solid, quads) ||
        !testsupport::scene::addQuadBatch(*mesh, world->glass,
                                          std::vector<Box>(quads.begin(), quads.end() - 1)))
        std::abort();
    auto* node = new scene::CBatchSceneNode(-1, mesh, &manager, size % 2 == 0);
    manager.getRootSceneNode()->addChild(node);
    node->drop();
    node->setup(false, world->driver);

    const std::uint32_t segments = mesh->getSegmentCount();
    for (bool bigEndian : {false, true}) {
        for (size_t at = 0; at < size; at += scene::SSegment::SAVED_SIZE) {
            const size_t length = std::min<size_t>(scene::SSegment::SAVED_SIZE, size - at);
            const std::uint32_t number =
                length >= 4 ? numberOf(data + at, bigEndian) % segments : 0;
            io::IReadFile* file = files.createMemoryReadFile(const_cast<uint8_t*>(data + at),
                                                             int(length), "segment", false);
            if (!file)
                std::abort();
            mesh->getSegment(number)->load(file, bigEndian);
            file->drop();
        }
    }

    const scene::E_CULLING_TYPE modes[] = {scene::EAC_FRUSTUM_BOX, scene::EAC_OFF, scene::EAC_BOX,
                                           scene::EAC_FRUSTUM_BOX_3,
                                           static_cast<scene::E_CULLING_TYPE>(4)};
    for (bool cache : {true, false}) {
        node->setVisibleIndexCache(cache);
        for (scene::E_CULLING_TYPE mode : modes) {
            node->setSegmentCulling(mode);
            ++os::Timer::TickCount;
            manager.drawAll();
        }
    }

    node->remove();
    return 0;
}

// Engine objects are made with the hinted operator new (the game's allocation hooks) and go with
// a plain delete; the fuzz program keeps the sanitizer's own operators, which would report the
// pair.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options()
{
    return "alloc_dealloc_mismatch=0";
}
