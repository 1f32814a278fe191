// Where the Android log stand-in sends its lines. By default they go to standard error; a sink
// installed here receives every line instead (tests capture log texts this way).
// Thread-safe: lines from any thread are delivered one at a time.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

using AndroidLogSink = void (*)(int priority, const char* tag, const char* text, void* user);

// Installs a sink (null restores standard error); returns the previous one.
AndroidLogSink setAndroidLogSink(AndroidLogSink sink, void* user, void** previousUser = nullptr);

// The one-letter code of a priority ('V', 'D', 'I', 'W', 'E', 'F'; '?' for anything else).
char androidLogPriorityLetter(int priority);

// "P/tag: text" as the stand-in writes it, without the line end. A null tag or text is written
// as an empty one.
std::string formatAndroidLogLine(int priority, const char* tag, const char* text);

}  // namespace platform
