/*
 * Checks how sys::print and sys::println turn a format and its arguments into log records,
 * including text that is too long and a format that is null.
 */
#include "generic/core/SysLog.h"

#include <gtest/gtest.h>

#include <string>

#include "testsupport/LogCapture.h"

namespace {

TEST(SysLogTest, PrintWritesOneInfoLineTaggedTorvanel)
{
    testsupport::LogCapture log;
    sys::print("[Application] %s %d", "frame", 7);
    const auto records = log.records();
    ASSERT_EQ(records.size(), 1u);
    // 4 is Android's info priority.
    EXPECT_EQ(records[0].priority, 4);
    EXPECT_EQ(records[0].tag, "Torvanel");
    EXPECT_EQ(records[0].text, "[Application] frame 7");
}

TEST(SysLogTest, PrintlnAddsALineEndEntryAndKeepsPercentSignsOfTheText)
{
    testsupport::LogCapture log;
    // The text is an argument, so its own %d must not be formatted a second time.
    sys::println("%s", "100% %d");
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"100% %d", "\n"}));
}

TEST(SysLogTest, LongTextIsCutTo8191Bytes)
{
    testsupport::LogCapture log;
    const std::string text(10000, 'x');
    sys::print("%s", text.c_str());
    // The remaining 1809 bytes are dropped, not carried into a second record.
    ASSERT_EQ(log.count(), 1u);
    EXPECT_EQ(log.texts()[0], std::string(8191, 'x'));
}

TEST(SysLogTest, NullFormatWritesNothing)
{
    testsupport::LogCapture log;
    const char* none = nullptr;
    sys::print(none);
    sys::println(none);
    EXPECT_EQ(log.count(), 0u);
}

}  // namespace
