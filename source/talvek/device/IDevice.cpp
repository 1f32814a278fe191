/*
 * Owns the objects a device works with, such as the timer, logger, file system, video driver and
 * scene manager, from construction to an ordered teardown. The constructor makes those that need
 * no driver; the derived class creates the driver and then calls createGUIAndScene() for the 2D
 * driver and the scene manager. A user event is offered to the receiver, the GUI environment and
 * one scene manager in turn until it is absorbed.
 */
#include "talvek/IDevice.h"

#include <cstring>

#include "talvek/CLogger.h"
#include "talvek/CTimer.h"
#include "talvek/IEventReceiver.h"
#include "talvek/InitSteps.h"
#include "talvek/TalvekAlloc.h"
#include "talvek/collada/CResFileManager.h"
#include "talvek/core/stringc.h"
#include "talvek/device/CEngineFactory.h"
#include "talvek/gui/ICursorControl.h"
#include "talvek/gui/IGUIEnvironment.h"
#include "talvek/os/Printer.h"
#include "talvek/os/Timer.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/video/C2DDriver.h"
#include "talvek/video/IVideoDriver.h"

namespace talvek {

namespace {

template <class T> void dropAndClear(T*& object)
{
    if (object)
        object->drop();
    object = nullptr;
}

}  // namespace

IDevice::IDevice(const SCreationParameters& parameters)
    : m_receiver(parameters.eventReceiver), m_parameters(parameters)
{
    talvek::init();
    m_resFileManager = new (memory::EMH_DEFAULT) collada::CResFileManager(this);
    m_timer = new (memory::EMH_DEFAULT) CTimer;
    os::Timer::initTimer();
    // Devices share one global logger: the first makes it, a later one takes a reference and
    // points it at its own receiver.
    if (os::Printer::Logger) {
        m_logger = os::Printer::Logger;
        m_logger->grab();
        m_logger->setReceiver(m_receiver);
    } else {
        m_logger = new (memory::EMH_DEFAULT) CLogger(m_receiver);
        os::Printer::Logger = m_logger;
    }
    m_fileSystem = CEngineFactory::getInstance()->createFileSystem();
    core::stringc banner("Talvek Engine version ");
    banner += TALVEK_SDK_VERSION;
    os::Printer::log(banner.c_str(), ELL_INFORMATION);
    // Needs the logger set up above. A mismatch only warns, and construction goes on.
    checkVersion(m_parameters.sdkVersion);
}

IDevice::~IDevice()
{
    dropAndClear(m_guiEnvironment);
    // Its materials hold renderers of the video driver.
    dropAndClear(m_2dDriver);
    // Scene objects call back into the driver when they die: scene managers go first.
    dropAndClear(m_sceneManager);
    dropAndClear(m_inputReceivingSceneManager);
    // Cached resource files hold textures and buffers of the driver: they go before it, once the
    // scene's handles on them are gone.
    dropAndClear(m_resFileManager);
    dropAndClear(m_videoDriver);
    dropAndClear(m_cursorControl);
    dropAndClear(m_unfilled);
    dropAndClear(m_timer);
    talvek::exit();
    // The global pointer is cleared only when drop() reports that the last reference is gone;
    // until then another device may still log through it.
    if (m_logger && m_logger->drop())
        os::Printer::Logger = nullptr;
    m_logger = nullptr;
}

bool IDevice::checkVersion(const char* version)
{
    if (version && std::strcmp(version, TALVEK_SDK_VERSION) == 0)
        return true;
    core::stringc warning("Warning: The library version of the Talvek Engine (");
    warning += TALVEK_SDK_VERSION;
    warning += ") does not match the version the application was compiled with (";
    // Appending a null pointer to a string is undefined, so a null version appears as empty text.
    warning += version ? version : "";
    warning += "). This may cause problems.";
    os::Printer::log(warning.c_str(), ELL_WARNING);
    return false;
}

bool IDevice::postEventFromUser(const SEvent& event)
{
    bool absorbed = m_receiver && m_receiver->onEvent(event);
    if (!absorbed && m_guiEnvironment)
        absorbed = m_guiEnvironment->postEventFromUser(event);
    // A scene manager chosen for input replaces the device's own as the target; the event is not
    // offered to both.
    scene::CSceneManager* target =
        m_inputReceivingSceneManager ? m_inputReceivingSceneManager : m_sceneManager;
    if (!absorbed && target)
        absorbed = target->postEventFromUser(event);
    return absorbed;
}

void IDevice::setEventReceiver(IEventReceiver* receiver)
{
    m_receiver = receiver;
    if (m_logger)
        m_logger->setReceiver(receiver);
    if (m_guiEnvironment)
        m_guiEnvironment->setUserEventReceiver(receiver);
}

void IDevice::setInputReceivingSceneManager(scene::CSceneManager* sceneManager)
{
    // The new manager is grabbed before the old one is dropped, so setting the same one again
    // cannot release its last reference in between.
    if (sceneManager)
        sceneManager->grab();
    if (m_inputReceivingSceneManager)
        m_inputReceivingSceneManager->drop();
    m_inputReceivingSceneManager = sceneManager;
}

void IDevice::createGUIAndScene()
{
    if (!m_videoDriver)
        return;
    m_2dDriver = new (memory::EMH_DEFAULT) video::C2DDriver(m_videoDriver);
    m_sceneManager = CEngineFactory::getInstance()->createSceneManager(
        m_videoDriver, m_fileSystem, m_cursorControl, m_guiEnvironment);
    setEventReceiver(m_receiver);
}

}  // namespace talvek
