/*
 * Sends messages straight to Android's log or through the shared Logger pointer, which is tested
 * before each use. logFailure builds its whole line before handing it to Printer::log, so without
 * a logger the text is formatted and dropped, and the caller still gets false.
 */
#include "talvek/os/Printer.h"

#include <cstdarg>
#include <cstdio>

#include <android/log.h>

#include "talvek/ILogger.h"
#include "talvek/core/stringc.h"

namespace talvek {
namespace os {

ILogger* Printer::Logger = nullptr;

void Printer::print(const char* message)
{
    __android_log_write(ANDROID_LOG_INFO, "Torvanel", message);
}

void Printer::log(const char* text, ELOG_LEVEL level)
{
    if (Logger)
        Logger->log(text, level);
}

void Printer::log(const char* text, const char* hint, ELOG_LEVEL level)
{
    if (Logger)
        Logger->log(text, hint, level);
}

void Printer::log(const char16_t* text, ELOG_LEVEL level)
{
    if (Logger)
        Logger->log(text, level);
}

void Printer::setLogLevel(ELOG_LEVEL level)
{
    if (Logger)
        Logger->setLogLevel(level);
}

ELOG_LEVEL Printer::getLogLevel()
{
    return Logger ? Logger->getLogLevel() : ELL_NONE;
}

bool logFailure(const char* where, const char* format, ...)
{
    // Names taken from data files can be long: the line grows to whatever the reason needs.
    va_list arguments;
    va_start(arguments, format);
    // Measuring uses up its argument list, so it works on a copy and leaves the original for the
    // writing pass.
    va_list measuring;
    va_copy(measuring, arguments);
    const int reasonLength = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    core::stringc line(where);
    line += ": ";
    // A negative length means that formatting failed; the line then ends after the colon and
    // space.
    if (reasonLength > 0) {
        const core::stringc::size_type start = line.size();
        line.resize(start + static_cast<core::stringc::size_type>(reasonLength));
        // The extra 1 is for the terminating zero; without it the reason would lose its last
        // character.
        std::vsnprintf(&line[start], static_cast<size_t>(reasonLength) + 1, format, arguments);
    }
    va_end(arguments);
    Printer::log(line.c_str(), ELL_ERROR);
    return false;
}

}  // namespace os
}  // namespace talvek
