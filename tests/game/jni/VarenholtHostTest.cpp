// The game class started by the host on the real VM (null device), on a data root of the kit's
// top-level state graph and, per case, a settings file written by the Python save-file model:
// Init's steps in order, and what the first frames ask of the host (settings, orientation) and
// do to the automaton. Each test is a process of its own, so each starts the game once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "JniTestSupport.h"
#include "generic/core/Varenholt.h"
#include "generic/sys/GameSettings.h"
#include "jni/AppLayer.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

extern "C" {
void ZQM(GameRenderer_nativeInit)(JNIEnv*, jclass, jint, jint, jint);
void ZQM(GameRenderer_nativeRender)(JNIEnv*, jclass);
}

namespace {

using jnitest::takeCalls;

const std::vector<std::string> kInitLines = {
    "Begin init",          "file init",    "Load constants init",    "Application device init",
    "Trophy init",         "Automat init", "Load game graphml init", "Material init",
    "Effect manager init",
};
const char* const kEnterSplash = "[Varenholt] Go to state: Splash....";

// A settings file, or none.
struct Settings {
    const char* name;
    // The fields of SaveGame.bin after the version as save_files.py takes them; null: no file.
    const char* fields;
    int version;
    // What the first frame asks of the host.
    const char* firstFrameCalls;
    int language;
};

class VarenholtHostTest : public jnitest::HostTest, public ::testing::WithParamInterface<Settings> {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        if (!env)
            return;
        ASSERT_FALSE(g_appAlive) << "one game a process";
        ASSERT_EQ(testsupport::runCommand(std::string(DATABUILD_TOOL) + " gameroot " +
                                          testsupport::shellQuote(root.path())),
                  0);
        const Settings& settings = GetParam();
        if (settings.fields) {
            const std::string script =
                testsupport::testSourceDir() + "/game/generic/sys/save_files.py";
            ASSERT_EQ(testsupport::runCommand(std::string(testsupport::kPython) + " " +
                                              testsupport::shellQuote(script) + " settings-write " +
                                              testsupport::shellQuote(root.file("SaveGame.bin")) +
                                              " " + std::to_string(settings.version) + " " +
                                              settings.fields),
                      0);
        }
        setenv(kDataRootVariable, root.path().c_str(), 1);
        initAll();
        SetAppDriverType(talvek::video::EDT_NULL);
        takeCalls();
        log.clear();
        ZQM(GameRenderer_nativeInit)(env, nullptr, 0, 800, 480);
        unsetenv(kDataRootVariable);
        ASSERT_NE(::device, nullptr);
        game = static_cast<Varenholt*>(app);
    }
    int count(const std::string& line) const
    {
        const std::vector<std::string> texts = log.texts();
        return static_cast<int>(std::count(texts.begin(), texts.end(), line));
    }

    testsupport::TempDir root;
    Varenholt* game = nullptr;
};

TEST_P(VarenholtHostTest, InitRunsItsStepsInOrderAndTheFirstFrameAsksTheHostOnce)
{
    std::vector<std::string> steps;
    for (const std::string& text : log.texts())
        if (std::find(kInitLines.begin(), kInitLines.end(), text) != kInitLines.end())
            steps.push_back(text);
    EXPECT_EQ(steps, kInitLines);
    EXPECT_EQ(game->GetCurrentState(), nullptr) << "entered on the first frame";

    takeCalls();
    log.clear();
    ZQM(GameRenderer_nativeRender)(env, nullptr);
    EXPECT_EQ(takeCalls(), GetParam().firstFrameCalls);
    EXPECT_EQ(count(kEnterSplash), 1);
    EXPECT_EQ(GameSettings::GetInstance()->GetLanguage(), GetParam().language);
    for (int frame = 0; frame < 3; ++frame)
        ZQM(GameRenderer_nativeRender)(env, nullptr);
    EXPECT_EQ(takeCalls(), "") << "the settings load once";
    EXPECT_EQ(count(kEnterSplash), 1);
}

// save_files.py's fields: language, effects and music volumes, chapter, world, spawn point,
// reserved, auto-rotate, two reserved ints, the record count.
const Settings kSettings[] = {
    // No file: the phone's language, and the screen may turn.
    {"NoSettings", nullptr, 0, "main: GetPhoneLanguage()\nmain: SetReorientation(1)", 0},
    // The file's auto-rotate goes to the host as it is.
    {"FixedScreen", "3 40 60 2 17 1234 -1 0 0 0 0", 39, "main: SetReorientation(0)", 3},
    {"TurningScreen", "5 100 0 1 6 0 -1 1 0 0 0", 40, "main: SetReorientation(1)", 5},
    // An older layout is not read: as without a file, without the phone-language line.
    {"OldLayout", "2 50 50 0 5 0 -1 0 0 0 0", 38,
     "main: GetPhoneLanguage()\nmain: SetReorientation(1)", 0},
};

INSTANTIATE_TEST_SUITE_P(Settings, VarenholtHostTest, ::testing::ValuesIn(kSettings),
                         [](const ::testing::TestParamInfo<Settings>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
