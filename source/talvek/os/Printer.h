// The engine's log output. `print` writes straight to the Android log (priority 4, tag
// "Torvanel") whatever the level; `log` goes through the installed logger, which filters by level,
// and does nothing while no logger is installed (the first device installs one).
// Renderer thread only.
#pragma once

#include "talvek/ELOG_LEVEL.h"

namespace talvek {

class ILogger;

namespace os {

class Printer {
public:
    static void print(const char* message);
    static void log(const char* text, ELOG_LEVEL level = ELL_INFORMATION);
    static void log(const char* text, const char* hint, ELOG_LEVEL level = ELL_INFORMATION);
    static void log(const char16_t* text, ELOG_LEVEL level = ELL_INFORMATION);
    // Nothing happens without a logger.
    static void setLogLevel(ELOG_LEVEL level);
    // ELL_NONE without a logger.
    static ELOG_LEVEL getLogLevel();

    // The installed logger; the device that installed it holds the reference.
    static ILogger* Logger;
};

// The engine's one failure line: "<where>: <reason>" at the error level through Printer::log,
// the reason formatted as printf does, e.g. logFailure("CImageLoaderBMP::loadImage",
// "truncated header (%u of %u bytes)", got, wanted). Returns false, so that a function failing
// with false can end in `return logFailure(...)`.
bool logFailure(const char* where, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace os
}  // namespace talvek
