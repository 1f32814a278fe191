// What the tests of the kit and of the game's readers share: Python runs, the kit's Python
// reader, and JSON text written as that reader writes it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "testsupport/Tools.h"

namespace kitsupport {

inline std::string python(const std::string& script, const std::string& arguments = "")
{
    return testsupport::commandOutput(std::string(testsupport::kPython) + " -c " +
                                      testsupport::shellQuote(script) + " " + arguments);
}

// The JSON of the kit's reader for a file (the options follow the file's name).
inline std::string readBack(const std::string& kind, const std::string& path,
                            const std::string& options = "")
{
    return testsupport::commandOutput(std::string(testsupport::kPython) + " " +
                                      testsupport::shellQuote(DATABUILD_READER) + " " + kind + " " +
                                      testsupport::shellQuote(path) + " " + options);
}

// Bytes as a JSON string of one character a byte, escaped as Python's json with ensure_ascii.
inline std::string json(const std::string& bytes)
{
    std::string out = "\"";
    for (unsigned char c : bytes) {
        const char* named = c == '"'    ? "\\\""
                            : c == '\\' ? "\\\\"
                            : c == '\n' ? "\\n"
                            : c == '\r' ? "\\r"
                            : c == '\t' ? "\\t"
                            : c == '\b' ? "\\b"
                            : c == '\f' ? "\\f"
                                        : nullptr;
        if (named) {
            out += named;
        } else if (c < 0x20 || c >= 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

inline std::string hex(const std::vector<uint8_t>& bytes)
{
    std::string out;
    char digits[3];
    for (uint8_t b : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", b);
        out += digits;
    }
    return out;
}

// The first and the last byte where two files differ, and whether their sizes match.
struct Difference {
    size_t first = SIZE_MAX;
    size_t last = 0;
    bool sameSize = false;
};

inline Difference difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    Difference d;
    d.sameSize = a.size() == b.size();
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (a[i] != b[i]) {
            d.first = std::min(d.first, i);
            d.last = i;
        }
    }
    return d;
}

inline std::string bytesOf(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace kitsupport
