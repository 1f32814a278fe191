// Turns the device time into a time of its own. The owner calls update with each frame's device
// time and reads CurrentTime after it. Reference counted in its virtual base.
#pragma once

#include "talvek/IReferenceCounted.h"

namespace talvek {
namespace scene {

class ITimeController : public virtual IReferenceCounted {
public:
    virtual void update(int deviceTime) { (void)deviceTime; }
    ~ITimeController() override = default;

    // Milliseconds; 0 at construction.
    int CurrentTime = 0;
};

}  // namespace scene
}  // namespace talvek
