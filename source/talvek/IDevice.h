// The root object of the engine: it runs the engine's init steps and owns the services the rest
// of the system uses (resource-file manager, video driver, 2D driver, scene manager, timer, cursor
// control, logger, file system). The platform-independent state lives here; CAndroidDevice is the
// only device class. Reference counted (one reference for the creator of createDevice).
// Renderer thread only.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "talvek/IReferenceCounted.h"
#include "talvek/SCreationParameters.h"
#include "talvek/io/IFileSystem.h"
#include "talvek/video/CVideoModeList.h"
#include "talvek/video/E_COLOR_FORMAT.h"

namespace talvek {

class IEventReceiver;
class ILogger;
class ITimer;
struct SEvent;

namespace collada {
class CResFileManager;
}
namespace gui {
class ICursorControl;
class IGUIEnvironment;
}  // namespace gui
namespace scene {
class CSceneManager;
}
namespace video {
class C2DDriver;
class IVideoDriver;
}  // namespace video

class IDevice : public IReferenceCounted {
public:
    // Releases the services, scene managers before the video driver (scene objects call back
    // into the driver when they die), then the engine's exit steps, the logger and last the file
    // system.
    ~IDevice() override;
    IDevice(const IDevice&) = delete;
    IDevice& operator=(const IDevice&) = delete;

    virtual void reinitDriver() {}
    virtual void yield() = 0;
    virtual void sleep(unsigned ms, bool pauseTimer) = 0;
    virtual video::CVideoModeList& getVideoModeList() { return m_videoModeList; }
    virtual void setWindowCaption(const char16_t* caption) = 0;
    virtual bool isWindowActive() const = 0;
    virtual bool isWindowFocused() const = 0;
    virtual bool isWindowMinimized() const = 0;
    virtual bool isFullscreen() const { return m_parameters.fullscreen; }
    virtual video::E_COLOR_FORMAT getColorFormat() const { return video::ECF_R5G6B5; }
    virtual void closeDevice() = 0;
    virtual void setResizeAble(bool resizable) = 0;
    virtual void setScreenCapture(bool) {}
    virtual bool runImpl() = 0;

    bool run() { return runImpl(); }
    // The receiver, then a GUI environment, then the input-receiving scene manager (or else the
    // device's own); true when one of them used the event.
    bool postEventFromUser(const SEvent& event);
    // Not owned; the logger passes its log events to it as well.
    void setEventReceiver(IEventReceiver* receiver);
    IEventReceiver* getEventReceiver() const { return m_receiver; }
    // Grabs the new one (null allowed) and drops the previous one.
    void setInputReceivingSceneManager(scene::CSceneManager* sceneManager);
    // True for the library version; any other only logs a warning.
    bool checkVersion(const char* version);

    collada::CResFileManager* getResFileManager() const { return m_resFileManager; }
    video::IVideoDriver* getVideoDriver() const { return m_videoDriver; }
    video::C2DDriver* get2DDriver() const { return m_2dDriver; }
    gui::IGUIEnvironment* getGUIEnvironment() const { return m_guiEnvironment; }
    scene::CSceneManager* getSceneManager() const { return m_sceneManager; }
    ITimer* getTimer() const { return m_timer; }
    gui::ICursorControl* getCursorControl() const { return m_cursorControl; }
    ILogger* getLogger() const { return m_logger; }
    const boost::intrusive_ptr<io::IFileSystem>& getFileSystem() const { return m_fileSystem; }
    scene::CSceneManager* getInputReceivingSceneManager() const
    {
        return m_inputReceivingSceneManager;
    }
    const SCreationParameters& getCreationParameters() const { return m_parameters; }

protected:
    // The engine's init steps, the resource-file manager, the timer, the logger (an installed one
    // is shared), the file system of the engine factory, the banner and the version check.
    explicit IDevice(const SCreationParameters& parameters);

    // The 2D driver and the scene manager, once a video driver exists.
    void createGUIAndScene();

    collada::CResFileManager* m_resFileManager = nullptr;
    video::IVideoDriver* m_videoDriver = nullptr;
    video::C2DDriver* m_2dDriver = nullptr;
    gui::IGUIEnvironment* m_guiEnvironment = nullptr;
    scene::CSceneManager* m_sceneManager = nullptr;
    ITimer* m_timer = nullptr;
    gui::ICursorControl* m_cursorControl = nullptr;
    IEventReceiver* m_receiver;
    ILogger* m_logger = nullptr;
    IReferenceCounted* m_unfilled = nullptr;
    boost::intrusive_ptr<io::IFileSystem> m_fileSystem;
    scene::CSceneManager* m_inputReceivingSceneManager = nullptr;
    video::CVideoModeList m_videoModeList;
    SCreationParameters m_parameters;
};

// A device (one reference for the caller), or null when no video driver could be made for a
// driver type other than EDT_NULL.
IDevice* createDevice(video::E_DRIVER_TYPE driverType, const core::dimension2d<int>& windowSize,
                      unsigned bits, bool fullscreen, bool stencilBuffer, bool vsync,
                      IEventReceiver* receiver);
IDevice* createDeviceEx(const SCreationParameters& parameters);

}  // namespace talvek
