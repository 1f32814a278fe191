// A material renderer and a material read from attribute XML of any bytes: the read always ends,
// the base technique stays a technique of the renderer, every pass block keeps the top bits of
// its second packed word clear, and both write out again.
#include <cstdint>
#include <cstdlib>

#include "talvek/io/CAttributes.h"
#include "talvek/io/CXMLAttributesReader.h"
#include "talvek/io/CXMLReaderImpl.h"
#include "talvek/video/CMaterial.h"

#include "BytesSource.h"
#include "MaterialFuzzSupport.h"

namespace {

using namespace fuzzsupport;

struct SWorld : SMaterialWorld {
    SWorld()
    {
        renderer = driver->getMaterialRendererManager()->getRenderer(
            build("effect", {"Base", "Second", "Third"}));
        if (!renderer)
            std::abort();
    }
    boost::intrusive_ptr<CMaterialRenderer> renderer;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static SWorld* world = new SWorld;
    if (size > (1u << 16))
        return 0;
    io::CAttributes* set = new io::CAttributes;
    {
        CBytesSource source(data, size);
        auto* xml = new io::CXMLReaderImpl<char16_t, IReferenceCounted>(source);
        io::CXMLAttributesReader reader(xml, false);
        xml->drop();
        reader.read(set);
    }
    CMaterialRenderer& renderer = *world->renderer;
    renderer.deserializeAttributes(set);
    const boost::intrusive_ptr<CMaterial> material = CMaterial::allocate(world->renderer);
    set->push("Material");
    material->deserializeAttributes(set);
    set->pop();
    if (material->getBaseTechnique() >= renderer.getTechniqueCount())
        std::abort();
    for (std::uint8_t t = 0; t < renderer.getTechniqueCount(); ++t)
        for (std::uint8_t p = 0; p < renderer.getTechnique(t).PassCount; ++p)
            if (renderer.getRenderPass(t, p).RenderState.getPackedWord(1) >> 28 != 0)
                std::abort();
    material->getHashCode();

    io::CAttributes* written = new io::CAttributes;
    renderer.serializeAttributes(written);
    written->push("Material");
    material->serializeAttributes(written);
    written->pop();
    written->drop();
    set->drop();
    return 0;
}
