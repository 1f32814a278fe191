// The desktop host as the main job runs it: a Java VM of its own under -Xcheck:jni running the
// game library over the host classes on a data root of our test card and the kit's scene. It
// saves three frames and exits 0 with the VM silent about JNI; without the start-up pictures its
// reload frame is wrong and it says so and fails. The frames before the pause and after the
// reload show the kit's scene where the scene's independent model puts it, lit, with its pane
// and with the stand-in's picture in the corner; without a usable scene only the clear colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "databuild/Bdae.h"
#include "databuild/KitScene.h"
#include "testsupport/JavaVm.h"
#include "testsupport/PngPixels.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"

namespace {

using testsupport::shellQuote;
using Rgb = std::array<int, 3>;

// The host's surface, the stand-in's clear colour (RGB) and where it draws its picture.
constexpr int kWidth = 800, kHeight = 480;
constexpr Rgb kClear = {0x87, 0xCE, 0xEB};
constexpr int kPictureLeft = 16, kPictureTop = 16, kPictureSize = 64;
const char* const kFrameBeforePause = "host-frame-010-before-pause.png";

struct HostRun {
    int status;
    std::vector<std::string> lines;  // standard output
    std::string log;                 // standard error
};

// A saved frame; pixels addressed as GL addresses them, (0, 0) the lower left corner.
struct Frame {
    std::vector<std::uint8_t> rgb;  // top row first, as the PNG stores them
    int width = 0, height = 0;

    Rgb at(int x, int y) const
    {
        const size_t i = 3 * (size_t(height - 1 - y) * size_t(width) + size_t(x));
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

Frame readFrame(const std::string& path)
{
    Frame frame;
    frame.rgb = testsupport::readPngRgb(path, frame.width, frame.height);
    return frame;
}

Rgb rgbOf(std::uint32_t packed)
{
    return {int(packed >> 16 & 0xFF), int(packed >> 8 & 0xFF), int(packed & 0xFF)};
}

bool near(const Rgb& a, const Rgb& b, int tolerance)
{
    for (int k = 0; k < 3; ++k)
        if (std::abs(a[k] - b[k]) > tolerance)
            return false;
    return true;
}

std::string text(const Rgb& c)
{
    char out[16];
    std::snprintf(out, sizeof out, "%02x%02x%02x", c[0], c[1], c[2]);
    return out;
}

// What the kit scene's model (tests/talvek/collada/gl/kit_scene_model.py) predicts for the
// host's surface.
struct SceneModel {
    struct Face {
        std::string name;
        float diffuse;
        std::array<std::array<int, 2>, 2> pixels;
    };
    std::vector<std::uint8_t> coverage;   // 0 outside the cube and the pane, 1 inside, 2 edge
    std::vector<std::uint8_t> particles;  // 1 where the particles may fly, else 0
    std::vector<Face> faces;
    std::array<int, 2> pane{};  // a pixel where the pane lies over the background alone

    int coverageAt(int x, int y) const { return coverage[size_t(y) * kWidth + size_t(x)]; }
};

class DesktopHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string script = testsupport::testSourceDir() + "/../devtools/vht/vht.py";
        ASSERT_EQ(testsupport::runCommand(std::string(testsupport::kPython) + " " +
                                          shellQuote(script) + " " + shellQuote(root.path())),
                  0);
        ASSERT_EQ(runDatabuild("defaulteffects"), 0);
        ASSERT_EQ(runDatabuild("gameroot"), 0);
        ASSERT_NO_FATAL_FAILURE(writeScene());
    }
    int runDatabuild(const char* what) const
    {
        return testsupport::runCommand(std::string(DATABUILD_TOOL) + " " + what + " " +
                                       shellQuote(root.path()));
    }
    // The kit's scene, in a new archive.
    void writeScene() const
    {
        std::remove(root.file(databuild::kKitSceneArchive).c_str());
        ASSERT_EQ(runDatabuild("scene"), 0);
    }
    HostRun run() const
    {
        const std::string out = dir.file("host.out");
        const std::string err = dir.file("host.err");
        // Mesa reports every GL error on standard error.
        const std::string command = "MESA_DEBUG=1 MIRETHALON_DATA_ROOT=" + shellQuote(root.path()) +
                                    " " + shellQuote(JAVA) + " -Xcheck:jni -cp " +
                                    shellQuote(CLASS_PATH) + " desktophost.DesktopHost " +
                                    shellQuote(MIRETHALON_LIBRARY) + " " +
                                    shellQuote(HEADLESS_GL_LIBRARY) + " " + shellQuote(dir.path()) +
                                    " >" + shellQuote(out) + " 2>" + shellQuote(err);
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
    // Replaces the scene archive by one holding these bytes as the scene document.
    void archiveSceneDocument(const std::vector<std::uint8_t>& bytes) const
    {
        const std::string member = dir.write(databuild::kKitSceneFile, bytes);
        const std::string archive = root.file(databuild::kKitSceneArchive);
        ASSERT_EQ(std::remove(archive.c_str()), 0);
        ASSERT_EQ(
            testsupport::runCommand("zip -q -j " + shellQuote(archive) + " " + shellQuote(member)),
            0);
    }
    SceneModel model() const
    {
        SceneModel out;
        testsupport::TempDir folder;
        const std::string script =
            testsupport::testSourceDir() + "/talvek/collada/gl/kit_scene_model.py";
        EXPECT_EQ(testsupport::runCommand(std::string(testsupport::kPython) + " " +
                                          shellQuote(script) + " " + shellQuote(DATABUILD_READER) +
                                          " " + shellQuote(root.file(databuild::kKitSceneFile)) +
                                          " " + std::to_string(kWidth) + " " +
                                          std::to_string(kHeight) + " " +
                                          shellQuote(folder.path())),
                  0);
        const std::string mask = testsupport::readFile(folder.file("coverage.mask"));
        out.coverage.assign(mask.begin(), mask.end());
        const std::string flying = testsupport::readFile(folder.file("particles.mask"));
        out.particles.assign(flying.begin(), flying.end());
        std::istringstream cases(testsupport::readFile(folder.file("cases.txt")));
        std::string kind;
        SceneModel::Face face;
        while (cases >> kind >> face.name >> face.diffuse >> face.pixels[0][0] >>
               face.pixels[0][1] >> face.pixels[1][0] >> face.pixels[1][1])
            out.faces.push_back(face);
        std::istringstream(testsupport::readFile(folder.file("pane.txt"))) >> out.pane[0] >>
            out.pane[1];
        return out;
    }

    testsupport::TempDir root;
    testsupport::TempDir dir;
};

// The frame shows the scene as the model places it and the picture in the upper left corner.
void expectScene(const Frame& frame, const SceneModel& model)
{
    ASSERT_EQ(frame.width, kWidth);
    ASSERT_EQ(frame.height, kHeight);
    ASSERT_EQ(model.coverage.size(), size_t(kWidth) * kHeight);

    // The picture at its own size, covering a part of the background the scene leaves free: its
    // four quarters, the first colour upper left and lower right. The 2D driver places texels
    // a fraction of a pixel off the pixel grid, so each quarter's colour is asserted inside a
    // margin, and on the rest of the picture only that it is drawn.
    const Rgb first = rgbOf(databuild::kKitScenePictureFirst);
    const Rgb second = rgbOf(databuild::kKitScenePictureSecond);
    const auto inPicture = [](int x, int top) {
        return x >= kPictureLeft && x < kPictureLeft + kPictureSize && top >= kPictureTop &&
               top < kPictureTop + kPictureSize;
    };
    constexpr int kHalf = kPictureSize / 2, kMargin = 2;
    int pictureMisses = 0;
    for (int top = kPictureTop; top < kPictureTop + kPictureSize; ++top)
        for (int x = kPictureLeft; x < kPictureLeft + kPictureSize; ++x) {
            const int u = (x - kPictureLeft) % kHalf, v = (top - kPictureTop) % kHalf;
            const bool inner =
                std::min(u, kHalf - 1 - u) >= kMargin && std::min(v, kHalf - 1 - v) >= kMargin;
            const bool left = x - kPictureLeft < kHalf;
            const bool upper = top - kPictureTop < kHalf;
            const Rgb found = frame.at(x, kHeight - 1 - top);
            const bool good =
                inner ? near(found, left == upper ? first : second, 2) : found != kClear;
            if (!good && pictureMisses++ == 0)
                ADD_FAILURE() << "picture pixel " << x << ", " << top << " from the top shows "
                              << text(found);
        }
    EXPECT_EQ(pictureMisses, 0);

    // Outside the model's outlines (and the picture) only the clear colour; inside them never.
    int outsideMisses = 0, insideMisses = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const int covered = model.coverageAt(x, y);
            const Rgb found = frame.at(x, y);
            if (covered == 0 && !inPicture(x, kHeight - 1 - y) && found != kClear &&
                outsideMisses++ == 0)
                ADD_FAILURE() << "outside the scene " << x << ", " << y << " shows " << text(found);
            if (covered == 1 && found == kClear && insideMisses++ == 0)
                ADD_FAILURE() << "inside the scene " << x << ", " << y << " shows the clear colour";
        }
    EXPECT_EQ(outsideMisses, 0);
    EXPECT_EQ(insideMisses, 0);

    // The pane over the background: its colour blended by its alpha over the clear colour.
    const std::array<std::uint8_t, 4>& pane = databuild::kKitScenePaneColour;
    Rgb blended;
    for (int k = 0; k < 3; ++k)
        blended[k] = (pane[k] * pane[3] + kClear[k] * (255 - pane[3]) + 127) / 255;
    const Rgb onPane = frame.at(model.pane[0], model.pane[1]);
    EXPECT_TRUE(near(onPane, blended, 3)) << "pane pixel " << model.pane[0] << ", " << model.pane[1]
                                          << " shows " << text(onPane) << ", not " << text(blended);

    // The cube's faces the camera sees, lit by the shader's ambient 0.2 plus the white light's
    // diffuse term. The model's pixels lie on a border between two quarters of the picture, so
    // the texel is some mix of its two colours: the sum of the channels bounds the light.
    ASSERT_FALSE(model.faces.empty());
    EXPECT_TRUE(std::any_of(model.faces.begin(), model.faces.end(),
                            [](const SceneModel::Face& f) { return f.diffuse > 0.5f; }));
    const int firstSum = first[0] + first[1] + first[2];
    const int secondSum = second[0] + second[1] + second[2];
    for (const SceneModel::Face& face : model.faces)
        for (const auto& p : face.pixels) {
            const Rgb found = frame.at(p[0], p[1]);
            const float sum = float(found[0] + found[1] + found[2]);
            const float light = 0.2f + face.diffuse;
            // 0.1 for the light interpolated from the face's corners and for the channels of
            // the lit face that saturate.
            EXPECT_GE(light, sum / float(std::max(firstSum, secondSum)) - 0.1f)
                << "face " << face.name << " at " << p[0] << ", " << p[1] << ": " << text(found);
            EXPECT_LE(light, sum / float(std::min(firstSum, secondSum)) + 0.1f)
                << "face " << face.name << " at " << p[0] << ", " << p[1] << ": " << text(found);
        }
}

// Every pixel of the frame is the clear colour.
void expectClearColourOnly(const Frame& frame)
{
    ASSERT_EQ(frame.width, kWidth);
    ASSERT_EQ(frame.height, kHeight);
    int misses = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            misses += frame.at(x, y) != kClear;
    EXPECT_EQ(misses, 0);
}

TEST_F(DesktopHostTest, RunsTheGameThroughALostContextAndSavesItsFrames)
{
    const struct {
        const char* name;
        bool scene;
        // The scene's textures reload too, a frame each. The game's file system names a file by
        // its name alone, so the picture the scene asks for in its folder and the one the game
        // asks for by name are one texture.
        const char* afterReload;
    } cases[] = {
        {"the test card alone", false, "host-frame-082-after-reload.png"},
        {"with the kit's scene", true, "host-frame-083-after-reload.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.scene) {
            ASSERT_NO_FATAL_FAILURE(writeScene());
        } else {
            ASSERT_EQ(std::remove(root.file(databuild::kKitSceneArchive).c_str()), 0);
        }
        const HostRun result = run();
        ASSERT_EQ(result.status, 0) << result.log;
        EXPECT_FALSE(testsupport::hasJniComplaint(result.log)) << result.log;
        const std::vector<std::string> expected = {
            dir.file(kFrameBeforePause),
            dir.file("host-frame-043-reloading.png"),
            dir.file(c.afterReload),
        };
        ASSERT_EQ(result.lines, expected);
        for (const std::string& path : expected)
            EXPECT_EQ(testsupport::readFile(path).substr(0, 8), "\x89PNG\r\n\x1A\n") << path;
        for (const char* line : {"[appPause] Pause state: 0...", "[appResume] App state: 1...",
                                 "[appUpdate] Context was lost. Re-init all textures...",
                                 "[Application] Game Resume .... "})
            EXPECT_EQ(count(result.log, line), 1) << line;
        // The game's start-up steps, and its first state entered.
        for (const char* line : {"Begin init", "file init", "Load constants init",
                                 "Application device init", "Trophy init", "Automat init",
                                 "Load game graphml init", "Material init", "Effect manager init"})
            EXPECT_EQ(count(result.log, std::string(line) + "\n"), 1) << line;
        EXPECT_GE(count(result.log, "[Varenholt] Go to state: Splash...."), 1);
        // Touches are logged; before the menu has loaded none reaches the game.
        EXPECT_EQ(count(result.log, "x 400, Y 240\n"), 1);
        EXPECT_EQ(count(result.log, "x 10, Y 10\n"), 2);
        EXPECT_EQ(count(result.log, "StandInGame: touch"), 0);
        EXPECT_EQ(count(result.log, "Loaded texture: data/StandInTexture.tga"), 64);
        // The reload runs while the game is paused, and the paused game takes the engine's log
        // lines.
        EXPECT_EQ(count(result.log, "Load texture file"), 0);
        EXPECT_EQ(count(result.log, "StandInGame:"), 0);
        // Nothing draws with a program of the lost context before the driver has made them anew.
        EXPECT_EQ(count(result.log, "program not linked"), 0);

        const Frame before = readFrame(dir.file(kFrameBeforePause));
        const Frame after = readFrame(dir.file(c.afterReload));
        if (!c.scene) {
            SCOPED_TRACE("the clear colour only");
            expectClearColourOnly(before);
            expectClearColourOnly(after);
            continue;
        }
        // The scene before the pause, and after the reload again: its textures, buffers and
        // programs all came back. The reloaded textures are sampled with their mipmaps (the first
        // load samples the base level alone), which moves a few pixels of the top face, seen at a
        // grazing angle, by a few steps.
        const SceneModel predicted = model();
        {
            SCOPED_TRACE("before the pause");
            expectScene(before, predicted);
        }
        {
            SCOPED_TRACE("after the reload");
            expectScene(after, predicted);
        }
        // The particles move on between the two frames: their pixels are left out.
        ASSERT_EQ(before.rgb.size(), after.rgb.size());
        ASSERT_EQ(predicted.particles.size(), size_t(kWidth) * kHeight);
        int largest = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                if (predicted.particles[size_t(y) * kWidth + size_t(x)])
                    continue;
                const Rgb a = before.at(x, y), b = after.at(x, y);
                for (int k = 0; k < 3; ++k)
                    largest = std::max(largest, std::abs(int(a[k]) - int(b[k])));
            }
        EXPECT_LE(largest, 8);
    }
}

TEST_F(DesktopHostTest, WithoutTheStartUpPicturesTheReloadFrameIsWrongAndTheRunFails)
{
    std::remove(root.file("data/BackgroundInt.vht").c_str());
    const HostRun result = run();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(count(result.log, "DesktopHost: frame reloading is one colour"), 1) << result.log;
    EXPECT_FALSE(testsupport::hasJniComplaint(result.log)) << result.log;
}

TEST_F(DesktopHostTest, WithoutAUsableSceneTheFramesShowTheClearColourOnly)
{
    databuild::bdae::Document noCamera = databuild::kitScene();
    std::vector<databuild::bdae::Node>& nodes = noCamera.visualScenes.at(0).nodes;
    nodes.erase(std::remove_if(nodes.begin(), nodes.end(),
                               [](const databuild::bdae::Node& n) {
                                   return n.id == databuild::kKitSceneCameraNode;
                               }),
                nodes.end());
    const struct {
        const char* name;
        std::function<void()> prepare;
        const char* line;
    } cases[] = {
        // The loose document beside the archive is whole: the archive's member is built.
        {"a document that does not load",
         [this] {
             archiveSceneDocument({'B', 'R', 'E', 'S', 0, 1});
         },
         "StandInGame: scene.bdae does not build; no scene"},
        {"a scene without a camera",
         [this, &noCamera] { archiveSceneDocument(databuild::bdae::write(noCamera)); },
         "StandInGame: scene.bdae has no camera; no scene"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(writeScene());
        ASSERT_NO_FATAL_FAILURE(c.prepare());
        const HostRun result = run();
        ASSERT_EQ(result.status, 0) << result.log;
        EXPECT_FALSE(testsupport::hasJniComplaint(result.log)) << result.log;
        EXPECT_EQ(count(result.log, "StandInGame:"), 1) << result.log;
        EXPECT_EQ(count(result.log, c.line), 1) << result.log;
        ASSERT_EQ(result.lines.size(), 3u);
        for (const std::string& path : {result.lines[0], result.lines[2]}) {
            SCOPED_TRACE(path);
            expectClearColourOnly(readFrame(path));
        }
    }
}

}  // namespace
