#include "talvek/scene/CSceneManager.h"

#include "talvek/video/IVideoDriver.h"

namespace talvek {
namespace scene {

CSceneManager::CSceneManager(video::IVideoDriver* driver,
                             const boost::intrusive_ptr<io::IFileSystem>& fileSystem,
                             gui::ICursorControl* cursorControl, IMeshCache*, gui::IGUIEnvironment*)
    : m_driver(driver), m_fileSystem(fileSystem), m_cursorControl(cursorControl)
{
}

bool CSceneManager::postEventFromUser(const SEvent&)
{
    return false;
}

void CSceneManager::renderLists(video::IVideoDriver* driver)
{
    if (driver)
        driver->deleteAllDynamicLights();
}

}  // namespace scene
}  // namespace talvek
