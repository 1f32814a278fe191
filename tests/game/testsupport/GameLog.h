// The game's log as lines: the game writes each line's text and then a "\n" entry of its own.
#pragma once

#include <string>
#include <vector>

#include "testsupport/LogCapture.h"

namespace gamelog {

// The logged texts without the separate "\n" entries.
inline std::vector<std::string> lines(const testsupport::LogCapture& log)
{
    std::vector<std::string> result;
    for (const std::string& text : log.texts())
        if (text != "\n")
            result.push_back(text);
    return result;
}

}  // namespace gamelog
