// A .bdae document from any bytes, loaded by a null-driver device's resource-file manager (read
// and used in place): when it loads, its scene is built with the animator step, the first root
// nodes of its first visual scene on their own too, and every tree is walked. Nothing may read
// outside what the file holds, loop without end or overflow the stack, whatever its trees look
// like.
#include <cstdint>
#include <vector>

#include "talvek/collada/CColladaDatabase.h"
#include "talvek/collada/CRootSceneNode.h"

#include "DocumentFuzzSupport.h"

namespace {

using namespace talvek;

// Visits every node below the root without recursion, asking what the scene's users ask.
void walk(const scene::ISceneNode& root)
{
    std::vector<const scene::ISceneNode*> pending{&root};
    while (!pending.empty()) {
        const scene::ISceneNode* node = pending.back();
        pending.pop_back();
        node->getUID();
        node->getBoundingBox();
        for (unsigned i = 0; i < node->getMaterialCount() && i < 64; ++i)
            node->getMaterial(i);
        for (const scene::ISceneNode& child : node->getChildren()) {
            fuzzsupport::check(child.getParent() == node);
            pending.push_back(&child);
        }
    }
}

void build(const collada::CColladaDatabase& database)
{
    video::IVideoDriver* driver = fuzzsupport::documentDevice().getVideoDriver();
    collada::CRootSceneNode* root = database.constructScene(driver, true);
    fuzzsupport::check(root != nullptr);
    walk(*root);
    root->drop();
    const collada::SVisualScene* scene = database.getVisualScene(0);
    if (!scene)
        return;
    // A few: each construction may make as many nodes as the file's size allows.
    for (std::uint32_t i = 0; i < scene->Nodes.size() && i < 4; ++i) {
        const collada::SNode& node = *scene->Nodes[i];
        collada::CRootSceneNode* holder = database.constructNode(driver, &node);
        fuzzsupport::check(holder != nullptr);
        walk(*holder);
        holder->drop();
    }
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
