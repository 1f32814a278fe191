// Receives engine events (the application, camera nodes, the logger's listener). Not owned by
// those who call it.
#pragma once

#include "talvek/SEvent.h"

namespace talvek {

class IEventReceiver {
public:
    virtual ~IEventReceiver() = default;
    // True when the event was used; a used event goes no further.
    virtual bool onEvent(const SEvent& event) = 0;
};

}  // namespace talvek
