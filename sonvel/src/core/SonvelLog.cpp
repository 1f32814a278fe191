#include "core/SonvelLog.h"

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

void LogV(int level, const char* prefix, const char* format, va_list args)
{
    char text[1024];
    const size_t used = std::strlen(prefix);
    std::memcpy(text, prefix, used + 1);
    const locale_t previous = CLocale() ? uselocale(CLocale()) : static_cast<locale_t>(0);
    std::vsnprintf(text + used, sizeof(text) - used, format, args);
    if (previous)
        uselocale(previous);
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
