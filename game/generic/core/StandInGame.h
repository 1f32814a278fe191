// The game object until the game class arrives: no states, a clear colour, and a set of small
// textures so that a lost GL context has something to reload. The textures are loaded from one
// picture of the data root under names of their own, so that the texture manager can read each
// again after a context loss; without the picture there are none. Touches are logged and
// dropped (there is no state to take them); keys reach the touch screen.
//
// When the data root holds the kit's scene archive, Init mounts it and builds its scene once
// under the scene manager's root, with the scene's camera active; every frame of a running game
// then draws the scene (as a game's world is drawn, between the frame's start and its 2D pass)
// and the scene's picture in the upper left corner with the device's 2D driver. A scene that does
// not build is logged and the stand-in draws its clear colour alone. The scene is dropped at Quit
// and at destruction, before the device goes.
//
// The stand-in reads the data root's resource index at Init, draws the scene through the default
// effect proxy, loads the fonts of the phone's language and draws, in its 2D pass, a line of text
// in font 0 and the first animation of the sprite kAnimatedSprite, logging the animation frame
// that each 2D pass shows (kAnimationFrameLine). Without the index's fonts or sprite, those draw
// nothing.
#pragma once

#include <memory>

#include <boost/intrusive_ptr.hpp>

#include "Video/DefaultEffectProxy.h"
#include "generic/anim/AnimObject.h"
#include "generic/core/Application.h"

namespace talvek {
namespace collada {
class CRootSceneNode;
}
namespace video {
class ITexture;
}
}  // namespace talvek

class StandInGame : public Application, private ApplicationParts {
public:
    static constexpr int kTextureCount = 64;
    // Relative to the data root, as the engine's file system takes names.
    static constexpr const char* kTextureFile = "data/StandInTexture.tga";
    static constexpr const char* kSceneArchive = "scene.zip";
    static constexpr const char* kSceneFile = "scene.bdae";
    static constexpr const char* kScenePicture = "scene.png";
    // Where the picture's upper left corner lies, in screen pixels from the upper left.
    static constexpr int kPictureLeft = 16;
    static constexpr int kPictureTop = 16;
    // Sky blue.
    static constexpr unsigned kClearColour = 0xFFEBCE87;
    // The 2D pass: the text line in font 0 and the animated sprite (short name), both placed on
    // the logical 480 x 320 screen (the text's upper left corner, the sprite's origin).
    static constexpr const char* kTextLine = "Hello, 2D!";
    static constexpr int kTextX = 24;
    static constexpr int kTextY = 250;
    static constexpr const char* kAnimatedSprite = "quad_sprite";
    static constexpr float kAnimationX = 380;
    static constexpr float kAnimationY = 40;
    // Printed with the animation frame every 2D pass shows.
    static constexpr const char* kAnimationFrameLine =
        "StandInGame: 2D pass shows animation frame %d";

    StandInGame();
    ~StandInGame() override;

    void Init(talvek::IDevice* device) override;
    void Quit() override;
    void Draw2D() override;
    bool GetClearColor(talvek::video::SColor& colour) override;
    bool onEvent(const talvek::SEvent& event) override;

private:
    // The scene's update and drawing, for frames of a game that is not paused (while a lost
    // context is being restored the game stays paused, and the scene's GL objects are stale).
    void UpdateAndRenderEffects(int ms) override;
    void LoadFonts(TypeLanguage language) override;
    void loadScene();
    void dropScene();

    boost::intrusive_ptr<talvek::collada::CRootSceneNode> m_scene;
    boost::intrusive_ptr<talvek::video::ITexture> m_picture;
    std::unique_ptr<DefaultEffectProxy> m_effect;
    AnimObject m_animation;
};
