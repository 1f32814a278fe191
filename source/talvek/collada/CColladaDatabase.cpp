#include "talvek/collada/CColladaDatabase.h"

#include "talvek/collada/CResFileManager.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/IVideoDriver.h"

namespace talvek {
namespace collada {

CColladaFactory CColladaDatabase::DefaultFactory;

boost::intrusive_ptr<video::CMaterialRenderer>
CColladaFactory::createEffect(video::IVideoDriver*, const CColladaDatabase&, const SEffect&,
                              scene::ISceneNode*)
{
    return nullptr;
}

CColladaDatabase::CColladaDatabase(const char* fileName, CColladaFactory* factory)
    : m_factory(factory ? factory : &DefaultFactory)
{
    if (CResFileManager::Inst)
        m_file = CResFileManager::Inst->get(fileName);
}

CColladaDatabase::CColladaDatabase(const boost::intrusive_ptr<CResFile>& file)
    : m_file(file), m_factory(&DefaultFactory)
{
}

const SEffect* CColladaDatabase::getEffect(const char* id) const
{
    return m_file ? m_file->findEffect(id) : nullptr;
}

boost::intrusive_ptr<video::CMaterialRenderer>
CColladaDatabase::constructEffect(video::IVideoDriver* driver, const char* effectName,
                                  scene::ISceneNode* root) const
{
    const SEffect* effect = getEffect(effectName);
    if (!effect || !driver)
        return nullptr;
    video::CMaterialRendererManager* renderers = driver->getMaterialRendererManager();
    const std::uint16_t existing = renderers->getRendererId(effectName);
    if (existing != video::CMaterialRendererManager::INVALID_ID)
        return renderers->getRenderer(existing);
    return m_factory->createEffect(driver, *this, *effect, root);
}

}  // namespace collada
}  // namespace talvek
