/*
 * Formats log calls and delivers each line to the installed sink, or to standard error without
 * one. The print call builds its text and passes it to the write call, so both take one path. One
 * mutex covers delivery and the change of sink, so a sink is not swapped in the middle of a line.
 */
#include "android/log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/AndroidLogSink.h"

namespace platform {
namespace {

std::mutex& sinkMutex()
{
    // Made on first use, so logging from another file's static initialiser finds it ready.
    static std::mutex mutex;
    return mutex;
}

AndroidLogSink g_sink = nullptr;
void* g_sinkUser = nullptr;

}  // namespace

AndroidLogSink setAndroidLogSink(AndroidLogSink sink, void* user, void** previousUser)
{
    std::lock_guard<std::mutex> lock(sinkMutex());
    AndroidLogSink previous = g_sink;
    if (previousUser)
        *previousUser = g_sinkUser;
    g_sink = sink;
    g_sinkUser = user;
    return previous;
}

char androidLogPriorityLetter(int priority)
{
    static const char letters[] = "VDIWEF";
    if (priority < ANDROID_LOG_VERBOSE || priority > ANDROID_LOG_FATAL)
        return '?';
    // Debug is 3, and 3 - 2 = 1 picks 'D'.
    return letters[priority - ANDROID_LOG_VERBOSE];
}

std::string formatAndroidLogLine(int priority, const char* tag, const char* text)
{
    std::string line(1, androidLogPriorityLetter(priority));
    line += '/';
    line += tag ? tag : "";
    line += ": ";
    line += text ? text : "";
    return line;
}

}  // namespace platform

extern "C" int __android_log_write(int prio, const char* tag, const char* text)
{
    // Held while the sink runs, so a sink must not log or install another sink: the mutex is not
    // recursive.
    std::lock_guard<std::mutex> lock(platform::sinkMutex());
    if (platform::g_sink) {
        platform::g_sink(prio, tag ? tag : "", text ? text : "", platform::g_sinkUser);
    } else {
        const std::string line = platform::formatAndroidLogLine(prio, tag, text);
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    return 1;
}

extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    va_list measure;
    // The measuring pass uses up its argument list, so the second pass needs one of its own.
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, fmt, measure);
    va_end(measure);
    if (length < 0) {
        va_end(args);
        return -1;
    }
    std::vector<char> text(static_cast<size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), fmt, args);
    va_end(args);
    return __android_log_write(prio, tag, text.data());
}
