// The game class on the null device and a data root of the kit's top-level state graph: Init's
// steps in order, the first frames (settings, entering the automaton, re-entering it), the clear
// colour, the state records and states it makes and the conditions it answers. The host bridge
// has no Java VM here (tests/game/jni runs the game on one and sees the host's calls).
#include "generic/core/Varenholt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "generic/core/Constants.h"
#include "generic/io/BufferStream.h"
#include "generic/io/DataStream.h"
#include "generic/res/FileManager.h"
#include "generic/sys/GameSettings.h"
#include "states/StandInState.h"
#include "talvek/AppPath.h"
#include "talvek/IDevice.h"
#include "talvek/ITimer.h"
#include "talvek/SEvent.h"
#include "testsupport/LogCapture.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

namespace {

// The test uses this list twice: to pick the step lines out of the log and as the order they must
// have.
const std::vector<std::string> kInitLines = {
    "Begin init",          "file init",    "Load constants init",    "Application device init",
    "Trophy init",         "Automat init", "Load game graphml init", "Material init",
    "Effect manager init",
};

// The phone's back key, as the host posts it.
constexpr int kAndroidKeyBack = 4;

// These are complete log lines. count() and std::find compare whole strings, so the four dots
// belong to the match.
const char* const kEnterSplash = "[Varenholt] Go to state: Splash....";
const char* const kLeaveSplash = "[Varenholt] Exit state: Splash....";
const char* const kEnterLoading = "[Varenholt] Go to state: Loading....";

// SColor's 0xAARRGGBB.
constexpr unsigned kOpaqueBlack = 0xFF000000u;

// A state record of a type and name, owned by the test.
std::unique_ptr<Structs::SA_State> record(int type, const char* name)
{
    // The name is copied to the heap, so a literal can be passed in. A null name stays null, since
    // strdup must not be given one.
    auto made = std::make_unique<Structs::SA_State>();
    made->type = type;
    made->name = name ? strdup(name) : nullptr;
    return made;
}

// Gives each test an initialised game on a null device, with its own data root and a log that has
// been recording since before Init. No frame has run when a test starts, so there is no current
// state until its first frameAt. Tests move time on by hand through the device timer.
class VarenholtTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The data has to be in place before the game starts, as Init loads the state graph from
        // it.
        ASSERT_EQ(testsupport::runCommand(std::string(DATABUILD_TOOL) + " gameroot " +
                                          testsupport::shellQuote(root.path())),
                  0);
        std::snprintf(m_gAppPath, sizeof m_gAppPath, "%s/", root.path().c_str());
        // Screen state and language are globals that survive a test, so each one starts from known
        // values.
        g_nScreenState = SCREEN_NORMAL;
        GameSettings::GetInstance()->SetLanguage(0);
        device = talvek::createDevice(talvek::video::EDT_NULL, {800, 480}, 16, false, false, false,
                                      nullptr);
        ASSERT_NE(device, nullptr);
        game = std::make_unique<Varenholt>();
        game->InitWin32(device, 0, nullptr);
    }
    void TearDown() override
    {
        // The game was given the device in InitWin32, so it goes first and the device is dropped
        // after it.
        game.reset();
        m_gAppPath[0] = 0;
        // GoogleTest runs TearDown even after a failed assertion in SetUp, when there may be no
        // device yet.
        if (device)
            device->drop();
    }
    // The device timer stands at `ms` when the frame starts.
    void frameAt(unsigned ms)
    {
        // The time is set before the update, so the distance between two calls is the length of
        // the frame.
        device->getTimer()->setTime(ms);
        game->Update();
    }
    const char* currentName() const
    {
        GameState* state = game->GetCurrentState();
        // Null means either that no state is current or that the current one has no name.
        return state ? state->m_data.name : nullptr;
    }
    int count(const std::string& line) const
    {
        const std::vector<std::string> texts = log.texts();
        // Counts equal lines only; a line that merely contains the text does not count.
        return static_cast<int>(std::count(texts.begin(), texts.end(), line));
    }

    testsupport::TempDir root;
    testsupport::LogCapture log;
    talvek::IDevice* device = nullptr;
    std::unique_ptr<Varenholt> game;
};

TEST_F(VarenholtTest, CreateInstanceMakesTheGame)
{
    // With a game already alive, CreateInstance hands back that same object.
    EXPECT_EQ(Application::CreateInstance(), game.get());
    EXPECT_EQ(Application::s_instance, game.get());
}

// Runs without the fixture because the game has to be destroyed inside the test: the last checks
// look at the globals it leaves behind.
TEST(VarenholtInit, LogsEveryStepInOrder)
{
    testsupport::TempDir root;
    ASSERT_EQ(testsupport::runCommand(std::string(DATABUILD_TOOL) + " gameroot " +
                                      testsupport::shellQuote(root.path())),
              0);
    std::snprintf(m_gAppPath, sizeof m_gAppPath, "%s/", root.path().c_str());
    talvek::IDevice* device =
        talvek::createDevice(talvek::video::EDT_NULL, {800, 480}, 16, false, false, false, nullptr);
    ASSERT_NE(device, nullptr);
    {
        // The block ends the game's life before the checks after it, and the device is dropped
        // only after that.
        testsupport::LogCapture log;
        Varenholt game;
        game.InitWin32(device, 0, nullptr);
        std::vector<std::string> steps;
        // Other log lines are ignored, so new messages do no harm, but a step that is missing,
        // repeated or out of order makes the lists differ.
        for (const std::string& text : log.texts())
            if (std::find(kInitLines.begin(), kInitLines.end(), text) != kInitLines.end())
                steps.push_back(text);
        EXPECT_EQ(steps, kInitLines);
        ASSERT_NE(game.GetAutomat(), nullptr);
        EXPECT_EQ(game.GetAutomat()->GetId(), Varenholt::kGameGraph);
        EXPECT_EQ(game.GetAutomat()->GetStateCount(), 2);
        // Init only loads the graph; its first state is entered by the first Update.
        EXPECT_FALSE(game.GetAutomat()->IsEntered()) << "entered on the first frame";
        EXPECT_NE(g_constantmap, nullptr);
        EXPECT_NE(g_constants, nullptr);
    }
    EXPECT_EQ(g_constantmap, nullptr) << "freed with the game";
    EXPECT_EQ(FileManager::s_mgr, nullptr) << "the resource index goes with the game";
    m_gAppPath[0] = 0;
    device->drop();
}

TEST_F(VarenholtTest, TheFirstFrameLoadsTheSettingsOnceBeforeEnteringTheFirstState)
{
    EXPECT_EQ(game->GetCurrentState(), nullptr);
    // Drops the lines from Init, so what is found below comes from this one frame.
    log.clear();
    frameAt(1000);
    const std::vector<std::string> texts = log.texts();
    // rfind with position 0 tests for a prefix, since the language itself follows the colon.
    const auto settings = std::find_if(texts.begin(), texts.end(), [](const std::string& text) {
        return text.rfind("[Dbg] Phone language: ", 0) == 0;
    });
    const auto entered = std::find(texts.begin(), texts.end(), kEnterSplash);
    ASSERT_NE(settings, texts.end()) << "no save file: the phone's language is taken";
    ASSERT_NE(entered, texts.end());
    // The positions in the log show the order: the settings line must come before the line for
    // entering the state.
    EXPECT_LT(settings - texts.begin(), entered - texts.begin());
    ASSERT_NE(currentName(), nullptr);
    EXPECT_STREQ(currentName(), "Splash");
    log.clear();
    // Two more frames must neither load the settings again nor enter the state again.
    frameAt(1040);
    frameAt(1080);
    EXPECT_FALSE(log.containsFragment("[Dbg] Phone language: "));
    EXPECT_EQ(count(kEnterSplash), 0) << "entered once";
}

TEST_F(VarenholtTest, TheClearColourIsTheStatesOrOpaqueBlackWithoutOne)
{
    // Starts from an arbitrary colour, so the black below must have been written by the call.
    talvek::video::SColor colour(0x12345678);
    EXPECT_TRUE(game->GetClearColor(colour));
    EXPECT_EQ(colour.color, kOpaqueBlack);
    // The first frame makes Splash current, and from then on the colour is the state's own.
    frameAt(1000);
    EXPECT_TRUE(game->GetClearColor(colour));
    EXPECT_EQ(colour.color, StandInState::kClearColour);
}

// The kit's states hand over once one has been current for a whole second; frames are at most
// 100 ms, and a transition that a frame's update asks for runs in the next frame.
TEST_F(VarenholtTest, TheStatesHandOverAfterAWholeSecond)
{
    unsigned now = 1000;
    frameAt(now);
    log.clear();
    // The frame at 1000 entered Splash, and the ten from 1100 to 2000 add up to 1000 ms. The one
    // at 2000 asks for the transition but still ends in Splash; the one at 2100 carries it out.
    for (int frame = 1; frame <= 10; ++frame)
        frameAt(now += 100);
    EXPECT_STREQ(currentName(), "Splash") << "asked for when 1000 ms had passed";
    EXPECT_EQ(count(kLeaveSplash), 0);
    frameAt(now += 100);
    EXPECT_STREQ(currentName(), "Loading");
    const std::vector<std::string> texts = log.texts();
    const auto left = std::find(texts.begin(), texts.end(), kLeaveSplash);
    const auto entered = std::find(texts.begin(), texts.end(), kEnterLoading);
    ASSERT_NE(left, texts.end());
    ASSERT_NE(entered, texts.end());
    // The old state is left before the new one is entered.
    EXPECT_LT(left - texts.begin(), entered - texts.begin());
    // Loading was entered at 2100 and that frame does not count towards its second. The frames
    // from 2200 to 3100 make up the 1000 ms, and the one at 3200 returns to Splash.
    for (int frame = 1; frame <= 10; ++frame)
        frameAt(now += 100);
    EXPECT_STREQ(currentName(), "Loading");
    frameAt(now += 100);
    EXPECT_STREQ(currentName(), "Splash");
}

TEST_F(VarenholtTest, AnAutomatonLeftWithoutAStateIsEnteredFromTheFirstOnTheNextFrame)
{
    frameAt(1000);
    // Eleven frames, ten to fill the second and one for the handover, bring the automaton to
    // Loading.
    for (unsigned now = 1100; now <= 2100; now += 100)
        frameAt(now);
    ASSERT_STREQ(currentName(), "Loading");
    // A target of -1 leads to no state. The frame at 2200 leaves Loading and ends without a
    // current state; only the one at 2300 enters Splash again.
    game->GetAutomat()->RequestTransitionTo(-1);
    log.clear();
    frameAt(2200);
    EXPECT_EQ(game->GetCurrentState(), nullptr);
    EXPECT_TRUE(log.contains("[Varenholt] Exit state: Loading...."));
    talvek::video::SColor colour;
    EXPECT_TRUE(game->GetClearColor(colour));
    EXPECT_EQ(colour.color, kOpaqueBlack);
    frameAt(2300);
    EXPECT_STREQ(currentName(), "Splash");
    EXPECT_TRUE(log.contains(kEnterSplash));
}

// The name alone decides, since all the records have type 2. It must match exactly: another case,
// a longer name, an empty one and none at all leave the screen state as it was.
TEST_F(VarenholtTest, TheMainMenuSetsTheScreenStateWhileItIsCurrent)
{
    struct Case {
        const char* name;
        int whileCurrent;
    } const cases[] = {
        {"MainMenu", SCREEN_MAIN_MENU}, {"Splash", SCREEN_NORMAL}, {"mainmenu", SCREEN_NORMAL},
        {"MainMenu2", SCREEN_NORMAL},   {"", SCREEN_NORMAL},       {nullptr, SCREEN_NORMAL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(no name)");
        // Declared before the state, so the record is destroyed after the state made from it.
        const std::unique_ptr<Structs::SA_State> data = record(2, c.name);
        std::unique_ptr<StateAutomat::State> state(
            game->SA_CreateState(*game->GetAutomat(), *data));
        ASSERT_NE(state, nullptr);
        g_nScreenState = SCREEN_NORMAL;
        log.clear();
        game->SA_OnFocusGain(*state, true);
        // A state without a name is logged with an empty one.
        EXPECT_TRUE(log.contains(std::string("[Varenholt] Go to state: ") + (c.name ? c.name : "") +
                                 "...."));
        EXPECT_EQ(g_nScreenState, c.whileCurrent);
        // A value that neither call sets, so it shows whether losing the focus writes anything:
        // the main menu puts back SCREEN_NORMAL, and the others leave SCREEN_BUSY alone.
        g_nScreenState = SCREEN_BUSY;
        game->SA_OnFocusLost(*state);
        EXPECT_TRUE(log.contains(std::string("[Varenholt] Exit state: ") + (c.name ? c.name : "") +
                                 "...."));
        EXPECT_EQ(g_nScreenState, c.whileCurrent == SCREEN_MAIN_MENU ? SCREEN_NORMAL : SCREEN_BUSY);
    }
    // The last case leaves SCREEN_BUSY in the global.
    g_nScreenState = SCREEN_NORMAL;
}

TEST_F(VarenholtTest, FocusChangesClearTheKeyPresses)
{
    const std::unique_ptr<Structs::SA_State> data = record(1, "Splash");
    std::unique_ptr<StateAutomat::State> state(game->SA_CreateState(*game->GetAutomat(), *data));
    TouchScreenWin32& touches = *game->GetTouchScreen();
    // The key is pressed anew in each pass, as the first focus change has already cleared it.
    for (bool gain : {true, false}) {
        SCOPED_TRACE(gain ? "focus gained" : "focus lost");
        touches.onEvent([] {
            talvek::SEvent event{};
            event.EventType = talvek::EET_KEY_INPUT_EVENT;
            event.KeyInput.Key = kAndroidKeyBack;
            event.KeyInput.PressedDown = true;
            return event;
        }());
        // Makes sure the press was registered; otherwise the check after the focus change would
        // prove nothing.
        ASSERT_TRUE(touches.GetKeyPress(TouchScreenBase::KEY_PRESS_BACK));
        if (gain)
            game->SA_OnFocusGain(*state, true);
        else
            game->SA_OnFocusLost(*state);
        EXPECT_FALSE(touches.GetKeyPress(TouchScreenBase::KEY_PRESS_BACK));
    }
}

// Types 1 to 8 read the plain record (and leave the stream behind it); any other type reads
// nothing and gives none.
TEST_F(VarenholtTest, StateRecordsOfTheGameTypesOnly)
{
    // 1 and 8 are the ends of the accepted range, with 0 and 9 just outside it.
    for (int type : {-1, 0, 1, 2, 5, 8, 9, 30, 1 << 30}) {
        SCOPED_TRACE(type);
        // type, sub-automaton -1, the name "Ab", one list of the one int 0; then a marker.
        const int32_t ints[] = {type, -1, 2, 0x6241, 1, 1, 0, 77};
        // On a little-endian machine 0x6241 is stored as 41 62 00 00, which is "Ab" and two zero
        // bytes. The name sits at offsets 12 to 15, so dropping 14 and 15 turns the 32 bytes into
        // the 30 of a packed record.
        std::vector<uint8_t> bytes(sizeof ints);
        std::memcpy(bytes.data(), ints, sizeof ints);
        // The name's two bytes follow its length: drop the int's two high bytes.
        bytes.erase(bytes.begin() + 14, bytes.begin() + 16);
        // The stream reads from the vector's memory, so the vector has to outlive it.
        BufferStream buffer(1, static_cast<int>(bytes.size()), bytes.data());
        DataStream stream(buffer, DataStream::ENDIAN_LITTLE);
        std::unique_ptr<Structs::SA_State> read(game->SA_CreateStateData(type, stream));
        const bool game_type = type >= 1 && type <= 8;
        ASSERT_EQ(read != nullptr, game_type);
        if (!game_type) {
            // A refused type must not consume even the record's first int.
            EXPECT_EQ(stream.Tell(), 0);
            continue;
        }
        EXPECT_EQ(read->type, type);
        EXPECT_STREQ(read->name, "Ab");
        EXPECT_EQ(read->transitionCount, 1);
        // Reading the marker 77 next proves that exactly the 26 bytes of the record were taken;
        // one more or less would give another number.
        EXPECT_EQ(stream.ReadInt(), 77);
    }
}

// Code -1 answers 1, and code 27 answers 1 only while the language is 12; the other codes listed
// answer 0. The answers are the same for all eight state types, so a rule that depends on the type
// would need a table of its own.
TEST_F(VarenholtTest, Conditions)
{
    struct Case {
        int code;
        int language;
        int value;
    } const cases[] = {
        {24, 0, 0},  {25, 0, 0},  {26, 0, 0},  {28, 0, 0},       {29, 0, 0}, {-1, 0, 1},
        {27, 12, 1}, {27, 0, 0},  {27, 11, 0}, {27, 13, 0},      {0, 0, 0},  {23, 0, 0},
        {30, 0, 0},  {195, 0, 0}, {-2, 0, 0},  {1 << 30, 12, 0},
    };
    for (int type = 1; type <= 8; ++type) {
        const std::unique_ptr<Structs::SA_State> data = record(type, "State");
        std::unique_ptr<StateAutomat::State> state(
            game->SA_CreateState(*game->GetAutomat(), *data));
        ASSERT_NE(state, nullptr);
        for (const Case& c : cases) {
            GameSettings::GetInstance()->SetLanguage(c.language);
            EXPECT_EQ(game->SA_CheckCondition(*state, c.code, -1, -1), c.value)
                << "type " << type << ", code " << c.code << ", language " << c.language;
        }
    }
    // The settings object is shared by later tests, so the language goes back to 0.
    GameSettings::GetInstance()->SetLanguage(0);
}

TEST(Constants, TablesAreMadeEmptyOnceAndLookupsOutsideThemAnswerZero)
{
    testsupport::LogCapture log;
    // Starts without tables, whatever ran before, so the next lookup covers the case where none
    // have been loaded.
    FreeConstants();
    EXPECT_EQ(GetConstant(0, 0), 0);
    EXPECT_TRUE(log.contains("GetConstant: no constant at row 0, column 0"));
    LoadConstants();
    ASSERT_NE(g_constantmap, nullptr);
    ASSERT_NE(g_constants, nullptr);
    EXPECT_TRUE(g_constantmap->empty());
    EXPECT_TRUE(g_constants->empty());
    (*g_constantmap)["enemy"]["speed"] = 7;
    g_constants->push_back({1, 2, 3});
    // Loading again must not replace tables that exist, or the two values just added would be
    // lost.
    LoadConstants();
    EXPECT_EQ(GetConstant("enemy", "speed"), 7) << "a second load keeps the tables";
    EXPECT_EQ(GetConstant(0, 2), 3);
    struct Case {
        int row;
        int column;
    } const outside[] = {{0, 3}, {1, 0}, {-1, 0}, {0, -1}, {1 << 30, 1 << 30}};
    // Row 0 has columns 0 to 2, so {0, 3} and {1, 0} are each one step too far. The negative
    // indices and the huge pair must be refused as well; multiplying 1 << 30 by itself would
    // overflow an int.
    for (const Case& c : outside) {
        log.clear();
        EXPECT_EQ(GetConstant(c.row, c.column), 0);
        EXPECT_TRUE(log.contains("GetConstant: no constant at row " + std::to_string(c.row) +
                                 ", column " + std::to_string(c.column)));
    }
    // "enemy" exists but has no "size", and "hero" does not exist at all; both give 0 and the same
    // message.
    for (const char* table : {"enemy", "hero"}) {
        log.clear();
        EXPECT_EQ(GetConstant(table, "size"), 0);
        EXPECT_TRUE(log.contains(std::string("GetConstant: no constant size in table ") + table));
    }
    EXPECT_EQ(GetConstant(nullptr, nullptr), 0);
    // Freeing also sets both pointers to null, so a later load can tell that it has to make new
    // tables.
    FreeConstants();
    EXPECT_EQ(g_constantmap, nullptr);
    EXPECT_EQ(g_constants, nullptr);
}

}  // namespace
