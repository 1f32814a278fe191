// What a camera-facing quad offers besides being a node: its size and the colours of its top
// and bottom edges. The billboard node and the billboarded text node share it.
#pragma once

#include "talvek/core/dimension2d.h"
#include "talvek/video/SColor.h"

namespace talvek {
namespace scene {

class IBillboard {
public:
    virtual ~IBillboard() = default;

    // A 0 width or height is stored as 1.
    virtual void setSize(const core::dimension2d<float>& size) = 0;
    virtual const core::dimension2d<float>& getSize() const = 0;
    // Every corner.
    virtual void setColor(const video::SColor& color) = 0;
    virtual void setColor(const video::SColor& top, const video::SColor& bottom) = 0;
    virtual void getColor(video::SColor& top, video::SColor& bottom) const = 0;
};

}  // namespace scene
}  // namespace talvek
