// The audio engine's log: lines go to the Android log with the tag "SONVEL". Texts are passed on
// exactly as formatted (including their line ends). Any thread may log.
#pragma once

namespace sonvel {

enum LogLevel { SONVEL_LOG_INFO = 4, SONVEL_LOG_WARNING = 5, SONVEL_LOG_ERROR = 6 };

void Log(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The one line for input the engine refuses and survives: "<where>: " followed by the formatted
// reason and a line end, at warning level, e.g. LogFailure("CZipReader::scanLocalHeader",
// "member at byte %d too large", offset). Returns false, for `return LogFailure(...)`.
bool LogFailure(const char* where, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A failed check that the engine survives: "Assertion failed (<function>:<line>): " followed by
// the formatted message, at error level. The caller carries on.
void LogAssertion(const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

}  // namespace sonvel

// Reports a failed check of the enclosing function (see LogAssertion).
#define SONVEL_ASSERT_FAILED(...) ::sonvel::LogAssertion(__func__, __LINE__, __VA_ARGS__)
