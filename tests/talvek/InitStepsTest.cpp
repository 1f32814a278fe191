/*
 * Checks that registered steps start in registration order at the first talvek::init and stop in
 * reverse order at the matching last talvek::exit. Two steps are registered before main runs and
 * write their calls into one shared list, which the fixture empties before each test. The nesting
 * count belongs to the process and not to the fixture, so a test has to leave as many successful
 * exits as inits, or the next one starts in the wrong state.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "talvek/InitSteps.h"
#include "testsupport/LogCapture.h"
#include "testsupport/talvek/ScopedEngineLogger.h"

namespace {

std::vector<std::string>& calls()
{
    static std::vector<std::string> recorded;
    return recorded;
}

void firstStep(bool start)
{
    calls().push_back(start ? "first start" : "first stop");
}

void secondStep(bool start)
{
    calls().push_back(start ? "second start" : "second stop");
}

// Registered as modules do, during static initialisation.
const int FirstStepCount = talvek::registerInitStep(&firstStep);
// Objects in one source file are initialised in the order of their definition, so this step always
// registers after the first.
const int SecondStepCount = talvek::registerInitStep(&secondStep);

class InitStepsTest : public ::testing::Test {
protected:
    void SetUp() override { calls().clear(); }
};

TEST_F(InitStepsTest, RegistrationCountsTheSteps)
{
    // Registration returns the number of steps so far, so a step sits at that number minus one.
    // The first need not be step 1, as other sources may register before it.
    EXPECT_EQ(SecondStepCount, FirstStepCount + 1);
    const talvek::InitStepVector& steps = talvek::getInitializationSteps();
    // Holds only while no step is registered after the second one; adding one later in this
    // program would break it.
    ASSERT_EQ(static_cast<int>(steps.size()), SecondStepCount);
    EXPECT_EQ(steps[FirstStepCount - 1], &firstStep);
    EXPECT_EQ(steps[SecondStepCount - 1], &secondStep);
}

TEST_F(InitStepsTest, StepsRunOnceForNestedInitsAndStopInReverseAtTheLastExit)
{
    // True means that this call really started the engine. The nested calls return false, which is
    // not a failure, and run no steps.
    EXPECT_TRUE(talvek::init());
    EXPECT_FALSE(talvek::init());
    EXPECT_FALSE(talvek::init());
    EXPECT_EQ(calls(), (std::vector<std::string>{"first start", "second start"}));
    // Three inits need three exits; the first two just lower the count, so the list still has its
    // two entries.
    EXPECT_FALSE(talvek::exit());
    EXPECT_FALSE(talvek::exit());
    EXPECT_EQ(calls().size(), 2u);
    EXPECT_TRUE(talvek::exit());
    EXPECT_EQ(calls(), (std::vector<std::string>{"first start", "second start", "second stop",
                                                 "first stop"}));
}

TEST_F(InitStepsTest, ExitWithoutInitFailsWithALineAndDoesNotBlockTheNextInit)
{
    // Printer drops messages while no logger is installed, so one is set up before the line is
    // expected.
    testsupport::ScopedEngineLogger logger;
    testsupport::LogCapture capture;
    EXPECT_FALSE(talvek::exit());
    EXPECT_FALSE(talvek::exit());
    EXPECT_TRUE(calls().empty());
    const std::string line = "talvek::exit: called without a matching talvek::init";
    EXPECT_EQ(capture.texts(), (std::vector<std::string>{line, line}));

    // Had the two unmatched exits pushed the count below zero, this init would not be seen as the
    // first and would run no steps.
    EXPECT_TRUE(talvek::init());
    EXPECT_EQ(calls(), (std::vector<std::string>{"first start", "second start"}));
    EXPECT_TRUE(talvek::exit());
}

TEST_F(InitStepsTest, TheEngineCanStartAgainAfterItsLastExit)
{
    EXPECT_TRUE(talvek::init());
    EXPECT_TRUE(talvek::exit());
    EXPECT_TRUE(talvek::init());
    EXPECT_TRUE(talvek::exit());
    // Two rounds of two steps, each started and stopped: 2 * 2 * 2 = 8 calls.
    EXPECT_EQ(calls().size(), 8u);
}

}  // namespace
