// The events manager over one events track of a loaded ".bdae" file. The track (not owned) lives
// in the resource file, which the owning animator keeps loaded; every read of it is bounded, so a
// track with fewer lists than keys or counts past its data reports what is there and no more.
#pragma once

#include "talvek/collada/IEventsManager.h"

namespace talvek {
namespace collada {

struct SEventsTrack;

class CEventsManager : public IEventsManager {
public:
    // One reference for the creator; a null callback reports nothing.
    CEventsManager(const SEventsTrack& track, EventCallback callback, void* user,
                   int lastIndex = -1);

    void onUpdate(int previous, int current) override;
    void onUpdate(int previous, int current, int rangeStart, int rangeEnd) override;
    int getEventTimeFromEventName(const char* name) const override;
    // The time (ms) of the last key that reports events; 0 without one.
    int getLastKeyTime() const;

    // The index of the last key at or before `time`: -1 before the first key (and without keys),
    // the last index at or after the last key; 0 for a key type the manager does not know.
    int findEntry(int time) const;
    // Calls the callback for every name of the lists of keys first..last, offsets from `time`.
    void dispatchEvents(int first, int last, int time) const;

    void setCallback(EventCallback callback, void* user)
    {
        m_callback = callback;
        m_user = user;
    }
    EventCallback getCallback() const { return m_callback; }
    void* getUserData() const { return m_user; }
    int getLastIndex() const { return m_lastIndex; }
    const SEventsTrack& getTrack() const { return *m_track; }

private:
    EventCallback m_callback;
    void* m_user;
    int m_lastIndex;
    const SEventsTrack* m_track;
};

}  // namespace collada
}  // namespace talvek
