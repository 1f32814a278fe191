#include "core/SonvelLog.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "LogCapture.h"

namespace {

TEST(SonvelLog, LinesCarryTheTagThePriorityAndTheTextAsFormatted)
{
    testsupport::LogCapture log;
    sonvel::Log(sonvel::SONVEL_LOG_WARNING, "Could not load file %s\n\n", "a.wav");
    sonvel::Log(sonvel::SONVEL_LOG_INFO, "%d channels\n", 2);
    const auto records = log.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].tag, "SONVEL");
    EXPECT_EQ(records[0].priority, 5);
    EXPECT_EQ(records[0].text, "Could not load file a.wav\n\n");
    EXPECT_EQ(records[1].priority, 4);
    EXPECT_EQ(records[1].text, "2 channels\n");
}

// Returns the line of its check.
int failingCheck()
{
    SONVEL_ASSERT_FAILED("Vorbis decoder can only seek to %d\n", 0);
    return __LINE__ - 1;
}

TEST(SonvelLog, AssertionLinesNameTheFunctionAndLineAtErrorLevel)
{
    testsupport::LogCapture log;
    const int line = failingCheck();
    const auto records = log.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].priority, 6);
    EXPECT_EQ(records[0].tag, "SONVEL");
    EXPECT_EQ(records[0].text, "Assertion failed (failingCheck:" + std::to_string(line) +
                                   "): Vorbis decoder can only seek to 0\n");
}

}  // namespace

namespace {

TEST(SonvelLog, NumbersPrintTheSameUnderAnyLocale)
{
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no comma-decimal locale installed";
    testsupport::LogCapture log;
    sonvel::Log(sonvel::SONVEL_LOG_WARNING, "Update threshold for AudioTrack : %f seconds\n", -0.5);
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(log.texts(),
              std::vector<std::string>{"Update threshold for AudioTrack : -0.500000 seconds\n"});
}

}  // namespace
