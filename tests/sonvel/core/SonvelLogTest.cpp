/*
 * Checks the exact records that the logging functions emit: tag, priority and text. Each test sets
 * up a capture before it logs and reads the records afterwards. Plain lines keep the caller's line
 * ends as they are, while failure lines gain a qualified name in front and a line end behind.
 */
#include "core/SonvelLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/CommaLocale.h"
#include "testsupport/LogCapture.h"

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

TEST(SonvelLog, FailuresAreOneQualifiedWarningLineWithItsLineEnd)
{
    testsupport::LogCapture log;
    // The false result lets a caller log and fail in a single return statement.
    EXPECT_FALSE(
        sonvel::LogFailure("CZipReader::scanLocalHeader", "member at byte %d too large", 30));
    // A reason longer than the line keeps its start and loses the rest.
    sonvel::LogFailure("DecoderNativeCursor::ParseFile", "%s", std::string(2000, 'x').c_str());
    const auto records = log.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].priority, 5);
    EXPECT_EQ(records[0].tag, "SONVEL");
    EXPECT_EQ(records[0].text, "CZipReader::scanLocalHeader: member at byte 30 too large\n");
    // The name with its colon and space takes 32 of the 1,023 characters, so at most 991 are left
    // for the 2,000 x's.
    EXPECT_EQ(records[1].text.size(), 1023u);
    EXPECT_EQ(records[1].text.rfind("DecoderNativeCursor::ParseFile: xxx", 0), 0u);
}

// Returns the line of its check.
int failingCheck()
{
    // Keep the return directly below this call: its __LINE__ - 1 has to yield this line's number.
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

TEST(SonvelLog, NumbersPrintTheSameUnderAnyLocale)
{
    REQUIRE_COMMA_LOCALE(locale);
    testsupport::LogCapture log;
    // With a decimal comma in force, ordinary printf formatting would give -0,500000 here.
    sonvel::Log(sonvel::SONVEL_LOG_WARNING, "Update threshold for AudioTrack : %f seconds\n", -0.5);
    EXPECT_EQ(log.texts(),
              std::vector<std::string>{"Update threshold for AudioTrack : -0.500000 seconds\n"});
}

}  // namespace
