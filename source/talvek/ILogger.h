// A logger: filters messages by level and writes them to the Android log (see CLogger). Wide
// texts are 16-bit and are narrowed to their low bytes.
#pragma once

#include "talvek/ELOG_LEVEL.h"
#include "talvek/IReferenceCounted.h"

namespace talvek {

class IEventReceiver;

class ILogger : public IReferenceCounted {
public:
    virtual ELOG_LEVEL getLogLevel() const = 0;
    virtual void setLogLevel(ELOG_LEVEL level) = 0;
    virtual void log(const char* text, ELOG_LEVEL level) = 0;
    // One line: text, ": ", hint.
    virtual void log(const char* text, const char* hint, ELOG_LEVEL level) = 0;
    virtual void log(const char16_t* text, const char16_t* hint, ELOG_LEVEL level) = 0;
    virtual void log(const char16_t* text, ELOG_LEVEL level) = 0;
    // Where log events go before the Android log; not owned, may be null.
    virtual void setReceiver(IEventReceiver* receiver) = 0;
};

}  // namespace talvek
