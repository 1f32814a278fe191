#include "states/StandInState.h"

#include <cstdio>

#include <boost/intrusive_ptr.hpp>

#include "generic/anim/AnimObject.h"
#include "generic/core/Application.h"
#include "generic/core/SysLog.h"
#include "generic/res/FileManager.h"
#include "generic/texts/CFontMgr.h"
#include "talvek/collada/CCameraSceneNode.h"
#include "talvek/collada/CColladaDatabase.h"
#include "talvek/collada/CRootSceneNode.h"
#include "talvek/io/IFileSystem.h"
#include "talvek/scene/CSceneManager.h"
#include "talvek/video/C2DDriver.h"
#include "talvek/video/CTextureManager.h"
#include "talvek/video/IVideoDriver.h"

// What every stand-in state shows; the device must outlive it.
class StandInState::Content {
public:
    explicit Content(talvek::IDevice* device);
    ~Content();
    Content(const Content&) = delete;
    Content& operator=(const Content&) = delete;

    void UpdateScene(int ms);
    void Draw2D();

private:
    void loadScene();

    talvek::IDevice* m_device;
    // Once loading is over, a non-null m_scene hangs under the scene manager's root and has at
    // least one camera; the update and the destructor rely on that.
    boost::intrusive_ptr<talvek::collada::CRootSceneNode> m_scene;
    boost::intrusive_ptr<talvek::video::ITexture> m_picture;
    AnimObject m_animation;
};

namespace {

// Weak, so that this global does not keep the content alive after the last state has gone.
std::weak_ptr<StandInState::Content> s_content;

}  // namespace

StandInState::Content::Content(talvek::IDevice* device) : m_device(device)
{
    // Without a file manager the id is -1 and the sprite stays unloaded, which Draw2D tests for.
    const int animated = FileManager::s_mgr ? FileManager::s_mgr->_GetId(kAnimatedSprite) : -1;
    if (animated >= 0) {
        m_animation.Load(animated);
        m_animation.SetPosition(kAnimationX, kAnimationY, 0);
        m_animation.SetAnim(0);
    }
    talvek::video::IVideoDriver* driver = device->getVideoDriver();
    talvek::video::CTextureManager* textures = driver ? driver->getTextureManager() : nullptr;
    if (!textures)
        return;
    for (int index = 0; index < kTextureCount; ++index) {
        char name[32];
        // Index 7 gives "standin/texture07": 17 characters and the terminator, well within the 32.
        std::snprintf(name, sizeof name, "standin/texture%02d", index);
        // The texture manager has logged why; the next would fail alike.
        if (!textures->getTexture(kTextureFile, name))
            return;
    }
    loadScene();
}

void StandInState::Content::loadScene()
{
    talvek::scene::CSceneManager* scenes = m_device->getSceneManager();
    talvek::io::IFileSystem* files = m_device->getFileSystem().get();
    // A missing archive is an ordinary case and is not logged, unlike one that is there but does
    // not open.
    if (!scenes || !files || !files->existFile(kSceneArchive))
        return;
    if (!files->addZipFileArchive(kSceneArchive, false, false)) {
        sys::println("StandInGame: %s does not open; no scene", kSceneArchive);
        return;
    }
    talvek::video::IVideoDriver* driver = m_device->getVideoDriver();
    // One reference comes with the root; the scene manager's root node takes its own.
    // The scene stands still: built without the animator of its file.
    m_scene.reset(
        talvek::collada::CColladaDatabase::constructScene(driver, kSceneFile, false, nullptr),
        false);
    if (!m_scene) {
        sys::println("StandInGame: %s does not build; no scene", kSceneFile);
        return;
    }
    // Has to come before front() below, which is undefined on an empty list.
    if (m_scene->getCameras().empty()) {
        sys::println("StandInGame: %s has no camera; no scene", kSceneFile);
        // Dropped before it joins the root, so there is nothing to detach, and the null pointer
        // makes UpdateScene and the destructor skip the scene.
        m_scene.reset();
        return;
    }
    scenes->getRootSceneNode()->addChild(m_scene.get());
    scenes->setActiveCamera(m_scene->getCameras().front());
    m_picture = driver->getTextureManager()->getTexture(kScenePicture);
}

StandInState::Content::~Content()
{
    m_picture.reset();
    if (!m_scene)
        return;
    talvek::scene::CSceneManager* scenes = m_device->getSceneManager();
    if (scenes) {
        // The active camera is cleared only if it belongs to this scene; one set by other code
        // since then stays. Without this the scene manager would go on naming a camera of a scene
        // that is being dropped.
        talvek::scene::ICameraSceneNode* active = scenes->getActiveCamera();
        for (talvek::collada::CCameraSceneNode* camera : m_scene->getCameras())
            if (active == camera)
                scenes->setActiveCamera(nullptr);
    }
    // m_scene still holds its own reference here, so the node outlives its removal from the root
    // and is released with the member.
    m_scene->remove();
}

void StandInState::Content::UpdateScene(int ms)
{
    if (m_scene)
        m_device->getSceneManager()->update(static_cast<float>(ms), false);
}

void StandInState::Content::Draw2D()
{
    if (m_picture)
        talvek::video::C2DDriver::draw2DImage(m_device->getVideoDriver(), m_picture.get(),
                                              {kPictureLeft, kPictureTop});
    if (CFont* font = CFontMgr::Get()->GetFont(0))
        font->DrawString(kTextLine, kTextX, kTextY);
    if (m_animation.GetAnim() < 0 || !m_animation.GetSprite().HasData())
        return;
    // The animation advances here and nowhere else, so its speed depends on one 2D pass per frame.
    m_animation.Update(Application::s_instance->GetFrameTime());
    m_animation.Draw();
    // Read after Update, so the logged frame is the one just drawn.
    sys::println(kAnimationFrameLine,
                 m_animation.GetSprite().GetAFrame(m_animation.GetAnim(),
                                                   static_cast<int>(m_animation.GetTime())));
}

StandInState::StandInState(StateAutomat& automat, const Structs::SA_State& record)
    : GameState(automat, record), m_content(s_content.lock())
{
    talvek::IDevice* device =
        Application::s_instance ? Application::s_instance->GetDevice() : nullptr;
    // Without a device s_content stays empty, and a later state can still build the content.
    if (!m_content && device) {
        m_content = std::make_shared<Content>(device);
        s_content = m_content;
    }
}

StandInState::~StandInState() = default;

void StandInState::UpdateScene(int ms)
{
    // The locked pointer keeps the content alive until the update returns.
    if (const std::shared_ptr<Content> content = s_content.lock())
        content->UpdateScene(ms);
}

void StandInState::Draw2D()
{
    // A pause also stops the sprite, since its time moves on only in Content::Draw2D.
    if (m_content && !Application::s_instance->IsPaused())
        m_content->Draw2D();
}

bool StandInState::GetClearColor(talvek::video::SColor& colour)
{
    // Needs no content, so a state with nothing to draw still gets its colour.
    colour = talvek::video::SColor(kClearColour);
    return true;
}
