// The one state that every top-level state type makes until the game's own states arrive. Every
// stand-in state shares one set of content, made by the first of them and dropped with the last:
// a set of small textures, so that a lost GL context has something to reload (loaded from one
// picture of the data root under names of their own, so that the texture manager can read each
// again after a context loss; without the picture there are none), and, when the data root holds
// the kit's scene archive, its scene, built once under the scene manager's root with the scene's
// camera active. A scene that does not build is logged and the state draws its clear colour alone.
//
// While the game runs, every frame moves the scene on (the effect manager's proxy draws it, as a
// game's world is drawn, between the frame's start and its 2D pass), and a stand-in state's 2D pass
// draws the scene's picture in the upper left corner, a line of text in font 0 and the first
// animation of the sprite kAnimatedSprite of the resource index, logging the animation frame that
// each 2D pass shows (kAnimationFrameLine). Without the index's fonts or sprite, those draw
// nothing. Renderer thread only.
#pragma once

#include <memory>

#include "states/GameState.h"

class StandInState : public GameState {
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

    StandInState(StateAutomat& automat, const Structs::SA_State& record);
    ~StandInState() override;

    void Draw2D() override;
    bool GetClearColor(talvek::video::SColor& colour) override;

    // The scene's update for a frame of ms milliseconds; nothing without stand-in content or a
    // scene.
    static void UpdateScene(int ms);

    class Content;

private:
    std::shared_ptr<Content> m_content;
};
