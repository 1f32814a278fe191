/*
 * Formats printf-style messages into a stack buffer and writes each as one entry under a fixed
 * tag. The three public functions differ in level, prefix and suffix, and all of them go through
 * LogV. The one object they share is the C locale, created on first use.
 */
#include "core/SonvelLog.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <locale.h>

#include "android/log.h"

namespace sonvel {
namespace {

constexpr const char* kTag = "SONVEL";

// Numbers print the same whatever locale the host process set (a Java VM sets the user's).
locale_t CLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

// prefix + the formatted text + suffix, cut to one 1024-byte line; the prefix fits by contract.
void LogV(int level, const char* prefix, const char* format, va_list args, const char* suffix = "")
{
    char text[1024];
    size_t used = std::strlen(prefix);
    std::memcpy(text, prefix, used + 1);
    // uselocale affects the calling thread alone, so other threads of the host keep their number
    // format. Without a C locale the text is formatted in the current one.
    const locale_t previous = CLocale() ? uselocale(CLocale()) : static_cast<locale_t>(0);
    const int formatted = std::vsnprintf(text + used, sizeof(text) - used, format, args);
    if (previous)
        uselocale(previous);
    // vsnprintf returns the length it wanted, not what fitted: a 10-byte prefix and 2000 formatted
    // bytes give 1023, which leaves no room for the suffix.
    if (formatted > 0)
        used = std::min(used + static_cast<size_t>(formatted), sizeof(text) - 1);
    std::snprintf(text + used, sizeof(text) - used, "%s", suffix);
    __android_log_write(level, kTag, text);
}

}  // namespace

void Log(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogV(level, "", format, args);
    va_end(args);
}

bool LogFailure(const char* where, const char* format, ...)
{
    char prefix[256];
    // Cut to 255 characters, which keeps the prefix within LogV's buffer.
    std::snprintf(prefix, sizeof(prefix), "%s: ", where);
    va_list args;
    va_start(args, format);
    LogV(SONVEL_LOG_WARNING, prefix, format, args, "\n");
    va_end(args);
    return false;
}

void LogAssertion(const char* function, int line, const char* format, ...)
{
    char prefix[256];
    std::snprintf(prefix, sizeof(prefix), "Assertion failed (%s:%d): ", function, line);
    va_list args;
    va_start(args, format);
    LogV(SONVEL_LOG_ERROR, prefix, format, args);
    va_end(args);
}

}  // namespace sonvel
