// An events callback for tests: keeps each event reported as "<name>@<offset>".
#pragma once

#include <string>
#include <vector>

#include "talvek/collada/IEventsManager.h"

namespace testsupport {

struct EventRecorder {
    std::vector<std::string> events;

    static void record(const talvek::collada::STriggeredEvent& event, void* user)
    {
        static_cast<EventRecorder*>(user)->events.push_back(std::string(event.Name) + "@" +
                                                            std::to_string(event.TimeOffset));
    }
    // The events so far; the recorder starts again empty.
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(events);
        return out;
    }
};

}  // namespace testsupport
