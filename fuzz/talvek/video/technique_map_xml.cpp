// Technique maps read from any bytes: the load always ends, and whatever it stored maps every
// technique of every laid-out renderer to a technique that renderer has, for every group.
#include <cstdint>
#include <cstdlib>

#include "talvek/collada/CColladaDatabase.h"
#include "talvek/collada/CResFileManager.h"
#include "talvek/io/IReadFile.h"
#include "testsupport/talvek/KitDocuments.h"

#include "MaterialFuzzSupport.h"

namespace {

using namespace fuzzsupport;

// Builds what "url" asks for, so that the effect-file path runs too.
class CFactory : public collada::CColladaFactory {
public:
    // Keeps only a reference, so it can be handed a world that is still under construction.
    explicit CFactory(SMaterialWorld& world) : m_world(world) {}
    boost::intrusive_ptr<CMaterialRenderer>
    createMaterialRenderer(const collada::CColladaDatabase&, IVideoDriver*,
                           const collada::SEffect* effect, collada::CRootSceneNode*) override
    {
        // The effect's id becomes the name of a new two-technique renderer, which is then looked
        // up by the value build returns.
        return m_world.driver->getMaterialRendererManager()->getRenderer(
            m_world.build(effect->Id.c_str(), {"a", "b"}));
    }

private:
    SMaterialWorld& m_world;
};

struct SWorld : SMaterialWorld {
    SWorld() : files(nullptr), factory(*this)
    {
        // The renderers have three, two and one techniques, so the bound that check tests differs
        // from one to the next.
        build("R", {"a", "b", "c"});
        build("S", {"a", "x"});
        build("*", {"t"});
        // "R" also names a renderer built above, while "E" does not.
        testsupport::loadDocument(files, "fx.bdae", testsupport::effectsDocument({"E", "R"}));
    }
    collada::CResFileManager files;
    CFactory factory;
};

// Walks every map, group and renderer and aborts on the first missing name or technique index out
// of range.
void check(const CMaterialRendererManager& manager)
{
    for (std::uint32_t map = 0; map < manager.getTechniqueMapCount(); ++map) {
        if (!manager.getMapName(map))
            std::abort();
        const unsigned char* const* row = manager.getTechniqueMapRow(map);
        for (std::uint32_t group = 0; group < manager.getTechniqueGroupCount(); ++group) {
            if (!manager.getGroupName(group))
                std::abort();
            // A null entry means the map holds nothing for this group, so there is nothing to
            // index.
            if (!row[group])
                continue;
            const auto& renderers = manager.getRenderers();
            for (auto it = renderers.idBegin(); it != renderers.idEnd(); ++it) {
                // The renderer's techniques take consecutive places in the row from this offset.
                // With offset 3 and two techniques, entries 3 and 4 are read, and each must be
                // below 2. A negative offset means the renderer has no place in the row.
                const std::int32_t offset = it->second.Properties.TechniqueMapOffset;
                const CMaterialRenderer& renderer = *renderers.get(it->second.Id);
                if (offset < 0)
                    continue;
                for (std::uint8_t t = 0; t < renderer.getTechniqueCount(); ++t)
                    if (row[group][offset + t] >= renderer.getTechniqueCount())
                        std::abort();
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Built once and kept, so maps and renderers from earlier inputs are still there and are
    // checked again.
    static SWorld* world = new SWorld;
    if (size > (1u << 16))
        return 0;
    // The false leaves the bytes with the caller, so drop does not free the fuzzer's buffer.
    io::IReadFile* file = io::createMemoryReadFile(const_cast<uint8_t*>(data),
                                                   static_cast<long>(size), "maps.xml", false);
    CMaterialRendererManager& manager = *world->driver->getMaterialRendererManager();
    manager.loadMaterialTechniqueMaps(file, &world->factory);
    file->drop();
    check(manager);
    return 0;
}
