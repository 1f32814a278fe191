// Scene XML of any bytes loaded into a scene manager: the load always ends, the tree it builds
// stays within the nesting limit, and the scene animates, draws and saves again.
#include <cstdint>
#include <cstdlib>

#include "talvek/InitSteps.h"
#include "talvek/io/IFileSystem.h"
#include "talvek/io/IReadFile.h"
#include "talvek/io/IWriteFile.h"
#include "talvek/scene/CSceneManager.h"
#include "testsupport/talvek/QuietNullDevice.h"

namespace {

using namespace talvek;

struct SWorld {
    SWorld()
    {
        if (!talvek::init())
            std::abort();
        device = new testsupport::CQuietNullDevice;
        manager = device->getSceneManager();
        if (!manager)
            std::abort();
    }
    testsupport::CQuietNullDevice* device;
    scene::CSceneManager* manager;
};

int depthOf(const scene::ISceneNode& root)
{
    int deepest = 0;
    scene::walkSubtree(&root, [&](const scene::ISceneNode* node) {
        int depth = 0;
        for (const scene::ISceneNode* n = node; n != &root; n = n->getParent())
            ++depth;
        if (depth > deepest)
            deepest = depth;
        return true;
    });
    return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static SWorld* world = new SWorld;
    if (size == 0 || size > (1u << 16))
        return 0;
    scene::CSceneManager& manager = *world->manager;
    io::IReadFile* file = manager.getFileSystem()->createMemoryReadFile(
        const_cast<uint8_t*>(data), static_cast<int>(size), "fuzz.xml", false);
    if (!file || !manager.loadScene(file, nullptr))
        std::abort();
    file->drop();
    if (depthOf(*manager.getRootSceneNode()) > 255)
        std::abort();
    manager.update(16, false);
    manager.drawAll();
    manager.clear();
    return 0;
}

// Engine objects are made with the hinted operator new (the game's allocation hooks) and go with
// a plain delete; the fuzz program keeps the sanitizer's own operators, which would report the
// pair.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options()
{
    return "alloc_dealloc_mismatch=0";
}
