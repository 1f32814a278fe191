// What the world manager tests share: levels of empty worlds on the kit's data root, the
// application whose busy spinner the manager shows and dismisses, and log lines as words.
#pragma once

#include <string>
#include <vector>

#include "databuild/GameRecords.h"
#include "databuild/Level.h"
#include "game/testsupport/GameLog.h"
#include "game/testsupport/LevelFixture.h"
#include "generic/core/Application.h"
#include "testsupport/LogCapture.h"

namespace worldtest {

// The test level with its worlds replaced by `count` worlds without content (no object lists,
// floors or camera data) and its room map by `nodes`.
inline databuild::Level emptyWorlds(int count, std::vector<databuild::records::Node> nodes = {})
{
    databuild::Level level = databuild::testLevel();
    level.worlds.worlds.assign(static_cast<size_t>(count), databuild::records::WorldDescriptor());
    level.rooms.nodes = std::move(nodes);
    return level;
}

// An application for the spinner while the test lives; the spinner starts hidden.
class ScopedApplication {
public:
    ScopedApplication() : m_previous(Application::s_instance)
    {
        Application::s_instance = &m_app;
        m_app.PXL_DisplayIndicator(false, false, false);
        s_bReturnFromLoadMap = false;
    }
    ~ScopedApplication()
    {
        g_nScreenState = SCREEN_NORMAL;
        s_bReturnFromLoadMap = false;
        Application::s_instance = m_previous;
    }
    ScopedApplication(const ScopedApplication&) = delete;
    ScopedApplication& operator=(const ScopedApplication&) = delete;

    Application& app() { return m_app; }
    static bool spinnerShown() { return g_nScreenState == SCREEN_BUSY; }

private:
    Application* m_previous;
    Application m_app;
};

// A log line as one word: ' ' as '~', a newline as "\n".
inline std::string encodeLine(const std::string& line)
{
    std::string word;
    for (char c : line) {
        if (c == ' ')
            word += '~';
        else if (c == '\n')
            word += "\\n";
        else
            word += c;
    }
    return word;
}

inline std::string idText(const std::vector<int>& ids)
{
    if (ids.empty())
        return "-";
    std::string text;
    for (int id : ids)
        text += (text.empty() ? "" : ",") + std::to_string(id);
    return text;
}

}  // namespace worldtest
