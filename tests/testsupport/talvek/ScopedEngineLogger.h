// Installs a fresh CLogger as the engine's logger (os::Printer::Logger) for a test's scope, so
// that Printer::log lines reach the Android log (and a LogCapture); restores the previous logger
// afterwards.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "talvek/CLogger.h"
#include "talvek/os/Printer.h"
#include "testsupport/talvek/Adopt.h"

namespace testsupport {

class ScopedEngineLogger {
public:
    explicit ScopedEngineLogger(talvek::IEventReceiver* receiver = nullptr)
        : m_logger(adopt(new talvek::CLogger(receiver))), m_previous(talvek::os::Printer::Logger)
    {
        talvek::os::Printer::Logger = m_logger.get();
    }
    ~ScopedEngineLogger() { talvek::os::Printer::Logger = m_previous; }
    ScopedEngineLogger(const ScopedEngineLogger&) = delete;
    ScopedEngineLogger& operator=(const ScopedEngineLogger&) = delete;

    talvek::CLogger* logger() const { return m_logger.get(); }

private:
    const boost::intrusive_ptr<talvek::CLogger> m_logger;
    talvek::ILogger* m_previous;
};

}  // namespace testsupport
