// Something that shows a wide text in a colour.
#pragma once

#include "talvek/video/SColor.h"

namespace talvek {
namespace scene {

class IText {
public:
    virtual ~IText() = default;

    // Null shows no text.
    virtual void setText(const char16_t* text) = 0;
    virtual void setTextColor(video::SColor color) = 0;
};

}  // namespace scene
}  // namespace talvek
