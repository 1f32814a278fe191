// Global material parameters and a render-pass block read from attribute XML of any bytes: the
// read always ends, registers only definitions of known types with sane sizes, and what it built
// writes out and reads back into a fresh manager with the same definitions; the pass block keeps
// the top bits of its second packed word clear.
#include <cstdint>
#include <cstdlib>

#include "talvek/IReferenceCounted.h"
#include "talvek/InitSteps.h"
#include "talvek/io/CAttributes.h"
#include "talvek/io/CXMLAttributesReader.h"
#include "talvek/io/CXMLReaderImpl.h"
#include "talvek/io/SAttributeReadWriteOptions.h"
#include "talvek/video/CGlobalMaterialParameterManager.h"
#include "talvek/video/SRenderPass.h"

#include "BytesSource.h"

namespace {

using fuzzsupport::CBytesSource;
using talvek::io::CAttributes;
using talvek::video::CGlobalMaterialParameterManager;

void check(const CGlobalMaterialParameterManager& manager)
{
    using Inspection = talvek::video::detail::SShaderParameterTypeInspection;
    unsigned long long end = 0;
    for (auto it = manager.idBegin(); it != manager.idEnd(); ++it) {
        const talvek::video::SShaderParameterDef* def = manager.getParameterDef(it->second.Id);
        if (!def || def->Type >= talvek::video::ESPT_COUNT ||
            def->ValueType >= talvek::video::ESPVT_COUNT || def->ArraySize == 0 ||
            def->ArraySize > 65535)
            std::abort();
        const unsigned long long last =
            def->Index + 1ull * Inspection::ValueTypeSize[def->ValueType] * def->ArraySize;
        end = last > end ? last : end;
    }
    if (end > manager.getParameterDataSize() ||
        manager.getParameterDataSize() > manager.getParameterBlockCapacity())
        std::abort();
}

}  // namespace

// The collection frees the names it copied from the engine's hinted operator new[] with a plain
// delete[]. Inside libmirethalon both end in the game's hooks; this program keeps the sanitizer's
// own operators, which would report the pair.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options()
{
    return "alloc_dealloc_mismatch=0";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool running = talvek::init();
    if (!running || size > (1u << 16))
        return 0;
    CAttributes* set = new CAttributes;
    {
        CBytesSource source(data, size);
        auto* xml = new talvek::io::CXMLReaderImpl<char16_t, talvek::IReferenceCounted>(source);
        talvek::io::CXMLAttributesReader reader(xml, false);
        xml->drop();
        reader.read(set);
    }

    CAttributes* written = new CAttributes;
    {
        CGlobalMaterialParameterManager manager(nullptr);
        manager.deserializeAttributes(set);
        check(manager);
        talvek::io::SAttributeReadWriteOptions extended;
        extended.flags = talvek::io::SAttributeReadWriteOptions::EXTENDED;
        manager.deserializeAttributes(set, &extended);
        manager.pack();
        manager.serializeAttributes(written);

        CGlobalMaterialParameterManager again(nullptr);
        again.deserializeAttributes(written);
        check(again);
        if (again.size() != manager.size())
            std::abort();
        manager.clearParameters();
    }

    talvek::video::SRenderPass pass;
    pass.deserializeAttributes(set);
    pass.RenderState.deserializeAttributes(set);
    if (pass.RenderState.getPackedWord(1) >> 28 != 0)
        std::abort();

    written->drop();
    set->drop();
    return 0;
}
