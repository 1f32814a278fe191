// A .bdae document from any bytes, loaded by a null-driver device's resource-file manager: when it
// loads, its first emitters become particle-system nodes on their own, and its scene is built with
// its animator (so emitters get their instances' materials, tracks and forces). The systems then
// run 100 updates, a step back in time among them, and their render data of frame 0 is built
// after every tenth. Nothing may read outside what the file holds, loop without end, or describe
// more vertices or indices than its buffers hold.
//
// Full systems are legitimately slow: 16,384 particles sampling five texture-transform channels
// cost seconds a step under the sanitizers, and one scene may hold thousands of systems. So the
// target holds each system to kMaxParticles (the engine's own limits have their tests), steps a
// scene only when it holds at most kMaxSystems systems, and stops a run once its systems have
// taken kParticleStepBudget particle steps: a slow input then means a fault.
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
constexpr int kMaxParticles = 512;
constexpr std::size_t kMaxSystems = 4;
constexpr std::uint64_t kParticleStepBudget = 4000;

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

// Restarts the system under the target's particle limit, keeping a lower one of the record's.
void limit(collada::CParticleSystemSceneNode& node)
{
    collada::CParticleSystemSceneNode::ParticleSystem* system = node.getParticleSystem();
    const auto* limit = static_cast<const int*>(system->getParameter("MaxParticles"));
    if (!limit || *limit <= 0 || *limit > kMaxParticles)
        system->setParameter("MaxParticles", kMaxParticles);
    system->init();
}

// `animated` updates every system of `systems`.
void run(scene::ISceneNode& animated,
         const std::vector<collada::CParticleSystemSceneNode*>& systems)
{
    for (collada::CParticleSystemSceneNode* system : systems)
        limit(*system);
    std::uint64_t particleSteps = 0;
    for (int i = 0; i < kUpdates && particleSteps < kParticleStepBudget; ++i) {
        // 33 ms frames, with a restart from an earlier time half way.
        const unsigned timeMs = static_cast<unsigned>(i < kUpdates / 2 ? i * 33 : (i - 40) * 33);
        animated.onAnimate(timeMs);
        for (collada::CParticleSystemSceneNode* system : systems) {
            particleSteps += system->getParticleCount();
            if (i % 10 == 9)
                checkRenderData(*system);
        }
    }
    for (collada::CParticleSystemSceneNode* system : systems) {
        system->getBoundingBox();
        system->getTransformedBoundingBox();
    }
}

void build(const collada::CColladaDatabase& database)
{
    video::IVideoDriver* driver = fuzzsupport::documentDevice().getVideoDriver();
    const boost::intrusive_ptr<collada::CRootSceneNode> holder(
        database.factory().createScene(database), false);
    const collada::SCollada* document = database.getRoot();
    for (std::uint32_t i = 0; document && i < document->Emitters.size() && i < kMaxSystems; ++i) {
        const boost::intrusive_ptr<scene::ISceneNode> made(
            database.constructEmitter(database.getEmitter(static_cast<int>(i)), driver, nullptr,
                                      holder.get()),
            false);
        fuzzsupport::check(made && made->getType() == collada::ESNT_COLLADA_PARTICLE_SYSTEM);
        auto& node = static_cast<collada::CParticleSystemSceneNode&>(*made);
        node.init();
        if (node.getParticleSystem())
            run(node, {&node});
    }
    const boost::intrusive_ptr<collada::CRootSceneNode> root(database.constructScene(driver, true),
                                                             false);
    fuzzsupport::check(root != nullptr);
    // A copy: the list belongs to the root.
    const std::vector<collada::CParticleSystemSceneNode*> systems = root->getParticleSystems();
    if (systems.size() > kMaxSystems)
        return;
    for (collada::CParticleSystemSceneNode* system : systems)
        if (!system->getParticleSystem())
            return;
    run(*root, systems);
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
