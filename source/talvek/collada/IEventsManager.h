// Reports the named key events of a ".bdae" file's events track while an animation plays: every
// event whose key time the animation time passed since the previous update, once, in time order,
// to a callback of the game. The animator that owns the manager drives it after each timeline
// update. Reference counted; renderer thread only.
#pragma once

#include "talvek/IReferenceCounted.h"

namespace talvek {
namespace collada {

struct STriggeredEvent {
    // How long ago, in animation time (ms), the event's key was passed; 0 on the key.
    int TimeOffset;
    // Inside the resource file.
    const char* Name;
};

using EventCallback = void (*)(const STriggeredEvent& event, void* user);

// The default callback: logs each event as not handled.
void FxEchoNotHandledEvents(const STriggeredEvent& event, void* user);

class IEventsManager : public IReferenceCounted {
public:
    ~IEventsManager() override = default;

    // The keys after `previous`'s key up to `current`'s, offsets measured from `current`.
    virtual void onUpdate(int previous, int current) = 0;
    // The keys passed between two animation times of a timeline playing [rangeStart, rangeEnd];
    // a current time below the previous one is a wrap past the range end.
    virtual void onUpdate(int previous, int current, int rangeStart, int rangeEnd) = 0;
    // The time (ms) of the last key listing the name; -1 when none does.
    virtual int getEventTimeFromEventName(const char* name) const = 0;
};

}  // namespace collada
}  // namespace talvek
