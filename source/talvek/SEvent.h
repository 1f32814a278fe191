// The engine's event record, posted by the device to the event receiver. An int type, then the
// payload of that type. Only the log event exists so far; input events join with the device.
#pragma once

#include "talvek/ELOG_LEVEL.h"

namespace talvek {

enum EEVENT_TYPE : int {
    // A log line offered to the receiver before it reaches the Android log.
    EET_LOG_TEXT_EVENT = 3
};

struct SEvent {
    struct SLogEvent {
        const char* Text;
        ELOG_LEVEL Level;
    };

    EEVENT_TYPE EventType;
    union {
        SLogEvent LogEvent;
    };
};

}  // namespace talvek
