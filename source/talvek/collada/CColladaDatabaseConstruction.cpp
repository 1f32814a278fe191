// The construction operations of CColladaDatabase: runtime objects from the records, each made by
// the handle's factory.
#include "talvek/collada/CColladaDatabase.h"

#include "talvek/IDevice.h"
#include "talvek/collada/CImage.h"
#include "talvek/collada/CResFileManager.h"
#include "talvek/io/IFileSystem.h"
#include "talvek/video/CMaterial.h"
#include "talvek/video/CMaterialRenderer.h"
#include "talvek/video/CMaterialRendererManager.h"
#include "talvek/video/IVideoDriver.h"

namespace talvek {
namespace collada {

boost::intrusive_ptr<video::CMaterialRenderer>
CColladaDatabase::constructEffect(video::IVideoDriver* driver, const SEffect* effect,
                                  CRootSceneNode* root) const
{
    return factory().createMaterialRenderer(*this, driver, effect, root);
}

boost::intrusive_ptr<video::CMaterialRenderer>
CColladaDatabase::constructEffect(video::IVideoDriver* driver, const char* effectName,
                                  CRootSceneNode* root) const
{
    const SEffect* effect = getEffect(effectName);
    if (!effect || !driver)
        return nullptr;
    video::CMaterialRendererManager* renderers = driver->getMaterialRendererManager();
    const std::uint16_t existing = renderers->getRendererId(effectName);
    if (existing != video::CMaterialRendererManager::INVALID_ID)
        return renderers->getRenderer(existing);
    return constructEffect(driver, effect, root);
}

boost::intrusive_ptr<video::CMaterial>
CColladaDatabase::constructMaterial(video::IVideoDriver* driver, const SMaterial* material,
                                    CRootSceneNode* root) const
{
    if (!material)
        return nullptr;
    IDevice* device = CResFileManager::Inst ? CResFileManager::Inst->getDevice() : nullptr;
    io::IFileSystem* files = device ? device->getFileSystem().get() : nullptr;
    if (!files || !m_file)
        return factory().createMaterial(*this, driver, material, root);
    const core::stringc saved = files->getWorkingDirectory();
    files->changeWorkingDirectoryTo(files->getFileDir(m_file->getName()).c_str());
    boost::intrusive_ptr<video::CMaterial> made =
        factory().createMaterial(*this, driver, material, root);
    files->changeWorkingDirectoryTo(saved.c_str());
    return made;
}

boost::intrusive_ptr<CImage> CColladaDatabase::constructImage(const SImage* image,
                                                              CRootSceneNode*) const
{
    return image ? boost::intrusive_ptr<CImage>(new CImage(*this, *image), false) : nullptr;
}

}  // namespace collada
}  // namespace talvek
