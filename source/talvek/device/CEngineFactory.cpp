/*
 * Keeps the registered factory and the default makers; IDevice asks getInstance() for its file
 * system and scene manager.
 */
#include "talvek/device/CEngineFactory.h"

#include "talvek/TalvekAlloc.h"
#include "talvek/scene/CSceneManager.h"

namespace talvek {

// Constant-initialised before any constructor runs, so a factory built during static
// initialisation elsewhere is not overwritten.
CEngineFactory* CEngineFactory::s_instance = nullptr;

CEngineFactory::CEngineFactory()
{
    s_instance = this;
}

boost::intrusive_ptr<io::IFileSystem> CEngineFactory::createFileSystem()
{
    return io::createFileSystem();
}

scene::CSceneManager* CEngineFactory::createSceneManager(
    video::IVideoDriver* driver, const boost::intrusive_ptr<io::IFileSystem>& fileSystem,
    gui::ICursorControl* cursorControl, gui::IGUIEnvironment* guiEnvironment)
{
    return new (memory::EMH_DEFAULT)
        scene::CSceneManager(driver, fileSystem, cursorControl, nullptr, guiEnvironment);
}

gui::IGUIEnvironment*
CEngineFactory::createGUIEnvironment(const boost::intrusive_ptr<io::IFileSystem>&,
                                     video::IVideoDriver*, IOSOperator*)
{
    return nullptr;
}

CEngineFactory* CEngineFactory::getInstance()
{
    if (s_instance)
        return s_instance;
    // Built on the first call that finds no factory. Its constructor registers it, so later calls
    // return above.
    static CEngineFactory defaultFactory;
    return &defaultFactory;
}

}  // namespace talvek
