// Makes the objects a game may want to replace: the file system, the scene manager and a GUI
// environment. The last factory constructed is the registered one (a game constructs its
// subclass during static initialisation); without one a default factory answers. No reference
// counting; factories live for the process.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "talvek/io/IFileSystem.h"

namespace talvek {

class IOSOperator;

namespace gui {
class ICursorControl;
class IGUIEnvironment;
}  // namespace gui
namespace scene {
class CSceneManager;
}
namespace video {
class IVideoDriver;
}

class CEngineFactory {
public:
    // Becomes the registered factory.
    CEngineFactory();
    // Leaves the registration as it is.
    virtual ~CEngineFactory() = default;
    CEngineFactory(const CEngineFactory&) = delete;
    CEngineFactory& operator=(const CEngineFactory&) = delete;

    // The engine's file system; the pointer holds the only reference.
    virtual boost::intrusive_ptr<io::IFileSystem> createFileSystem();
    // One reference for the caller.
    virtual scene::CSceneManager*
    createSceneManager(video::IVideoDriver* driver,
                       const boost::intrusive_ptr<io::IFileSystem>& fileSystem,
                       gui::ICursorControl* cursorControl, gui::IGUIEnvironment* guiEnvironment);
    // None in this engine.
    virtual gui::IGUIEnvironment*
    createGUIEnvironment(const boost::intrusive_ptr<io::IFileSystem>& fileSystem,
                         video::IVideoDriver* driver, IOSOperator* osOperator);

    static CEngineFactory* getInstance();

private:
    static CEngineFactory* s_instance;
};

}  // namespace talvek
