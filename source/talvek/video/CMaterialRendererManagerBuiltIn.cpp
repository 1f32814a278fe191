// The built-in material types of CMaterialRendererManager: renderers built from the effects of
// the default effects file, one per named type, and fresh materials of them.
#include "talvek/video/CMaterialRendererManager.h"

#include "talvek/collada/CColladaDatabase.h"
#include "talvek/os/Printer.h"
#include "talvek/video/EMaterialType.h"

namespace talvek {
namespace video {

namespace {

constexpr const char* DefaultEffectsFile = "./DefaultEffects.bdae";

}  // namespace

std::uint16_t CMaterialRendererManager::createMaterialRenderer(unsigned type)
{
    if (type >= EMT_COUNT) {
        os::logFailure("CMaterialRendererManager::createMaterialRenderer",
                       "built-in material type %u out of range", type);
        return INVALID_ID;
    }
    std::uint16_t* const ids = m_renderers.BuiltInIds;
    if (ids[type] != INVALID_ID || type == EMT_TODO)
        return ids[type];
    const collada::CColladaDatabase effects(DefaultEffectsFile,
                                            &collada::CColladaDatabase::DefaultFactory);
    for (unsigned v = 0; v < EMT_COUNT; ++v) {
        if (ids[v] != INVALID_ID || v == EMT_TODO)
            continue;
        const boost::intrusive_ptr<CMaterialRenderer> renderer =
            effects.constructEffect(m_driver, builtInMaterialTypeNames[v]);
        // Only a renderer the manager holds can be found again by its id.
        if (!renderer || m_renderers.get(renderer->getID()) != renderer)
            continue;
        ids[v] = renderer->getID();
        m_renderers.getProperties(ids[v]).BuiltInType = static_cast<std::uint16_t>(v);
    }
    return ids[type];
}

boost::intrusive_ptr<CMaterial> CMaterialRendererManager::createMaterialInstance(unsigned type)
{
    const std::uint16_t id = createMaterialRenderer(type);
    return id != INVALID_ID ? CMaterial::allocate(m_renderers.get(id)) : nullptr;
}

}  // namespace video
}  // namespace talvek
