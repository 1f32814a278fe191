// Plays the kit's level for three seconds of game time with the OpenGL ES 2.0 driver on a headless
// 800x480 pbuffer, with the kit's in-game HUD over it, and writes four of its frames as PNGs:
// level-frame <frame0.png> <frame29.png> <frame45.png> <frame89.png>.
// The level is written into a temporary data root (with the default and special effects); the
// game's application object owns the device and runs each frame as the game does, drawing first
// (the world's clear colour, the scene's update, the effect manager's proxy, which draws the
// scene through the scene manager's drawAll, then the HUD in the 2D pass) and then updating the
// HUD and the world manager. World 0 is loaded through the world manager's loading task and
// entered with InitToWorld(0), then the HUD facade loads the kit's in-game HUD, drawn with the
// kit's HUD sprite (the move pad, its knob and the attack button; the camera pad draws nothing,
// so the world shows around them); a camera of this program follows behind the hero. Of 90 frames
// of 33 ms, the first 60 give the hero his walking speed towards the level's solid block. Touches
// reach the device as the host's do, in pixels: at frame 30 a finger goes down on the move pad's
// knob, at frame 31 it moves 40 HUD units to the right, and it is held until it is lifted at
// frame 60. The frames 0, 29, 45 and 89 are saved (their paths printed); at 29, 45 and 89 one line
// tells where the knob is and what the pad's axes read; then one line tells where the hero started
// and ended and where the block's near face is. Exits non-zero, with one line on stderr, when the
// device, the level, the world or the HUD cannot be made, on a GL error, when a saved frame is flat
// (every pixel one colour), when the pad's and the knob's colours are not at their HUD places
// scaled to the screen (the knob home at 29 and 89, 40 units right at 45) or the axes do not read
// (0, 0), (0.6, 0), (0, 0), or when after the frames the hero's box does not rest on the floor
// (within 0.5), he did not move towards the block, or he passed into or through it.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "HeadlessEgl.h"
#include "Video/EffectManager.h"
#include "databuild/DefaultEffects.h"
#include "databuild/HudRes.h"
#include "databuild/Level.h"
#include "databuild/Sprite.h"
#include "framecheck/FrameCheck.h"
#include "gameplay/CameraManager.h"
#include "gameplay/CustomEngineFactory.h"
#include "gameplay/GameObjectManager.h"
#include "gameplay/Gameplay.h"
#include "gameplay/WorldManager.h"
#include "gameplay/objects/GameObject.h"
#include "gameplay/objects/MainCharacter.h"
#include "generic/core/Application.h"
#include "generic/io/TouchScreen/TouchScreenWin32.h"
#include "generic/res/FileManager.h"
#include "generic/sys/GameSettings.h"
#include "menus/Hud/Hud.h"
#include "menus/Hud/HudEngine.h"
#include "menus/Hud/HudMovePad.h"
#include "menus/Hud/HudWidget.h"
#include "talvek/AppPath.h"
#include "talvek/IDevice.h"
#include "talvek/InitSteps.h"
#include "talvek/SEvent.h"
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
// The frames saved, in the order of the paths given; at all but the first the pad is checked.
constexpr int SAVED_FRAMES[] = {0, 29, 45, 89};
constexpr int SAVED_COUNT = int(sizeof SAVED_FRAMES / sizeof SAVED_FRAMES[0]);
// The finger on the move pad: down on the knob, one move to the right, held, lifted.
constexpr int TOUCH_DOWN_FRAME = 30;
constexpr int TOUCH_MOVE_FRAME = 31;
constexpr int TOUCH_UP_FRAME = 60;
constexpr int KNOB_MOVE = 40;
constexpr int TOUCH_POINTER = 0;
// The HUD's logical screen.
constexpr float HUD_WIDTH = 480;
constexpr float HUD_HEIGHT = 320;
// How far a pad axis may be from what the knob's place gives.
constexpr float AXIS_TOLERANCE = 0.01f;
// How far a colour channel of the frame may be from the sprite's.
constexpr int COLOUR_TOLERANCE = 2;
// The kit's HUD sprite (a block of a colour of its own per anim, centred on its widget), its
// three screen variants and its texture.
constexpr int HUD_SPRITE = 6000;
constexpr int HUD_SPRITE_2X = 6001;
constexpr int HUD_SPRITE_3X = 6002;
constexpr int HUD_TEXTURE = 6003;
// How far inside a block's edge its colour is checked, in HUD units.
constexpr float EDGE_MARGIN = 2;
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

// The frame in the pbuffer written as a PNG whose path is printed, and kept in `shot`; non-zero,
// with the line on stderr, on a GL error or when the frame is flat.
int saveFrame(video::IVideoDriver& driver, const std::string& output,
              boost::intrusive_ptr<video::CImage>& shot)
{
    shot = framecheck::takeFrame(driver, "level-frame");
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
    void SetHud(Hud* hud) { m_hud = hud; }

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
    // The HUD after the scene's drawAll, in the 2D pass.
    void Draw2D() override
    {
        if (m_hud)
            m_hud->Render();
    }
    // The HUD takes the frame's touches before the world moves.
    void _Update(int ms) override
    {
        if (m_hud)
            m_hud->Update(ms);
        if (m_world)
            m_world->Update(ms);
    }

private:
    WorldManager* m_world = nullptr;
    Hud* m_hud = nullptr;
};

// The kit's HUD sprite files for the data root; false (the reason in `error`) when its picture
// cannot be drawn.
bool hudSpriteFiles(std::vector<databuild::RootFile>& files, std::string& error)
{
    char folder[] = "/tmp/level-frame-hud-XXXXXX";
    if (!mkdtemp(folder)) {
        error = "no folder for the HUD picture";
        return false;
    }
    const std::string picture = std::string(folder) + "/hud.png";
    std::string png;
    if (databuild::writeHudTexture(picture)) {
        if (FILE* file = std::fopen(picture.c_str(), "rb")) {
            char buffer[4096];
            for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
                png.append(buffer, n);
            std::fclose(file);
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    if (png.empty()) {
        error = "the HUD picture cannot be drawn";
        return false;
    }
    const std::vector<uint8_t> spriteBytes = databuild::buildSprite(databuild::hudSprite());
    const std::string sprite(spriteBytes.begin(), spriteBytes.end());
    const auto add = [&files](const char* name, int id, const std::string& content) {
        databuild::RootFile file;
        file.entry.dvdName = name;
        file.entry.id = id;
        file.content = content;
        files.push_back(file);
    };
    add("data/hud/hud.sprite", HUD_SPRITE, sprite);
    add("data/hud/hud_2x.sprite", HUD_SPRITE_2X, sprite);
    add("data/hud/hud_3x.sprite", HUD_SPRITE_3X, sprite);
    add("data/hud/hud.png", HUD_TEXTURE, png);
    const std::vector<uint8_t> table = databuild::buildSpriteTextureTable(
        {HUD_SPRITE, HUD_SPRITE_2X, HUD_SPRITE_3X}, {HUD_TEXTURE, HUD_TEXTURE, HUD_TEXTURE});
    add("data/sprite_textures.bin", databuild::kSpriteTextureTable,
        std::string(table.begin(), table.end()));
    return true;
}

// The kit's level with its in-game HUD drawn by the HUD sprite (the level's own draws nothing).
databuild::Level levelWithHudSprite()
{
    databuild::Level level = databuild::testLevel();
    level.hud = databuild::inGameHud(HUD_SPRITE);
    return level;
}

// A HUD point as the host's touch: the first pixel whose HUD unit, as the touch screen truncates
// it, is the point.
int toPixel(int hud, int screen, float logical)
{
    return int(std::ceil(float(hud) * float(screen) / logical));
}

// One touch of the host's finger, in pixels, posted to the device as the host bridge posts it.
void postTouch(IDevice& device, EPOINTER_INPUT_EVENT kind, int hudX, int hudY)
{
    SEvent event;
    event.EventType = EET_POINTER_INPUT_EVENT;
    event.PointerInput = {TOUCH_POINTER, toPixel(hudX, WIDTH, HUD_WIDTH),
                          toPixel(hudY, HEIGHT, HUD_HEIGHT), kind};
    device.postEventFromUser(event);
}

// A HUD point's pixel on the screen.
int pixelX(float hudX)
{
    return int(hudX * float(WIDTH) / HUD_WIDTH);
}
int pixelY(float hudY)
{
    return int(hudY * float(HEIGHT) / HUD_HEIGHT);
}

bool hasColour(const video::CImage& shot, int x, int y, uint32_t rgb)
{
    const video::SColor got = shot.getPixel(x, y);
    const int want[3] = {int(rgb >> 16 & 0xFF), int(rgb >> 8 & 0xFF), int(rgb & 0xFF)};
    const int have[3] = {int(got.getRed()), int(got.getGreen()), int(got.getBlue())};
    for (int c = 0; c < 3; ++c)
        if (std::abs(want[c] - have[c]) > COLOUR_TOLERANCE)
            return false;
    return true;
}

// The move pad and its knob in a saved frame: the knob `knobOffset` units right of its home,
// its colour there, the pad's colour beside it (in the ring the knob leaves uncovered), and the
// pad's axes as that offset gives them. One printed line; non-zero, with a line on stderr, when
// any does not hold.
int checkPad(const video::CImage& shot, int frame, HudMovePad& pad, const HudWidget& knob,
             int knobOffset)
{
    const core::position2d<float> padAt = pad.GetAbsolutePosition();
    const core::position2d<float> knobAt = knob.GetAbsolutePosition();
    const core::vector2d<float> axes = pad.Get_MovePad_AxisValues();
    std::printf("level-frame: frame %d: the knob at (%.1f, %.1f), the pad's axes (%.2f, %.2f)\n",
                frame, knobAt.X, knobAt.Y, axes.X, axes.Y);
    const float homeX = float(databuild::kMovePadX);
    const float homeY = float(databuild::kMovePadY);
    if (padAt.X != homeX || padAt.Y != homeY)
        return fail("the move pad is not at its HUD place");
    if (knobAt.X != homeX + float(knobOffset) || knobAt.Y != homeY)
        return fail("the knob is not where the finger left it");
    // Past the dead radius the axis grows to 1 at the max radius.
    const float reach = float(knobOffset - databuild::kMovePadDeadRadius) /
                        float(databuild::kMovePadMaxRadius - databuild::kMovePadDeadRadius);
    const float wantX = knobOffset > databuild::kMovePadDeadRadius ? reach : 0.0f;
    if (!(std::fabs(axes.X - wantX) <= AXIS_TOLERANCE) || !(std::fabs(axes.Y) <= AXIS_TOLERANCE))
        return fail("the move pad's axes do not follow the knob");
    // The knob's block: its centre and inside its four sides.
    const float in = float(databuild::kHudKnobSize) / 2 - EDGE_MARGIN;
    const float sides[5][2] = {{0, 0}, {-in, 0}, {in, 0}, {0, -in}, {0, in}};
    for (const auto& d : sides)
        if (!hasColour(shot, pixelX(knobAt.X + d[0]), pixelY(knobAt.Y + d[1]),
                       databuild::kHudKnobColour))
            return fail("the knob's colour is not at its place");
    // The pad's block below the knob's, and at its centre once the knob has left it.
    const float below = float(databuild::kHudKnobSize + databuild::kHudPadSize) / 4;
    if (!hasColour(shot, pixelX(homeX), pixelY(homeY + below), databuild::kHudPadColour))
        return fail("the pad's colour is not at its place");
    if (knobOffset > databuild::kHudKnobSize / 2 &&
        !hasColour(shot, pixelX(homeX), pixelY(homeY), databuild::kHudPadColour))
        return fail("the pad's colour is not where the knob left it");
    return 0;
}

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

// The HUD facade of the application's frame while it lives; loads the in-game HUD.
class InGameHud {
public:
    explicit InGameHud(LevelApplication& app) : m_app(app)
    {
        m_hud.Load();
        m_app.SetHud(&m_hud);
    }
    ~InGameHud() { m_app.SetHud(nullptr); }
    InGameHud(const InGameHud&) = delete;
    InGameHud& operator=(const InGameHud&) = delete;

    Hud& hud() { return m_hud; }

private:
    LevelApplication& m_app;
    Hud m_hud;
};

// The kit's level in the data root, world 0 loaded and entered, the HUD loaded, the frames, the
// checks.
int playLevel(LevelApplication& app, const std::string& root, const char* const* outputs)
{
    std::string error;
    std::vector<databuild::RootFile> sprite;
    if (!hudSpriteFiles(sprite, error))
        return fail(error.c_str());
    const databuild::ResArray written =
        databuild::writeLevelRoot(root, levelWithHudSprite(), sprite);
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

    InGameHud inGame(app);
    HudMovePad* pad = HudMovePad::m_instance;
    const HudWidget* knob = inGame.hud().GetEngine()
                                ? inGame.hud().GetEngine()->FindWidgetByName("MovePad_Knob")
                                : nullptr;
    if (!pad || !knob || inGame.hud().GetMovePad() != pad)
        return fail("the HUD has no move pad with its knob");
    TouchScreenWin32* touches = app.GetTouchScreen();
    if (!touches)
        return fail("no touch screen");

    const vector3df start = hero.GetPosition();
    vector3df towardsBlock = horizontal(block->GetPosition() - start);
    towardsBlock.normalize();
    hero.SetDirection(towardsBlock, false);
    const float walkingSpeed = float(hero.GetBaseMaxSpeed());
    // The game's frame: the host's touches, drawing, the touch screen taking them, then the
    // HUD's and the world's update.
    int saved = 0;
    for (int frame = 0; frame < FRAMES; ++frame) {
        hero.SetSpeed(towardsBlock * (frame < WALKING_FRAMES ? walkingSpeed : 0.0f));
        const int fingerX = databuild::kMovePadX + (frame >= TOUCH_MOVE_FRAME ? KNOB_MOVE : 0);
        if (frame == TOUCH_DOWN_FRAME)
            postTouch(device, EPIE_PRESSED, fingerX, databuild::kMovePadY);
        else if (frame == TOUCH_MOVE_FRAME)
            postTouch(device, EPIE_MOVED, fingerX, databuild::kMovePadY);
        else if (frame == TOUCH_UP_FRAME)
            postTouch(device, EPIE_RELEASED, fingerX, databuild::kMovePadY);
        device.run();
        placeCamera(*chapter.camera(), *manager.GetCameraManager(), hero, towardsBlock);
        // As the application's frame: the drawing takes the world's scaled time.
        const float scale = app.WorldTimeScale();
        app._Draw(scale != 1.0f ? int(float(FRAME_MS) * scale) : FRAME_MS);
        if (saved < SAVED_COUNT && frame == SAVED_FRAMES[saved]) {
            boost::intrusive_ptr<video::CImage> shot;
            if (const int status = saveFrame(*app.GetVideoDriver(), outputs[saved], shot))
                return status;
            // What was drawn is the HUD of the last update: the finger held since the move
            // shows the knob moved.
            const bool held = frame > TOUCH_MOVE_FRAME && frame <= TOUCH_UP_FRAME;
            if (frame != 0)
                if (const int status = checkPad(*shot, frame, *pad, *knob, held ? KNOB_MOVE : 0))
                    return status;
            ++saved;
        }
        touches->update(frame * FRAME_MS);
        app._Update(FRAME_MS);
    }
    return checkHero(hero, *block, start, towardsBlock);
}

int run(const char* const* outputs, const std::string& root)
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
    const int status = playLevel(app, root, outputs);
    FileManager::Destroy();
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 1 + SAVED_COUNT) {
        std::fprintf(stderr,
                     "usage: level-frame <frame0.png> <frame29.png> <frame45.png> <frame89.png>\n");
        return 2;
    }
    char folder[] = "/tmp/level-frame-XXXXXX";
    if (!mkdtemp(folder))
        return fail("no temporary data root");
    // The data root, where the settings also keep the save files.
    std::snprintf(m_gAppPath, sizeof m_gAppPath, "%s/", folder);
    if (!talvek::init())
        return fail("the engine does not start");
    const int status = run(argv + 1, folder);
    talvek::exit();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return status;
}
