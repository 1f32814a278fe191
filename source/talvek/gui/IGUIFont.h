// What the scene's text nodes need of a font: its type, the textures of its sprite bank and a
// draw of a wide text into a rectangle. The engine has no font of its own; the game brings its
// fonts and the tests a recording one. Reference counted; renderer thread only.
#pragma once

#include "talvek/IReferenceCounted.h"
#include "talvek/core/rect.h"
#include "talvek/video/SColor.h"

namespace talvek {
namespace video {
class ITexture;
}

namespace gui {

// Only bitmap fonts (their glyphs cut from sprite-bank textures) are billboarded; any other
// value is a font kind the billboard text node refuses.
enum EGUI_FONT_TYPE : int {
    EGFT_BITMAP = 0,
};

// The textures a bitmap font cuts its glyphs from, in the font's order.
class IGUISpriteBank {
public:
    virtual ~IGUISpriteBank() = default;

    virtual unsigned getTextureCount() const = 0;
    // Null past the count.
    virtual video::ITexture* getTexture(unsigned index) const = 0;
};

class IGUIFont : public IReferenceCounted {
public:
    // Draws the text into the rectangle, centred horizontally and/or vertically on it, clipped by
    // the clip rectangle when one is given.
    virtual void draw(const char16_t* text, const core::rect<int>& position, video::SColor color,
                      bool hcenter = false, bool vcenter = false,
                      const core::rect<int>* clip = nullptr) = 0;
    virtual EGUI_FONT_TYPE getType() const = 0;
    // Null for a font without one; owned by the font.
    virtual IGUISpriteBank* getSpriteBank() const = 0;
};

}  // namespace gui
}  // namespace talvek
