/*
 * Keeps a minimal game running with no states: Init gathers textures, an animated sprite and the
 * scene, and each unpaused frame then draws the scene and a 2D pass over it. The steps of Init
 * depend on one another, so a failed texture load also means that no scene is built. loadScene and
 * dropScene are a pair around the scene, its place under the root node, the active camera and the
 * corner picture. The drawing methods test what Init managed to load instead of relying on its
 * success.
 */
#include "generic/core/StandInGame.h"

#include <cstdio>

#include "generic/core/SysLog.h"
#include "generic/res/FileManager.h"
#include "talvek/collada/CCameraSceneNode.h"
#include "talvek/collada/CColladaDatabase.h"
#include "talvek/collada/CRootSceneNode.h"
#include "talvek/io/IFileSystem.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/video/C2DDriver.h"
#include "talvek/video/CTextureManager.h"
#include "talvek/video/IVideoDriver.h"

Application* Application::CreateInstance()
{
    return s_instance ? s_instance : new StandInGame;
}

StandInGame::StandInGame()
{
    // ApplicationParts is a private base, so only member code such as this can pass the object as
    // its own provider of parts.
    SetParts(this);
}

StandInGame::~StandInGame()
{
    // Does little after Quit, which has already left m_scene null; without a Quit, the scene is
    // taken down here while the device can still be reached.
    dropScene();
    // ApplicationParts is destroyed before Application, the earlier base, so Application must not
    // keep a pointer to it.
    SetParts(nullptr);
}

void StandInGame::Init(talvek::IDevice* device)
{
    // The resource index comes first because the sprite lookup below goes through it.
    FileManager::Init();
    Application::Init(device);
    m_effect = std::make_unique<DefaultEffectProxy>(device);
    LoadLanguage(static_cast<TypeLanguage>(GetDeviceLanguage()));
    const int animated = FileManager::s_mgr->_GetId(kAnimatedSprite);
    // A negative id means the index has no such sprite; the animation stays unloaded and Draw2D
    // skips it.
    if (animated >= 0) {
        m_animation.Load(animated);
        m_animation.SetPosition(kAnimationX, kAnimationY, 0);
        m_animation.SetAnim(0);
    }
    talvek::video::IVideoDriver* driver = GetVideoDriver();
    talvek::video::CTextureManager* textures = driver ? driver->getTextureManager() : nullptr;
    if (!textures)
        return;
    for (int index = 0; index < kTextureCount; ++index) {
        char name[32];
        // Index 7 gives "standin/texture07"; each name has 17 characters and fits the buffer with
        // its terminator.
        std::snprintf(name, sizeof name, "standin/texture%02d", index);
        // The texture manager has logged why; the next would fail alike.
        if (!textures->getTexture(kTextureFile, name))
            return;
    }
    loadScene();
}

void StandInGame::loadScene()
{
    talvek::IDevice* device = GetDevice();
    talvek::scene::CSceneManager* scenes = device->getSceneManager();
    talvek::io::IFileSystem* files = device->getFileSystem().get();
    // An archive that is absent is no error and is not logged; the m_scene test keeps a second
    // call from building the scene twice.
    if (m_scene || !scenes || !files || !files->existFile(kSceneArchive))
        return;
    if (!files->addZipFileArchive(kSceneArchive, false, false)) {
        sys::println("StandInGame: %s does not open; no scene", kSceneArchive);
        return;
    }
    // One reference comes with the root; the scene manager's root node takes its own.
    // The scene stands still: built without the animator of its file.
    m_scene.reset(talvek::collada::CColladaDatabase::constructScene(GetVideoDriver(), kSceneFile,
                                                                    false, nullptr),
                  false);
    if (!m_scene) {
        sys::println("StandInGame: %s does not build; no scene", kSceneFile);
        return;
    }
    // Checked before the scene joins the root: front() below needs a camera, and here a plain
    // reset is enough to let the scene go.
    if (m_scene->getCameras().empty()) {
        sys::println("StandInGame: %s has no camera; no scene", kSceneFile);
        m_scene.reset();
        return;
    }
    scenes->getRootSceneNode()->addChild(m_scene.get());
    scenes->setActiveCamera(m_scene->getCameras().front());
    // The picture may be null; Draw2D tests it separately from the scene.
    m_picture = GetVideoDriver()->getTextureManager()->getTexture(kScenePicture);
}

void StandInGame::dropScene()
{
    m_picture.reset();
    if (!m_scene)
        return;
    // Only a camera of this scene is deactivated, so one set from elsewhere stays. It happens
    // before the nodes are released, while the pointers can still be compared.
    talvek::scene::CSceneManager* scenes = GetDevice()->getSceneManager();
    if (scenes) {
        talvek::scene::ICameraSceneNode* active = scenes->getActiveCamera();
        for (talvek::collada::CCameraSceneNode* camera : m_scene->getCameras())
            if (active == camera)
                scenes->setActiveCamera(nullptr);
    }
    // remove() takes the scene from its parent while m_scene still holds a reference; the reset
    // then gives up that last hold.
    m_scene->remove();
    m_scene.reset();
}

void StandInGame::Quit()
{
    dropScene();
}

void StandInGame::UpdateAndRenderEffects(int ms)
{
    // A scene implies that m_effect exists, because Init makes the proxy before it calls
    // loadScene.
    if (!m_scene || IsPaused())
        return;
    talvek::scene::CSceneManager* scenes = GetDevice()->getSceneManager();
    scenes->update(static_cast<float>(ms), false);
    m_effect->render();
}

void StandInGame::LoadFonts(TypeLanguage language)
{
    CFontMgr::Get()->LoadFonts(language);
}

void StandInGame::Draw2D()
{
    if (IsPaused())
        return;
    // Picture, text and animation are drawn in this order, so a later one covers an earlier one
    // where they overlap.
    if (m_picture)
        talvek::video::C2DDriver::draw2DImage(GetVideoDriver(), m_picture.get(),
                                              {kPictureLeft, kPictureTop});
    if (CFont* font = CFontMgr::Get()->GetFont(0))
        font->DrawString(kTextLine, kTextX, kTextY);
    if (m_animation.GetAnim() < 0 || !m_animation.GetSprite().HasData())
        return;
    // The time advances before drawing, so the frame logged below is looked up from the same time
    // as the one drawn.
    m_animation.Update(GetFrameTime());
    m_animation.Draw();
    sys::println(kAnimationFrameLine,
                 m_animation.GetSprite().GetAFrame(m_animation.GetAnim(),
                                                   static_cast<int>(m_animation.GetTime())));
}

bool StandInGame::GetClearColor(talvek::video::SColor& colour)
{
    colour = talvek::video::SColor(kClearColour);
    return true;
}

bool StandInGame::onEvent(const talvek::SEvent& event)
{
    // Only pointer events stop here; the others, keys among them, go on to the application.
    if (event.EventType != talvek::EET_POINTER_INPUT_EVENT)
        return Application::onEvent(event);
    sys::println("StandInGame: touch %d at %d, %d (kind %d) dropped", event.PointerInput.ID,
                 event.PointerInput.X, event.PointerInput.Y,
                 static_cast<int>(event.PointerInput.Event));
    return false;
}
