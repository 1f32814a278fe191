// A .bdae document from any bytes, loaded by a null-driver device's resource-file manager: when it
// loads, every library is walked through the database's lookups, every animation's keys are
// searched with and without hints at times around its length, and every geometry becomes a mesh
// (its buffers made by the null driver). Nothing may read outside what the file holds.
#include <cstdint>

#include "talvek/collada/CColladaDatabase.h"
#include "talvek/collada/CMesh.h"
#include "talvek/scene/CMeshBuffer.h"

#include "DocumentFuzzSupport.h"

namespace {

using namespace talvek;

void searchKeys(const collada::SAnimation& animation)
{
    const int length = animation.getLength(0);
    int hint = 0;
    for (int time : {-5, 0, 1, length / 3, length / 2, length - 1, length, length + 7}) {
        for (int sampler = 0; sampler < 3; ++sampler) {
            int key = -1;
            float t = -1;
            if (animation.findKeyFrameNo(sampler, time, key, t))
                fuzzsupport::check(t >= 0 && t <= 1);
            animation.findKeyFrameNo(sampler, time, key);
            key = -1;
            animation.findKeyFrameNo(sampler, time, key, t, hint);
            hint = key;
        }
    }
}

void walk(const collada::CColladaDatabase& database)
{
    const collada::SCollada* root = database.getRoot();
    database.getVersion();
    for (const collada::SAnimation& animation : root->Animations) {
        searchKeys(animation);
        database.getBlendableAnimation(&animation);
        void* value = nullptr;
        database.getDefaultValue(&animation, &value);
    }
    for (const collada::SImage& image : root->Images)
        if (const collada::SImageIFL* list = image.List.get())
            for (std::uint32_t frame = 0; frame < list->getFrameCount() && frame < 64; ++frame)
                list->getFrameFileName(frame);
    for (const collada::SMaterial& material : root->Materials) {
        unsigned kinds = 0xFF;
        database.find(material.Id.c_str(), kinds);
        database.getMaterialEffect(material);
    }
    const collada::SBufferConfig config;
    for (const collada::SGeometry& geometry : root->Geometries) {
        const boost::intrusive_ptr<collada::CMesh> mesh(new collada::CMesh(
            database, fuzzsupport::documentDevice().getVideoDriver(), geometry, config, config));
        for (unsigned i = 0; i < mesh->getMeshBufferCount(); ++i)
            if (const auto buffer = mesh->getMeshBuffer(i))
                fuzzsupport::check(buffer->getVertexStreams() != nullptr);
        database.getGeometry(geometry.Id.c_str());
    }
    for (const collada::SVisualScene& scene : root->VisualScenes)
        for (const collada::SNode& node : scene.Nodes)
            database.getNode(node.Id.c_str());
    for (int index : {-1, 0, 1, 1 << 30})
        database.getController(index);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    fuzzsupport::forEachLoadedDocument(data, size, walk);
    return 0;
}

// The engine makes its mesh buffers with its hinted operator new and frees them with a plain
// delete; the fuzz program keeps the sanitizer's own operators, which would report the pair.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options()
{
    return "alloc_dealloc_mismatch=0";
}
