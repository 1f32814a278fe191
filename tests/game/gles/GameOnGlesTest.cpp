// The game on the real OpenGL ES 2.0 driver, driven through its JNI entries as the host drives
// it, on a data root of our test card: what start-up sets in GL (clear colour, culling, viewport),
// a lost context with the stand-in state's textures reloaded one a frame under the start-up
// background and valid in the new context, and a turned screen in the driver's transforms. Each
// test is a process of its own, so each starts the game once.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "Video/EffectManager.h"
#include "game/jni/JniTestSupport.h"
#include "generic/core/Application.h"
#include "jni/AppLayer.h"
#include "states/StandInState.h"
#include "talvek/IDevice.h"
#include "talvek/scene/CCameraSceneNode.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/video/CTextureManager.h"
#include "talvek/video/IVideoDriver.h"
#include "talvek/video/gl/CGLTexture.h"
#include "testsupport/GlesContext.h"
#include "testsupport/TempDir.h"
#include "testsupport/Tools.h"
#include "testsupport/talvek/Adopt.h"

extern "C" {
void ZQM(GameRenderer_nativeInit)(JNIEnv*, jclass, jint, jint, jint);
void ZQM(GameRenderer_nativeRender)(JNIEnv*, jclass);
void ZQM(GameRenderer_nativeDone)(JNIEnv*, jclass);
void ZQM(GameGLSurfaceView_nativePause)(JNIEnv*, jclass);
void ZQM(GameGLSurfaceView_nativeResume)(JNIEnv*, jclass);
}

namespace {

using talvek::video::CGLTexture;

const char* const kContextLostLine = "[appUpdate] Context was lost. Re-init all textures...";
// The stand-in's clear colour, sky blue, as the screen shows it (0xRRGGBBAA).
constexpr uint32_t kClearPixel = 0x87CEEBFF;
// Without a current state the game clears to opaque black.
constexpr uint32_t kNoStatePixel = 0x000000FF;
// A pixel of the test card's magenta bar (screen x 410, 250 rows from the top), in GL's
// bottom-up rows, 0xRRGGBBAA.
constexpr int kMagentaX = 410, kMagentaY = 479 - 250;
constexpr uint32_t kMagentaPixel = 0xEB10EBFF;
// The progress bar's row, and where it starts and ends when full.
constexpr int kBarRow = 40, kBarLeft = 170, kBarLength = 460;

class GameOnGlesTest : public jnitest::HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        if (!env)
            return;
        if (gl.status() == testsupport::GlesContext::Status::NoDisplay) {
            if (testsupport::glRequired())
                FAIL() << "GL is required but no EGL display: " << gl.error();
            GTEST_SKIP() << "no EGL display: " << gl.error();
        }
        ASSERT_EQ(gl.status(), testsupport::GlesContext::Status::Ready) << gl.error();
        const std::string script = testsupport::testSourceDir() + "/../devtools/vht/vht.py";
        ASSERT_EQ(testsupport::runCommand(std::string(testsupport::kPython) + " " +
                                          testsupport::shellQuote(script) + " " +
                                          testsupport::shellQuote(root.path())),
                  0);
        ASSERT_EQ(databuild("gameroot"), 0);
        ASSERT_NO_FATAL_FAILURE(addToRoot());
        setenv(kDataRootVariable, root.path().c_str(), 1);
        ASSERT_FALSE(g_appAlive) << "one game a process";
        initAll();
        start();
        ASSERT_NE(::device, nullptr);
        driver = ::device->getVideoDriver();
        textures = driver->getTextureManager();
        log.clear();
    }
    void TearDown() override
    {
        unsetenv(kDataRootVariable);
        HostTest::TearDown();
    }
    // More of the data root, before the game starts.
    virtual void addToRoot() {}
    int databuild(const char* command) const
    {
        return testsupport::runCommand(std::string(DATABUILD_TOOL) + " " + command + " " +
                                       testsupport::shellQuote(root.path()));
    }
    // The renderer's start on a (new) context: init, then resize.
    void start()
    {
        ZQM(GameRenderer_nativeInit)(env, nullptr, 0, 800, 480);
        ZQM(GameRenderer_nativeResize)(env, nullptr, 800, 480);
    }
    void render() { ZQM(GameRenderer_nativeRender)(env, nullptr); }
    // Pause, the context destroyed and made anew, resume, init and resize, as the host does.
    void loseTheContext()
    {
        ZQM(GameGLSurfaceView_nativePause)(env, nullptr);
        ASSERT_TRUE(gl.loseContext()) << gl.error();
        ZQM(GameGLSurfaceView_nativeResume)(env, nullptr);
        start();
    }
    int count(const std::string& line) const
    {
        const std::vector<std::string> texts = log.texts();
        return static_cast<int>(std::count(texts.begin(), texts.end(), line));
    }
    std::vector<const CGLTexture*> standInTextures() const
    {
        std::vector<const CGLTexture*> found;
        for (int index = 0; index < StandInState::kTextureCount; ++index) {
            const std::string name =
                "standin/texture" + std::string(index < 10 ? "0" : "") + std::to_string(index);
            const boost::intrusive_ptr<talvek::video::ITexture> texture =
                textures->findTexture(name.c_str());
            if (texture && texture->getDriverType() == CGLTexture::DRIVER_TYPE)
                found.push_back(static_cast<const CGLTexture*>(texture.get()));
        }
        return found;
    }
    // How many pixels of the bar's row, from its left end, show the bar (green only).
    int barPixels() const
    {
        std::vector<uint8_t> row(static_cast<size_t>(kBarLength + 20) * 4);
        glReadPixels(kBarLeft, kBarRow, kBarLength + 20, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
        int length = 0;
        while (length < kBarLength + 20 && row[length * 4] == 0 && row[length * 4 + 1] > 0 &&
               row[length * 4 + 2] == 0)
            ++length;
        return length;
    }
    // GL state the game set through the driver.
    static void expectGameState()
    {
        GLfloat clear[4] = {};
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        EXPECT_FLOAT_EQ(clear[0], 0x87 / 255.0f);
        EXPECT_FLOAT_EQ(clear[1], 0xCE / 255.0f);
        EXPECT_FLOAT_EQ(clear[2], 0xEB / 255.0f);
        EXPECT_FLOAT_EQ(clear[3], 1.0f);
        EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
        GLint mode = 0;
        glGetIntegerv(GL_CULL_FACE_MODE, &mode);
        EXPECT_EQ(mode, GL_BACK);
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 0, 800, 480}));
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    testsupport::GlesContext gl;
    testsupport::TempDir root;
    talvek::video::IVideoDriver* driver = nullptr;
    talvek::video::CTextureManager* textures = nullptr;
};

// A texture's pixels, read through a frame buffer it is attached to; empty when GL cannot.
std::vector<uint8_t> texturePixels(GLuint name, int width, int height)
{
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLuint frameBuffer = 0;
    glGenFramebuffers(1, &frameBuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
    std::vector<uint8_t> pixels;
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        pixels.resize(static_cast<size_t>(width) * height * 4);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    glDeleteFramebuffers(1, &frameBuffer);
    return pixels;
}

TEST_F(GameOnGlesTest, StartUpSetsTheClearColourCullingAndViewportThroughTheDriver)
{
    // The game's first state is entered after the first frame's drawing, which clears to opaque
    // black; from the second frame on the state's colour shows.
    render();
    EXPECT_EQ(gl.pixel(0, 0), kNoStatePixel);
    EXPECT_EQ(gl.pixel(799, 479), kNoStatePixel);
    render();
    expectGameState();
    EXPECT_EQ(gl.pixel(0, 0), kClearPixel);
    EXPECT_EQ(gl.pixel(799, 479), kClearPixel);
    const std::vector<const CGLTexture*> loaded = standInTextures();
    ASSERT_EQ(loaded.size(), static_cast<size_t>(StandInState::kTextureCount));
    std::set<std::uint32_t> names;
    for (const CGLTexture* texture : loaded) {
        EXPECT_TRUE(glIsTexture(texture->getGLName()));
        names.insert(texture->getGLName());
    }
    EXPECT_EQ(names.size(), loaded.size()) << "a GL texture each";
}

// Pause, the context destroyed and made anew, resume, init and resize, as the host does; the
// frames then unload every texture, reload one a frame under the start-up background with its
// bar growing, and the game's own frame comes back with every texture valid in the new context.
TEST_F(GameOnGlesTest, ALostContextReloadsEveryTextureUnderTheBackground)
{
    render();
    const std::vector<const CGLTexture*> loaded = standInTextures();
    ASSERT_EQ(loaded.size(), static_cast<size_t>(StandInState::kTextureCount));
    const std::vector<uint8_t> before = texturePixels(loaded[7]->getGLName(), 8, 8);
    ASSERT_EQ(before.size(), 8u * 8u * 4u);
    // The picture's checkerboard of white and red texels.
    const std::set<uint32_t> texels = [&before] {
        std::set<uint32_t> colours;
        for (size_t i = 0; i < before.size(); i += 4)
            colours.insert(uint32_t(before[i]) << 24 | uint32_t(before[i + 1]) << 16 |
                           uint32_t(before[i + 2]) << 8 | before[i + 3]);
        return colours;
    }();
    EXPECT_EQ(texels, (std::set<uint32_t>{0xFFFFFFFF, 0xC82828FF}));

    ASSERT_NO_FATAL_FAILURE(loseTheContext());
    const int registered = static_cast<int>(textures->getTextures().size());
    ASSERT_GE(registered, StandInState::kTextureCount);

    int frames = 0;
    int lastBar = -1;
    while (mbOGLLostContext == 1 && frames <= registered) {
        render();
        ++frames;
        EXPECT_EQ(iNumberOfTexture, registered);
        if (mbOGLLostContext != 1)
            break;
        SCOPED_TRACE(frames);
        EXPECT_EQ(countTexture, frames) << "one texture a frame";
        EXPECT_EQ(count(kContextLostLine), 0);
        EXPECT_EQ(gl.pixel(kMagentaX, kMagentaY), kMagentaPixel) << "the background shows";
        const int bar = barPixels();
        EXPECT_NEAR(bar, kBarLength * frames / registered, 2);
        EXPECT_GT(bar, lastBar);
        lastBar = bar;
    }
    EXPECT_EQ(frames, registered + 1);
    EXPECT_EQ(countTexture, -1);
    EXPECT_EQ(count(kContextLostLine), 1);
    EXPECT_EQ(count("reinit opengles driver()"), 1);
    EXPECT_EQ(count("[Application] Game Resume .... "), 1);
    EXPECT_FALSE(app->IsPaused());

    render();
    EXPECT_EQ(gl.pixel(kMagentaX, kMagentaY), kClearPixel) << "the game's frame again";
    EXPECT_EQ(gl.pixel(kBarLeft + 10, kBarRow), kClearPixel);
    expectGameState();
    EXPECT_EQ(count(kContextLostLine), 1);
    for (const CGLTexture* texture : standInTextures()) {
        SCOPED_TRACE(texture->getName().c_str());
        EXPECT_NE(texture->getGLName(), 0u);
        EXPECT_TRUE(glIsTexture(texture->getGLName()));
    }
    EXPECT_EQ(texturePixels(loaded[7]->getGLName(), 8, 8), before);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The reload runs before the game resumes, and the paused game takes every engine event, log
// lines included: the texture manager's "Load texture file" lines never reach the log (nor the
// desktop host's). With the game running, the same reload of a texture logs its line.
TEST_F(GameOnGlesTest, TheReloadsLogLinesAreTakenByThePausedGame)
{
    render();
    ASSERT_NO_FATAL_FAILURE(loseTheContext());
    const int registered = static_cast<int>(textures->getTextures().size());
    for (int frames = 0; mbOGLLostContext == 1 && frames <= registered; ++frames)
        render();
    ASSERT_EQ(count(kContextLostLine), 1);
    ASSERT_FALSE(app->IsPaused());
    const std::vector<std::string> texts = log.texts();
    EXPECT_EQ(std::count_if(
                  texts.begin(), texts.end(),
                  [](const std::string& text) { return text.rfind("Load texture file", 0) == 0; }),
              0);

    const boost::intrusive_ptr<talvek::video::ITexture> texture =
        textures->findTexture("standin/texture00");
    ASSERT_TRUE(texture);
    textures->unloadTexture(texture.get());
    textures->loadTexture(texture.get());
    EXPECT_EQ(count("Load texture file: data/StandInTexture.tga"), 1);
    EXPECT_TRUE(glIsTexture(static_cast<const CGLTexture*>(texture.get())->getGLName()));
}

// Orientation 1 turns both of the driver's orientations by 180 degrees; a camera's view then
// reaches the driver with x and y negated.
TEST_F(GameOnGlesTest, ATurnedScreenReachesTheDriversTransforms)
{
    talvek::scene::CSceneManager* scene = ::device->getSceneManager();
    ASSERT_NE(scene, nullptr);
    const boost::intrusive_ptr<talvek::scene::CCameraSceneNode> camera = testsupport::adopt(
        new talvek::scene::CCameraSceneNode(-1, talvek::core::vector3d<float>(3, 4, -20),
                                            talvek::core::vector3d<float>(1, 0, 10), false));
    scene->getRootSceneNode()->addChild(camera.get());
    scene->setActiveCamera(camera.get());
    const auto viewFor = [&](int orientation) {
        app->SetOrientation(orientation);
        scene->drawAll();
        return driver->getTransform(talvek::video::ETS_VIEW);
    };
    InIGM = true;
    const talvek::core::CMatrix4<float> upright = viewFor(0);
    EXPECT_EQ(driver->getOrientation3D(), talvek::video::EOO_0);
    const talvek::core::CMatrix4<float> turned = viewFor(1);
    EXPECT_EQ(app->GetOrientation(), 1);
    EXPECT_EQ(driver->getOrientation3D(), talvek::video::EOO_180);
    EXPECT_EQ(driver->getOrthoOrientation(), talvek::video::EOO_180);
    for (int i = 0; i < 16; ++i) {
        const bool negated = i % 4 < 2;
        EXPECT_FLOAT_EQ(turned[i], negated ? -upright[i] : upright[i]) << i;
    }
    EXPECT_EQ(viewFor(0), upright);
    InIGM = false;
    EXPECT_EQ(viewFor(1), upright) << "outside the turning states a request is ignored";
    scene->setActiveCamera(nullptr);
    camera->remove();
}

// With the special-effect materials in the data root: Init builds them, and quitting on the
// OpenGL ES 2.0 driver releases them.
class GameWithEffectsOnGlesTest : public GameOnGlesTest {
protected:
    void addToRoot() override { ASSERT_EQ(databuild("customeffects"), 0); }
};

TEST_F(GameWithEffectsOnGlesTest, QuitReleasesTheSpecialEffectMaterials)
{
    render();
    EffectManager* effects = EffectManager::GetInstance();
    EXPECT_GT(effects->GetSpecialEffectCount(), 0u);
    EXPECT_NE(effects->QueryFXMaterial("fadeOut"), nullptr);
    ZQM(GameRenderer_nativeDone)(env, nullptr);
    EXPECT_EQ(effects->GetSpecialEffectCount(), 0u);
    EXPECT_EQ(effects->QueryFXMaterial("fadeOut"), nullptr);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
