// Captures what the system writes to the Android log while an instance lives, so that tests can
// assert log texts, tags and priorities exactly. Captures nest: the innermost one receives.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/AndroidLogSink.h"

namespace testsupport {

struct LogRecord {
    int priority;
    std::string tag;
    std::string text;
};

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogRecord> records() const;
    // Texts only, in order.
    std::vector<std::string> texts() const;
    // True when some line's text equals `text` exactly.
    bool contains(const std::string& text) const;
    // True when some line's text contains `fragment`.
    bool containsFragment(const std::string& fragment) const;
    size_t count() const;
    void clear();

private:
    static void receive(int priority, const char* tag, const char* text, void* user);

    mutable std::mutex m_mutex;
    std::vector<LogRecord> m_records;
    platform::AndroidLogSink m_previousSink = nullptr;
    void* m_previousUser = nullptr;
};

}  // namespace testsupport
