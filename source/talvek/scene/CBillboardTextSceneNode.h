// The camera-facing variant of the text node. With a bitmap font it prepares one material of the
// built-in type "Unlit Textured Blend Texture Alpha No Culling" and one empty triangle buffer per
// texture of the font's sprite bank; it lays no glyphs into them and never registers, so a scene
// shows nothing of it. Render data n draws buffer n - 1 with material n - 1. A font of another
// type is refused with one log line and the node has no materials.
//
// Created with one reference for the creator; holds one on its font and its mesh. Renderer
// thread only.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "talvek/core/dimension2d.h"
#include "talvek/core/stringc.h"
#include "talvek/gui/IGUIFont.h"
#include "talvek/scene/CMesh.h"
#include "talvek/scene/IBillboard.h"
#include "talvek/scene/IText.h"
#include "talvek/scene/ITextSceneNode.h"

namespace talvek {
namespace video {
class CMaterialRendererManager;
}

namespace scene {

class CBillboardTextSceneNode : public IText, public ITextSceneNode, public IBillboard {
public:
    // Culled by its box; a 0 width or height is stored as 1.
    CBillboardTextSceneNode(video::CMaterialRendererManager& renderers, int id, gui::IGUIFont* font,
                            const char16_t* text, const core::vector3d<float>& position,
                            const core::dimension2d<float>& size, video::SColor colorTop,
                            video::SColor colorBottom);
    ~CBillboardTextSceneNode() override;

    // The text stays empty.
    void setText(const char16_t*) override {}
    void setTextColor(video::SColor color) override { m_textColor = color; }

    // The box keeps its size.
    void setSize(const core::dimension2d<float>& size) override;
    const core::dimension2d<float>& getSize() const override { return m_size; }
    // The colours stay those given at construction.
    void setColor(const video::SColor&) override {}
    void setColor(const video::SColor&, const video::SColor&) override {}
    void getColor(video::SColor& top, video::SColor& bottom) const override;

    // Never registers; its children do.
    bool onRegisterSceneNode() override { return true; }
    // Render data n (1 up to the material count) draws buffer n - 1 with the identity world
    // transformation; anything else draws nothing.
    void render(void* renderData) override;
    const core::aabbox3d<float>& getBoundingBox() const override { return m_box; }
    E_SCENE_NODE_TYPE getType() const override { return ESNT_TEXT; }
    // The mesh's; null without a mesh or past its buffer count.
    boost::intrusive_ptr<video::CMaterial> getMaterial(unsigned i) const override;
    unsigned getMaterialCount() const override;

    const core::stringw& getText() const { return m_text; }
    video::SColor getTextColor() const { return m_textColor; }
    // Null without a usable font.
    const boost::intrusive_ptr<CMesh>& getMesh() const { return m_mesh; }

private:
    // The font's textures as materials and empty buffers; false, logged, without the renderer.
    bool buildMesh(video::CMaterialRendererManager& renderers);

    core::stringw m_text;
    video::SColor m_textColor;
    gui::IGUIFont* m_font = nullptr;
    core::dimension2d<float> m_size;
    core::aabbox3d<float> m_box{-1, -1, -1, 1, 1, 1};
    video::SColor m_colorTop;
    video::SColor m_colorBottom;
    boost::intrusive_ptr<CMesh> m_mesh;
};

}  // namespace scene
}  // namespace talvek
