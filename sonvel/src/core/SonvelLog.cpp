#include "core/SonvelLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "android/log.h"

namespace sonvel {
namespace {

constexpr const char* kTag = "SONVEL";

void LogV(int level, const char* prefix, const char* format, va_list args)
{
    char text[1024];
    const size_t used = std::strlen(prefix);
    std::memcpy(text, prefix, used + 1);
    std::vsnprintf(text + used, sizeof(text) - used, format, args);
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
