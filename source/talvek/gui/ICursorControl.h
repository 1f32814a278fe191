// The cursor (touch position) of a device: visibility, absolute and relative position, and an
// optional reference rectangle for relative positions. Reference counted; the device owns it.
// Renderer thread only.
#pragma once

#include "talvek/IReferenceCounted.h"
#include "talvek/core/position2d.h"
#include "talvek/core/rect.h"

namespace talvek {
namespace gui {

class IGUIEnvironment;

class ICursorControl : public IReferenceCounted {
public:
    virtual void setVisible(bool visible) = 0;
    virtual bool isVisible() const = 0;
    // Relative to the window (or the reference rectangle).
    virtual void setPosition(const core::position2d<float>& position) = 0;
    virtual void setPosition(float x, float y) = 0;
    virtual void setPosition(const core::position2d<int>& position) = 0;
    virtual void setPosition(int x, int y) = 0;
    virtual core::position2d<int> getPosition() = 0;
    virtual core::position2d<float> getRelativePosition() = 0;
    // Null stops using one.
    virtual void setReferenceRect(core::rect<int>* rect) = 0;
};

}  // namespace gui
}  // namespace talvek
