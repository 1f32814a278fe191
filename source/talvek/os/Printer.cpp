#include "talvek/os/Printer.h"

#include <android/log.h>

#include "talvek/ILogger.h"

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

}  // namespace os
}  // namespace talvek
