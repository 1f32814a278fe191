#include "PellamLog.h"

#include <android/log.h>
#include <cstdarg>
#include <cstdio>

namespace pellam {
namespace {

void logLine(int priority, const char* format, va_list args)
{
    // Hooking lines are short; a longer one is cut rather than allocated for.
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    __android_log_write(priority, kLogTag, text);
}

}  // namespace

void logDebug(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    logLine(ANDROID_LOG_DEBUG, format, args);
    va_end(args);
}

void logWarning(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    logLine(ANDROID_LOG_WARN, format, args);
    va_end(args);
}

}  // namespace pellam
