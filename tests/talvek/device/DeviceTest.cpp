// The device: its start-up lines per driver type, the logger it installs or shares, the event
// chain, its teardown order, the cursor and the sleep.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "talvek/IDevice.h"
#include "talvek/IEventReceiver.h"
#include "talvek/ILogger.h"
#include "talvek/ITimer.h"
#include "talvek/InitSteps.h"
#include "talvek/TalvekAlloc.h"
#include "talvek/device/CAndroidDevice.h"
#include "talvek/device/CEngineFactory.h"
#include "talvek/os/Printer.h"
#include "talvek/os/Timer.h"
#include "talvek/scene/CMeshBuffer.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/video/C2DDriver.h"
#include "talvek/video/CDriverBinding.h"
#include "talvek/video/CVertexStreams.h"
#include "talvek/video/IVideoDriver.h"
#include "testsupport/LogCapture.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/TestTalvekAlloc.h"

namespace {

using namespace talvek;

// Scene managers that count the events offered to them and hold a mesh buffer whose binding the
// driver made: it must go before the driver.
class CCountingSceneManager : public scene::CSceneManager {
public:
    // Passes null for the two remaining base arguments, then builds the smallest mesh that a
    // binding can be made for.
    CCountingSceneManager(video::IVideoDriver* driver,
                          const boost::intrusive_ptr<io::IFileSystem>& fileSystem,
                          gui::ICursorControl* cursor)
        : CSceneManager(driver, fileSystem, cursor, nullptr, nullptr)
    {
        // No vertex storage is needed: the position stream has a null buffer and only describes
        // three floats per vertex.
        const auto streams = video::CVertexStreams::allocate(0, 0);
        streams->getStream(video::EVA_POSITION)->set(nullptr, 0, video::EVAVT_FLOAT, 3, 0);
        // adopt takes over the reference the new object starts with, so the pointer doesn't add a
        // second one.
        mesh = testsupport::adopt(new (memory::EMH_DEFAULT) scene::CMeshBuffer(
            streams,
            video::CPrimitiveStream(nullptr, 0, 3, 0, 3, video::EIT_NONE, video::EPT_TRIANGLES)));
        // The mask has the single bit of the position attribute, the one stream set up above.
        driver->getProcessBuffer(video::EPBT_BINDING, 1u << video::EVA_POSITION, *mesh, true);
    }
    // Returning absorbs lets a test choose whether the event counts as handled.
    bool postEventFromUser(const SEvent&) override
    {
        ++events;
        return absorbs;
    }

    // Released when the scene manager is destroyed, which is what ties the teardown order to the
    // driver: a device that dropped its driver first would leave this binding behind.
    boost::intrusive_ptr<scene::CMeshBuffer> mesh;
    int events = 0;
    bool absorbs = false;
};

// Puts the counting scene manager into each device made here, which is why the tests may cast
// getSceneManager() down to it.
class CCountingFactory : public CEngineFactory {
public:
    scene::CSceneManager* createSceneManager(video::IVideoDriver* driver,
                                             const boost::intrusive_ptr<io::IFileSystem>& fs,
                                             gui::ICursorControl* cursor,
                                             gui::IGUIEnvironment*) override
    {
        // Returned as a raw pointer together with its first reference, which the caller has to
        // take over.
        return new (memory::EMH_DEFAULT) CCountingSceneManager(driver, fs, cursor);
    }
};

// Registered for the whole test program: the factory outlives every device.
CCountingFactory& factory()
{
    // Built on the first call, so something must call factory() before the first device is
    // created; the fixture's constructor does.
    static CCountingFactory instance;
    return instance;
}

// Keeps log texts apart from other events, so a test can tell which of the two reached it. The
// same answer goes back for both kinds.
class CReceiver : public IEventReceiver {
public:
    bool onEvent(const SEvent& event) override
    {
        if (event.EventType == EET_LOG_TEXT_EVENT)
            logEvents.push_back(event.LogEvent.Text);
        else
            ++inputEvents;
        return takesEverything;
    }
    std::vector<std::string> logEvents;
    int inputEvents = 0;
    // While true, log events are reported as handled too, which keeps their text away from the
    // logger's normal output.
    bool takesEverything = true;
};

// Counts start calls across the whole program, so a test has to reset it before relying on a
// value.
int startSteps = 0;
void countingStep(bool start)
{
    // The step is called with false as well, which is not counted.
    if (start)
        ++startSteps;
}
// Registered during static initialisation, before any test runs, so the step is already known when
// the first device starts.
const int countingStepRegistered = registerInitStep(countingStep);

// Each test keeps its devices in local variables, which are gone by the time the fixture is
// destroyed. The destructor can therefore check the teardown itself: the last device must have
// cleared the global logger and freed its blocks.
class Device : public ::testing::Test {
protected:
    Device() { factory(); }
    ~Device() override
    {
        EXPECT_EQ(os::Printer::Logger, nullptr);
        EXPECT_EQ(allocations.leakedBlocks(), 0);
    }

    // The caller owns the returned reference and normally hands it to adopt; the pointer is null
    // when no driver could be made. The depth of 16 bits is what leads to the R5G6B5 colour format
    // checked below.
    static IDevice* make(video::E_DRIVER_TYPE type, IEventReceiver* receiver = nullptr)
    {
        return createDevice(type, core::dimension2d<int>(320, 200), 16, false, false, false,
                            receiver);
    }

    testsupport::TalvekAllocScope allocations;
    testsupport::LogCapture log;
};

TEST_F(Device, TheNullDriverDeviceLogsItsBannerAndMakesItsServices)
{
    const auto device = testsupport::adopt(make(video::EDT_NULL));
    ASSERT_TRUE(device);
    // The whole log is compared, so an extra line or a different order fails as well.
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"Talvek Engine version 0.1.0.2",
                                                     "CAndroidDevice::createDriver()"}));
    ASSERT_TRUE(device->getVideoDriver());
    EXPECT_EQ(device->getVideoDriver()->getDriverType(), video::EDT_NULL);
    EXPECT_EQ(device->getVideoDriver()->getCurrentRenderTargetSizeBase(),
              core::dimension2d<int>(320, 200));
    EXPECT_TRUE(device->getSceneManager());
    EXPECT_TRUE(device->getTimer());
    EXPECT_TRUE(device->getFileSystem());
    EXPECT_TRUE(device->getResFileManager());
    // The 2D driver draws with the device's video driver.
    ASSERT_TRUE(device->get2DDriver());
    EXPECT_EQ(device->get2DDriver()->getVideoDriver(), device->getVideoDriver());
    EXPECT_EQ(device->getGUIEnvironment(), nullptr);
    // The device has installed its own logger as the global one.
    EXPECT_EQ(os::Printer::Logger, device->getLogger());
    EXPECT_EQ(device->getColorFormat(), video::ECF_R5G6B5);
    EXPECT_TRUE(device->run());
    // The cast relies on the device creating this concrete cursor class; the interface doesn't
    // offer isNullDriver.
    const auto* cursor =
        static_cast<const CAndroidDevice::CCursorControl*>(device->getCursorControl());
    EXPECT_TRUE(cursor->isNullDriver());
}

TEST_F(Device, OtherDriverTypesGiveNoDeviceAndSayWhy)
{
    // Types are given as plain numbers so that 5, which matches no known driver, can be listed
    // beside the others.
    struct Case {
        unsigned type;
        std::vector<std::string> lines;
    };
    const std::string banner = "Talvek Engine version 0.1.0.2";
    const std::string created = "CAndroidDevice::createDriver()";
    const std::string foreign =
        "This driver is not available in Linux. Try OpenGL or Software renderer.";
    const Case cases[] = {
        // No GL context is current: the ES 2.0 driver finds no GL version and refuses.
        {1,
         {banner, created, "video::createOpenGLES2Driver()",
          "    Warning: OpenGL|ES driver version is not 1.1 or better.",
          "video::createOpenGLES2Driver() failed!", "video::createOpenGLES1Driver()",
          "video::createOpenGLES1Driver() failed!", "No OpenGL support compiled in."}},
        {128, {banner, created, foreign}},
        {256, {banner, created, foreign}},
        {5, {banner, created, "Unable to create video driver of unknown type."}},
    };
    for (const Case& c : cases) {
        // The capture keeps adding lines, so each case starts from an empty log.
        log.clear();
        // A failed creation returns no object to release, so it has to clean up after itself; the
        // fixture's destructor checks that for the logger and the memory.
        EXPECT_EQ(make(static_cast<video::E_DRIVER_TYPE>(c.type)), nullptr) << c.type;
        EXPECT_EQ(log.texts(), c.lines) << c.type;
    }
}

TEST_F(Device, AReceiverOfLogEventsLeavesOnlyThePrintedLines)
{
    CReceiver receiver;
    const auto device = testsupport::adopt(make(video::EDT_NULL, &receiver));
    EXPECT_EQ(log.texts(), std::vector<std::string>{"CAndroidDevice::createDriver()"});
    // The banner goes through the logger, which offers it to the receiver first, and the receiver
    // takes it. The createDriver line doesn't pass that way and still appears in the log.
    EXPECT_EQ(receiver.logEvents, std::vector<std::string>{"Talvek Engine version 0.1.0.2"});
}

TEST_F(Device, AnotherSdkVersionOnlyWarns)
{
    SCreationParameters parameters;
    parameters.sdkVersion = "0.1.0.1";
    const auto device = testsupport::adopt(createDeviceEx(parameters));
    ASSERT_TRUE(device);
    EXPECT_TRUE(log.contains(
        "Warning: The library version of the Talvek Engine (0.1.0.2) does not match the version "
        "the application was compiled with (0.1.0.1). This may cause problems."));
    EXPECT_TRUE(device->checkVersion("0.1.0.2"));
}

TEST_F(Device, EventsGoToTheReceiverThenToOneSceneManager)
{
    CReceiver receiver;
    const auto device = testsupport::adopt(make(video::EDT_NULL, &receiver));
    auto* own = static_cast<CCountingSceneManager*>(device->getSceneManager());
    SEvent event{};
    // Any type other than the log text event will do, since the receiver counts the rest as input.
    event.EventType = static_cast<EEVENT_TYPE>(1);
    EXPECT_TRUE(device->postEventFromUser(event));
    EXPECT_EQ(receiver.inputEvents, 1);
    // The receiver handled the event, so it was not passed on.
    EXPECT_EQ(own->events, 0);

    receiver.takesEverything = false;
    // Now the receiver declines and the scene manager is asked, but its absorbs is false, so
    // nobody has handled the event.
    EXPECT_FALSE(device->postEventFromUser(event));
    EXPECT_EQ(own->events, 1);

    // Declared after the device and so destroyed before it, which lets its mesh binding go while
    // the driver still exists.
    const auto other =
        testsupport::adopt(static_cast<CCountingSceneManager*>(factory().createSceneManager(
            device->getVideoDriver(), device->getFileSystem(), nullptr, nullptr)));
    other->absorbs = true;
    device->setInputReceivingSceneManager(other.get());
    EXPECT_TRUE(device->postEventFromUser(event));
    EXPECT_EQ(other->events, 1);
    // The chosen scene manager replaces the device's own one: the count from the previous step
    // doesn't move.
    EXPECT_EQ(own->events, 1);
    device->setInputReceivingSceneManager(nullptr);
    // After the reset the device holds no reference to it any more; the one left belongs to this
    // test.
    EXPECT_EQ(other->getReferenceCount(), 1);
}

TEST_F(Device, ASecondDeviceSharesTheLoggerAndTheInitSteps)
{
    // Devices made by earlier tests have already raised the counter.
    startSteps = 0;
    const auto first = testsupport::adopt(make(video::EDT_NULL));
    EXPECT_EQ(startSteps, 1);
    ILogger* logger = os::Printer::Logger;
    {
        const auto second = testsupport::adopt(make(video::EDT_NULL));
        // The steps are already running for the first device and are not started again.
        EXPECT_EQ(startSteps, 1);
        EXPECT_EQ(second->getLogger(), logger);
    }
    // Destroying the second device must leave the logger in place, because the first one still
    // uses it.
    EXPECT_EQ(os::Printer::Logger, logger);
}

TEST_F(Device, TheCursorKeepsEvenReferenceRectangles)
{
    const auto device = testsupport::adopt(make(video::EDT_NULL));
    auto* cursor = static_cast<CAndroidDevice::CCursorControl*>(device->getCursorControl());
    struct Case {
        core::rect<int> given, stored;
    };
    // An odd width or height grows by one: 7 becomes 8 and 9 becomes 10. An empty rectangle is the
    // exception to even sizes and becomes 1 by 1, so neither extent is zero.
    const Case cases[] = {{{0, 0, 10, 7}, {0, 0, 10, 8}},
                          {{5, 5, 5, 5}, {5, 5, 6, 6}},
                          {{0, 0, 9, 4}, {0, 0, 10, 4}},
                          {{2, 2, 12, 12}, {2, 2, 12, 12}}};
    for (const Case& c : cases) {
        core::rect<int> given = c.given;
        cursor->setReferenceRect(&given);
        EXPECT_TRUE(cursor->usesReferenceRect());
        EXPECT_EQ(cursor->getReferenceRect(), c.stored);
    }
    core::rect<int> area(0, 0, 100, 50);
    cursor->setReferenceRect(&area);
    // Integer arguments are pixels, here half of 100 by 50. The float overload further down takes
    // fractions of the area instead.
    cursor->setPosition(50, 25);
    EXPECT_EQ(cursor->getRelativePosition(), core::position2d<float>(0.5f, 0.5f));
    cursor->setReferenceRect(nullptr);
    EXPECT_FALSE(cursor->usesReferenceRect());
    // Without a reference rectangle the same pixel position is measured against the 320 by 200
    // window.
    EXPECT_EQ(cursor->getRelativePosition(), core::position2d<float>(50.0f / 320, 25.0f / 200));
    cursor->setPosition(0.5f, 0.25f);
    // 0.5 of 320 is 160 and 0.25 of 200 is 50.
    EXPECT_EQ(cursor->getPosition(), core::position2d<int>(160, 50));
    EXPECT_TRUE(cursor->isVisible());
}

TEST_F(Device, SleepingWithPauseStopsARunningTimerOnly)
{
    const auto device = testsupport::adopt(make(video::EDT_NULL));
    ITimer* timer = device->getTimer();
    ASSERT_FALSE(timer->isStopped());
    // The counter is static and shared by the program, so the test compares it with its earlier
    // value and not with a fixed number.
    const int before = os::Timer::VirtualTimerStopCounter;
    device->sleep(2, true);
    // The pause must be undone after the sleep, which brings the counter back to where it was.
    EXPECT_EQ(os::Timer::VirtualTimerStopCounter, before);
    EXPECT_FALSE(timer->isStopped());
    timer->stop();
    const int stopped = os::Timer::VirtualTimerStopCounter;
    device->sleep(2, true);
    // A timer that was already stopped must stay stopped: sleep may not restart what it didn't
    // pause.
    EXPECT_EQ(os::Timer::VirtualTimerStopCounter, stopped);
    // Balances the stop above, so later tests find the shared counter unchanged.
    timer->start();
    device->yield();
}

TEST_F(Device, ReinitialisingTheDriverSaysSo)
{
    const auto device = testsupport::adopt(make(video::EDT_NULL));
    // Drops the start-up lines, so the comparison sees just what reinitDriver writes.
    log.clear();
    device->reinitDriver();
    EXPECT_EQ(log.texts(), std::vector<std::string>{"reinit driver"});
}

}  // namespace
