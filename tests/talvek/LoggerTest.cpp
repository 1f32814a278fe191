/*
 * Follows a message from CLogger or the static Printer to the Android log. The level is checked
 * first, then the receiver may take the message, and what is left is written under the engine's
 * tag. Printer finds its logger through a global pointer, which ScopedEngineLogger sets for the
 * length of a test, while LogCapture collects the lines that come out. Printer::print goes round
 * both the level and the need for a logger, and logFailure formats an error line and returns
 * false.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "talvek/CLogger.h"
#include "talvek/IEventReceiver.h"
#include "talvek/os/Printer.h"
#include "testsupport/LogCapture.h"
#include "testsupport/talvek/Adopt.h"
#include "testsupport/talvek/ScopedEngineLogger.h"

namespace {

using talvek::CLogger;
using talvek::ELL_ERROR;
using talvek::ELL_INFORMATION;
using talvek::ELL_WARNING;
using talvek::ELOG_LEVEL;
using talvek::os::Printer;
using testsupport::LogCapture;
using testsupport::ScopedEngineLogger;

// Records the log events it receives and answers with `swallow`.
class CRecordingReceiver : public talvek::IEventReceiver {
public:
    explicit CRecordingReceiver(bool swallow) : m_swallow(swallow) {}

    // Reads the LogEvent part whatever the event type is, so this receiver suits log events alone.
    // Returning true tells the logger that the message has been dealt with.
    bool onEvent(const talvek::SEvent& event) override
    {
        types.push_back(event.EventType);
        texts.push_back(event.LogEvent.Text);
        levels.push_back(event.LogEvent.Level);
        return m_swallow;
    }

    // The three lists grow together, so the same index in each belongs to the same event.
    std::vector<int> types;
    std::vector<std::string> texts;
    std::vector<ELOG_LEVEL> levels;

private:
    bool m_swallow;
};

// Compares everything captured so far and not just the newest lines, so a second call in one test
// has to list the earlier lines again.
void expectEngineLines(const LogCapture& capture, const std::vector<std::string>& texts)
{
    EXPECT_EQ(capture.texts(), texts);
    for (const testsupport::LogRecord& record : capture.records()) {
        EXPECT_EQ(record.priority, 4);
        EXPECT_EQ(record.tag, "Torvanel");
    }
}

TEST(Logger, PassesMessagesAtOrAboveItsLevel)
{
    struct SCase {
        ELOG_LEVEL loggerLevel;
        ELOG_LEVEL messageLevel;
        bool printed;
    };
    // A message passes when its level is not below the logger's. ELL_NONE ranks above ELL_ERROR,
    // so a logger set to it prints no message, not even errors.
    const SCase cases[] = {
        {ELL_INFORMATION, ELL_INFORMATION, true}, {ELL_INFORMATION, ELL_ERROR, true},
        {ELL_WARNING, ELL_INFORMATION, false},    {ELL_WARNING, ELL_WARNING, true},
        {ELL_WARNING, ELL_ERROR, true},           {ELL_ERROR, ELL_WARNING, false},
        {talvek::ELL_NONE, ELL_ERROR, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.loggerLevel << " " << c.messageLevel);
        // A new logger and capture for each case, so neither the level nor the lines of one case
        // reach the next.
        ScopedEngineLogger logger;
        logger.logger()->setLogLevel(c.loggerLevel);
        LogCapture capture;
        logger.logger()->log("plain", c.messageLevel);
        // A text and its hint come out as one line joined by a colon and a space, in the narrow
        // and the wide overload alike.
        logger.logger()->log("text", "hint", c.messageLevel);
        logger.logger()->log(u"wide", c.messageLevel);
        logger.logger()->log(u"wide", u"hint", c.messageLevel);
        expectEngineLines(capture, c.printed ? std::vector<std::string>{"plain", "text: hint",
                                                                        "wide", "wide: hint"}
                                             : std::vector<std::string>{});
    }
}

TEST(Logger, StartsAtLevelZero)
{
    const auto logger = testsupport::adopt(new CLogger(nullptr));
    EXPECT_EQ(logger->getLogLevel(), ELL_INFORMATION);
}

TEST(Logger, AReceiverThatTakesTheMessageKeepsItFromTheAndroidLog)
{
    // Declared before the logger that points to it, so it is destroyed after that logger.
    CRecordingReceiver receiver(true);
    ScopedEngineLogger logger(&receiver);
    LogCapture capture;
    logger.logger()->log("swallowed", ELL_WARNING);
    logger.logger()->log("joined", "too", ELL_ERROR);
    EXPECT_EQ(capture.count(), 0u);
    EXPECT_EQ(receiver.types, (std::vector<int>{3, 3}));
    // The receiver gets the text after joining, as the single string that would otherwise have
    // been printed.
    EXPECT_EQ(receiver.texts, (std::vector<std::string>{"swallowed", "joined: too"}));
    EXPECT_EQ(receiver.levels, (std::vector<ELOG_LEVEL>{ELL_WARNING, ELL_ERROR}));
}

TEST(Logger, AReceiverThatDeclinesLetsTheMessageThrough)
{
    CRecordingReceiver receiver(false);
    ScopedEngineLogger logger(&receiver);
    LogCapture capture;
    logger.logger()->log("offered", ELL_INFORMATION);
    EXPECT_EQ(receiver.texts, std::vector<std::string>{"offered"});
    expectEngineLines(capture, {"offered"});

    // Without a receiver the message goes straight to the log: the receiver still has its one
    // text, while the capture now holds both lines.
    logger.logger()->setReceiver(nullptr);
    logger.logger()->log("direct", ELL_INFORMATION);
    EXPECT_EQ(receiver.texts.size(), 1u);
    expectEngineLines(capture, {"offered", "direct"});
}

TEST(Logger, FilteredMessagesNeverReachTheReceiver)
{
    CRecordingReceiver receiver(false);
    ScopedEngineLogger logger(&receiver);
    // The level is tested before the receiver is asked, so a receiver cannot be used to see
    // filtered messages.
    logger.logger()->setLogLevel(ELL_ERROR);
    logger.logger()->log("quiet", ELL_WARNING);
    logger.logger()->log(u"quiet", u"too", ELL_WARNING);
    EXPECT_TRUE(receiver.texts.empty());
}

TEST(Logger, WideTextsKeepTheLowByteOfEachUnit)
{
    ScopedEngineLogger logger;
    LogCapture capture;
    // U+00E9 keeps 0xE9; U+0141 keeps 0x41 ('A'); U+FF21 keeps 0x21 ('!').
    logger.logger()->log(u"caf\u00e9 \u0141\uff21", ELL_INFORMATION);
    logger.logger()->log(u"name", u"\u0178", ELL_INFORMATION);
    // A null text counts as empty and the separator is still written, hence the line that starts
    // with a colon.
    logger.logger()->log(static_cast<const char16_t*>(nullptr), u"only hint", ELL_INFORMATION);
    // U+0178 keeps 0x78, which is 'x'. The space after \xe9 also ends the escape; with the A
    // directly behind it, the compiler would read A as another hex digit.
    expectEngineLines(capture, {"caf\xe9 A!", "name: x", ": only hint"});
}

TEST(Printer, PrintWritesWhateverTheLevel)
{
    ScopedEngineLogger logger;
    logger.logger()->setLogLevel(ELL_ERROR);
    LogCapture capture;
    // Printed although the logger is set to errors, while the warning sent through Printer::log
    // below is held back.
    Printer::print("CAndroidDevice::createDriver()");
    Printer::log("filtered", ELL_WARNING);
    expectEngineLines(capture, {"CAndroidDevice::createDriver()"});
}

TEST(Printer, LogGoesThroughTheInstalledLogger)
{
    ScopedEngineLogger logger;
    LogCapture capture;
    Printer::log("Could not find texture file", "stone.png", ELL_ERROR);
    Printer::log("one line", ELL_INFORMATION);
    Printer::log(u"wide line", ELL_WARNING);
    // Printer keeps no level of its own here: the value set through it can be read back from the
    // installed logger.
    Printer::setLogLevel(ELL_WARNING);
    EXPECT_EQ(logger.logger()->getLogLevel(), ELL_WARNING);
    EXPECT_EQ(Printer::getLogLevel(), ELL_WARNING);
    Printer::log("below", ELL_INFORMATION);
    expectEngineLines(capture, {"Could not find texture file: stone.png", "one line", "wide line"});
}

TEST(Printer, FailuresAreOneQualifiedErrorLineOfAnyLength)
{
    CRecordingReceiver receiver(false);
    ScopedEngineLogger logger(&receiver);
    LogCapture capture;
    // Long enough to show a fixed-size format buffer, which would cut the name or lose the text
    // behind it.
    const std::string longName(2000, 'n');
    // The result is false so that a caller can log and fail in one return statement. The first
    // argument goes in front of the formatted text, followed by a colon and a space.
    EXPECT_FALSE(talvek::os::logFailure("CImageLoaderBMP::loadImage",
                                        "truncated header (%d of %u bytes)", 3, 54u));
    EXPECT_FALSE(
        talvek::os::logFailure("IShaderManager::loadShader", "%s: no such file", longName.c_str()));
    expectEngineLines(capture, {"CImageLoaderBMP::loadImage: truncated header (3 of 54 bytes)",
                                "IShaderManager::loadShader: " + longName + ": no such file"});
    EXPECT_EQ(receiver.levels, (std::vector<ELOG_LEVEL>{ELL_ERROR, ELL_ERROR}));
}

TEST(Printer, WithoutALoggerOnlyPrintWrites)
{
    // Needs a state in which no logger is installed, so a test that left one behind would stop
    // this one here.
    ASSERT_EQ(Printer::Logger, nullptr);
    LogCapture capture;
    Printer::log("dropped", ELL_ERROR);
    Printer::log("dropped", "too", ELL_ERROR);
    Printer::log(u"dropped", ELL_ERROR);
    Printer::setLogLevel(ELL_ERROR);
    // The level set just above has nowhere to go without a logger, so ELL_NONE is returned and not
    // ELL_ERROR.
    EXPECT_EQ(Printer::getLogLevel(), talvek::ELL_NONE);
    Printer::print("printed");
    expectEngineLines(capture, {"printed"});
}

}  // namespace
