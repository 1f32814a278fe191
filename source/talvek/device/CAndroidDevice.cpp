/*
 * Builds the engine's device on Android and provides the two functions that create one.
 * createDevice() fills a parameter block for createDeviceEx(), which constructs the device: cursor
 * first, then the video driver, then the scene. A constructor cannot return failure, so
 * createDeviceEx() takes a missing driver as the sign of it. The cursor keeps a single position in
 * pixels and converts relative values with the size taken from the parameters.
 */
#include "talvek/device/CAndroidDevice.h"

#include <ctime>

#include "talvek/ITimer.h"
#include "talvek/TalvekAlloc.h"
#include "talvek/os/Printer.h"
#include "talvek/os/Timer.h"
#include "talvek/video/CNullDriver.h"
#include "talvek/video/gl/GLDriverFactories.h"

namespace talvek {

namespace {

// Splits milliseconds over the two timespec fields: 1500 becomes 1 s and 500000000 ns. The
// remainder is at most 999, which keeps tv_nsec below the 1000000000 that nanosleep() rejects. A
// signal can end the sleep early, and the time left is not asked for.
void sleepFor(unsigned ms)
{
    timespec duration;
    duration.tv_sec = static_cast<time_t>(ms / 1000);
    duration.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    nanosleep(&duration, nullptr);
}

}  // namespace

CAndroidDevice::CAndroidDevice(const SCreationParameters& parameters)
    : IDevice(parameters), m_width(static_cast<unsigned>(parameters.windowSize.Width)),
      m_height(static_cast<unsigned>(parameters.windowSize.Height))
{
    createKeyMap();
    if (m_parameters.driverType != video::EDT_NULL && !createWindow())
        return;
    // The IDevice constructor has already made the timer, logger and file system. The cursor has
    // to exist before createGUIAndScene(), which passes it to the scene manager.
    m_cursorControl = new (memory::EMH_DEFAULT) CCursorControl(this);
    createDriver();
    if (m_videoDriver)
        createGUIAndScene();
}

// A failed or unsupported choice is only logged and leaves no driver, so the constructor then
// skips the scene.
void CAndroidDevice::createDriver()
{
    os::Printer::print("CAndroidDevice::createDriver()");
    switch (m_parameters.driverType) {
    case video::EDT_NULL:
        m_videoDriver = video::createNullDriver(this);
        break;
    case video::EDT_OGLES_BEST:
        os::Printer::print("video::createOpenGLES2Driver()");
        m_videoDriver = video::createOpenGLES2Driver(this);
        if (m_videoDriver)
            break;
        os::Printer::print("video::createOpenGLES2Driver() failed!");
        os::Printer::print("video::createOpenGLES1Driver()");
        m_videoDriver = video::createOpenGLES1Driver(this);
        if (m_videoDriver)
            break;
        os::Printer::print("video::createOpenGLES1Driver() failed!");
        os::Printer::log("No OpenGL support compiled in.", ELL_ERROR);
        break;
    case video::EDT_FOREIGN_128:
    case video::EDT_FOREIGN_256:
        os::Printer::log("This driver is not available in Linux. Try OpenGL or Software renderer.",
                         ELL_ERROR);
        break;
    default:
        os::Printer::log("Unable to create video driver of unknown type.", ELL_ERROR);
        break;
    }
}

void CAndroidDevice::reinitDriver()
{
    os::Printer::print("reinit driver");
    if (m_videoDriver && !m_videoDriver->reinitDriver())
        os::Printer::print("reinit opengles driver fail");
}

void CAndroidDevice::yield()
{
    sleepFor(0);
}

void CAndroidDevice::sleep(unsigned ms, bool pauseTimer)
{
    // A missing timer counts as stopped. A timer that was stopped before the call must stay so,
    // which is why start() runs only when this call did the stopping.
    const bool stopped = !m_timer || m_timer->isStopped();
    if (pauseTimer && !stopped) {
        m_timer->stop();
        sleepFor(ms);
        m_timer->start();
    } else {
        sleepFor(ms);
    }
}

bool CAndroidDevice::runImpl()
{
    os::Timer::tick();
    return true;
}

// ---- Cursor -----------------------------------------------------------------------------------

CAndroidDevice::CCursorControl::CCursorControl(CAndroidDevice* device)
    : m_device(device), m_nullDriver(device->m_parameters.driverType == video::EDT_NULL)
{
}

void CAndroidDevice::CCursorControl::setPosition(const core::position2d<float>& position)
{
    setPosition(position.X, position.Y);
}

// Scales by the window size and cuts off the fraction: with a width of 800, x = 0.5 gives 400. The
// int casts select the pixel overload; without them the call would end up here again without end.
void CAndroidDevice::CCursorControl::setPosition(float x, float y)
{
    setPosition(static_cast<int>(float(m_device->m_width) * x),
                static_cast<int>(float(m_device->m_height) * y));
}

void CAndroidDevice::CCursorControl::setPosition(const core::position2d<int>& position)
{
    setPosition(position.X, position.Y);
}

void CAndroidDevice::CCursorControl::setPosition(int x, int y)
{
    m_position = core::position2d<int>(x, y);
}

// Divides by the size of the reference rectangle when one is set, else by the window size: x = 200
// with a rectangle 800 wide gives 0.25. The rectangle's corner plays no part.
core::position2d<float> CAndroidDevice::CCursorControl::getRelativePosition()
{
    if (m_useReferenceRect)
        return core::position2d<float>(float(m_position.X) / float(m_referenceRect.getWidth()),
                                       float(m_position.Y) / float(m_referenceRect.getHeight()));
    return core::position2d<float>(float(m_position.X) / float(m_device->m_width),
                                   float(m_position.Y) / float(m_device->m_height));
}

void CAndroidDevice::CCursorControl::setReferenceRect(core::rect<int>* rect)
{
    if (!rect) {
        m_useReferenceRect = false;
        return;
    }
    m_referenceRect = *rect;
    m_useReferenceRect = true;
    core::position2d<int>& ul = m_referenceRect.UpperLeftCorner;
    core::position2d<int>& lr = m_referenceRect.LowerRightCorner;
    // A height of 0 becomes 1 and one of 101 becomes 102, so an empty rectangle does not make
    // getRelativePosition() divide by zero.
    if (ul.Y == lr.Y || (lr.Y - ul.Y) % 2 != 0)
        ++lr.Y;
    if (ul.X == lr.X || (lr.X - ul.X) % 2 != 0)
        ++lr.X;
}

// ---- Creation ---------------------------------------------------------------------------------

IDevice* createDeviceEx(const SCreationParameters& parameters)
{
    IDevice* device = new (memory::EMH_DEFAULT) CAndroidDevice(parameters);
    // A device asked for the null driver is handed out even without one. Otherwise drop() gives
    // back the creation reference, and the partly built device is torn down by ~IDevice().
    if (!device->getVideoDriver() && parameters.driverType != video::EDT_NULL) {
        device->drop();
        return nullptr;
    }
    return device;
}

IDevice* createDevice(video::E_DRIVER_TYPE driverType, const core::dimension2d<int>& windowSize,
                      unsigned bits, bool fullscreen, bool stencilBuffer, bool vsync,
                      IEventReceiver* receiver)
{
    SCreationParameters parameters;
    parameters.driverType = driverType;
    parameters.windowSize = windowSize;
    parameters.bits = static_cast<std::uint8_t>(bits);
    parameters.fullscreen = fullscreen;
    parameters.stencilBuffer = stencilBuffer;
    parameters.vsync = vsync;
    parameters.eventReceiver = receiver;
    return createDeviceEx(parameters);
}

}  // namespace talvek
