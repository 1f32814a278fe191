// Log levels. A logger passes a message at or above its own level.
#pragma once

namespace talvek {

enum ELOG_LEVEL : int {
    ELL_INFORMATION = 0,
    ELL_WARNING = 1,
    ELL_ERROR = 2,
    // What Printer::getLogLevel reports when no logger is installed.
    ELL_NONE = 3
};

}  // namespace talvek
