// What an animator asks of the controller that turns device time into its animation time: the
// clip operations it forwards. Reference counted in its virtual base.
#pragma once

#include "talvek/IReferenceCounted.h"

namespace talvek {
namespace scene {

class ITimelineController : public virtual IReferenceCounted {
public:
    ~ITimelineController() override = default;

    virtual void setClip(int index) = 0;
    virtual void setClip(const char* name) = 0;
    // -1 when no clip has that name.
    virtual int getClipIndex(const char* name) const = 0;
    virtual int getClipCount() const = 0;
};

}  // namespace scene
}  // namespace talvek
