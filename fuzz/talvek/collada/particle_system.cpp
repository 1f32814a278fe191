// A .bdae document from any bytes, loaded by a null-driver device's resource-file manager: when it
// loads, every emitter of its library becomes a particle-system node on its own, and its scene is
// built with its animator (so emitters get their instances' materials, tracks and forces). Each
// system then runs 100 updates, a step back in time among them, and its render data of frame 0 is
// built after every tenth. Nothing may read outside what the file holds, loop without end, or
// describe more vertices or indices than its buffers hold.
#include <boost/intrusive_ptr.hpp>

#include <cstdint>
#include <vector>

#include "talvek/collada/CColladaDatabase.h"
#include "talvek/collada/CParticleSystemSceneNode.h"
#include "talvek/collada/CRootSceneNode.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/video/IBuffer.h"

#include "DocumentFuzzSupport.h"

namespace {

using namespace talvek;

constexpr int kUpdates = 100;

// The render data's counts stay within its buffers.
void checkRenderData(collada::CParticleSystemSceneNode& node)
{
    scene::CMeshBuffer* data = node.getParticleSystem()->getRenderData(0);
    if (!data)
        return;
    const video::CVertexStreams* streams = data->getVertexStreams().get();
    if (streams && streams->getVertexCount() > 0) {
        for (const video::SVertexStream& stream : *streams) {
            if (!stream.Buffer)
                continue;
            fuzzsupport::check(stream.holds(0, streams->getVertexCount(), stream.getValueBytes()));
        }
    }
    const video::CPrimitiveStream& primitives = data->getPrimitiveStream();
    if (primitives.IndexCount > 0 && primitives.IndexBuffer)
        fuzzsupport::check(std::uint64_t{primitives.Offset} + 2ull * primitives.IndexCount <=
                           primitives.IndexBuffer->getSize());
}

void run(collada::CParticleSystemSceneNode& node, scene::ISceneNode& animated)
{
    if (!node.getParticleSystem())
        return;
    for (int i = 0; i < kUpdates; ++i) {
        // 33 ms frames, with a restart from an earlier time half way.
        const unsigned timeMs = static_cast<unsigned>(i < kUpdates / 2 ? i * 33 : (i - 40) * 33);
        animated.onAnimate(timeMs);
        if (i % 10 == 9)
            checkRenderData(node);
    }
    node.getBoundingBox();
    node.getTransformedBoundingBox();
}

void build(const collada::CColladaDatabase& database)
{
    video::IVideoDriver* driver = fuzzsupport::documentDevice().getVideoDriver();
    const boost::intrusive_ptr<collada::CRootSceneNode> holder(
        database.factory().createScene(database), false);
    const collada::SCollada* document = database.getRoot();
    for (std::uint32_t i = 0; document && i < document->Emitters.size() && i < 4; ++i) {
        const boost::intrusive_ptr<scene::ISceneNode> made(
            database.constructEmitter(database.getEmitter(static_cast<int>(i)), driver, nullptr,
                                      holder.get()),
            false);
        fuzzsupport::check(made && made->getType() == collada::ESNT_COLLADA_PARTICLE_SYSTEM);
        auto& node = static_cast<collada::CParticleSystemSceneNode&>(*made);
        node.init();
        run(node, node);
    }
    const boost::intrusive_ptr<collada::CRootSceneNode> root(database.constructScene(driver, true),
                                                             false);
    fuzzsupport::check(root != nullptr);
    // A copy: the list belongs to the root.
    const std::vector<collada::CParticleSystemSceneNode*> systems = root->getParticleSystems();
    for (std::size_t i = 0; i < systems.size() && i < 4; ++i)
        run(*systems[i], *root);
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
