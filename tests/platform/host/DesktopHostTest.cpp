// The desktop host as the main job runs it: a Java VM of its own under -Xcheck:jni running the
// game library over the host classes on a data root of our test card. It saves three frames and
// exits 0 with the VM silent about JNI; without the start-up pictures its reload frame is wrong
// and it says so and fails.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/JavaVm.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

namespace {

using testsupport::shellQuote;

struct HostRun {
    int status;
    std::vector<std::string> lines;  // standard output
    std::string log;                 // standard error
};

class DesktopHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string script = testsupport::testSourceDir() + "/../devtools/vht/vht.py";
        ASSERT_EQ(testsupport::runCommand(std::string(testsupport::kPython) + " " +
                                          shellQuote(script) + " " + shellQuote(root.path())),
                  0);
    }
    HostRun run() const
    {
        const std::string out = dir.file("host.out");
        const std::string err = dir.file("host.err");
        const std::string command =
            "MIRETHALON_DATA_ROOT=" + shellQuote(root.path()) + " " + shellQuote(JAVA) +
            " -Xcheck:jni -cp " + shellQuote(CLASS_PATH) + " desktophost.DesktopHost " +
            shellQuote(MIRETHALON_LIBRARY) + " " + shellQuote(HEADLESS_GL_LIBRARY) + " " +
            shellQuote(dir.path()) + " >" + shellQuote(out) + " 2>" + shellQuote(err);
        HostRun result{testsupport::runCommand(command), {}, testsupport::readFile(err)};
        std::istringstream lines(testsupport::readFile(out));
        for (std::string line; std::getline(lines, line);)
            result.lines.push_back(line);
        return result;
    }
    static int count(const std::string& text, const std::string& part)
    {
        int n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }

    testsupport::TempDir root;
    testsupport::TempDir dir;
};

TEST_F(DesktopHostTest, RunsTheGameThroughALostContextAndSavesItsFrames)
{
    const HostRun result = run();
    ASSERT_EQ(result.status, 0) << result.log;
    EXPECT_FALSE(testsupport::hasJniComplaint(result.log)) << result.log;
    const std::vector<std::string> expected = {
        dir.file("host-frame-010-before-pause.png"),
        dir.file("host-frame-043-reloading.png"),
        dir.file("host-frame-082-after-reload.png"),
    };
    ASSERT_EQ(result.lines, expected);
    for (const std::string& path : expected)
        EXPECT_EQ(testsupport::readFile(path).substr(0, 8), "\x89PNG\r\n\x1A\n") << path;
    for (const char* line : {"[appPause] Pause state: 0...", "[appResume] App state: 1...",
                             "[appUpdate] Context was lost. Re-init all textures...",
                             "[Application] Game Resume .... "})
        EXPECT_EQ(count(result.log, line), 1) << line;
    // Touches are logged; before the menu has loaded none reaches the game.
    EXPECT_EQ(count(result.log, "x 400, Y 240\n"), 1);
    EXPECT_EQ(count(result.log, "x 10, Y 10\n"), 2);
    EXPECT_EQ(count(result.log, "StandInGame: touch"), 0);
    EXPECT_EQ(count(result.log, "Loaded texture: data/StandInTexture.tga"), 64);
    // The reload runs while the game is paused, and the paused game takes the engine's log lines.
    EXPECT_EQ(count(result.log, "Load texture file"), 0);
}

TEST_F(DesktopHostTest, WithoutTheStartUpPicturesTheReloadFrameIsWrongAndTheRunFails)
{
    std::remove(root.file("data/BackgroundInt.vht").c_str());
    const HostRun result = run();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(count(result.log, "DesktopHost: frame reloading is one colour"), 1) << result.log;
    EXPECT_FALSE(testsupport::hasJniComplaint(result.log)) << result.log;
}

}  // namespace
