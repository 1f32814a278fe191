/*
 * The overloads all end in the two-argument narrow log, the single place that offers a line to the
 * receiver and prints it. The others test the level first, so a filtered message costs no
 * narrowing or joining.
 */
#include "talvek/CLogger.h"

#include "talvek/IEventReceiver.h"
#include "talvek/core/stringUtils.h"
#include "talvek/os/Printer.h"

namespace talvek {

CLogger::CLogger(IEventReceiver* receiver) : m_receiver(receiver) {}

ELOG_LEVEL CLogger::getLogLevel() const
{
    return m_level;
}

void CLogger::setLogLevel(ELOG_LEVEL level)
{
    m_level = level;
}

void CLogger::log(const char* text, ELOG_LEVEL level)
{
    if (level < m_level)
        return;
    if (m_receiver) {
        SEvent event;
        event.EventType = EET_LOG_TEXT_EVENT;
        // Only the pointer is stored; for joined or wide messages it points into a temporary
        // string, so a receiver that keeps the text must copy it.
        event.LogEvent.Text = text;
        event.LogEvent.Level = level;
        if (m_receiver->onEvent(event))
            return;
    }
    os::Printer::print(text);
}

void CLogger::log(const char* text, const char* hint, ELOG_LEVEL level)
{
    if (level < m_level)
        return;
    // Null counts as empty: a null text with hint "a" gives ": a".
    core::stringc line(text ? text : "");
    line += ": ";
    line += hint ? hint : "";
    log(line.c_str(), level);
}

void CLogger::log(const char16_t* text, const char16_t* hint, ELOG_LEVEL level)
{
    if (level < m_level)
        return;
    log(core::stringw2stringc(text).c_str(), core::stringw2stringc(hint).c_str(), level);
}

void CLogger::log(const char16_t* text, ELOG_LEVEL level)
{
    if (level < m_level)
        return;
    log(core::stringw2stringc(text).c_str(), level);
}

void CLogger::setReceiver(IEventReceiver* receiver)
{
    m_receiver = receiver;
}

}  // namespace talvek
