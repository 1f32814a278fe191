// The device's logger: passes messages at or above its level, offers each one to the event
// receiver (when set) as a log event, and prints those the receiver does not take to the Android
// log (priority 4, tag "Torvanel"; the level only filters). Installed as os::Printer::Logger by
// the device, which holds the reference. Renderer thread only.
#pragma once

#include "talvek/ILogger.h"

namespace talvek {

class IEventReceiver;

class CLogger : public ILogger {
public:
    // The receiver is not owned and may be null.
    explicit CLogger(IEventReceiver* receiver);

    ELOG_LEVEL getLogLevel() const override;
    void setLogLevel(ELOG_LEVEL level) override;
    void log(const char* text, ELOG_LEVEL level) override;
    void log(const char* text, const char* hint, ELOG_LEVEL level) override;
    void log(const char16_t* text, const char16_t* hint, ELOG_LEVEL level) override;
    void log(const char16_t* text, ELOG_LEVEL level) override;

    void setReceiver(IEventReceiver* receiver) override;

private:
    ELOG_LEVEL m_level = ELL_INFORMATION;
    IEventReceiver* m_receiver;
};

}  // namespace talvek
