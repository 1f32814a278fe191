/*
 * Drives the small JNI entries and the application layer's helper functions directly, then checks
 * the globals they write, the values they return or the lines they log. The HostTest cases go
 * through the exported entries and so need the Java VM; the AppLayerTest cases call plain
 * functions without that fixture. The globals belong to the process and outlast a test, so the
 * cases that change the manufacturer code, the data root variable or the path put back a neutral
 * value at their end.
 */
#include <GLES2/gl2.h>
#include <sys/time.h>

#include <cstdlib>
#include <string>

#include "JniTestSupport.h"
#include "jni/AppLayer.h"
#include "talvek/AppPath.h"
#include "testsupport/GlesContext.h"

namespace {

using jnitest::HostTest;

TEST_F(HostTest, SmallEntriesStoreAndAnswer)
{
    // The stored value is the reading divided by 20: 20 gives 1 and -9.8 gives -0.49.
    ZQM(Game_nativeAccelerator)(env, game(), 20.0f, -9.8f, 0.0f);
    EXPECT_EQ(m_AccX, 1.0f);
    EXPECT_EQ(m_AccY, -9.8f / 20);
    EXPECT_EQ(m_AccZ, 0.0f);
    ZQM(Game_nativeIsSlideChange)(env, game(), 1);
    ZQM(Game_nativeIsSlideEnable)(env, game(), 2);
    ZQM(Game_nativeIsRightTouchPad)(env, game(), -1);
    EXPECT_EQ(m_IsSlideChange, 1);
    EXPECT_EQ(m_IsSlideEnable, 2);
    EXPECT_EQ(m_IsRightTouchPad, -1);
    EXPECT_EQ(ZQM(Game_nativeCanInterrupt)(env, game()), 1) << "no frame is running";
    EXPECT_EQ(ZQM(TrvMediaPlayer_nativeGetTotalSounds)(env, mediaPlayer()), 1500);
    EXPECT_EQ(ZQM(TrvMediaPlayer_nativeGetTotalMusics)(env, mediaPlayer()), 1500);
}

TEST_F(HostTest, ResizeStoresTheWindowAndSetsTheViewport)
{
    REQUIRE_GLES_CONTEXT(gl);
    ZQM(GameRenderer_nativeResize)(env, nullptr, 854, 480);
    EXPECT_EQ(s_windowWidth, 854);
    EXPECT_EQ(s_windowHeight, 480);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 854);
    EXPECT_EQ(viewport[3], 480);
}

TEST(AppLayerTest, ManufacturerThreeIsHtc)
{
    // The neighbours 2 and 4 show that the check is an equality and not a range.
    for (int code : {0, 2, 3, 4}) {
        s_manufacture = code;
        EXPECT_EQ(isHtcDevice(), code == 3);
        EXPECT_EQ(nativeRemoveLocalMP(), code == 3);
    }
    s_manufacture = 0;
    EXPECT_STREQ(nativeGetVersion(), "1.0.6");
}

TEST(AppLayerTest, TimeIsWallClockMilliseconds)
{
    timeval now;
    gettimeofday(&now, nullptr);
    // The seconds are widened first because today's time in milliseconds needs more than 32 bits;
    // the cast then keeps the low 32.
    const unsigned expected = static_cast<unsigned>(
        static_cast<unsigned long long>(now.tv_sec) * 1000u + now.tv_usec / 1000);
    // Unsigned subtraction wraps, so the difference stays right across an overflow, and a time
    // earlier than expected becomes a huge number and fails.
    EXPECT_LE(static_cast<unsigned>(OS_GetTime()) - expected, 1000u);
}

TEST(AppLayerTest, DataRootTable)
{
    struct Case {
        const char* variable;  // null: unset
        std::string root;
        bool logsTooLong;
    };
    // 510 bytes, the added slash and the terminator make 512; one byte more falls back to the
    // default root.
    const std::string longest(510, 'r');
    const std::string tooLong = longest + "x";
    const Case cases[] = {
        {nullptr, "/sdcard/torvanel/games/TarvoKEDR/", false},
        {"", "/sdcard/torvanel/games/TarvoKEDR/", false},
        {"/tmp/data root", "/tmp/data root/", false},
        {"/tmp/slash/", "/tmp/slash/", false},
        {longest.c_str(), longest + "/", false},
        {tooLong.c_str(), "/sdcard/torvanel/games/TarvoKEDR/", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable ? c.variable : "(unset)");
        if (c.variable)
            setenv(kDataRootVariable, c.variable, 1);
        else
            unsetenv(kDataRootVariable);
        // A new capture for each case keeps the line of one case from satisfying the next.
        testsupport::LogCapture log;
        initPath();
        EXPECT_EQ(std::string(m_gAppPath), c.root);
        EXPECT_TRUE(log.contains(c.root));
        EXPECT_EQ(log.containsFragment("longer than a data root may be"), c.logsTooLong);
    }
    unsetenv(kDataRootVariable);
    m_gAppPath[0] = '\0';
}

TEST(AppLayerTest, DebugLogIsAnInfoLineTaggedTorvanel)
{
    testsupport::LogCapture log;
    appDebugLog("x %d, Y %d", 3, 4);
    const auto records = log.records();
    ASSERT_EQ(records.size(), 1u);
    // Priority 4 is ANDROID_LOG_INFO.
    EXPECT_EQ(records[0].priority, 4);
    EXPECT_EQ(records[0].tag, "Torvanel");
    EXPECT_EQ(records[0].text, "x 3, Y 4");
}

}  // namespace
