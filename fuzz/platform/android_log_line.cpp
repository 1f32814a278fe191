// The Android log stand-in: any priority, tag and text (including NULs and missing ends)
// formats to one "P/tag: text" line.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/AndroidLogSink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int priority = static_cast<int8_t>(data[0]);
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t split = rest.find('\0');
    const std::string tag = rest.substr(0, split);
    const std::string text = split == std::string::npos ? "" : rest.substr(split + 1);

    const std::string line = platform::formatAndroidLogLine(priority, tag.c_str(), text.c_str());
    // The text ends at its first NUL, as a C string does.
    const std::string expected = std::string(1, platform::androidLogPriorityLetter(priority)) +
                                 "/" + tag + ": " + std::string(text.c_str());
    if (line != expected)
        std::abort();
    return 0;
}
