/*
 * Puts itself in place as the Android log sink for its lifetime and stores each line it receives.
 * The constructor keeps the previous sink and its user pointer, and the destructor puts them back,
 * so nested captures must end in reverse order. The records are shared between logging threads and
 * the test, so receive and the query methods take the same mutex.
 */
#include "testsupport/LogCapture.h"

namespace testsupport {

LogCapture::LogCapture()
{
    m_previousSink = platform::setAndroidLogSink(&LogCapture::receive, this, &m_previousUser);
}

LogCapture::~LogCapture()
{
    platform::setAndroidLogSink(m_previousSink, m_previousUser);
}

void LogCapture::receive(int priority, const char* tag, const char* text, void* user)
{
    LogCapture* self = static_cast<LogCapture*>(user);
    std::lock_guard<std::mutex> lock(self->m_mutex);
    // The record's strings copy tag and text, so the caller's buffers may be reused afterwards.
    self->m_records.push_back({priority, tag, text});
}

std::vector<LogRecord> LogCapture::records() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Returns a copy, which stays valid while further lines arrive.
    return m_records;
}

std::vector<std::string> LogCapture::texts() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> result;
    for (const LogRecord& record : m_records)
        result.push_back(record.text);
    return result;
}

bool LogCapture::contains(const std::string& text) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const LogRecord& record : m_records)
        if (record.text == text)
            return true;
    return false;
}

bool LogCapture::containsFragment(const std::string& fragment) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const LogRecord& record : m_records)
        if (record.text.find(fragment) != std::string::npos)
            return true;
    return false;
}

size_t LogCapture::count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_records.size();
}

void LogCapture::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_records.clear();
}

}  // namespace testsupport
