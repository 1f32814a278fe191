// Shows a text centred on the screen point of its absolute position, drawn with a font in the
// transparent pass. The screen point comes from a collision manager; without a font or a
// collision manager the node still registers but draws nothing.
//
// Created with one reference for the creator; holds one on its font, none on the collision
// manager (the scene manager owns it). Renderer thread only.
#pragma once

#include "talvek/core/stringc.h"
#include "talvek/gui/IGUIFont.h"
#include "talvek/scene/IText.h"
#include "talvek/scene/ITextSceneNode.h"

namespace talvek {
namespace scene {

class ISceneCollisionManager;

class CTextSceneNode : public IText, public ITextSceneNode {
public:
    // Not culled.
    CTextSceneNode(int id, gui::IGUIFont* font, ISceneCollisionManager* collisionManager,
                   const core::vector3d<float>& position, const char16_t* text,
                   video::SColor color);
    ~CTextSceneNode() override;

    void setText(const char16_t* text) override;
    void setTextColor(video::SColor color) override { m_color = color; }

    bool onRegisterSceneNode() override;
    void render(void* renderData) override;
    // (-1, -1, -1) to (1, 1, 1), whatever the text.
    const core::aabbox3d<float>& getBoundingBox() const override { return m_box; }
    E_SCENE_NODE_TYPE getType() const override { return ESNT_TEXT; }

    const core::stringw& getText() const { return m_text; }
    video::SColor getTextColor() const { return m_color; }

private:
    core::stringw m_text;
    video::SColor m_color;
    gui::IGUIFont* m_font;
    ISceneCollisionManager* m_collisionManager;
    core::aabbox3d<float> m_box{-1, -1, -1, 1, 1, 1};
};

}  // namespace scene
}  // namespace talvek
