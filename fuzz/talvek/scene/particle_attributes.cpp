// A scene particle node restored from attribute XML of any bytes, then stepped 50 times (the last
// steps with the clock running backwards): the read always ends, the node never keeps more
// particles than its cap, and it saves and clones again.
#include <cstdint>
#include <cstdlib>

#include "BytesSource.h"
#include "talvek/InitSteps.h"
#include "talvek/io/CAttributes.h"
#include "talvek/io/CXMLAttributesReader.h"
#include "talvek/io/CXMLReaderImpl.h"
#include "talvek/scene/CParticleSystemSceneNode.h"

namespace {

using namespace talvek;

constexpr int STEPS = 50;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool running = talvek::init();
    if (!running)
        std::abort();
    if (size > (1u << 16))
        return 0;
    io::CAttributes* set = new io::CAttributes;
    {
        fuzzsupport::CBytesSource source(data, size);
        auto* xml = new io::CXMLReaderImpl<char16_t, IReferenceCounted>(source);
        io::CXMLAttributesReader reader(xml, false);
        xml->drop();
        reader.read(set);
    }
    auto* node = new scene::CParticleSystemSceneNode(false, -1, core::vector3d<float>(0, 0, 0),
                                                     core::vector3d<float>(0, 0, 0),
                                                     core::vector3d<float>(1, 1, 1));
    node->deserializeAttributes(set, nullptr);
    std::uint32_t now = 1000;
    for (int i = 0; i < STEPS; ++i) {
        // Mostly frames, now and then a long pause; then back in time.
        now = i < STEPS - 5 ? now + 16 + 4000 * (i % 9 == 8) : now - 3000;
        node->step(now);
        if (node->getNumberOfParticles() > scene::CParticleSystemSceneNode::MAX_PARTICLES)
            std::abort();
    }
    io::CAttributes* written = new io::CAttributes;
    node->serializeAttributes(written, nullptr);
    scene::ISceneNode* copy = node->clone();
    if (!copy || copy->getType() != scene::ESNT_PARTICLE_SYSTEM)
        std::abort();
    copy->drop();
    written->drop();
    node->drop();
    set->drop();
    return 0;
}

// Engine objects are made with the hinted operator new (the game's allocation hooks) and go with
// a plain delete; the fuzz program keeps the sanitizer's own operators, which would report the
// pair.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options()
{
    return "alloc_dealloc_mismatch=0";
}
