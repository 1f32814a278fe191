// Plays the kit's level for three seconds of game time with the OpenGL ES 2.0 driver on a headless
// 800x480 pbuffer and writes its first and last frames as PNGs:
// level-frame <first.png> <last.png>.
// The level is written into a temporary data root (with the default and special effects); the
// game's application object owns the device and runs each frame as the game does, drawing first
// (the world's clear colour, the scene's update, the effect manager's proxy, which draws the
// scene through the scene manager's drawAll) and then updating the world manager. World 0 is
// loaded through the world manager's loading task and entered with InitToWorld(0); a camera of
// this program follows behind the hero. Of 90 frames of 33 ms, the first 60 give the hero his
// walking speed towards the level's solid block. The frames 0 and 89 are saved (their paths
// printed), then one line tells where the hero started and ended and where the block's near face
// is.
// Exits non-zero, with one line on stderr, when the device, the level or the world cannot be made,
// on a GL error, when a saved frame is flat (every pixel one colour), or when after the frames
// the hero's box does not rest on the floor (within 0.5), he did not move towards the block, or
// he passed into or through it.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "HeadlessEgl.h"
#include "Video/EffectManager.h"
#include "databuild/DefaultEffects.h"
#include "databuild/Level.h"
#include "framecheck/FrameCheck.h"
#include "gameplay/CameraManager.h"
#include "gameplay/CustomEngineFactory.h"
#include "gameplay/GameObjectManager.h"
#include "gameplay/Gameplay.h"
#include "gameplay/WorldManager.h"
#include "gameplay/objects/GameObject.h"
#include "gameplay/objects/MainCharacter.h"
#include "generic/core/Application.h"
#include "generic/res/FileManager.h"
#include "generic/sys/GameSettings.h"
#include "talvek/AppPath.h"
#include "talvek/IDevice.h"
#include "talvek/InitSteps.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/scene/ICameraSceneNode.h"
#include "talvek/video/CTextureManager.h"
#include "talvek/video/IVideoDriver.h"
#include "talvek/video/image/CImage.h"

using namespace talvek;
using vector3df = core::vector3d<float>;

namespace {

constexpr int WIDTH = 800;
constexpr int HEIGHT = 480;
constexpr int FRAMES = 90;
constexpr int FRAME_MS = 33;
constexpr int WALKING_FRAMES = 60;
// The loading task takes one call per world step; far more than the level needs.
constexpr int MAX_LOAD_CALLS = 100;
// The saved frame's name in the data root.
constexpr const char* FRAME_FILE = "level-frame.png";
// How far the hero's box may be from the floor's height and still rest on it.
constexpr float REST_TOLERANCE = 0.5f;
// The kit's floors lie at this height.
constexpr float FLOOR_HEIGHT = 0;
// The camera stands this far behind the hero and this high above the floor, looking at a point of
// the floor this far ahead of him: it follows his walk but not his fall, which the frames show.
constexpr float CAMERA_BACK = 500;
constexpr float CAMERA_UP = 300;
constexpr float CAMERA_AHEAD = 300;

int fail(const char* why)
{
    std::fprintf(stderr, "level-frame: %s\n", why);
    return 1;
}

// The frame in the pbuffer written as a PNG whose path is printed; non-zero, with the line on
// stderr, on a GL error or when the frame is flat.
int saveFrame(video::IVideoDriver& driver, const std::string& output)
{
    const boost::intrusive_ptr<video::CImage> shot = framecheck::takeFrame(driver, "level-frame");
    if (!shot)
        return 1;
    // The engine writes its files into the data root, so the PNG is made there and then copied.
    std::error_code error;
    if (!driver.getTextureManager()->writeImageToFile(shot, FRAME_FILE) ||
        !std::filesystem::copy_file(std::string(m_gAppPath) + FRAME_FILE, output,
                                    std::filesystem::copy_options::overwrite_existing, error))
        return fail("cannot write the PNG");
    std::printf("%s\n", output.c_str());
    return 0;
}

// The game's application object as the game class makes it, with the world of this program in
// place of the gameplay state: the world's clear colour and time scale, the scene drawn through
// the effect manager, the world manager's update.
class LevelApplication : public Application, public ApplicationParts {
public:
    LevelApplication() { SetParts(this); }
    ~LevelApplication() override
    {
        EffectManager::DestroyInstance();
        SetParts(nullptr);
    }

    void SetWorld(WorldManager* world) { m_world = world; }

    bool GetClearColor(video::SColor& colour) override
    {
        colour = Gameplay::s_instance ? Gameplay::s_instance->GetClearColor()
                                      : video::SColor(0, 0, 0, 255);
        return true;
    }
    float WorldTimeScale() override { return m_world ? m_world->m_timeScale : 1.0f; }
    void UpdateAndRenderEffects(int ms) override
    {
        if (scene::CSceneManager* scenes = GetDevice() ? GetDevice()->getSceneManager() : nullptr)
            scenes->update(float(ms), false);
        EffectManager* effects = EffectManager::GetInstance(GetDevice());
        effects->update(ms);
        effects->render();
    }
    void _Update(int ms) override
    {
        if (m_world)
            m_world->Update(ms);
    }

private:
    WorldManager* m_world = nullptr;
};

// The level's solid block, or null when the level has none.
const GameObject* findBlock(const WorldManager& manager)
{
    return manager.GetGameObjectManager()->GetGameObjectByID(databuild::kLevelBlock);
}

vector3df horizontal(vector3df v)
{
    v.Y = 0;
    return v;
}

// The camera behind the hero, on the side away from the block, looking past him towards it, with
// the planes the world gave the camera manager (the game's camera, which would take them, is not
// built yet).
void placeCamera(scene::ICameraSceneNode& camera, const CameraManager& planes,
                 const GameObject& hero, const vector3df& towardsBlock)
{
    camera.setNearValue(planes.GetCamNear());
    camera.setFarValue(planes.GetCamFar());
    vector3df at = hero.GetPosition();
    at.Y = FLOOR_HEIGHT;
    camera.setPosition(at - towardsBlock * CAMERA_BACK + vector3df(0, CAMERA_UP, 0));
    camera.setTarget(at + towardsBlock * CAMERA_AHEAD);
    camera.updateAbsolutePosition(false);
}

// The chapter of the kit's level as the gameplay state holds it: the gameplay world current, the
// world manager, and the camera of this program active before the world sets its planes. Undone in
// reverse order.
class Chapter {
public:
    Chapter(LevelApplication& app, scene::CSceneManager& scene)
        : m_app(app), m_scene(scene),
          m_manager(databuild::kLevelWorldListId, databuild::kLevelRoomMapId)
    {
        Gameplay::s_instance = &m_play;
        m_play.SetWorld(&m_manager);
        m_app.SetWorld(&m_manager);
        m_camera = static_cast<scene::ICameraSceneNode*>(scene.addSceneNode("camera"));
        if (m_camera)
            scene.setActiveCamera(m_camera);
    }
    ~Chapter()
    {
        if (m_camera) {
            m_scene.setActiveCamera(nullptr);
            m_camera->remove();
        }
        m_app.SetWorld(nullptr);
        m_play.SetWorld(nullptr);
        Gameplay::s_instance = nullptr;
    }
    Chapter(const Chapter&) = delete;
    Chapter& operator=(const Chapter&) = delete;

    WorldManager& manager() { return m_manager; }
    scene::ICameraSceneNode* camera() const { return m_camera; }

private:
    LevelApplication& m_app;
    scene::CSceneManager& m_scene;
    Gameplay m_play;
    WorldManager m_manager;
    scene::ICameraSceneNode* m_camera = nullptr;
};

// World 0 queued and loaded as the loading state does, one task call a frame, then entered.
int enterWorld0(WorldManager& manager)
{
    manager.QueueWorldWithNeighbours(0);
    float progress = 0;
    int calls = 1;
    while (!manager.RunLoopLoadTask(progress) && calls < MAX_LOAD_CALLS)
        ++calls;
    if (calls == MAX_LOAD_CALLS || !manager.GetWorld(0))
        return fail("world 0 does not load");
    // No checkpoint saved: the hero arrives at the world's first start point.
    GameSettings::GetInstance()->SetSpawnPoint(0);
    manager.InitToWorld(0);
    if (!manager.GetMainCharacter())
        return fail("InitToWorld(0) made no hero");
    return 0;
}

// The hero's place after the walk against the floor and the block, on one printed line.
int checkHero(const GameObject& hero, const GameObject& block, const vector3df& start,
              const vector3df& towardsBlock)
{
    core::aabbox3d<float> heroBox, blockBox;
    hero.GetBoundingVolume(heroBox);
    block.GetBoundingVolume(blockBox);
    const vector3df end = hero.GetPosition();
    // Along the walk: how far the hero went, his front and the block's near face.
    const float walked = (end - start).dotProduct(towardsBlock);
    const vector3df heroHalf = heroBox.getExtent() * 0.5f;
    const vector3df blockHalf = blockBox.getExtent() * 0.5f;
    const float reach =
        std::fabs(towardsBlock.X) * heroHalf.X + std::fabs(towardsBlock.Z) * heroHalf.Z;
    const float blockReach =
        std::fabs(towardsBlock.X) * blockHalf.X + std::fabs(towardsBlock.Z) * blockHalf.Z;
    const float front = heroBox.getCenter().dotProduct(towardsBlock) + reach;
    const float face = blockBox.getCenter().dotProduct(towardsBlock) - blockReach;
    std::printf("level-frame: the hero went from (%.1f, %.1f, %.1f) to (%.1f, %.1f, %.1f), his "
                "box's bottom at %.2f; his front at %.1f, the block's face at %.1f\n",
                start.X, start.Y, start.Z, end.X, end.Y, end.Z, heroBox.MinEdge.Y, front, face);
    // Written so that NaN fails each.
    if (!(std::fabs(heroBox.MinEdge.Y - FLOOR_HEIGHT) <= REST_TOLERANCE))
        return fail("the hero's box does not rest on the floor");
    if (!(walked >= 1.0f))
        return fail("the hero did not move towards the block");
    if (!(front <= face + REST_TOLERANCE))
        return fail("the hero passed the block");
    return 0;
}

// The kit's level in the data root, world 0 loaded and entered, the frames, the checks.
int playLevel(LevelApplication& app, const std::string& root, const char* first, const char* last)
{
    std::string error;
    const databuild::ResArray written = databuild::writeLevelRoot(root);
    if (!written.ok)
        return fail(("the level cannot be written: " + written.error).c_str());
    if (!databuild::writeDefaultEffects(root, error) || !databuild::writeCustomEffects(root, error))
        return fail(error.c_str());
    FileManager::Init();
    EffectManager::GetInstance(app.GetDevice())->InitSpecialEffectMateiral();

    IDevice& device = *app.GetDevice();
    Chapter chapter(app, *device.getSceneManager());
    if (!chapter.camera())
        return fail("no camera");
    WorldManager& manager = chapter.manager();
    if (const int status = enterWorld0(manager))
        return status;
    MainCharacter& hero = *manager.GetMainCharacter();
    const GameObject* block = findBlock(manager);
    if (!block)
        return fail("the level has no solid block");

    const vector3df start = hero.GetPosition();
    vector3df towardsBlock = horizontal(block->GetPosition() - start);
    towardsBlock.normalize();
    hero.SetDirection(towardsBlock, false);
    const float walkingSpeed = float(hero.GetBaseMaxSpeed());
    // The game's frame: drawing first, then the world's update.
    for (int frame = 0; frame < FRAMES; ++frame) {
        hero.SetSpeed(towardsBlock * (frame < WALKING_FRAMES ? walkingSpeed : 0.0f));
        device.run();
        placeCamera(*chapter.camera(), *manager.GetCameraManager(), hero, towardsBlock);
        // As the application's frame: the drawing takes the world's scaled time.
        const float scale = app.WorldTimeScale();
        app._Draw(scale != 1.0f ? int(float(FRAME_MS) * scale) : FRAME_MS);
        if (frame == 0 || frame == FRAMES - 1)
            if (const int status = saveFrame(*app.GetVideoDriver(), frame == 0 ? first : last))
                return status;
        app._Update(FRAME_MS);
    }
    return checkHero(hero, *block, start, towardsBlock);
}

int run(const char* first, const char* last, const std::string& root)
{
    platform::HeadlessPbufferOptions options;
    options.width = WIDTH;
    options.height = HEIGHT;
    platform::HeadlessPbuffer pbuffer;
    if (!pbuffer.create(options))
        return fail(pbuffer.error().c_str());
    // The device reads the data root through the game's file system, as the game's does.
    if (!CEngineFactory::getInstance() ||
        CEngineFactory::getInstance() != &CustomEngineFactory::s_factory)
        return fail("the game's engine factory is not the device's");
    LevelApplication app;
    app.SetScreenSize(WIDTH, HEIGHT);
    const boost::intrusive_ptr<IDevice> device(createDevice(video::EDT_OGLES_BEST,
                                                            core::dimension2d<int>(WIDTH, HEIGHT),
                                                            32, false, false, false, nullptr),
                                               false);
    if (!device || !device->getSceneManager() || !device->getVideoDriver())
        return fail("no device");
    if (device->getVideoDriver()->getDriverType() != video::EDT_OGLES2)
        return fail("the device's driver is not the OpenGL ES 2.0 driver");
    app.InitWin32(device.get(), 0, nullptr);
    const int status = playLevel(app, root, first, last);
    FileManager::Destroy();
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: level-frame <first.png> <last.png>\n");
        return 2;
    }
    char folder[] = "/tmp/level-frame-XXXXXX";
    if (!mkdtemp(folder))
        return fail("no temporary data root");
    // The data root, where the settings also keep the save files.
    std::snprintf(m_gAppPath, sizeof m_gAppPath, "%s/", folder);
    if (!talvek::init())
        return fail("the engine does not start");
    const int status = run(argv[1], argv[2], folder);
    talvek::exit();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return status;
}
