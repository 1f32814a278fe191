// The game's own log lines: the Android log at the info level (4) with the tag "Torvanel", the
// same place as the engine's printer. A line is formatted into 8192 bytes; longer text is cut.
// Any thread may call them (the log serialises its writers).
#pragma once

#include <cstdarg>

namespace sys {

void print(const char* format, ...) __attribute__((format(printf, 1, 2)));
void vprint(const char* format, va_list arguments);
// As print, then a second entry holding "\n".
void println(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace sys
