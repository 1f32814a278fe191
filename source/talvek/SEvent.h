// The engine's event record, posted by the device to the event receiver. An int type, then the
// payload of that type.
#pragma once

#include "talvek/ELOG_LEVEL.h"

namespace talvek {

enum EEVENT_TYPE : int {
    // A touch pointer (or mouse) in window pixels.
    EET_POINTER_INPUT_EVENT = 1,
    // A hardware key, by its host key code.
    EET_KEY_INPUT_EVENT = 2,
    // A log line offered to the receiver before it reaches the Android log.
    EET_LOG_TEXT_EVENT = 3
};

// What a pointer event reports (buttons 0 to 2 pressed are 0 to 2, released 3 to 5).
enum EPOINTER_INPUT_EVENT : int { EPIE_PRESSED = 0, EPIE_RELEASED = 3, EPIE_MOVED = 6 };

struct SEvent {
    struct SPointerInput {
        int ID;
        int X;
        int Y;
        EPOINTER_INPUT_EVENT Event;
    };
    struct SKeyInput {
        int Key;
        bool PressedDown;
    };
    struct SLogEvent {
        const char* Text;
        ELOG_LEVEL Level;
    };

    EEVENT_TYPE EventType;
    union {
        SPointerInput PointerInput;
        SKeyInput KeyInput;
        SLogEvent LogEvent;
    };
};

}  // namespace talvek
