/*
 * Formats printf-style text on the stack and writes it as an Android log entry; print and println
 * only collect their arguments for vprint.
 */
#include "generic/core/SysLog.h"

#include <android/log.h>

#include <cstdarg>
#include <cstdio>

namespace sys {
namespace {

constexpr int kLogLevelInfo = 4;
constexpr const char* kTag = "Torvanel";
constexpr int kLineSize = 8192;

}  // namespace

void vprint(const char* format, va_list arguments)
{
    if (!format)
        return;
    char line[kLineSize];
    // A negative result means that formatting failed, so the buffer is emptied rather than logged
    // with unreliable content.
    if (std::vsnprintf(line, sizeof line, format, arguments) < 0)
        line[0] = '\0';
    __android_log_write(kLogLevelInfo, kTag, line);
}

void print(const char* format, ...)
{
    if (!format)
        return;
    va_list arguments;
    va_start(arguments, format);
    vprint(format, arguments);
    va_end(arguments);
}

void println(const char* format, ...)
{
    // Without this test a null format would still log the newline entry.
    if (!format)
        return;
    va_list arguments;
    va_start(arguments, format);
    vprint(format, arguments);
    va_end(arguments);
    __android_log_write(kLogLevelInfo, kTag, "\n");
}

}  // namespace sys
