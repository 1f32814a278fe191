// A .bdae document from any bytes, loaded by a null-driver device's resource-file manager (read
// and used in place): when it loads, its scene is built (skins, morphs and modular skins with
// the rest), hung below the device's scene manager with a camera looking at it, updated once and
// drawn once. Nothing may read outside what the file holds, loop without end or recurse without
// end through controllers that deform one another, whatever the records say.
#include <boost/intrusive_ptr.hpp>

#include <cstdint>

#include "talvek/collada/CColladaDatabase.h"
#include "talvek/collada/CRootSceneNode.h"
#include "talvek/scene/CCameraSceneNode.h"
#include "talvek/scene/CSceneManager.h"

#include "DocumentFuzzSupport.h"

namespace {

using namespace talvek;

void build(const collada::CColladaDatabase& database)
{
    testsupport::CQuietNullDevice& device = fuzzsupport::documentDevice();
    scene::CSceneManager& manager = *device.getSceneManager();
    const boost::intrusive_ptr<collada::CRootSceneNode> root(
        database.constructScene(device.getVideoDriver(), true), false);
    fuzzsupport::check(root != nullptr);
    const boost::intrusive_ptr<scene::CCameraSceneNode> camera(
        new scene::CCameraSceneNode(-1, {0, 1, -5}, {0, 1, 0}, false), false);
    manager.getRootSceneNode()->addChild(root.get());
    manager.getRootSceneNode()->addChild(camera.get());
    manager.setActiveCamera(camera.get());
    manager.update(16, false);
    manager.drawAll();
    manager.setActiveCamera(nullptr);
    camera->remove();
    root->remove();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    fuzzsupport::forEachLoadedDocument(data, size, build);
    return 0;
}

// The engine makes its mesh buffers with its hinted operator new and frees them with a plain
// delete; the fuzz program keeps the sanitizer's own operators, which would report the pair.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options()
{
    return "alloc_dealloc_mismatch=0";
}
