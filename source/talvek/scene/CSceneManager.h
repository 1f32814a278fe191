// The scene manager as far as the device and the drivers meet it: it is made by the engine
// factory with the driver, the file system and the cursor control, is offered the input events
// the device's receiver does not take, and clears the driver's dynamic lights at the start of
// every frame's render lists. The scene graph itself is not here. Reference counted (one
// reference for the creator); the device owns it. Renderer thread only.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "talvek/IReferenceCounted.h"
#include "talvek/io/IFileSystem.h"

namespace talvek {

struct SEvent;

namespace gui {
class ICursorControl;
class IGUIEnvironment;
}  // namespace gui

namespace video {
class IVideoDriver;
}

namespace scene {

class IMeshCache;

class CSceneManager : public IReferenceCounted {
public:
    // None of the pointers is owned except the file system, which is held.
    CSceneManager(video::IVideoDriver* driver,
                  const boost::intrusive_ptr<io::IFileSystem>& fileSystem,
                  gui::ICursorControl* cursorControl, IMeshCache* meshCache,
                  gui::IGUIEnvironment* guiEnvironment);

    // A scene without camera takes no event.
    virtual bool postEventFromUser(const SEvent& event);
    // Only the frame's lights reach the dynamic-light parameters: they are cleared first.
    virtual void renderLists(video::IVideoDriver* driver);

    video::IVideoDriver* getVideoDriver() const { return m_driver; }
    const boost::intrusive_ptr<io::IFileSystem>& getFileSystem() const { return m_fileSystem; }
    gui::ICursorControl* getCursorControl() const { return m_cursorControl; }

private:
    video::IVideoDriver* m_driver;
    boost::intrusive_ptr<io::IFileSystem> m_fileSystem;
    gui::ICursorControl* m_cursorControl;
};

}  // namespace scene
}  // namespace talvek
