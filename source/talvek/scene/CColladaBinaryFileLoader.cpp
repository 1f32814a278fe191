#include "talvek/scene/CColladaBinaryFileLoader.h"

#include <cstring>

#include "talvek/collada/CColladaDatabase.h"
#include "talvek/collada/CRootSceneNode.h"
#include "talvek/scene/CSceneManager.h"

namespace talvek {
namespace scene {

bool CColladaBinaryFileLoader::isALoadableFileExtension(const char* fileName) const
{
    return fileName && std::strstr(fileName, ".bdae");
}

boost::intrusive_ptr<IAnimatedMesh> CColladaBinaryFileLoader::createMesh(io::IReadFile* file)
{
    // The handle holds the resource file while the scene is built; the scene keeps its own.
    const collada::CColladaDatabase database(file, &collada::CColladaDatabase::DefaultFactory);
    if (!database.hasData())
        return nullptr;
    const boost::intrusive_ptr<collada::CRootSceneNode> scene(
        database.constructScene(m_manager->getRenderDriver(), true), false);
    if (scene)
        m_manager->getRootSceneNode()->addChild(scene.get());
    return nullptr;
}

boost::intrusive_ptr<ISceneNode> CColladaBinaryFileLoader::createScene(io::IReadFile*)
{
    return nullptr;
}

}  // namespace scene
}  // namespace talvek
