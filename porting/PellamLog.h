// The porting layer's lines on the Android log, tagged "PellamTARVO": hooking and utilities log
// at the debug level, texture uploads at the warning level. Any thread may log.
#pragma once

namespace pellam {

constexpr const char* kLogTag = "PellamTARVO";

void logDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace pellam
