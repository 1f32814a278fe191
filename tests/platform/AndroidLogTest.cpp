/*
 * Checks that Android log calls land in the innermost live LogCapture, or on standard error as
 * formatted lines when none is live.
 */
#include <android/log.h>
#include <gtest/gtest.h>

#include "platform/AndroidLogSink.h"
#include "testsupport/LogCapture.h"

using testsupport::LogCapture;

TEST(AndroidLog, WriteAndPrintReachTheCaptureWithTagAndPriority)
{
    LogCapture log;
    __android_log_write(ANDROID_LOG_INFO, "Torvanel", "Talvek Engine version 0.1.0.2");
    __android_log_print(ANDROID_LOG_WARN, "SONVEL", "voice %d of %s", 3, "bank");

    const auto records = log.records();
    ASSERT_EQ(records.size(), 2u);
    // The NDK numbers ANDROID_LOG_INFO 4 and ANDROID_LOG_WARN 5.
    EXPECT_EQ(records[0].priority, 4);
    EXPECT_EQ(records[0].tag, "Torvanel");
    EXPECT_EQ(records[0].text, "Talvek Engine version 0.1.0.2");
    EXPECT_EQ(records[1].priority, 5);
    EXPECT_EQ(records[1].tag, "SONVEL");
    EXPECT_EQ(records[1].text, "voice 3 of bank");
}

TEST(AndroidLog, PrintFormatsTextsLongerThanAnyFixedBuffer)
{
    LogCapture log;
    // The "!" after the 10000 characters is the first thing a truncating formatter would lose.
    const std::string longText(10000, 'x');
    __android_log_print(ANDROID_LOG_ERROR, "T", "%s!", longText.c_str());
    ASSERT_EQ(log.count(), 1u);
    EXPECT_EQ(log.texts()[0], longText + "!");
}

TEST(AndroidLog, CapturesNestAndRestoreTheOuterOne)
{
    LogCapture outer;
    {
        // Takes the line until the brace ends its life; the exact list expected of the outer
        // capture also shows that "inner" never reached it.
        LogCapture inner;
        __android_log_write(ANDROID_LOG_INFO, "T", "inner");
        EXPECT_TRUE(inner.contains("inner"));
    }
    __android_log_write(ANDROID_LOG_INFO, "T", "outer");
    EXPECT_EQ(outer.texts(), std::vector<std::string>{"outer"});
}

TEST(AndroidLog, WithoutACaptureLinesGoToStandardError)
{
    testing::internal::CaptureStderr();
    __android_log_write(ANDROID_LOG_DEBUG, "TORVANEL", "reinit");
    // A null tag and a null text each print as empty, which leaves "F/: " and the line break.
    __android_log_write(ANDROID_LOG_FATAL, nullptr, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "D/TORVANEL: reinit\nF/: \n");
}

TEST(AndroidLog, LineFormatCoversEveryPriority)
{
    // Priorities 2 to 7 have letters; values on either side, negative ones included, give "?". The
    // formatted line carries no line break.
    const struct {
        int priority;
        const char* line;
    } cases[] = {
        {0, "?/t: x"}, {1, "?/t: x"}, {2, "V/t: x"}, {3, "D/t: x"}, {4, "I/t: x"},
        {5, "W/t: x"}, {6, "E/t: x"}, {7, "F/t: x"}, {8, "?/t: x"}, {-1, "?/t: x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::formatAndroidLogLine(c.priority, "t", "x"), c.line) << c.priority;
}
